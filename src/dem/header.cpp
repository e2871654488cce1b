#include "quelltar.h"

#include "console.h"
#include "dem_bytes.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The type A record as the DEM standard lays it out, in byte counts.
constexpr int name_field_length = 144;
constexpr int skipped_header_tokens = 19;
constexpr int last_projection_byte = 528;       // end of the 15th projection parameter
constexpr int last_elevation_byte = 786;        // end of the maximum elevation
constexpr int bytes_before_profile_count = 73;  // 788 to 860
constexpr int bytes_after_profile_count = 27;   // 866 to 892
constexpr int fixed_layout_length = 892;        // fields that hold no line end
constexpr int record_length = 1024;
// The spatial resolution in x, bytes 817 to 828, among the 73 bytes
// before the profile count.
constexpr int x_resolution_offset = 817 - 788;
constexpr int resolution_length = 12;

// A floating value truncated toward zero, of which the low 16 bits are kept.
int16_t truncate_to_16_bits(double value)
{
    if (!std::isfinite(value))
        return 0;
    const double low_bits = std::fmod(std::trunc(value), 65536.0);
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<int32_t>(low_bits)));
}

// The value of the first token in a fixed field, read as the floating
// reader reads it: 'D' exponents as 'E'.
double field_value(const char* field, int length)
{
    int start = 0;
    while (start < length && is_whitespace(static_cast<unsigned char>(field[start])))
        ++start;
    std::string token;
    for (int k = start; k < length && !is_whitespace(static_cast<unsigned char>(field[k])); ++k)
        token += field[k] == 'D' ? 'E' : field[k];
    return std::strtod(token.c_str(), nullptr);
}

// The 1-based number of the last byte consumed so far.
long long bytes_consumed(std::ifstream& somefile)
{
    return static_cast<long long>(somefile.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in));
}

// Reads count bytes from the given offset without the token readers, to
// look ahead in the header; the caller puts the stream back.
std::streamsize read_ahead(std::ifstream& somefile, const char* file_name, std::streamoff offset,
                           char* bytes, std::streamsize count)
{
    return read_or_fail(somefile, file_name, [&] {
        somefile.rdbuf()->pubseekpos(offset, std::ios::in);
        return somefile.rdbuf()->sgetn(bytes, count);
    });
}

}  // namespace

void quelltar::Common_Functions(std::ifstream& somefile, int16_t& rows)
{
    bool standard_layout = true;
    Check_Header_Layout(somefile, standard_layout);
    Get_Namefield(somefile);
    Discard_Nineteen(somefile);
    standard_layout = standard_layout && bytes_consumed(somefile) - 1 <= last_projection_byte;
    Write_Statistics(somefile, elevrange, maxelev);
    standard_layout = standard_layout && bytes_consumed(somefile) - 1 <= last_elevation_byte;
    Calculate_Slope(elevrange, colormap_slope, colormap_intercept, maxelev);
    Find_rows(somefile, rows);
    if (!standard_layout)
        console::diagnostic("%s: header is not in the standard fixed layout; "
                            "profile count and data may be misread",
                            Name_Of(somefile));
}

void quelltar::Get_Namefield(std::ifstream& infile1)
{
    for (int k = 0; k < name_field_length; ++k) {
        temp_character = static_cast<char>(ReadOneByte(infile1));
        name[k] = temp_character;
        name[k + 1] = '\0';
    }
    const int n = static_cast<int>(std::strlen(name));
    for (int k = n - 2; k >= 1 && is_whitespace(static_cast<unsigned char>(name[k])); --k)
        name[k] = '\0';
    std::printf("\nQuad name field: %s\n", name);
}

void quelltar::Discard_Nineteen(std::ifstream& infile1)
{
    for (int k = 0; k < skipped_header_tokens; ++k)
        tempInteger = next_integer(infile1);
}

void quelltar::Write_Statistics(std::ifstream& infile1, int16_t& elevrange, int16_t& maxelev)
{
    Footprint& ground = Footprint_Of(infile1);
    ground.ground_units = next_integer(infile1);
    std::printf("\nUnits code (ground planametric coordinates): %i\n", ground.ground_units);
    std::printf("Units code (elevation coordinates): %i\n", next_integer(infile1));
    tempInteger = next_integer(infile1);
    std::printf("Ground coordinates of 4 corners of DEM: (in arc-seconds) \n");
    for (int corner = 0; corner < 4; ++corner) {
        const double x = next_float(infile1);
        const double y = next_float(infile1);
        std::printf("  %.4f  %.4f\n", y, x);
        ground.corners[corner][0] = x;
        ground.corners[corner][1] = y;
    }
    const int16_t minelev = truncate_to_16_bits(next_float(infile1));
    maxelev = truncate_to_16_bits(next_float(infile1));
    std::printf("\nMinimum elevation: %i\n", minelev);
    std::printf("Maximum elevation: %i\n", maxelev);
    elevrange = static_cast<int16_t>(maxelev - minelev);
    std::printf("Elevation range: %i\n", elevrange);
}

