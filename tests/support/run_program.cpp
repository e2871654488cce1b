#include "run_program.h"

#include "dem_writer.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

RunResult run_quelltar(const std::string& input, const std::filesystem::path& directory,
                       int timeout_seconds)
{
    const auto stdin_path = directory / ".stdin";
    const auto stdout_path = directory / ".stdout";
    const auto stderr_path = directory / ".stderr";
    write_file(stdin_path, input);

    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        if (chdir(directory.c_str()) != 0)
            _exit(126);
        const int in = open(stdin_path.c_str(), O_RDONLY);
        const int out = open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0)
            _exit(126);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        execl(QUELLTAR_PROGRAM, QUELLTAR_PROGRAM, static_cast<char*>(nullptr));
        _exit(127);
    }

    RunResult result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            result.timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    result.out = read_file(stdout_path);
    result.err = read_file(stderr_path);
    std::filesystem::remove(stdin_path);
    std::filesystem::remove(stdout_path);
    std::filesystem::remove(stderr_path);
    return result;
}

std::string mode1_input(const std::string& dem, const std::string& tga)
{
    return "k1\n" + dem + "\n" + tga + "\nk";
}

std::string mode2_input(const std::string& first, const std::string& second,
                        const std::string& tga)
{
    return "k2\n" + first + "\n" + second + "\n" + tga + "\nk";
}

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "quelltar-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder");
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace testsupport
