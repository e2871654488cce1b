/*
 * Runs the converter as a child process under a deadline and collects its exit status or signal
 * and its output. The runs that have their whole input ready go through run_on_files, and the
 * functions around it differ in the RunSetup they fill in. run_quelltar_pausing uses pipes
 * instead, so that a callback can act between two parts of the input. Both ways end in wait_until,
 * which reaps the child.
 */
#include "run_program.h"

#include "dem_writer.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

// No newline follows the last k, so the program meets the end of its input right after that
// letter; mode2_input ends the same way.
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
    // mkdtemp writes the name it chose over the six X in the string's own buffer, so the pattern
    // is the real path afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder");
    path_ = pattern;
}

TempDir::~TempDir()
{
    // With an error code remove_all reports a failure instead of throwing, which would end the
    // whole test process from a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

namespace {

// Waits for the child until the deadline, then kills it; records how it ended.
void wait_until(pid_t child, std::chrono::steady_clock::time_point deadline, RunResult& result)
{
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            // Waits once more after the kill, so that no zombie is left and the status decoded
            // below is the child's real one.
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
}

// Reads what the pipe holds into `text` until `marker` appears in it, the
// pipe ends or the deadline passes. Returns whether the marker appeared.
bool read_until(int pipe, const std::string& marker, std::string& text,
                std::chrono::steady_clock::time_point deadline)
{
    char chunk[4096];
    // The search covers all the text so far, not just the last chunk, so a marker split between
    // two reads is still found. An empty marker means reading on until the pipe ends, which then
    // counts as success.
    while (marker.empty() || text.find(marker) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd ready{pipe, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            return false;
        const ssize_t got = read(pipe, chunk, sizeof chunk);
        if (got <= 0)
            return marker.empty();
        text.append(chunk, static_cast<std::size_t>(got));
    }
    return true;
}

// Goes on after a partial write and gives up quietly on a failed one, as when the child has ended
// without reading all its input. SIGPIPE must be ignored by then, or that write would end the test
// process.
void write_all(int pipe, const std::string& bytes)
{
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t put = write(pipe, bytes.data() + done, bytes.size() - done);
        if (put <= 0)
            return;
        done += static_cast<std::size_t>(put);
    }
}

// Opens a file for the program's standard input, output or error, as a
// descriptor that the program does not inherit under its own number.
int open_for_child(const std::filesystem::path& path, int flags)
{
    return open(path.c_str(), flags | O_CLOEXEC, 0644);
}

// Runs the program as the setup asks: standard input from the given bytes,
// standard output and error into files of a folder of their own, read back
// afterwards.
RunResult run_on_files(const RunSetup& setup, const std::string& input,
                       const std::filesystem::path& directory, int timeout_seconds)
{
    std::vector<std::string> words;
    if (!setup.shell_script.empty())
        words = {"sh", "-c", setup.shell_script};
    const char* const program = setup.two_passes ? QUELLTAR_TWO_PASS_PROGRAM : QUELLTAR_PROGRAM;
    // After sh -c and the script, the next word becomes $0 and the rest $1 onwards, so a script
    // finds the program in $0 and its arguments in $@. Without a script the same words are a plain
    // argument list.
    words.push_back(program);
    words.insert(words.end(), setup.arguments.begin(), setup.arguments.end());
    std::vector<char*> argv;
    // The pointers lead into the strings' own buffers, so words must be complete here and stay
    // unchanged until the exec.
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    const TempDir captures;
    const auto stdin_path = captures / "stdin";
    const auto stdout_path = captures / "stdout";
    const auto stderr_path = captures / "stderr";
    write_file(stdin_path, input);
    int unread[2] = {-1, -1};
    if (setup.output_to == broken_pipe) {
        if (pipe2(unread, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        // With the reading end closed before the fork, nobody can read the pipe, and the program's
        // first write to it raises SIGPIPE or fails with EPIPE.
        close(unread[0]);
    }

    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        // A run that a signal such as SIGQUIT ends leaves no core file behind.
        const rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        // Comes before the opens, so that a relative output_to is looked up from the run's
        // directory. Status 126 stands for a failed preparation and 127 for a failed exec.
        if (chdir(directory.c_str()) != 0)
            _exit(126);
        const int in = open_for_child(stdin_path, O_RDONLY);
        // No output_to means the capture file, a broken pipe means its writing end, and any other
        // value is a path that must exist already, since it is opened without O_CREAT.
        const int out = setup.output_to.empty()
                            ? open_for_child(stdout_path, O_WRONLY | O_CREAT | O_TRUNC)
                        : unread[1] >= 0 ? unread[1]
                                         : open_for_child(setup.output_to, O_WRONLY);
        const int err = setup.error_into_output
                            ? out
                            : open_for_child(stderr_path, O_WRONLY | O_CREAT | O_TRUNC);
        if (in < 0 || out < 0 || err < 0)
            _exit(126);
        // The copies that dup2 makes lack the close-on-exec flag, so 0, 1 and 2 outlast the exec
        // while the descriptors they came from do not.
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        // Has to follow the dup2 calls, which would open 0, 1 or 2 again if these were closed
        // earlier.
        for (const int descriptor : setup.closed)
            close(descriptor);
        for (const std::string& setting : setup.environment)
            putenv(strdup(setting.c_str()));
        execv(setup.shell_script.empty() ? program : "/bin/sh", argv.data());
        _exit(127);
    }
    if (unread[1] >= 0)
        close(unread[1]);

    RunResult result;
    // Set before the callback, so the time spent in while_running counts against the timeout. The
    // child may not have reached its exec yet when the callback starts.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    if (setup.while_running)
        setup.while_running(child);
    wait_until(child, deadline, result);
    // Read only once the child has ended. Output sent elsewhere, or errors joined to it, leave no
    // file here, and the text is then empty.
    result.out = read_file(stdout_path);
    result.err = read_file(stderr_path);
    return result;
}

}  // namespace

RunResult run_quelltar_set_up(const RunSetup& setup, const std::string& input,
                              const std::filesystem::path& directory, int timeout_seconds)
{
    return run_on_files(setup, input, directory, timeout_seconds);
}

RunResult run_quelltar(const std::string& input, const std::filesystem::path& directory,
                       int timeout_seconds)
{
    return run_on_files({}, input, directory, timeout_seconds);
}

// The exec replaces the shell and keeps its process id, so the signals sent and the status
// collected are those of the program, not of a shell around it.
std::string then_exec(const std::string& commands)
{
    return commands + "\nexec \"$0\" \"$@\"";
}

RunResult run_quelltar_in_shell(const std::string& shell_prefix, const std::string& input,
                                const std::filesystem::path& directory, int timeout_seconds)
{
    RunSetup setup;
    setup.shell_script = then_exec(shell_prefix);
    return run_on_files(setup, input, directory, timeout_seconds);
}

RunResult run_quelltar_with(const std::vector<std::string>& arguments,
                            const std::filesystem::path& directory, const std::string& input,
                            int timeout_seconds)
{
    RunSetup setup;
    setup.arguments = arguments;
    return run_on_files(setup, input, directory, timeout_seconds);
}

// Unlike run_quelltar_in_shell this adds nothing to the script, which has to start the program
// itself through "$0".
RunResult run_shell_script(const std::string& script, const std::vector<std::string>& arguments,
                           const std::string& input, const std::filesystem::path& directory,
                           int timeout_seconds)
{
    RunSetup setup;
    setup.shell_script = script;
    setup.arguments = arguments;
    return run_on_files(setup, input, directory, timeout_seconds);
}

std::vector<std::string> with_fault(const std::string& setting)
{
    std::vector<std::string> environment = {"LD_PRELOAD=" QUELLTAR_FAULT_SHIM, setting};
    // A sanitized program wants its runtime first among the loaded
    // libraries; the shim, which is not instrumented, may come before it.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    // The option goes after those already set: detect_leaks=0 becomes
    // detect_leaks=0:verify_asan_link_order=0. With none set, the value just starts with the
    // colon.
    environment.push_back(std::string("ASAN_OPTIONS=") + (sanitizer ? sanitizer : "") +
                          ":verify_asan_link_order=0");
    return environment;
}

RunResult run_quelltar_pausing(const std::string& first_input, const std::string& marker,
                               const std::function<void()>& between,
                               const std::string& rest_input,
                               const std::filesystem::path& directory, int timeout_seconds,
                               bool two_passes)
{
    const char* const program = two_passes ? QUELLTAR_TWO_PASS_PROGRAM : QUELLTAR_PROGRAM;
    const TempDir captures;
    const auto stderr_path = captures / "stderr";
    int to_child[2], from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0)
        throw std::runtime_error("pipe failed");

    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        if (chdir(directory.c_str()) != 0)
            _exit(126);
        const int err = open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err < 0)
            _exit(126);
        dup2(to_child[0], STDIN_FILENO);
        dup2(from_child[1], STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        // The child must drop its own copy of to_child[1] in particular; while it held that
        // writing end, its standard input would never end.
        for (const int end : {to_child[0], to_child[1], from_child[0], from_child[1], err})
            close(end);
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(to_child[0]);
    // As long as the parent kept this writing end open, the last read_until would see no end of
    // output and would wait for the deadline.
    close(from_child[1]);
    // Lets write_all see a failed write when the child is gone, instead of the signal ending the
    // test process. The setting holds for the whole process.
    std::signal(SIGPIPE, SIG_IGN);

    RunResult result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    write_all(to_child[1], first_input);
    // If the marker does not appear, the callback is skipped, but the rest of the input is still
    // sent and the child still reaped.
    if (read_until(from_child[0], marker, result.out, deadline))
        between();
    write_all(to_child[1], rest_input);
    close(to_child[1]);
    // Drains the output before waiting, since a child blocked on a full pipe could not exit. The
    // text is added to what came before the marker, and the same deadline covers every step.
    read_until(from_child[0], "", result.out, deadline);
    close(from_child[0]);
    wait_until(child, deadline, result);
    result.err = read_file(stderr_path);
    return result;
}

}  // namespace testsupport
