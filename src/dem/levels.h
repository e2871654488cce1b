#pragma once

#include "frontend/quelltar.h"

#include <cmath>
#include <cstdint>

// t of an elevation e: e x slope + intercept in x87 extended precision,
// truncated toward zero.
inline long long truncated_level(int16_t e, float slope, float intercept)
{
    const long double v = e * static_cast<long double>(slope) + static_cast<long double>(intercept);
    return static_cast<long long>(v);
}

// t of a true elevation, which can lie anywhere: beyond what 64 bits hold,
// the low 16 bits of its integer part, and 0 for no number at all.
inline long long truncated_true_level(long double elevation, float slope, float intercept)
{
    constexpr long double beyond_64_bits = 0x1p63L;
    const long double v = elevation * static_cast<long double>(slope) +
                          static_cast<long double>(intercept);
    if (std::fabs(v) < beyond_64_bits)
        return static_cast<long long>(v);
    if (!std::isfinite(v))
        return 0;
    return static_cast<long long>(std::fmod(std::trunc(v), 0x1p16L));
}

// A floating value truncated toward zero, of which the low 16 bits are kept.
inline int16_t truncate_to_16_bits(double value)
{
    if (!std::isfinite(value))
        return 0;
    const double low_bits = std::fmod(std::trunc(value), 65536.0);
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<int32_t>(low_bits)));
}

// The level of every 16-bit elevation, its void marker no-data: one
// look-up per elevation in place of the extended arithmetic.
struct LevelTable {
    unsigned char level[65536];
    LevelTable(float slope, float intercept, int16_t void_marker)
    {
        for (int e = INT16_MIN; e <= INT16_MAX; ++e)
            level[static_cast<uint16_t>(e)] =
                e == void_marker
                    ? quelltar::no_data
                    : static_cast<unsigned char>(truncated_level(static_cast<int16_t>(e), slope,
                                                                 intercept));
    }
    unsigned char operator[](int16_t e) const { return level[static_cast<uint16_t>(e)]; }
};
