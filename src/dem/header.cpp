#include "frontend/quelltar.h"

#include "dem/levels.h"

#include "frontend/console.h"
#include "frontend/diagnostics.h"
#include "frontend/report.h"
#include "dem/dem_bytes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The type A record as the DEM standard lays it out, in byte counts.
constexpr int name_field_length = 144;
constexpr int skipped_header_tokens = 19;
constexpr int reference_system_token = 2;       // among them, after the level and pattern codes
constexpr int reference_system_byte = 157;     // the reference system code, the zone after it
constexpr int code_width = 6;
constexpr int horizontal_datum_byte = 891;     // its field of two bytes
constexpr int datum_width = 2;
constexpr int last_projection_byte = 528;       // end of the 15th projection parameter
constexpr int last_units_code_byte = 534;       // end of the planimetric units code
constexpr int last_elevation_byte = 786;        // end of the maximum elevation
constexpr int x_resolution_byte = 817;          // first byte of the x resolution, y and z follow
constexpr int resolution_width = 12;            // each spatial resolution, x, y, z
constexpr int bytes_before_profile_count = 73;  // 788 to 860
constexpr int profile_count_byte = 861;         // where the count is read from
constexpr int last_profile_count_byte = 864;    // end of the count's field
constexpr int bytes_after_profile_count = 27;   // 866 to 892
constexpr int fixed_layout_length = 892;        // fields that hold no line end
constexpr int record_length = 1024;

// The 1-based number of the last byte consumed so far.
long long bytes_consumed(DemStream& somefile)
{
    return static_cast<long long>(somefile.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in));
}

// Reads count bytes from the given offset without the token readers, to
// look ahead in the header; the caller puts the stream back.
std::streamsize read_ahead(DemStream& somefile, const char* file_name, std::streamoff offset,
                           char* bytes, std::streamsize count)
{
    return read_or_fail(somefile, file_name, [&] {
        somefile.rdbuf()->pubseekpos(offset, std::ios::in);
        return somefile.rdbuf()->sgetn(bytes, count);
    });
}

// Up to `count` bytes of the file from the 1-based byte `first` on, fewer
// at the end of the file; the stream stays where it is. Bytes the stream's
// buffer holds are taken from it: a seek would read the whole buffer again
// for every header token looked at.
std::string peek(DemStream& somefile, const char* file_name, long long first, int count)
{
    if (first < 1)
        return {};
    const long long consumed = bytes_consumed(somefile);
    const DemBuffer& buffer = *somefile.rdbuf();
    const long long buffer_start = consumed - (buffer.next() - buffer.begin());
    const long long buffer_end = consumed + (buffer.end() - buffer.next());
    if (first - 1 >= buffer_start && first - 1 + count <= buffer_end)
        return std::string(buffer.begin() + (first - 1 - buffer_start),
                           static_cast<std::size_t>(count));
    std::string bytes(static_cast<std::size_t>(count), '\0');
    bytes.resize(static_cast<std::size_t>(
        read_ahead(somefile, file_name, first - 1, bytes.data(), count)));
    somefile.rdbuf()->pubseekpos(consumed, std::ios::in);
    return bytes;
}

// The 1-based place of the last byte of the token just read: before the
// whitespace that ended it, or the last byte consumed when it ended
// otherwise (before a sign, at the cut, at the end of the file).
long long last_token_byte(DemStream& somefile, const char* file_name)
{
    const long long consumed = bytes_consumed(somefile);
    const std::string last = peek(somefile, file_name, consumed, 1);
    return !last.empty() && is_whitespace(static_cast<unsigned char>(last[0])) ? consumed - 1
                                                                              : consumed;
}

// Whether the next token read starts at the given 1-based byte.
bool next_token_starts_at(DemStream& somefile, const char* file_name, long long place)
{
    const long long next = bytes_consumed(somefile) + 1;
    if (somefile.eof() || next > place)
        return false;
    const std::string bytes = peek(somefile, file_name, next, static_cast<int>(place - next + 1));
    if (static_cast<long long>(bytes.size()) != place - next + 1 ||
        is_whitespace(static_cast<unsigned char>(bytes.back())))
        return false;
    return std::all_of(bytes.begin(), bytes.end() - 1,
                       [](char c) { return is_whitespace(static_cast<unsigned char>(c)); });
}

