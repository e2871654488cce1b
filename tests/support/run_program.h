#pragma once

#include <filesystem>
#include <string>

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
