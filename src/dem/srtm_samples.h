#pragma once

#include <cstddef>
#include <cstdint>

// The samples of an SRTM tile: big-endian signed 16-bit elevations in
// metres, -32768 a void.
namespace srtm_samples {

inline int16_t sample_at(const unsigned char* bytes)
{
    return static_cast<int16_t>(static_cast<uint16_t>(bytes[0] << 8 | bytes[1]));
}

// The range of a tile's samples, voids left out, taken from pieces of its
// bytes of any length: a sample split between two pieces is put together.
// Before any sample, and in a tile of voids only, the minimum is INT16_MAX
// and the maximum the void marker or INT16_MIN.
class RangeScan {
public:
    void take(const unsigned char* bytes, std::size_t count);
    int16_t minimum() const { return minimum_; }
    int16_t maximum() const { return maximum_; }

private:
    int16_t minimum_ = INT16_MAX;
    int16_t maximum_ = INT16_MIN;
    unsigned char split_[2] = {};
    bool half_ = false;
};

}  // namespace srtm_samples