// The bytes of a fixed field of the header, read by the token rules as
// the stream's bytes are; past the field's end, end-of-file bytes.
class FieldSource {
public:
    FieldSource(const char* field, std::size_t width) : next_(field), end_(field + width) {}
    bool at_end() const { return at_end_; }
    int next()
    {
        if (next_ < end_)
            return static_cast<unsigned char>(*next_++);
        at_end_ = true;
        return end_of_file_byte;
    }
    void put_back() { --next_; }

private:
    const char* next_;
    const char* end_;
    bool at_end_ = false;
};

// The value of a fixed field of the header as the floating reader reads
// its first token, which ends at the field's end at the latest.
double real_in_field(const char* field, std::size_t width)
{
    FieldSource source(field, width);
    char token[numeric_cut_length + 1];
    int length = 0;
    scan_token(source, numeric_cut_length, true, [&](int character, int place) {
        if (!source.at_end())
            token[length++] = real_character(character, place);
    });
    token[length] = '\0';
    return decimal_value(token);
}

// The real in the fixed field of `width` bytes from the 1-based byte
// `first` on; the stream stays where it is.
double real_at(DemStream& somefile, const char* file_name, int first, int width = resolution_width)
{
    const std::string field = peek(somefile, file_name, first, width);
    return real_in_field(field.data(), field.size());
}

}  // namespace

// Besides the report, the header gives the profile reader the z resolution
// by which the stored elevations are scaled; it counts as 1 where it is no
// positive number or where the fields are not in their standard columns.
void quelltar::Common_Functions(DemStream& somefile, int16_t& rows)
{
    bool standard_layout = Check_Header_Layout(somefile);
    Get_Namefield(somefile);
    Discard_Nineteen(somefile);
    standard_layout = standard_layout && bytes_consumed(somefile) - 1 <= last_projection_byte;
    Write_Statistics(somefile, elevrange, maxelev);
    standard_layout = standard_layout && bytes_consumed(somefile) - 1 <= last_elevation_byte;
    Calculate_Slope(elevrange, colormap_slope, colormap_intercept, maxelev);
    Find_rows(somefile, rows);
    Tile& tile = Reading_Tile();
    // Fields away from their columns are not looked for beyond the first.
    const int fields = standard_layout ? 3 : 1;
    for (int k = 0; k < fields; ++k)
        tile.resolution[k] = real_at(somefile, Input_Name(), x_resolution_byte + k * resolution_width);
    if (standard_layout) {
        tile.reference_system = truncate_to_16_bits(real_at(somefile, Input_Name(), reference_system_byte, code_width));
        tile.zone = truncate_to_16_bits(real_at(somefile, Input_Name(), reference_system_byte + code_width, code_width));
        tile.horizontal_datum = truncate_to_16_bits(real_at(somefile, Input_Name(), horizontal_datum_byte, datum_width));
    }
    const double z = standard_layout ? tile.resolution[2] : 1.0;
    tile.z_factor = z > 0.0 ? z : 1.0;
    tile.standard_layout = standard_layout;
    tile.misread_warned = !standard_layout;
    Take_Header(rows);
    if (!standard_layout)
        console::warn(diagnostics::header_misread(Input_Name()));
}

void quelltar::Get_Namefield(DemStream& infile1)
{
    for (int k = 0; k < name_field_length; ++k) {
        temp_character = static_cast<char>(ReadOneByte(infile1));
        name[k] = temp_character;
        name[k + 1] = '\0';
    }
    const int n = static_cast<int>(std::strlen(name));
    for (int k = n - 2; k >= 1 && is_whitespace(static_cast<unsigned char>(name[k])); --k)
        name[k] = '\0';
    report::name_field(name);
}

// A blank field among the 19 (an empty zone code, say) leaves fewer tokens
// in bytes 145 to 528: when the first token beyond them is the planimetric
// units code, ending at byte 534, the skip ends before it.
void quelltar::Discard_Nineteen(DemStream& infile1)
{
    bool beyond_projection = false;
    for (int k = 0; k < skipped_header_tokens; ++k) {
        const long long before = bytes_consumed(infile1);
        const auto state = infile1.rdstate();
        const int16_t token = next_integer(infile1);
        if (!beyond_projection) {
            const long long last = last_token_byte(infile1, Input_Name());
            beyond_projection = last > last_projection_byte;
            if (last == last_units_code_byte) {
                infile1.rdbuf()->pubseekpos(before, std::ios::in);
                infile1.clear(state);
                return;
            }
        }
        tempInteger = token;
        if (k == reference_system_token)
            Reading_Tile().reference_system = token;
        else if (k == reference_system_token + 1)
            Reading_Tile().zone = token;
    }
}

