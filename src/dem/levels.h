#pragma once

#include "frontend/quelltar.h"

#include <cstdint>

// t of an elevation e: e x slope + intercept in x87 extended precision,
// truncated toward zero.
inline long long truncated_level(int16_t e, float slope, float intercept)
{
    const long double v = e * static_cast<long double>(slope) + static_cast<long double>(intercept);
    return static_cast<long long>(v);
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
