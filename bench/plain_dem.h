#pragma once

// A plain reading of a DEM file in the standard layout: the yardstick that
// the converter's own readers are measured against. The file is read
// forward through one large buffer with read(), split into
// whitespace-delimited tokens; the header is taken by the same byte counts
// and token order as the converter takes it, and tokens whose value is not
// needed are skipped without being converted. Nothing here comes from the
// converter itself.

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace plain {

// Bytes asked of the file by each read().
constexpr std::size_t read_size = 256 * 1024;

// What byte() gives once the file has ended.
constexpr int end_of_file = -1;

// The DEM standard's marker for an elevation that was not measured.
constexpr int16_t void_elevation = -32767;

// A cell without an elevation, and the level a void gets.
constexpr uint8_t no_data = 255;

[[noreturn]] inline void fail(const std::string& what, const char* path)
{
    throw std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

// Tab, line feed, vertical tab, form feed, carriage return and space.
inline bool is_space(int c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

class DemFile {
public:
    explicit DemFile(const char* path) : path_(path), fd_(open(path, O_RDONLY)), buffer_(read_size)
    {
        if (fd_ < 0)
            fail("cannot open", path);
    }
    ~DemFile() { close(fd_); }
    DemFile(const DemFile&) = delete;
    DemFile& operator=(const DemFile&) = delete;

    int byte()
    {
        if (next_ == end_ && !refill())
            return end_of_file;
        return static_cast<unsigned char>(*next_++);
    }

    void skip_bytes(int count)
    {
        for (int k = 0; k < count; ++k)
            byte();
    }

    // Skips a token and the one whitespace byte after it.
    void skip_token()
    {
        int c = first_byte_of_token();
        while (c != end_of_file && !is_space(c))
            c = byte();
    }

    // An optional sign and the digits after it; the rest of the token is
    // skipped. The low 16 bits are kept.
    int16_t integer()
    {
        int c = first_byte_of_token();
        const bool negative = c == '-';
        if (c == '-' || c == '+')
            c = byte();
        uint32_t value = 0;
        for (; c >= '0' && c <= '9'; c = byte())
            value = value * 10u + static_cast<uint32_t>(c - '0');
        while (c != end_of_file && !is_space(c))
            c = byte();
        return static_cast<int16_t>(static_cast<uint16_t>(negative ? 0u - value : value));
    }

    // A real such as 0.123400000000000D+04, whose exponent letter D is read
    // as E.
    double real()
    {
        char token[64];
        std::size_t length = 0;
        for (int c = first_byte_of_token(); c != end_of_file && !is_space(c); c = byte())
            if (length < sizeof token - 1)
                token[length++] = static_cast<char>(c == 'D' ? 'E' : c);
        token[length] = '\0';
        return std::strtod(token, nullptr);
    }

private:
    int first_byte_of_token()
    {
        int c = byte();
        while (is_space(c))
            c = byte();
        return c;
    }

    bool refill()
    {
        ssize_t count;
        do
            count = read(fd_, buffer_.data(), buffer_.size());
        while (count < 0 && errno == EINTR);
        if (count < 0)
            fail("cannot read", path_);
        next_ = buffer_.data();
        end_ = next_ + count;
        return count > 0;
    }

    const char* path_;
    int fd_;
    std::vector<char> buffer_;
    const char* next_ = nullptr;
    const char* end_ = nullptr;
};

// What the type A record gives: the profile count, and the slope and
// intercept that map the elevation range onto the levels 0 to 254.
struct Header {
    int16_t profile_count = 0;
    float slope = 0.0f;
    float intercept = 0.0f;
};

// The type A record from the first byte of the file: the name field, 19
// codes and projection parameters, the two units codes and the side count,
// the four corners, the minimum and maximum elevation, 73 bytes, the
// profile count, 27 bytes and the first profile's two identifiers. The file
// then stands before that profile's length.
inline Header read_header(DemFile& dem)
{
    dem.skip_bytes(144);
    for (int k = 0; k < 19 + 3 + 8; ++k)
        dem.skip_token();
    const auto minimum = static_cast<int16_t>(static_cast<int32_t>(dem.real()));
    const auto maximum = static_cast<int16_t>(static_cast<int32_t>(dem.real()));
    dem.skip_bytes(73);
    Header header;
    header.profile_count = dem.integer();
    dem.skip_bytes(27);
    dem.skip_token();
    dem.skip_token();
    const auto range = static_cast<int16_t>(maximum - minimum);
    if (range != 0) {
        const long double step = 254.0L / range;
        header.slope = static_cast<float>(step);
        header.intercept = static_cast<float>(254.0L - maximum * step);
    }
    return header;
}

// Between a profile's length and its elevations: the column count, the
// first elevation's x and y, the local datum, the minimum and the maximum.
inline void skip_profile_fields(DemFile& dem)
{
    for (int k = 0; k < 6; ++k)
        dem.skip_token();
}

// The first pass, from where read_header left the file: the length of the
// longest profile. The last profile's elevations are not read.
inline int longest_profile(DemFile& dem, int profile_count)
{
    int current = dem.integer();
    int longest = current > 0 ? current : 0;
    skip_profile_fields(dem);
    for (int profile = 2; profile <= profile_count; ++profile) {
        for (int k = 0; k < current; ++k)
            dem.skip_token();
        dem.skip_token();
        dem.skip_token();
        current = dem.integer();
        if (current > longest)
            longest = current;
        skip_profile_fields(dem);
    }
    return longest;
}

// The start of the second pass, from the first byte of the file: the
// header by its length, then the first profile's two identifiers.
inline void skip_header(DemFile& dem)
{
    dem.skip_bytes(896);
    dem.skip_token();
    dem.skip_token();
}

// e x slope + intercept in extended precision, truncated toward zero,
// modulo 256.
inline uint8_t level(int16_t elevation, float slope, float intercept)
{
    if (elevation == void_elevation)
        return no_data;
    const long double v = elevation * static_cast<long double>(slope) +
                          static_cast<long double>(intercept);
    return static_cast<uint8_t>(static_cast<long long>(v));
}

// The second pass, from where skip_header left the file: every profile's
// levels into its row of `levels` (profile_count rows of `height` cells,
// one after the other), a short profile's row padded with no data.
inline void read_levels(DemFile& dem, const Header& header, int height,
                        std::vector<uint8_t>& levels)
{
    levels.resize(static_cast<std::size_t>(header.profile_count) * height);
    for (int profile = 0; profile < header.profile_count; ++profile) {
        uint8_t* row = levels.data() + static_cast<std::size_t>(profile) * height;
        const int length = dem.integer();
        skip_profile_fields(dem);
        int k = 0;
        for (; k < length; ++k) {
            const uint8_t cell = level(dem.integer(), header.slope, header.intercept);
            if (k < height)
                row[k] = cell;
        }
        for (; k < height; ++k)
            row[k] = no_data;
        dem.skip_token();
        dem.skip_token();
    }
}

}  // namespace plain
