#include "frontend/quelltar.h"

#include "dem/dem_bytes.h"
#include "dem/name_field.h"
#include "frontend/console.h"
#include "frontend/diagnostics.h"
#include "frontend/report.h"
#include "dem/markers.h"
#include "grid/cells.h"
#include "dem/levels.h"
#include "dem/srtm_samples.h"
#include "dem/units.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// An SRTM tile: rows of big-endian signed 16-bit elevations in metres,
// from the north, over one degree, named by its south-west cell's latitude
// and longitude (N45W123.hgt). Its columns become the profiles, profile k
// being column k from the south, with the report a DEM header of the same
// ground would give. Tiles north of 50 degrees have half as many columns
// as rows, so the spacing is kept per axis.

namespace {

using srtm_samples::sample_at;
constexpr int16_t srtm_void = markers::srtm_void;

using dem_units::arc_seconds;
using dem_units::arc_seconds_per_degree;
using dem_units::metres;

// Rows of the file put into the columns at a time, and the columns that
// take them together: multiples of the side of the blocks the cells are
// transposed in.
constexpr int srtm_band_rows = 64;
constexpr int srtm_column_group = 16;

bool digits_at(const std::string& text, std::size_t place, int count)
{
    for (int k = 0; k < count; ++k)
        if (!std::isdigit(static_cast<unsigned char>(text[place + k])))
            return false;
    return true;
}

// The place a name gives, as the tiles of the globe are named: a tile
// spans one degree north and east of its south-west corner.
bool on_the_globe(char ns, int latitude, char ew, int longitude)
{
    return latitude <= (ns == 'N' ? 89 : 90) && longitude <= (ew == 'E' ? 179 : 180);
}

// The south-west cell centre in arc-seconds, x east and y north, from the
// first [NS]dd[EW]ddd of the name, any case; 0, 0 where it has none, and
// where it names a place beyond the globe, which `beyond` then holds.
void south_west_of(const std::string& name, double& x, double& y, std::string& beyond)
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
        if (!on_the_globe(ns, latitude, ew, longitude)) {
            beyond = name.substr(k, 7);
            return;
        }
        y = (ns == 'S' ? -latitude : latitude) * arc_seconds_per_degree;
        x = (ew == 'W' ? -longitude : longitude) * arc_seconds_per_degree;
        return;
    }
}

}  // namespace

// What the tile's name and shape give, before a sample is read: its
// units, reference system, corners, spacing and the profiles' records,
// each column starting on the south edge, one spacing east of the one
// before.
void quelltar::Srtm_Layout(Tile& tile, input_kind::SrtmShape shape)
{
    const std::string name_field = name_field_of(tile.file_name);
    tile.ground_units = arc_seconds;
    tile.elevation_units = metres;
    // Geographic on WGS 84, as a DEM in arc-seconds says with reference
    // system 0, so that the two place together.
    tile.reference_system = 0;
    tile.zone = 0;
    tile.horizontal_datum = Tile::wgs_84;
    double x0;
    double y0;
    std::string beyond;
    south_west_of(name_field, x0, y0, beyond);
    const double x_spacing = arc_seconds_per_degree / (shape.columns - 1);
    const double y_spacing = arc_seconds_per_degree / (shape.rows - 1);
    const double corners[4][2] = {{x0, y0},
                                  {x0, y0 + arc_seconds_per_degree},
                                  {x0 + arc_seconds_per_degree, y0 + arc_seconds_per_degree},
                                  {x0 + arc_seconds_per_degree, y0}};
    for (int corner = 0; corner < 4; ++corner) {
        tile.corners[corner][0] = corners[corner][0];
        tile.corners[corner][1] = corners[corner][1];
    }
    tile.resolution[0] = x_spacing;
    tile.resolution[1] = y_spacing;
    tile.resolution[2] = 1.0;
    tile.z_factor = 1.0;
    tile.standard_layout = true;
    tile.true_elevations = false;
    tile.profiles.assign(static_cast<std::size_t>(shape.columns), ProfileRecord{});
    for (int k = 0; k < shape.columns; ++k) {
        ProfileRecord& record = tile.profiles[static_cast<std::size_t>(k)];
        record.row_id = 1;
        record.column_id = static_cast<int16_t>(k + 1);
        record.length = static_cast<int16_t>(shape.rows);
        record.x = x0 + k * x_spacing;
        record.y = y0;
    }
}

