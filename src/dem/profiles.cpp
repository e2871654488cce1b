#include "quelltar.h"

#include "console.h"
#include "dem_bytes.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>

namespace {

// The DEM standard's marker for an elevation that was not measured.
constexpr int16_t void_elevation = -32767;

// The header's type A record as the second pass skips it, in bytes.
constexpr int header_skip_length = 896;

// Tokens of a type B record between its profile length and its elevations:
// the column count, then the first elevation's x and y, the local datum and
// the profile's minimum and maximum.
constexpr int floating_profile_fields = 5;

// t of an elevation e: e x slope + intercept in x87 extended precision,
// truncated toward zero.
long long truncated_level(int16_t e, float slope, float intercept)
{
    const long double v = e * static_cast<long double>(slope) + static_cast<long double>(intercept);
    return static_cast<long long>(v);
}

// Whether nothing but whitespace is left before the end of the file. The
// whitespace is consumed, as the next token read would skip it anyway.
bool only_whitespace_left(std::ifstream& somefile)
{
    if (somefile.eof())
        return true;
    std::streambuf& buffer = *somefile.rdbuf();
    int c = buffer.sgetc();
    while (is_whitespace(c))
        c = buffer.snextc();
    return c == std::ifstream::traits_type::eof();
}

// A discarded floating field, kept in a float as read; a value beyond a
// float's range is held at its largest.
float as_float(double value)
{
    return static_cast<float>(std::clamp(value, -static_cast<double>(FLT_MAX),
                                         static_cast<double>(FLT_MAX)));
}

}  // namespace

int16_t quelltar::FindMaxColumn(std::ifstream& infile1, int16_t rows)
{
    int16_t longest = 0;
    int16_t current = tempInteger = next_integer(infile1);
    if (current > longest)
        longest = current;
    tempInteger = next_integer(infile1);
    for (int k = 0; k < floating_profile_fields; ++k)
        tempFloat = as_float(next_float(infile1));

    bool warned = false;
    for (int profile = 2; profile <= rows; ++profile) {
        for (int k = 0; k < current; ++k)
            tempInteger = next_integer(infile1);
        const int16_t row_id = tempInteger = next_integer(infile1);
        const int16_t column_id = tempInteger = next_integer(infile1);
        if (!Follows_Profile_Before(row_id, column_id) && !warned) {
            console::diagnostic("%s: profile %d does not follow profile %d; "
                                "the data may be misread",
                                Name_Of(infile1), profile, profile - 1);
            warned = true;
        }
        current = tempInteger = next_integer(infile1);
        if (current > longest)
            longest = current;
        tempInteger = next_integer(infile1);
        for (int k = 0; k < floating_profile_fields; ++k)
            tempFloat = as_float(next_float(infile1));
    }
    std::printf("columns is  :%i\n\n", longest);
    return longest;
}

// Profiles run west to east, each one column or one row on from the last.
bool quelltar::Follows_Profile_Before(int16_t row_id, int16_t column_id)
{
    const bool follows = (row_id == cur_r + 1 && column_id == cur_c) ||
                         (row_id == cur_r && column_id == cur_c + 1);
    cur_r = row_id;
    cur_c = column_id;
    return follows;
}

void quelltar::More_Common_Functions(std::ifstream& somefile, int16_t rows, int16_t& array_limit)
{
    Find_Position(somefile);
    WriteImageData(somefile, rows, colormap_slope, colormap_intercept, raw_array, array_limit);
    rotate_array(raw_array, processed_array, array_limit, rows);
}

void quelltar::Find_Position(std::ifstream& infile1)
{
    for (int k = 0; k < header_skip_length; ++k)
        temp_character = static_cast<char>(ReadOneByte(infile1));
    Seek_Newer_Layout_Record(infile1);
    tempInteger = next_integer(infile1);
    tempInteger = next_integer(infile1);
}

void quelltar::WriteImageData(std::ifstream& infile1, int16_t rows, float colormap_slope,
                              float colormap_intercept, unsigned char** raw_array,
                              int16_t array_limit)
{
    int16_t current = tempInteger = next_integer(infile1);
    tempInteger = next_integer(infile1);
    for (int k = 0; k < floating_profile_fields; ++k)
        tempFloat = as_float(next_float(infile1));

    bool warned = false;
    const auto note_end_of_file = [&](int profile, bool data_ended) {
        if (data_ended && !warned) {
            console::diagnostic("%s ends inside profile %d of %d", Name_Of(infile1), profile,
                                rows);
            warned = true;
        }
    };
    for (int i = 1; i <= rows; ++i) {
        unsigned char* row = raw_array[i];
        note_end_of_file(i, infile1.eof());
        for (int j = 1; j <= current; ++j) {
            // A missing elevation shows at the read after it, except the
            // profile's last, which must find a token before the end.
            note_end_of_file(i, j < current ? infile1.eof()
                                            : read_or_fail(infile1, Name_Of(infile1), [&] {
                                                  return only_whitespace_left(infile1);
                                              }));
            const int16_t e = tempInteger = next_integer(infile1);
            if (e == void_elevation) {
                temp_character = static_cast<char>(no_data);
            } else {
                const long long t = truncated_level(e, colormap_slope, colormap_intercept);
                tempInteger = static_cast<int16_t>(static_cast<uint16_t>(t));
                temp_character = static_cast<char>(static_cast<unsigned char>(t));
            }
            if (j <= array_limit)
                row[j] = static_cast<unsigned char>(temp_character);
        }
        if (current < array_limit) {
            temp_character = static_cast<char>(no_data);
            for (int j = current < 1 ? 1 : current + 1; j <= array_limit; ++j)
                row[j] = no_data;
        }
        tempInteger = next_integer(infile1);
        tempInteger = next_integer(infile1);
        current = tempInteger = next_integer(infile1);
        tempInteger = next_integer(infile1);
        for (int k = 0; k < floating_profile_fields; ++k)
            tempFloat = as_float(next_float(infile1));
    }
}
