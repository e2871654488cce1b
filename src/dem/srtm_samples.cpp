#include "dem/srtm_samples.h"

#include "dem/markers.h"

#include <emmintrin.h>

#include <algorithm>

namespace srtm_samples {
namespace {

constexpr int16_t void_marker = markers::srtm_void;

// The void marker is the smallest value: it counts for the maximum only in
// a tile of voids, and is left out of the minimum as the largest value.
void widen_range(int16_t e, int16_t& minimum, int16_t& maximum)
{
    minimum = std::min<int16_t>(minimum, e == void_marker ? INT16_MAX : e);
    maximum = std::max<int16_t>(maximum, e);
}

// The range of `count` big-endian samples widened, eight at a time in the
// 16-bit lanes of a register: the bytes of each lane swapped, a void made
// the largest value for the minimum by flipping its bits.
void widen_range(const unsigned char* bytes, std::size_t count, int16_t& minimum,
                 int16_t& maximum)
{
    constexpr std::size_t lanes = 8;
    const __m128i voids = _mm_set1_epi16(void_marker);
    __m128i low = _mm_set1_epi16(minimum);
    __m128i high = _mm_set1_epi16(maximum);
    std::size_t k = 0;
    for (; k + lanes <= count; k += lanes) {
        const __m128i stored = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 2 * k));
        const __m128i e = _mm_or_si128(_mm_slli_epi16(stored, 8), _mm_srli_epi16(stored, 8));
        low = _mm_min_epi16(low, _mm_xor_si128(e, _mm_cmpeq_epi16(e, voids)));
        high = _mm_max_epi16(high, e);
    }
    int16_t lows[lanes];
    int16_t highs[lanes];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lows), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(highs), high);
    minimum = *std::min_element(lows, lows + lanes);
    maximum = *std::max_element(highs, highs + lanes);
    for (; k < count; ++k)
        widen_range(sample_at(bytes + 2 * k), minimum, maximum);
}

}  // namespace

void RangeScan::take(const unsigned char* bytes, std::size_t count)
{
    if (half_ && count > 0) {
        split_[1] = *bytes++;
        --count;
        widen_range(sample_at(split_), minimum_, maximum_);
        half_ = false;
    }
    widen_range(bytes, count / 2, minimum_, maximum_);
    if (count % 2 != 0) {
        split_[0] = bytes[count - 1];
        half_ = true;
    }
}

}  // namespace srtm_samples