void quelltar::Write_Statistics(DemStream& infile1, int16_t& elevrange, int16_t& maxelev)
{
    Tile& ground = Reading_Tile();
    ground.ground_units = next_integer(infile1);
    report::ground_units(ground.ground_units);
    ground.elevation_units = next_integer(infile1);
    report::elevation_units(ground.elevation_units);
    tempInteger = next_integer(infile1);
    report::corners_title();
    for (int corner = 0; corner < 4; ++corner) {
        const double x = next_float(infile1);
        const double y = next_float(infile1);
        report::corner(x, y);
        ground.corners[corner][0] = x;
        ground.corners[corner][1] = y;
    }
    ground.minimum_as_read = next_float(infile1);
    const int16_t minelev = truncate_to_16_bits(ground.minimum_as_read);
    maxelev = truncate_to_16_bits(next_float(infile1));
    elevrange = static_cast<int16_t>(maxelev - minelev);
    report::elevations(minelev, maxelev, elevrange);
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
    report::quantization(colormap_slope, colormap_intercept);
}

// The profile count starts at byte 861, inside its six-byte field. A count
// written left-justified from there ends early; the skip after it grows by
// as much, to end at byte 892 as it does after a right-justified count.
void quelltar::Find_rows(DemStream& infile1, int16_t& rows)
{
    for (int k = 0; k < bytes_before_profile_count; ++k)
        temp_character = static_cast<char>(ReadOneByte(infile1));
    const bool at_count_byte = next_token_starts_at(infile1, Input_Name(), profile_count_byte);
    rows = next_integer(infile1);
    report::profile_count(rows);
    int skipped = bytes_after_profile_count;
    if (at_count_byte && last_token_byte(infile1, Input_Name()) < last_profile_count_byte)
        skipped = fixed_layout_length - static_cast<int>(bytes_consumed(infile1));
    for (int k = 0; k < skipped; ++k)
        ReadOneByte(infile1);
    Seek_Newer_Layout_Record(infile1);
    ProfileRecord first;
    first.row_id = tempInteger = next_integer(infile1);
    first.column_id = tempInteger = next_integer(infile1);
    Reading_Tile().profiles.assign(1, first);
}

// What the report gave, kept with the file's tile.
void quelltar::Take_Header(int16_t profile_count)
{
    Tile& tile = Reading_Tile();
    tile.name_field = name;
    tile.maximum = maxelev;
    tile.range = elevrange;
    tile.minimum = static_cast<int16_t>(maxelev - elevrange);
    tile.slope = colormap_slope;
    tile.intercept = colormap_intercept;
    tile.profile_count = profile_count;
}

// A tile read as a grid (an SRTM tile, a raster) reports its range, levels
// and columns as a header would give them, and keeps them the same way.
void quelltar::Take_Grid_Header(int16_t minimum, int16_t maximum, int columns)
{
    maxelev = maximum;
    elevrange = static_cast<int16_t>(maximum - minimum);
    report::elevations(minimum, maxelev, elevrange);
    Calculate_Slope(elevrange, colormap_slope, colormap_intercept, maxelev);
    const int16_t profile_count = static_cast<int16_t>(columns);
    report::profile_count(profile_count);
    Take_Header(profile_count);
}

// A line end among the fixed fields means the record was not written in
// the standard columns, so the byte counts of the reader land elsewhere.
bool quelltar::Check_Header_Layout(DemStream& somefile)
{
    std::streambuf& buffer = *somefile.rdbuf();
    const auto start = buffer.pubseekoff(0, std::ios::cur, std::ios::in);
    char fields[fixed_layout_length];
    const std::streamsize length =
        read_ahead(somefile, Input_Name(), start, fields, fixed_layout_length);
    buffer.pubseekpos(start, std::ios::in);
    return !std::memchr(fields, '\n', length) && !std::memchr(fields, '\r', length);
}

// Newer type A records fill bytes 893 to 1024 with fields of their own and
// put the first type B record at byte 1025, or after one line end that
// follows byte 1024. Moves the stream to that record if it stands there;
// otherwise leaves the stream where it was.
void quelltar::Seek_Newer_Layout_Record(DemStream& somefile)
{
    std::streambuf& buffer = *somefile.rdbuf();
    const auto start = buffer.pubseekoff(0, std::ios::cur, std::ios::in);
    const auto state = somefile.rdstate();

    char tail[record_length - fixed_layout_length + 2];
    const std::streamsize length =
        read_ahead(somefile, Input_Name(), fixed_layout_length, tail, sizeof tail);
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
            return;
        }
    }
    buffer.pubseekpos(start, std::ios::in);
}
