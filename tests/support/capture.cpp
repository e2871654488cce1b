/*
 * Sends what goes through a C stream into an unnamed temporary file by swapping the descriptor
 * under it, and swaps the old one back when text() is called or the object dies.
 */
#include "capture.h"

#include <cerrno>
#include <system_error>
#include <unistd.h>

namespace testsupport {

namespace {

[[noreturn]] void fail(const char* what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

Capture::Capture(std::FILE* stream) : stream_(stream), descriptor_(fileno(stream))
{
    std::fflush(stream_);
    file_ = std::tmpfile();
    if (!file_)
        fail("cannot make a file to capture output in");
    saved_ = dup(descriptor_);
    if (saved_ < 0 || dup2(fileno(file_), descriptor_) < 0) {
        // Kept because close and fclose may overwrite errno, which fail reads.
        const int error = errno;
        if (saved_ >= 0)
            close(saved_);
        std::fclose(file_);
        errno = error;
        fail("cannot send output to the capture file");
    }
}

Capture::~Capture()
{
    restore();
    if (file_)
        std::fclose(file_);
}

void Capture::restore()
{
    if (saved_ < 0)
        return;
    // Comes before the swap, so that text still in the stream's buffer lands in the capture file.
    std::fflush(stream_);
    dup2(saved_, descriptor_);
    close(saved_);
    saved_ = -1;
}

std::string Capture::text()
{
    restore();
    std::string captured;
    std::rewind(file_);
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file_)) > 0)
        captured.append(buffer, got);
    return captured;
}

}  // namespace testsupport
