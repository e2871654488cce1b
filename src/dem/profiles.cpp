#include "quelltar.h"

#include "console.h"
#include "dem_bytes.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

namespace {

// The DEM standard's marker for an elevation that was not measured.
constexpr int16_t void_elevation = -32767;

// The header's type A record as the second pass skips it, in bytes.
constexpr int header_skip_length = 896;

// Reals of a type B record between its column count and its elevations:
// the first elevation's x and y, the local datum and the profile's minimum
// and maximum.
constexpr int floating_profile_fields = 5;
constexpr int datum_field = 2;

// t of an elevation e: e x slope + intercept in x87 extended precision,
// truncated toward zero.
long long truncated_level(int16_t e, float slope, float intercept)
{
    const long double v = e * static_cast<long double>(slope) + static_cast<long double>(intercept);
    return static_cast<long long>(v);
}

// t of a true elevation, which can lie anywhere: beyond what 64 bits hold,
// the low 16 bits of its integer part, and 0 for no number at all.
long long truncated_true_level(long double elevation, float slope, float intercept)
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

// The true elevation of a stored one: the profile's local datum plus the
// stored integer times the header's z resolution, in extended precision.
long double true_elevation(double datum, int16_t e, double z_resolution)
{
    return static_cast<long double>(datum) + e * static_cast<long double>(z_resolution);
}

// Whether nothing but whitespace is left before the end of the file. The
// whitespace is consumed, as the next token read would skip it anyway.
bool only_whitespace_left(std::ifstream& somefile, const char* file_name)
{
    if (somefile.eof())
        return true;
    std::streambuf& buffer = *somefile.rdbuf();
    return read_or_fail(somefile, file_name, [&] {
        int c = buffer.sgetc();
        while (is_whitespace(c))
            c = buffer.snextc();
        return c == std::ifstream::traits_type::eof();
    });
}

// A discarded floating field, kept in a float as read; a value beyond a
// float's range is held at its largest.
float as_float(double value)
{
    return static_cast<float>(std::clamp(value, -static_cast<double>(FLT_MAX),
                                         static_cast<double>(FLT_MAX)));
}

}  // namespace

// Besides the longest profile, the first pass finds how the elevations are
// meant: it counts over every profile, the last one included, how many
// non-void elevations lie within the header's range read as stored
// integers and read as true elevations. The second pass quantizes true
// elevations only where strictly more of them lie within it.
int16_t quelltar::FindMaxColumn(std::ifstream& infile1, int16_t rows)
{
    const int16_t minimum = static_cast<int16_t>(maxelev - elevrange);
    const int16_t maximum = maxelev;
    const double z = z_resolution;
    long long measured = 0;
    long long stored_within = 0;
    long long true_within = 0;
    const auto count_elevations = [&](int16_t length, double datum) {
        for (int k = 0; k < length; ++k) {
            const int16_t e = tempInteger = next_integer(infile1);
            if (e == void_elevation)
                continue;
            ++measured;
            stored_within += e >= minimum && e <= maximum;
            const long double t = true_elevation(datum, e, z);
            true_within += t >= minimum && t <= maximum;
        }
    };

    int16_t longest = 0;
    int16_t current = tempInteger = next_integer(infile1);
    if (current > longest)
        longest = current;
    tempInteger = next_integer(infile1);
    double datum = Read_Profile_Reals(infile1);

    bool check_order = !misread_warned;
    for (int profile = 2; profile <= rows; ++profile) {
        count_elevations(current, datum);
        // A profile that starts beyond the end of a truncated file has no
        // identifiers to follow the ones before.
        check_order = check_order && !only_whitespace_left(infile1, Name_Of(infile1));
        const int16_t row_id = tempInteger = next_integer(infile1);
        const int16_t column_id = tempInteger = next_integer(infile1);
        if (check_order && !Follows_Profile_Before(row_id, column_id)) {
            console::diagnostic("%s: profile %d does not follow profile %d; "
                                "the data may be misread",
                                Name_Of(infile1), profile, profile - 1);
            misread_warned = true;
            check_order = false;
        }
        current = tempInteger = next_integer(infile1);
        if (current > longest)
            longest = current;
        tempInteger = next_integer(infile1);
        datum = Read_Profile_Reals(infile1);
    }
    count_elevations(current, datum);

    true_elevations = true_within > stored_within;
    const long long outside = measured - (true_elevations ? true_within : stored_within);
    if (outside > 0)
        console::diagnostic("%s: %lld elevations lie outside the header's range %d to %d; "
                            "their levels wrap",
                            Name_Of(infile1), outside, minimum, maximum);
    std::printf("columns is  :%i\n\n", longest);
    return longest;
}

// Profiles run west to east, each one column or one row on from the last.
bool quelltar::Follows_Profile_Before(int16_t row_id, int16_t column_id)
{
    const bool follows = (row_id == previous_row_id + 1 && column_id == previous_column_id) ||
                         (row_id == previous_row_id && column_id == previous_column_id + 1);
    previous_row_id = row_id;
    previous_column_id = column_id;
    return follows;
}

// The five reals between a profile's counts and its elevations: the first
// elevation's x and y, the local datum, the profile's minimum and maximum.
// Returns the datum as read, unrounded.
double quelltar::Read_Profile_Reals(std::ifstream& somefile)
{
    double datum = 0.0;
    for (int k = 0; k < floating_profile_fields; ++k) {
        const double value = next_float(somefile);
        tempFloat = as_float(value);
        if (k == datum_field)
            datum = value;
    }
    return datum;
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
    const bool scale = true_elevations;
    const double z = z_resolution;
    int16_t current = tempInteger = next_integer(infile1);
    tempInteger = next_integer(infile1);
    double datum = Read_Profile_Reals(infile1);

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
                                            : only_whitespace_left(infile1, Name_Of(infile1)));
            const int16_t e = tempInteger = next_integer(infile1);
            if (e == void_elevation) {
                temp_character = static_cast<char>(no_data);
            } else {
                const long long t =
                    scale ? truncated_true_level(true_elevation(datum, e, z), colormap_slope,
                                                 colormap_intercept)
                          : truncated_level(e, colormap_slope, colormap_intercept);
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
        datum = Read_Profile_Reals(infile1);
    }
}
