#include "dem/srtm_samples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

namespace {

// Samples with the void marker among them, and the extremes beside it.
std::vector<int> samples()
{
    std::vector<int> values;
    for (int k = 0; k < 77; ++k)
        values.push_back(k % 9 == 4 ? -32768 : (k * 577) % 9000 - 500);
    values[30] = -32767;
    values[31] = 32767;
    return values;
}

std::string big_endian(const std::vector<int>& values)
{
    std::string bytes;
    for (const int value : values) {
        bytes += static_cast<char>(value >> 8 & 0xff);
        bytes += static_cast<char>(value & 0xff);
    }
    return bytes;
}

// The pieces a stream may hand over: a sample split between two pieces,
// pieces of one byte, an empty piece.
const std::vector<std::size_t> piece_lengths[] = {
    {154}, {1, 153}, {3, 0, 5, 146}, {17, 17, 17, 17, 17, 17, 17, 17, 18}, std::vector<std::size_t>(154, 1),
};

TEST(SrtmRangeScan, TakesTheRangeOfVoidlessSamplesFromPiecesOfAnyLength)
{
    const std::vector<int> values = samples();
    int minimum = INT_MAX;
    int maximum = INT_MIN;
    for (const int value : values)
        if (value != -32768) {
            minimum = std::min(minimum, value);
            maximum = std::max(maximum, value);
        }
    const std::string bytes = big_endian(values);
    for (const auto& lengths : piece_lengths) {
        srtm_samples::RangeScan scan;
        std::size_t at = 0;
        for (const std::size_t length : lengths) {
            scan.take(reinterpret_cast<const unsigned char*>(bytes.data()) + at, length);
            at += length;
        }
        ASSERT_EQ(at, bytes.size());
        EXPECT_EQ(scan.minimum(), minimum) << lengths.size() << " pieces";
        EXPECT_EQ(scan.maximum(), maximum) << lengths.size() << " pieces";
    }
}

}  // namespace
