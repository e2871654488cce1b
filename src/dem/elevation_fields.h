#pragma once

#include "dem/dem_bytes.h"

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

// A profile's elevations as DEM files write them: fields of six
// characters, each blanks, an optional minus and digits up to the field's
// end, as in "  1234-32767   987". Side by side, such fields read by the
// token rules as one integer each: a field's digits end where the next
// field begins, with a blank (whitespace, which ends the token and is
// consumed) or a minus (a sign after a digit, which ends the token and
// starts the next). So eight of them are checked and converted at once,
// from the classes of their bytes, in place of a token scan each.
namespace elevation_fields {

constexpr int width = 6;
constexpr int per_group = 8;
constexpr int group_bytes = width * per_group;
// The bytes read from a group's first byte: four 16-byte loads, which
// take in the byte after the group.
constexpr int window_bytes = 64;
constexpr int lane_bytes = 16;

// One bit per byte of the window for the bytes of each class.
struct Classes {
    uint64_t blank = 0;
    uint64_t minus = 0;
    uint64_t digit = 0;
};

// The window's digits as their values (0 for every other byte), after
// room for the bytes that a field's 8-byte load takes before the first.
struct DigitValues {
    static constexpr int before = 8;
    unsigned char bytes[before + window_bytes];
};

constexpr uint64_t in_every_field(int place)
{
    uint64_t bits = 0;
    for (int field = 0; field < per_group; ++field)
        bits |= uint64_t{1} << (field * width + place);
    return bits;
}
constexpr uint64_t field_starts = in_every_field(0);
constexpr uint64_t field_ends = in_every_field(width - 1);
constexpr uint64_t group_bits = (uint64_t{1} << group_bytes) - 1;
constexpr uint64_t after_group = uint64_t{1} << group_bytes;

inline uint64_t bits_of(__m128i lane_mask)
{
    return static_cast<uint16_t>(_mm_movemask_epi8(lane_mask));
}

inline Classes classify(const char* window, DigitValues& digits)
{
    Classes classes;
    for (int lane = 0; lane < window_bytes / lane_bytes; ++lane) {
        const __m128i bytes =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(window + lane * lane_bytes));
        const __m128i value = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
        // A digit's value, unsigned, is at most 9; every other byte's is more.
        const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(value, _mm_set1_epi8(9)), value);
        const int shift = lane * lane_bytes;
        classes.blank |= bits_of(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '))) << shift;
        classes.minus |= bits_of(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('-'))) << shift;
        classes.digit |= bits_of(digit) << shift;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(digits.bytes + DigitValues::before + shift),
                         _mm_and_si128(value, digit));
    }
    return classes;
}

// Whether the group's bytes are eight such fields, with a blank or a
// minus after them: each field only blanks, minuses and digits, digits
// from the first one to its end, a first byte that is none, and a minus
// only right before a digit, so that there is one at most and blanks
// before it.
inline bool are_fields(const Classes& c)
{
    const uint64_t blank = c.blank & group_bits;
    const uint64_t minus = c.minus & group_bits;
    const uint64_t digit = c.digit & group_bits;
    return (blank | minus | digit) == group_bits && ((c.blank | c.minus) & after_group) != 0 &&
           (digit & field_ends) == field_ends && ((digit & ~field_ends) << 1 & ~digit) == 0 &&
           (digit & field_starts) == 0 && (minus << 1 & ~digit) == 0;
}

// The number a field's digit values make, the first its highest: the
// eight values that end with the field's last, the two before the field
// cleared, combined in pairs, then fours, then all eight.
inline uint32_t field_number(const unsigned char* field_values)
{
    uint64_t v;
    std::memcpy(&v, field_values + width - 8, 8);
    v &= ~uint64_t{0xFFFF};
    v = v * 10 + (v >> 8);
    v = ((v & 0x000000FF000000FF) * (100 + (1000000ull << 32)) +
         ((v >> 16) & 0x000000FF000000FF) * (1 + (10000ull << 32))) >> 32;
    return static_cast<uint32_t>(v);
}

// Reads the eight fields from `group`, of which `window_bytes` bytes must
// be readable, into values as the integer reader gives them. Whether they
// were eight such fields; where not, values are left as they were.
inline bool read_group(const char* group, int16_t* values)
{
    DigitValues digits;
    const Classes classes = classify(group, digits);
    if (!are_fields(classes))
        return false;
    for (int field = 0; field < per_group; ++field) {
        const uint32_t magnitude = field_number(digits.bytes + DigitValues::before + field * width);
        const bool negative = (classes.minus >> (field * width) & ((1u << width) - 1)) != 0;
        values[field] = integer_value(negative, magnitude);
    }
    return true;
}

}  // namespace elevation_fields
