#include "quelltar.h"

#include "dem_bytes.h"
#include "diagnostics.h"
#include "levels.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// An SRTM tile: n x n big-endian signed 16-bit elevations in metres, rows
// from the north, named by its south-west cell's latitude and longitude
// (N45W123.hgt). It becomes n profiles of n elevations, profile k being
// column k from the south, with the report a DEM header of the same ground
// would give.

namespace {

// The SRTM marker of a void.
constexpr int16_t srtm_void = -32768;

// Units codes of the report: ground in arc-seconds, elevations in metres.
constexpr int16_t arc_seconds = 3;
constexpr int16_t metres = 2;

constexpr double arc_seconds_per_degree = 3600.0;

// The name field a DEM header holds at most.
constexpr std::size_t name_field_length = 144;

std::string without_folders(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool digits_at(const std::string& text, std::size_t place, int count)
{
    for (int k = 0; k < count; ++k)
        if (!std::isdigit(static_cast<unsigned char>(text[place + k])))
            return false;
    return true;
}

// The south-west cell centre in arc-seconds, x east and y north, from the
// first [NS]dd[EW]ddd of the name, any case; 0, 0 where it has none.
void south_west_of(const std::string& name, double& x, double& y)
{
    x = y = 0.0;
    for (std::size_t k = 0; k + 7 <= name.size(); ++k) {
        const char ns = static_cast<char>(std::toupper(static_cast<unsigned char>(name[k])));
        const char ew = static_cast<char>(std::toupper(static_cast<unsigned char>(name[k + 3])));
        if ((ns != 'N' && ns != 'S') || (ew != 'E' && ew != 'W') || !digits_at(name, k + 1, 2) ||
            !digits_at(name, k + 4, 3))
            continue;
        const int latitude = std::stoi(name.substr(k + 1, 2));
        const int longitude = std::stoi(name.substr(k + 4, 3));
        y = (ns == 'S' ? -latitude : latitude) * arc_seconds_per_degree;
        x = (ew == 'W' ? -longitude : longitude) * arc_seconds_per_degree;
        return;
    }
}

int16_t sample_at(const unsigned char* bytes)
{
    return static_cast<int16_t>(static_cast<uint16_t>(bytes[0] << 8 | bytes[1]));
}

}  // namespace

// The report as a DEM header gives it, then the profiles' records: each
// column starts on the south edge, one spacing east of the one before.
void quelltar::Read_Srtm_Header(Tile& tile, int side, int16_t minimum, int16_t maximum)
{
    const std::string name_field = without_folders(tile.file_name).substr(0, name_field_length);
    std::snprintf(name, sizeof name, "%s", name_field.c_str());
    std::printf("\nQuad name field: %s\n", name);
    tile.ground_units = arc_seconds;
    tile.elevation_units = metres;
    std::printf("\nUnits code (ground planametric coordinates): %i\n", tile.ground_units);
    std::printf("Units code (elevation coordinates): %i\n", tile.elevation_units);
    double x0;
    double y0;
    south_west_of(name_field, x0, y0);
    const double spacing = arc_seconds_per_degree / (side - 1);
    const double corners[4][2] = {{x0, y0},
                                  {x0, y0 + arc_seconds_per_degree},
                                  {x0 + arc_seconds_per_degree, y0 + arc_seconds_per_degree},
                                  {x0 + arc_seconds_per_degree, y0}};
    std::printf("Ground coordinates of 4 corners of DEM: (in arc-seconds) \n");
    for (int corner = 0; corner < 4; ++corner) {
        std::printf("  %.4f  %.4f\n", corners[corner][1], corners[corner][0]);
        tile.corners[corner][0] = corners[corner][0];
        tile.corners[corner][1] = corners[corner][1];
    }
    maxelev = maximum;
    elevrange = static_cast<int16_t>(maximum - minimum);
    std::printf("\nMinimum elevation: %i\n", minimum);
    std::printf("Maximum elevation: %i\n", maxelev);
    std::printf("Elevation range: %i\n", elevrange);
    Calculate_Slope(elevrange, colormap_slope, colormap_intercept, maxelev);
    const int16_t profile_count = static_cast<int16_t>(side);
    std::printf("rows is:  %i\n", profile_count);
    Take_Header(profile_count);
    tile.resolution[0] = tile.resolution[1] = spacing;
    tile.resolution[2] = 1.0;
    tile.z_factor = 1.0;
    tile.standard_layout = true;
    tile.true_elevations = false;
    tile.profiles.assign(static_cast<std::size_t>(side), ProfileRecord{});
    for (int k = 0; k < side; ++k) {
        ProfileRecord& record = tile.profiles[static_cast<std::size_t>(k)];
        record.row_id = 1;
        record.column_id = static_cast<int16_t>(k + 1);
        record.length = profile_count;
        record.x = x0 + k * spacing;
        record.y = y0;
    }
}

// One row of samples, north first; a file that ends before it is damaged
// where it is compressed, and has changed since it was opened where not.
void quelltar::Read_Srtm_Row(DemStream& somefile, unsigned char* bytes, int side)
{
    const std::streamsize wanted = 2 * static_cast<std::streamsize>(side);
    const std::streamsize taken = read_or_fail(somefile, Input_Name(), [&] {
        return somefile.rdbuf()->sgetn(reinterpret_cast<char*>(bytes), wanted);
    });
    if (taken == wanted)
        return;
    if (somefile.rdbuf()->compressed())
        throw Failure(diagnostics::cannot_read(Input_Name(), diagnostics::compressed_data_damaged));
    throw Failure(diagnostics::changed(Input_Name()));
}

// Two reads of the samples: the first for the range the report gives and
// the levels span, voids left out; the second, from the first byte again,
// for the levels, straight into the tile's cells.
void quelltar::Read_Srtm_Tile(DemStream& somefile, Tile& tile, int side)
{
    std::vector<unsigned char> row(2 * static_cast<std::size_t>(side));
    int minimum = INT16_MAX;
    int maximum = INT16_MIN;
    for (int r = 0; r < side; ++r) {
        Read_Srtm_Row(somefile, row.data(), side);
        for (int c = 0; c < side; ++c) {
            const int16_t e = sample_at(&row[2 * static_cast<std::size_t>(c)]);
            if (e != srtm_void) {
                minimum = std::min<int>(minimum, e);
                maximum = std::max<int>(maximum, e);
            }
        }
    }
    if (minimum > maximum)
        minimum = maximum = 0;
    Read_Srtm_Header(tile, side, static_cast<int16_t>(minimum), static_cast<int16_t>(maximum));
    if (reading > 0)
        Check_Second_File(tile.profile_count);
    Create_Cells(tile, Grid_Height(tile.profile_count));
    std::fputs("\nProcessing....\n\n", stdout);
    std::printf("columns is  :%i\n\n", tile.profile_count);
    tile.longest = tile.profile_count;
    tile.ends_inside = 0;

    read_or_fail(somefile, Input_Name(), [&] { return somefile.rdbuf()->pubseekpos(0, std::ios::in); });
    if (full) {
        tile.datums.assign(static_cast<std::size_t>(side) + 1, 0.0);
        Read_Srtm_Cells(somefile, tile.elevations, side, tile.height, [](int16_t e) {
            return e == srtm_void ? cells::no_data<int16_t> : e;
        });
    } else {
        const LevelTable table(colormap_slope, colormap_intercept, srtm_void);
        Read_Srtm_Cells(somefile, tile.levels, side, tile.height,
                        [&table](int16_t e) { return table[e]; });
    }
    Check_Unchanged();
}

// The samples, row by row from the north, into the cells of the columns
// they belong to, each as `cell_of` makes it; no-data past the tile's side.
template <typename Cell, typename CellOf>
void quelltar::Read_Srtm_Cells(DemStream& somefile, Cell** columns, int side, int height,
                               CellOf cell_of)
{
    std::vector<unsigned char> row(2 * static_cast<std::size_t>(side));
    for (int r = 0; r < side; ++r) {
        Read_Srtm_Row(somefile, row.data(), side);
        const int cell = side - r;
        for (int c = 0; c < side; ++c)
            columns[c + 1][cell] = cell_of(sample_at(&row[2 * static_cast<std::size_t>(c)]));
    }
    for (int c = 1; c <= side; ++c)
        std::fill(columns[c] + side + 1, columns[c] + height + 1, cells::no_data<Cell>);
}
