#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Runs the built program as a user's script would: standard input fed from
// bytes, standard output and error captured, in a working folder of its own.
namespace testsupport {

struct RunResult {
    std::string out;
    std::string err;
    int status = -1;      // exit status, or -1 when the program did not exit
    bool timed_out = false;
    int signal = 0;       // the signal that ended it, if any
};

RunResult run_quelltar(const std::string& input, const std::filesystem::path& directory,
                       int timeout_seconds = 60);

// As run_quelltar, but the program is started by /bin/sh after the shell
// commands of `shell_prefix` (for example a ulimit), through exec, so that
// the status and signal are the program's own.
RunResult run_quelltar_in_shell(const std::string& shell_prefix, const std::string& input,
                                const std::filesystem::path& directory,
                                int timeout_seconds = 60);

// As run_quelltar, with command-line arguments.
RunResult run_quelltar_with(const std::vector<std::string>& arguments,
                            const std::filesystem::path& directory, const std::string& input = "",
                            int timeout_seconds = 60);

// Runs the shell script with the program as $0 and the arguments as $1 and
// on, in /bin/sh, standard input fed from bytes. The status and signal are
// the shell's, which are the program's when the script ends in
// `exec "$0" "$@"`.
RunResult run_shell_script(const std::string& script, const std::vector<std::string>& arguments,
                           const std::string& input, const std::filesystem::path& directory,
                           int timeout_seconds = 60);

// As run_quelltar, but the input is fed in two parts through a pipe: after
// `first_input` it waits until standard output shows `marker` (which the
// program writes and flushes before it reads on), calls `between`, and only
// then feeds `rest_input`. Lets a test change the files at a known point.
RunResult run_quelltar_pausing(const std::string& first_input, const std::string& marker,
                               const std::function<void()>& between,
                               const std::string& rest_input,
                               const std::filesystem::path& directory,
                               int timeout_seconds = 60);

// The console input of a whole run: one byte for the banner's key, the menu
// line, each file name on a line of its own, one byte for the final key.
std::string mode1_input(const std::string& dem, const std::string& tga);
std::string mode2_input(const std::string& first, const std::string& second,
                        const std::string& tga);

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace testsupport