// The report as a DEM header gives it, from the tile's layout.
void quelltar::Read_Srtm_Header(Tile& tile, input_kind::SrtmShape shape, int16_t minimum,
                                int16_t maximum)
{
    const std::string name_field = name_field_of(tile.file_name);
    std::snprintf(name, sizeof name, "%s", name_field.c_str());
    report::name_field(name);
    Srtm_Layout(tile, shape);
    report::layout(tile);
    double x0;
    double y0;
    std::string beyond;
    south_west_of(name_field, x0, y0, beyond);
    if (!beyond.empty())
        console::warn(diagnostics::beyond_the_globe(tile.file_name, beyond));
    Take_Grid_Header(minimum, maximum, shape.columns);
}

// `count` rows of samples, north first.
void quelltar::Read_Srtm_Rows(DemStream& somefile, unsigned char* bytes, int columns, int count)
{
    const std::streamsize wanted = 2 * static_cast<std::streamsize>(columns) * count;
    const std::streamsize taken = read_or_fail(somefile, Input_Name(), [&] {
        return somefile.rdbuf()->sgetn(reinterpret_cast<char*>(bytes), wanted);
    });
    if (taken != wanted)
        Srtm_Ended_Early(somefile);
}

// The samples' bytes end before the tile does: damaged where the file is
// compressed, changed since it was opened where not.
void quelltar::Srtm_Ended_Early(DemStream& somefile)
{
    if (somefile.rdbuf()->compressed())
        throw Failure(diagnostics::cannot_read(Input_Name(), diagnostics::compressed_data_damaged));
    throw Failure(diagnostics::changed(Input_Name()));
}

// The range of the tile's samples, voids left out, scanned where the
// stream's blocks lie; a compressed tile's was taken as its size was
// counted.
void quelltar::Read_Srtm_Range(DemStream& somefile, long long bytes, int16_t& minimum,
                               int16_t& maximum)
{
    DemBuffer& buffer = *somefile.rdbuf();
    srtm_samples::RangeScan scan;
    if (const srtm_samples::RangeScan* counted = buffer.counted_range())
        scan = *counted;
    else
        for (std::size_t left = static_cast<std::size_t>(bytes); left > 0;) {
            if (read_or_fail(somefile, Input_Name(), [&] { return buffer.sgetc(); }) ==
                std::char_traits<char>::eof())
                Srtm_Ended_Early(somefile);
            const std::size_t count =
                std::min<std::size_t>(left, buffer.end() - buffer.next());
            scan.take(reinterpret_cast<const unsigned char*>(buffer.next()), count);
            buffer.consume_to(buffer.next() + count);
            left -= count;
        }
    minimum = scan.minimum();
    maximum = scan.maximum();
}

// Two reads of the samples: the first for the range the report gives and
// the levels span, voids left out; the second, from the first byte again,
// for the levels, straight into the tile's cells.
void quelltar::Read_Srtm_Head(DemStream& somefile, Tile& tile, input_kind::SrtmShape shape)
{
    int16_t minimum;
    int16_t maximum;
    Read_Srtm_Range(somefile, shape.bytes(), minimum, maximum);
    if (maximum == srtm_void)
        minimum = maximum = 0;
    Read_Srtm_Header(tile, shape, minimum, maximum);
}

template <cells::Kind Cell>
void quelltar::Read_Srtm_Body(DemStream& somefile, Tile& tile, input_kind::SrtmShape shape)
{
    const int16_t longest = static_cast<int16_t>(shape.rows);
    report::longest_profile(longest);
    tile.longest = longest;
    tile.ends_inside = 0;

    if constexpr (std::is_same_v<Cell, int16_t>) {
        Read_Srtm_Elevations(somefile, tile, shape);
    } else {
        read_or_fail(somefile, Input_Name(), [&] { return somefile.rdbuf()->pubseekpos(0, std::ios::in); });
        const LevelTable table(colormap_slope, colormap_intercept, srtm_void);
        Read_Srtm_Cells(somefile, tile.levels, shape, tile.height,
                        [&table](int16_t e) { return table[e]; });
        Check_Unchanged();
    }
}

