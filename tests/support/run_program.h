#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <sys/types.h>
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
// With `two_passes`, the program is the one that reads every DEM file in
// the two passes (see RunSetup).
RunResult run_quelltar_pausing(const std::string& first_input, const std::string& marker,
                               const std::function<void()>& between,
                               const std::string& rest_input,
                               const std::filesystem::path& directory,
                               int timeout_seconds = 60, bool two_passes = false);

// How a run is started, beyond its console input.
struct RunSetup {
    // The program's arguments after its name.
    std::vector<std::string> arguments;
    // A script for /bin/sh, run with the program as $0 and the arguments
    // after it (see then_exec); the program runs directly when empty.
    std::string shell_script;
    // NAME=VALUE settings added to the program's environment.
    std::vector<std::string> environment;
    // Of standard input, output and error, those closed when it starts.
    std::vector<int> closed;
    // Where standard output goes, when not to a file read back afterwards:
    // a path such as /dev/full, or broken_pipe.
    std::string output_to;
    // Standard error goes where standard output goes, as with 2>&1.
    bool error_into_output = false;
    // Called with the program's process id once it has started; the run is
    // waited for after it returns.
    std::function<void(pid_t)> while_running;
    // The program built for the tests beside the real one, which reads
    // every DEM file in the two passes, never in one scan.
    bool two_passes = false;
};

// Standard output on a pipe whose reader has gone before the program starts.
inline constexpr const char* broken_pipe = "|broken pipe|";

RunResult run_quelltar_set_up(const RunSetup& setup, const std::string& input,
                              const std::filesystem::path& directory, int timeout_seconds = 60);

// A shell script that runs the commands (a ulimit, say), then becomes the
// program through exec, so that the status and signal are the program's own.
std::string then_exec(const std::string& commands);

// The environment that loads the fault shim (tests/support/fault_shim.c)
// into the program with one fault setting, such as
// "QUELLTAR_FAIL_CLOSE=out.tga".
std::vector<std::string> with_fault(const std::string& setting);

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
