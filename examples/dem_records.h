#pragma once

// The fields and records of a DEM file in the standard layout, as the
// example generator writes them.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace dem_records {

// Every record of the file is a whole number of blocks of this many bytes.
inline constexpr std::size_t block_length = 1024;

// The standard's marker of an elevation that was not measured.
inline constexpr int void_elevation = -32767;

// A real in the D24.15 form of the standard, such as 0.123400000000000D+04.
inline std::string dem_real(double value)
{
    int exponent = 0;
    double mantissa = std::fabs(value);
    if (mantissa != 0.0) {
        exponent = static_cast<int>(std::floor(std::log10(mantissa))) + 1;
        mantissa /= std::pow(10.0, exponent);
        if (mantissa >= 1.0) {
            mantissa /= 10.0;
            ++exponent;
        }
    }
    char text[40];
    std::snprintf(text, sizeof text, "%s%.15fD%c%02d", value < 0 ? "-" : "", mantissa,
                  exponent < 0 ? '-' : '+', std::abs(exponent));
    std::string field = text;
    field.insert(0, 24 - std::min<std::size_t>(24, field.size()), ' ');
    return field;
}

// An integer right-justified in a six-byte field.
inline std::string dem_integer(long value)
{
    char text[24];
    std::snprintf(text, sizeof text, "%6ld", value);
    return text;
}

// Writes a field starting at a 1-based byte of a record.
inline void put(std::string& record, std::size_t first_byte, const std::string& field)
{
    record.replace(first_byte - 1, field.size(), field);
}

// One type B record: the profile header (its minimum and maximum those of
// its measured elevations), then the elevations, 146 in the first block
// and 170 in each further one, every block padded with blanks.
inline std::string type_b_record(int column_id, double x, double y, const std::vector<int>& profile)
{
    int low = 0, high = 0;
    bool any = false;
    for (const int value : profile)
        if (value != void_elevation) {
            low = any ? std::min(low, value) : value;
            high = any ? std::max(high, value) : value;
            any = true;
        }
    std::string record = dem_integer(1) + dem_integer(column_id) +
                         dem_integer(static_cast<long>(profile.size())) + dem_integer(1) +
                         dem_real(x) + dem_real(y) + dem_real(0.0) + dem_real(low) + dem_real(high);
    std::size_t block_start = 0;
    for (const int value : profile) {
        if (record.size() + 6 > block_start + block_length) {
            record.resize(block_start + block_length, ' ');
            block_start += block_length;
        }
        record += dem_integer(value);
    }
    record.resize(block_start + block_length, ' ');
    return record;
}

}  // namespace dem_records
