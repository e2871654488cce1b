#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// Writes DEM files laid out as the USGS standard prescribes: a 1024-byte
// type A record, then type B records of 1024-byte blocks, fields in fixed
// columns, numbers right-justified, reals in the D exponent form.
namespace testsupport {

struct DemHeader {
    std::string name = "SYNTHETIC TEST QUAD";  // bytes 1-144, padded with blanks
    int level_code = 1;
    int elevation_pattern = 1;
    int reference_system = 1;  // UTM
    int zone = 17;
    std::array<double, 15> projection{};
    int ground_units = 2;     // metres
    int elevation_units = 2;  // metres
    int polygon_sides = 4;
    // The four corners as (x, y), south-west first, clockwise.
    std::array<std::pair<double, double>, 4> corners{
        {{500000.0, 4400000.0}, {500000.0, 4410000.0}, {510000.0, 4410000.0}, {510000.0, 4400000.0}}};
    double min_elevation = 0.0;
    double max_elevation = 254.0;
    double rotation = 0.0;
    int accuracy = 0;
    std::array<double, 3> resolution{30.0, 30.0, 1.0};
    int profile_rows = 1;
    int profile_count = 0;  // bytes 859-864; 0 means the number of profiles given
    // Fills bytes 865-916 with the fields of the newer layout (contour
    // intervals, dates, datums, data edition, percent void, edge match flags
    // and the vertical datum shift).
    bool newer_layout = false;
};

struct DemProfile {
    int row = 1;
    int column = 0;  // 0 means its place in the file, counted from 1
    std::vector<int> elevations;
    double x = 0.0;
    double y = 0.0;
    double datum = 0.0;
};

// Real in the D24.15 form of a DEM file, e.g. 0.123400000000000D+04.
std::string dem_real(double value, int width = 24);
// Integer right-justified in a field of the given width.
std::string dem_integer(long value, int width = 6);

// The 1024-byte type A record.
std::string type_a_record(const DemHeader& header, int profile_count);
// One type B record: the profile header and its elevations in 1024-byte
// blocks (146 elevations in the first, 170 in each further one), each block
// padded with blanks.
std::string type_b_record(const DemProfile& profile, int place);

struct DemLayout {
    std::string block_end;  // written after every 1024-byte block: "", "\n" or "\r\n"
};

// A whole file: header and profiles; each profile's min and max are its own.
std::string dem_file(const DemHeader& header, const std::vector<DemProfile>& profiles,
                     const DemLayout& layout = {});

// Profiles given west to east as lists of elevations, south to north; the
// header's elevation range is min_elevation to max_elevation. The header is
// the default one or the one given, but for its range.
std::string dem_from_columns(const std::vector<std::vector<int>>& columns, double min_elevation,
                             double max_elevation, DemHeader header = {});

// The header of the tile `tiles` tile widths east of the given one (west
// for a negative count): the same but for its corners, so that the next
// tile east has the given tile's east edge as its west edge.
DemHeader tile_east_of(const DemHeader& header, int tiles = 1);

void write_file(const std::filesystem::path& path, const std::string& bytes);
std::string read_file(const std::filesystem::path& path);

}  // namespace testsupport
