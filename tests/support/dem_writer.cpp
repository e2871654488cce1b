/*
 * Builds the bytes of a DEM file in memory from plain structs, and reads and writes whole files.
 * dem_file joins one type A record and a type B record for each profile, and puts the block ending
 * in only after that, which works because both kinds of record fill whole blocks. dem_from_columns
 * wraps bare lists of elevations in default profiles and hands them to dem_file.
 */
#include "dem_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace testsupport {
namespace {

constexpr std::size_t block_length = 1024;

// Also cuts a text longer than the length, so that a long name cannot run into the next field.
std::string pad_to(std::string text, std::size_t length)
{
    text.resize(length, ' ');
    return text;
}

// Counts bytes from 1 and overwrites as many as the field has, so the record keeps its length as
// long as the field ends inside it.
std::string place(std::string record, std::size_t first_byte, const std::string& field)
{
    record.replace(first_byte - 1, field.size(), field);
    return record;
}

}  // namespace

std::string dem_real(double value, int width)
{
    // Mantissa in [0.1, 1) with 15 decimals and a two-digit D exponent.
    int exponent = 0;
    double mantissa = std::fabs(value);
    if (mantissa != 0.0) {
        // For 1234 the logarithm is about 3.09, so the exponent is 4 and the mantissa 0.1234; for
        // 0.05 it is about -1.3, which gives -1 and 0.5. Zero skips this, as it has no logarithm.
        exponent = static_cast<int>(std::floor(std::log10(mantissa))) + 1;
        mantissa /= std::pow(10.0, exponent);
        // Rounding in log10 or pow can leave the mantissa at 1 or just above, so it is moved down
        // one more place.
        if (mantissa >= 1.0) {
            mantissa /= 10.0;
            ++exponent;
        }
    }
    char text[64];
    std::snprintf(text, sizeof text, "%s%.15fD%c%02d", value < 0 ? "-" : "", mantissa,
                  exponent < 0 ? '-' : '+', std::abs(exponent));
    std::string field = text;
    // 1234 makes 21 characters, so a width of 24 puts three blanks before it. A longer text is
    // left as it is, not cut.
    if (static_cast<int>(field.size()) < width)
        field.insert(0, width - field.size(), ' ');
    return field;
}

std::string dem_integer(long value, int width)
{
    // The width is a minimum: 1234567 in a width of 6 still gives seven characters.
    char text[32];
    std::snprintf(text, sizeof text, "%*ld", width, value);
    return text;
}

std::string type_a_record(const DemHeader& header, int profile_count)
{
    std::string record(block_length, ' ');
    record = place(record, 1, pad_to(header.name, 144));
    record = place(record, 145, dem_integer(header.level_code));
    record = place(record, 151, dem_integer(header.elevation_pattern));
    record = place(record, 157, dem_integer(header.reference_system));
    record = place(record, 163, dem_integer(header.zone));
    // Fifteen fields of 24 bytes take up bytes 169 to 528, right up to the ground units at 529.
    for (int k = 0; k < 15; ++k)
        record = place(record, 169 + 24 * k, dem_real(header.projection[k]));
    record = place(record, 529, dem_integer(header.ground_units));
    record = place(record, 535, dem_integer(header.elevation_units));
    record = place(record, 541, dem_integer(header.polygon_sides));
    // Each corner takes 48 bytes, x and then y: corner 2 has its x at byte 643 and its y at 667.
    for (int k = 0; k < 4; ++k) {
        record = place(record, 547 + 48 * k, dem_real(header.corners[k].first));
        record = place(record, 571 + 48 * k, dem_real(header.corners[k].second));
    }
    record = place(record, 739, dem_real(header.min_elevation));
    record = place(record, 763, dem_real(header.max_elevation));
    record = place(record, 787, dem_real(header.rotation));
    record = place(record, 811, dem_integer(header.accuracy));
    for (int k = 0; k < 3; ++k) {
        char text[16];
        // 30.0 becomes 3.000000E+01, exactly the 12 bytes of the field; this one has an E
        // exponent, unlike dem_real.
        std::snprintf(text, sizeof text, "%12.6E", header.resolution[k]);
        record = place(record, 817 + 12 * k, text);
    }
    record = place(record, 853, dem_integer(header.profile_rows));
    record = place(record, 859,
                   dem_integer(header.profile_count ? header.profile_count : profile_count));
    if (header.newer_layout) {
        // Contour intervals, source and revision dates, flags, datums, then
        // the data edition, percent void, edge match flags and datum shift.
        record = place(record, 865, "    0 0    0 0198719990 0 2 2 4");
        record = place(record, 894, "   2   0");
        record = place(record, 902, "00000000");
        record = place(record, 910, "   0.50");
    }
    return record;
}