// The slope maps the elevation range onto levels 0 to 254; the intercept
// uses the unrounded extended quotient. A flat file gets level 0 throughout.
void quelltar::Calculate_Slope(int16_t elevrange, float& colormap_slope, float& colormap_intercept,
                               int16_t maxelev)
{
    if (elevrange == 0) {
        colormap_slope = 0.0f;
        colormap_intercept = 0.0f;
    } else {
        const long double quotient = 254.0L / elevrange;
        colormap_slope = static_cast<float>(quotient);
        colormap_intercept = static_cast<float>(254.0L - maxelev * quotient);
    }
    std::printf("Colormap slope value: %.5f\n", static_cast<double>(colormap_slope));
    std::printf("Colormap intercept value: %.5f\n", static_cast<double>(colormap_intercept));
}

// The profile count starts at byte 861, inside its six-byte field.
void quelltar::Find_rows(std::ifstream& infile1, int16_t& rows)
{
    char skipped[bytes_before_profile_count];
    for (int k = 0; k < bytes_before_profile_count; ++k)
        skipped[k] = temp_character = static_cast<char>(ReadOneByte(infile1));
    Footprint_Of(infile1).x_resolution = field_value(skipped + x_resolution_offset, resolution_length);
    rows = next_integer(infile1);
    std::printf("rows is:  %i\n", rows);
    for (int k = 0; k < bytes_after_profile_count; ++k)
        ReadOneByte(infile1);
    Seek_Newer_Layout_Record(infile1);
    cur_r = tempInteger = next_integer(infile1);
    cur_c = tempInteger = next_integer(infile1);
}

// A line end among the fixed fields means the record was not written in
// the standard columns, so the byte counts of the reader land elsewhere.
void quelltar::Check_Header_Layout(std::ifstream& somefile, bool& standard_layout)
{
    std::streambuf& buffer = *somefile.rdbuf();
    const auto start = buffer.pubseekoff(0, std::ios::cur, std::ios::in);
    char fields[fixed_layout_length];
    const std::streamsize length =
        read_ahead(somefile, Name_Of(somefile), start, fields, fixed_layout_length);
    buffer.pubseekpos(start, std::ios::in);
    if (std::memchr(fields, '\n', length) || std::memchr(fields, '\r', length))
        standard_layout = false;
}

// Newer type A records fill bytes 893 to 1024 with fields of their own and
// put the first type B record at byte 1025, or after one line end that
// follows byte 1024. Moves the stream to that record if it stands there;
// otherwise leaves the stream where it was.
bool quelltar::Seek_Newer_Layout_Record(std::ifstream& somefile)
{
    std::streambuf& buffer = *somefile.rdbuf();
    const auto start = buffer.pubseekoff(0, std::ios::cur, std::ios::in);
    const auto state = somefile.rdstate();

    char tail[record_length - fixed_layout_length + 2];
    const std::streamsize length =
        read_ahead(somefile, Name_Of(somefile), fixed_layout_length, tail, sizeof tail);
    const int field_bytes = record_length - fixed_layout_length;
    bool fields_present = false;
    for (int k = 0; k < field_bytes && k < length; ++k)
        fields_present = fields_present || !is_whitespace(static_cast<unsigned char>(tail[k]));

    if (fields_present && length > field_bytes) {
        int record_start = record_length;
        if (tail[field_bytes] == '\n')
            record_start += 1;
        else if (length > field_bytes + 1 && tail[field_bytes] == '\r' && tail[field_bytes + 1] == '\n')
            record_start += 2;
        buffer.pubseekpos(record_start, std::ios::in);
        const int16_t row_id = next_integer(somefile);
        const int16_t column_id = next_integer(somefile);
        const int16_t elevations = next_integer(somefile);
        const int16_t columns = next_integer(somefile);
        somefile.clear(state);
        if (row_id == 1 && (column_id == 0 || column_id == 1) && elevations >= 1 && columns == 1) {
            buffer.pubseekpos(record_start, std::ios::in);
            return true;
        }
    }
    buffer.pubseekpos(start, std::ios::in);
    return false;
}