// The stored elevations into the tile's cells, each void as the void
// marker, from the file's first byte; nothing goes to either stream.
void quelltar::Read_Srtm_Elevations(DemStream& somefile, Tile& tile, input_kind::SrtmShape shape)
{
    read_or_fail(somefile, Input_Name(), [&] { return somefile.rdbuf()->pubseekpos(0, std::ios::in); });
    tile.datums.assign(static_cast<std::size_t>(shape.columns) + 1, 0.0);
    Read_Srtm_Cells(somefile, tile.elevations, shape, tile.height, [](int16_t e) {
        return e == srtm_void ? cells::no_data<int16_t> : e;
    });
    Check_Unchanged();
}

template void quelltar::Read_Srtm_Body<uint8_t>(DemStream&, Tile&, input_kind::SrtmShape);
template void quelltar::Read_Srtm_Body<int16_t>(DemStream&, Tile&, input_kind::SrtmShape);

// The samples, a band of rows from the north at a time, each as `cell_of`
// makes it, into the cells of the columns they belong to; no-data past the
// tile's rows. The band's rows of cells are transposed into the columns
// in square blocks, where a cell at a time would touch every column's
// memory for one cell.
template <typename Cell, typename CellOf>
void quelltar::Read_Srtm_Cells(DemStream& somefile, Cell** columns, input_kind::SrtmShape shape,
                               int height, CellOf cell_of)
{
    const int width = shape.columns;
    const std::size_t row_bytes = 2 * static_cast<std::size_t>(width);
    std::vector<unsigned char> band(row_bytes * srtm_band_rows);
    // Row b of the band in cells, from index 1 as the grids are.
    std::vector<Cell> made(static_cast<std::size_t>(width) * srtm_band_rows + 1);
    Cell* from[srtm_band_rows + 1];
    std::vector<Cell*> to(static_cast<std::size_t>(width) + 1);
    for (int first = 0; first < shape.rows; first += srtm_band_rows) {
        const int count = std::min(srtm_band_rows, shape.rows - first);
        Read_Srtm_Rows(somefile, band.data(), width, count);
        for (int b = 0; b < count; ++b) {
            Cell* const row = &made[static_cast<std::size_t>(width) * b + 1];
            const unsigned char* const samples = &band[row_bytes * static_cast<std::size_t>(b)];
            for (int c = 0; c < width; ++c)
                row[c] = cell_of(sample_at(samples + 2 * c));
        }
        // Row first + b of the file is cell rows - first - b of each column:
        // cell below + j is band row count - j.
        const int below = shape.rows - first - count;
        for (int j = 1; j <= count; ++j)
            from[j] = &made[static_cast<std::size_t>(width) * (count - j)];
        for (int c = 1; c <= width; ++c)
            to[static_cast<std::size_t>(c)] = columns[c] + below;
        // A group of columns at a time takes every block of the band.
        for (int c = 1; c <= width; c += srtm_column_group) {
            // The next group's cells are fetched for writing meanwhile.
            const int next_end = std::min(width + 1, c + 2 * srtm_column_group);
            for (int n = c + srtm_column_group; n < next_end; ++n) {
                __builtin_prefetch(to[static_cast<std::size_t>(n)] + 1, 1);
                __builtin_prefetch(to[static_cast<std::size_t>(n)] + count, 1);
            }
            cells::transpose(&to[static_cast<std::size_t>(c) - 1], from, c,
                             std::min(srtm_column_group, width - c + 1), count);
        }
    }
    for (int c = 1; c <= width; ++c)
        std::fill(columns[c] + shape.rows + 1, columns[c] + height + 1, cells::no_data<Cell>);
}