std::string type_b_record(const DemProfile& profile, int place_in_file)
{
    // An empty profile gets 0 for both, since min_element and max_element would give an end
    // iterator that must not be read.
    const auto [low, high] = profile.elevations.empty()
                                 ? std::pair{0, 0}
                                 : std::pair{*std::min_element(profile.elevations.begin(),
                                                               profile.elevations.end()),
                                             *std::max_element(profile.elevations.begin(),
                                                               profile.elevations.end())};
    std::string record = dem_integer(profile.row) +
                         dem_integer(profile.column ? profile.column : place_in_file) +
                         dem_integer(static_cast<long>(profile.elevations.size())) +
                         dem_integer(1) + dem_real(profile.x) + dem_real(profile.y) +
                         dem_real(profile.datum) + dem_real(low) + dem_real(high);
    std::size_t block_start = 0;
    for (const int elevation : profile.elevations) {
        // The header takes 4 x 6 + 5 x 24 = 144 bytes, and 146 elevations bring the first block to
        // 1020. Another would end at 1026, so the last four bytes stay blank and it starts the
        // next block; no number is split between blocks.
        if (record.size() + 6 > block_start + block_length) {
            record.resize(block_start + block_length, ' ');
            block_start += block_length;
        }
        record += dem_integer(elevation);
    }
    record.resize(block_start + block_length, ' ');
    return record;
}

std::string dem_file(const DemHeader& header, const std::vector<DemProfile>& profiles,
                     const DemLayout& layout)
{
    std::string blocks = type_a_record(header, static_cast<int>(profiles.size()));
    for (std::size_t k = 0; k < profiles.size(); ++k)
        blocks += type_b_record(profiles[k], static_cast<int>(k + 1));
    if (layout.block_end.empty())
        return blocks;
    std::string file;
    for (std::size_t start = 0; start < blocks.size(); start += block_length)
        file += blocks.substr(start, block_length) + layout.block_end;
    return file;
}

std::string dem_from_columns(const std::vector<std::vector<int>>& columns, double min_elevation,
                             double max_elevation, DemHeader header)
{
    // The range is taken as given and not worked out from the columns, so the two need not agree.
    header.min_elevation = min_elevation;
    header.max_elevation = max_elevation;
    std::vector<DemProfile> profiles;
    for (const auto& column : columns) {
        DemProfile profile;
        profile.elevations = column;
        profiles.push_back(profile);
    }
    return dem_file(header, profiles);
}

DemHeader tile_east_of(const DemHeader& header, int tiles)
{
    DemHeader next = header;
    // North-east x less north-west x: 510000 - 500000 = 10000 for the default corners, so a count
    // of -1 moves the west edge to 490000.
    const double width = header.corners[2].first - header.corners[1].first;
    for (auto& corner : next.corners)
        corner.first += tiles * width;
    return next;
}

void write_file(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file)
        throw std::runtime_error("cannot write " + path.string());
}

// A file that cannot be opened reads as an empty string, not as an error; run_on_files relies on
// this when a run made no output file.
std::string read_file(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace testsupport
