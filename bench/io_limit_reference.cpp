// The input and output a mode-1 run cannot do without, and nothing else:
//
//   bench_io_limit IN.dem OUT.tga
//
// reads the whole DEM once and writes a TGA of the converter's size once,
// both through one large buffer. The size comes from the type A record's
// profile count and the first profile's length, which is the image of a
// file whose profiles all have one length, as the benchmark's files do;
// for an SRTM tile (IN.hgt, 2 n^2 bytes) it is n x n.

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Bytes asked of the file by each read() and handed to each write().
constexpr std::size_t block_size = 256 * 1024;

// Where the type A record keeps the number of profiles (bytes 859 to 864),
// and where the first type B record begins.
constexpr std::size_t profile_count_offset = 858;
constexpr std::size_t profile_count_width = 6;
constexpr std::size_t first_profile_offset = 1024;

[[noreturn]] void fail(const char* what, const char* path)
{
    std::fprintf(stderr, "bench_io_limit: %s %s: %s\n", what, path, std::strerror(errno));
    std::exit(1);
}

// The third number of the first type B record, after its row and column
// identifiers: the profile's length.
long first_profile_length(const char* record)
{
    char* after = const_cast<char*>(record);
    std::strtol(after, &after, 10);
    std::strtol(after, &after, 10);
    return std::strtol(after, nullptr, 10);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s IN.dem OUT.tga\n", argv[0]);
        return 2;
    }
    std::vector<char> buffer(block_size + 1);
    const int in = open(argv[1], O_RDONLY);
    if (in < 0)
        fail("cannot open", argv[1]);
    long width = 0;
    long height = 0;
    bool first_block = true;
    for (;;) {
        const ssize_t count = read(in, buffer.data(), block_size);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            fail("cannot read", argv[1]);
        if (count == 0)
            break;
        if (first_block && static_cast<std::size_t>(count) > first_profile_offset) {
            buffer[static_cast<std::size_t>(count)] = '\0';
            const char* field = buffer.data() + profile_count_offset;
            width = std::strtol(std::string(field, profile_count_width).c_str(), nullptr, 10);
            height = first_profile_length(buffer.data() + first_profile_offset);
        }
        first_block = false;
    }
    const std::string name = argv[1];
    struct stat status;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".hgt") == 0 && fstat(in, &status) == 0)
        width = height = std::lround(std::sqrt(status.st_size / 2.0));
    close(in);

    const int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0)
        fail("cannot create", argv[2]);
    std::memset(buffer.data(), 0xFF, block_size);
    const unsigned char header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                      static_cast<unsigned char>(width & 0xFF),
                                      static_cast<unsigned char>(width >> 8 & 0xFF),
                                      static_cast<unsigned char>(height & 0xFF),
                                      static_cast<unsigned char>(height >> 8 & 0xFF), 24, 0};
    std::memcpy(buffer.data(), header, sizeof header);
    std::size_t left = sizeof header + 3 * static_cast<std::size_t>(width) * height;
    bool first_write = true;
    while (left > 0) {
        const std::size_t chunk = left < block_size ? left : block_size;
        const ssize_t written = write(out, buffer.data(), chunk);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            fail("cannot write", argv[2]);
        if (first_write) {
            std::memset(buffer.data(), 0xFF, sizeof header);
            first_write = false;
        }
        left -= static_cast<std::size_t>(written);
    }
    if (close(out) != 0)
        fail("cannot write", argv[2]);
    return 0;
}
