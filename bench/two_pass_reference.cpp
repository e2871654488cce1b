// The plain two-pass conversion, the yardstick for a whole mode-1 run:
//
//   bench_two_pass IN.dem OUT.tga
//
// reads the DEM twice as the converter does (the header and the longest
// profile, then every elevation quantized), transposes the profiles into
// image rows and writes the 24-bit TGA, bottom row first, through one
// large buffer. Its image is byte for byte the converter's.

#include "plain_dem.h"

#include <cstdio>

namespace {

// Bytes handed to each write().
constexpr std::size_t write_size = 256 * 1024;

void write_all(int fd, const uint8_t* bytes, std::size_t count, const char* path)
{
    while (count > 0) {
        const ssize_t written = write(fd, bytes, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            plain::fail("cannot write", path);
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
}

// Blue, green and red of each level: the height level x 255 in red (high
// byte) and green (low byte), at least 255; no data is white.
struct Pixels {
    uint8_t bytes[256][3];
    Pixels()
    {
        for (int v = 0; v < 256; ++v) {
            const int height = v == plain::no_data ? 0xFFFF : (v * 255 > 255 ? v * 255 : 255);
            bytes[v][0] = 255;
            bytes[v][1] = static_cast<uint8_t>(height & 0xFF);
            bytes[v][2] = static_cast<uint8_t>(height >> 8);
        }
    }
};

void write_tga(const char* path, const std::vector<uint8_t>& image, int width, int height)
{
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        plain::fail("cannot create", path);
    const Pixels pixels;
    std::vector<uint8_t> buffer(write_size);
    const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                static_cast<uint8_t>(width & 0xFF),
                                static_cast<uint8_t>(width >> 8),
                                static_cast<uint8_t>(height & 0xFF),
                                static_cast<uint8_t>(height >> 8), 24, 0};
    std::memcpy(buffer.data(), header, sizeof header);
    std::size_t used = sizeof header;
    for (const uint8_t cell : image) {
        if (used + 3 > write_size) {
            write_all(fd, buffer.data(), used, path);
            used = 0;
        }
        std::memcpy(buffer.data() + used, pixels.bytes[cell], 3);
        used += 3;
    }
    write_all(fd, buffer.data(), used, path);
    if (close(fd) != 0)
        plain::fail("cannot write", path);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s IN.dem OUT.tga\n", argv[0]);
        return 2;
    }
    try {
        plain::Header header;
        int height;
        {
            plain::DemFile first(argv[1]);
            header = plain::read_header(first);
            height = plain::longest_profile(first, header.profile_count);
        }
        std::vector<uint8_t> levels;
        {
            plain::DemFile second(argv[1]);
            plain::skip_header(second);
            plain::read_levels(second, header, height, levels);
        }
        // Image row i, the bottom one first, holds elevation i of every
        // profile, the first profile at the left.
        const int width = header.profile_count;
        std::vector<uint8_t> image(levels.size());
        for (int i = 0; i < height; ++i)
            for (int j = 0; j < width; ++j)
                image[static_cast<std::size_t>(i) * width + j] =
                    levels[static_cast<std::size_t>(j) * height + i];
        write_tga(argv[2], image, width, height);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s: %s\n", argv[0], failure.what());
        return 1;
    }
    return 0;
}
