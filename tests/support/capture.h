#pragma once

#include <cstdio>
#include <string>

// What this process writes to standard output or standard error while a
// test drives the converter's operations directly: the descriptor beneath
// the C stream goes to a temporary file for as long as the capture lasts.
namespace testsupport {

class Capture {
public:
    // `stream` is stdout or stderr; what it holds so far is flushed first.
    explicit Capture(std::FILE* stream);
    // Ends the capture, if text() has not.
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    // Ends the capture and returns everything written during it.
    std::string text();

private:
    void restore();

    std::FILE* stream_;
    int descriptor_;
    int saved_ = -1;
    std::FILE* file_ = nullptr;
};

}  // namespace testsupport
