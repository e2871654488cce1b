#include "gdal/raster_tile.h"

#include "dem/levels.h"
#include "dem/name_field.h"
#include "frontend/console.h"
#include "frontend/diagnostics.h"
#include "frontend/report.h"
#include "gdal/raster_cells.h"
#include "image/image_format.h"
#include "dem/units.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <type_traits>
#include <vector>

namespace {

using dem_units::arc_seconds;
using dem_units::arc_seconds_per_degree;
using dem_units::feet;
using dem_units::metres;

// How the raster's cells lie on the ground in the report's units: which
// way its columns and rows run, and the factor from its coordinates.
struct Frame {
    int16_t units = metres;
    double factor = 1.0;
    bool east_to_west = false;
    bool south_up = false;
};

Frame frame_of(const quelltar_gdal_raster_info& info)
{
    Frame frame;
    frame.east_to_west = info.geotransform[1] < 0;
    frame.south_up = info.geotransform[5] > 0;
    if (info.geographic) {
        frame.units = arc_seconds;
        frame.factor = arc_seconds_per_degree;
    } else if (std::fabs(info.linear_metres - dem_units::metres_per_foot) < 1e-12) {
        frame.units = feet;
    } else {
        // Metres, and any other unit turned into them.
        frame.factor = info.linear_metres;
    }
    return frame;
}

// The raster's column and row of profile p's cell j, from 0 at the top
// left of the raster as GDAL stores it.
int column_of(const Frame& frame, int columns, int p)
{
    return frame.east_to_west ? columns - p : p - 1;
}

int cell_of_row(const Frame& frame, int rows, int r)
{
    return frame.south_up ? r + 1 : rows - r;
}

Frame frame_of(const Tile& tile)
{
    return frame_of(tile.raster->info());
}

// Every cell of the raster: visit(p, j, elevation), a band of rows at a
// time, each band's profiles one after the other so that a profile's cells
// are written together.
template <typename Visit>
void for_each_cell(const Tile& tile, Visit visit)
{
    Raster_Cells& raster = *tile.raster;
    const Frame frame = frame_of(tile);
    const int columns = raster.columns();
    raster.for_each_band([&](int first, int count, const double* values) {
        for (int p = 1; p <= columns; ++p) {
            const double* column = values + column_of(frame, columns, p);
            for (int b = 0; b < count; ++b)
                visit(p, cell_of_row(frame, raster.rows(), first + b),
                      raster.metres(column[static_cast<std::size_t>(b) * columns]));
        }
    });
}

// The stripes a band of rows is cut into: one a thread of the raster's.
int stripes_of(const Raster_Cells& raster)
{
    return raster.pool() ? raster.pool()->size() : 1;
}

// part(k, first, end) for stripe k of rows first to end - 1, the stripes
// covering rows 0 to count - 1, on the raster's threads where it has them;
// each cell's step is the same whichever stripe takes it.
void for_each_stripe(const Raster_Cells& raster, int count, const std::function<void(int, int, int)>& part)
{
    const int stripes = stripes_of(raster);
    if (stripes <= 1) {
        part(0, 0, count);
        return;
    }
    raster.pool()->for_each(stripes,
                            [&](int k) { part(k, count * k / stripes, count * (k + 1) / stripes); });
}

// The smallest and largest finite values of a band's rows, stripe by
// stripe; the lowest and highest of them are the band's whatever the
// stripes.
void add_value_range(const Raster_Cells& raster, int count, const double* values, double& low, double& high)
{
    const std::size_t columns = static_cast<std::size_t>(raster.columns());
    const std::size_t stripes = static_cast<std::size_t>(stripes_of(raster));
    std::vector<double> lows(stripes, INFINITY);
    std::vector<double> highs(stripes, -INFINITY);
    for_each_stripe(raster, count, [&](int stripe, int first, int end) {
        // Kept on the stripe's own stack: neighbouring stripes' ends share
        // a cache line.
        double stripe_low = INFINITY;
        double stripe_high = -INFINITY;
        const double* const stop = values + columns * static_cast<std::size_t>(end);
        for (const double* v = values + columns * static_cast<std::size_t>(first); v != stop; ++v)
            if (std::isfinite(*v)) {
                stripe_low = std::min(stripe_low, *v);
                stripe_high = std::max(stripe_high, *v);
            }
        lows[static_cast<std::size_t>(stripe)] = stripe_low;
        highs[static_cast<std::size_t>(stripe)] = stripe_high;
    });
    low = std::min(low, *std::min_element(lows.begin(), lows.end()));
    high = std::max(high, *std::max_element(highs.begin(), highs.end()));
}

// The range of every cell from the smallest and largest stored value: the
// turn into metres, a product, a sum and a product in extended precision,
// keeps (or reverses) their order, each step rounding monotonically.
full_heights::ElevationRange whole_range_of(Raster_Cells& raster)
{
    double low = INFINITY;
    double high = -INFINITY;
    raster.for_each_band(
        [&](int, int count, const double* values) { add_value_range(raster, count, values, low, high); });
    full_heights::ElevationRange range;
    if (low <= high) {
        for (const long double e : {raster.metres(low), raster.metres(high)})
            if (!Raster_Cells::is_void(e))
                range.add(e);
    }
    return range;
}

// Image rows top to top + count - 1 (from the south) of the raster, each
// cell as `cell_of` makes it, into rows 1 to count of `band`: the rows are
// read together, from the top of the raster as GDAL stores them.
template <typename Cell, typename Cell_Of>
void band_of(const Tile& tile, int top, int count, Cell** band, Cell_Of cell_of)
{
    Raster_Cells& raster = *tile.raster;
    const Frame frame = frame_of(tile);
    const int rows = raster.rows();
    const int columns = raster.columns();
    const int first = frame.south_up ? top - 1 : rows - (top + count - 1);
    const double* values = raster.read_rows(first, count);
    for_each_stripe(raster, count, [&](int, int stripe_first, int stripe_end) {
        for (int k = stripe_first + 1; k <= stripe_end; ++k) {
            const int r = frame.south_up ? top + k - 2 : rows - (top + k - 1);
            const double* row = values + static_cast<std::size_t>(r - first) * columns;
            Cell* to = band[k];
            for (int p = 1; p <= columns; ++p)
                to[p] = cell_of(raster.metres(row[column_of(frame, columns, p)]));
        }
    });
}

}  // namespace

namespace raster_tile {

void band_of_levels(const Tile& tile, int top, int count, uint8_t** band, float slope, float intercept)
{
    band_of(tile, top, count, band, [&](long double e) {
        return Raster_Cells::is_void(e) ? quelltar::no_data
                                        : static_cast<unsigned char>(truncated_true_level(e, slope, intercept));
    });
}

void band_of_codes(const Tile& tile, int top, int count, uint16_t** band,
                   const full_heights::ElevationRange& range)
{
    band_of(tile, top, count, band, [&](long double e) {
        return Raster_Cells::is_void(e) ? full_heights::no_data_code : full_heights::code_of(e, range);
    });
}

full_heights::ElevationRange range_of(const Tile& tile, int first, int last)
{
    const bool whole = first <= 1 && last >= tile.raster->rows();
    if (whole && tile.raster->whole_range)
        return *tile.raster->whole_range;
    if (whole) {
        tile.raster->whole_range = whole_range_of(*tile.raster);
        return *tile.raster->whole_range;
    }
    full_heights::ElevationRange range;
    for_each_cell(tile, [&](int, int j, long double e) {
        if (j >= first && j <= last && !Raster_Cells::is_void(e))
            range.add(e);
    });
    return range;
}

void make_levels(Tile& tile, float slope, float intercept)
{
    for_each_cell(tile, [&](int p, int j, long double e) {
        tile.levels[p][j] = Raster_Cells::is_void(e)
                                ? quelltar::no_data
                                : static_cast<unsigned char>(truncated_true_level(e, slope, intercept));
    });
}

void make_codes(Tile& tile, const full_heights::ElevationRange& range)
{
    tile.codes.assign(static_cast<std::size_t>(tile.rows) + 1, nullptr);
    for (int p = 0; p <= tile.rows; ++p) {
        uint16_t* const codes = reinterpret_cast<uint16_t*>(tile.elevations[p]);
        tile.codes[static_cast<std::size_t>(p)] = codes;
        std::fill(codes, codes + tile.height + 1, full_heights::no_data_code);
    }
    for_each_cell(tile, [&](int p, int j, long double e) {
        if (!Raster_Cells::is_void(e))
            tile.codes[static_cast<std::size_t>(p)][j] = full_heights::code_of(e, range);
    });
}

void add_placed_range(const Tile& tile, uint16_t** placed, const quelltar::Placement& placement,
                      const quelltar::Window& window, uint16_t taken, full_heights::ElevationRange& range)
{
    // Each profile's column and the placed row of its cell 0; a profile
    // outside the window has no column.
    std::vector<uint16_t*> starts(static_cast<std::size_t>(tile.rows) + 1, nullptr);
    std::vector<int> start_rows(static_cast<std::size_t>(tile.rows) + 1, 0);
    for (int p = 1; p <= tile.rows; ++p) {
        const ProfileRecord& profile = tile.profiles[static_cast<std::size_t>(p - 1)];
        const int column = placement.column_of_cells(profile);
        if (column < window.column || column >= window.column + window.width)
            continue;
        start_rows[static_cast<std::size_t>(p)] = placement.row_of_cells(profile) - 1;
        starts[static_cast<std::size_t>(p)] = placed[column] + start_rows[static_cast<std::size_t>(p)];
    }
    for_each_cell(tile, [&](int p, int j, long double e) {
        uint16_t* const start = starts[static_cast<std::size_t>(p)];
        const int row = start_rows[static_cast<std::size_t>(p)] + j;
        if (!start || row < window.row || row >= window.row + window.height)
            return;
        uint16_t& cell = start[j];
        if (cell != full_heights::no_data_code || Raster_Cells::is_void(e))
            return;
        range.add(e);
        cell = taken;
    });
}

double metres_per_own_unit(const Tile& tile)
{
    if (!tile.raster)
        return 1.0;
    const Frame frame = frame_of(tile);
    return frame.units == metres ? frame.factor : 1.0;
}

void for_each_elevation(const Tile& tile, const std::function<void(int, int, long double)>& visit)
{
    for_each_cell(tile, visit);
}

}  // namespace raster_tile

// A raster through GDAL, the file by its name checked to be the one opened
// before GDAL opens it: the range of its elevations, then the report an
// SRTM tile of the same ground gives.
void quelltar::Read_Raster_Head(Tile& tile)
{
    Check_Unchanged();
    // A raster alone is read on the run's threads: its blocks' decoding
    // and its cells' steps are most of its run.
    raster_alone = plan.mode == Plan::Mode::single;
    tile.raster = Raster_Cells::open(tile.file_name, raster_alone ? &Pool() : nullptr);
    const quelltar_gdal_raster_info& info = tile.raster->info();
    if (info.colour)
        throw Failure(diagnostics::holds_colours(tile.file_name));
    if (!info.has_geotransform)
        throw Failure(diagnostics::not_dem_text(tile.file_name));
    if (info.geotransform[2] != 0.0 || info.geotransform[4] != 0.0)
        throw Failure(diagnostics::rotated(tile.file_name));
    if (info.columns > largest_image_side || info.rows > largest_image_side)
        throw Failure(diagnostics::raster_too_large(tile.file_name, info.columns, info.rows));
    Read_Raster_Header(tile, raster_tile::range_of(tile, 1, info.rows));
    if (!info.has_reference) {
        std::fflush(stdout);
        console::warn(diagnostics::no_reference_system(tile.file_name));
    }
    tile.longest = static_cast<int16_t>(info.rows);
    tile.ends_inside = 0;
}

// The cells as levels; height codes come once the image's range is known.
// The file by its name must still be the one read.
void quelltar::Read_Raster_Body(Tile& tile)
{
    report::longest_profile(tile.longest);
    if (!plan.codes() && !Streams_Raster())
        raster_tile::make_levels(tile, colormap_slope, colormap_intercept);
    Check_Unchanged();
}

// A single raster's image is made while it is written, a band of rows at
// a time, and the tile keeps no cells: nothing else of the run is made
// from them. A step that takes the image's cells (a picture of them, say)
// must end this road for its runs.
bool quelltar::Streams_Raster() const
{
    return plan.mode == Plan::Mode::single && tiles[0].raster;
}

// The image's rows from the raster, as levels of its own slope and
// intercept or as codes of the image's range; the file by its name must
// still be the one read.
template <cells::Kind Cell>
void quelltar::Write_Raster_Bands()
{
    const Tile& tile = tiles[0];
    const int band_rows = tile.raster->band_rows();
    const std::size_t row_cells = static_cast<std::size_t>(rows) + 1;
    std::vector<Cell> cells(row_cells * static_cast<std::size_t>(band_rows + 1), cells::no_data<Cell>);
    std::vector<Cell*> band(static_cast<std::size_t>(band_rows) + 1);
    for (int k = 0; k <= band_rows; ++k)
        band[static_cast<std::size_t>(k)] = &cells[row_cells * static_cast<std::size_t>(k)];
    Write_Bands_to_File(outfile1, array_limit, rows, band.data(), band_rows, [&](int top, int count) {
        if constexpr (std::is_same_v<Cell, uint8_t>)
            raster_tile::band_of_levels(tile, top, count, band.data(), tile.slope, tile.intercept);
        else
            raster_tile::band_of_codes(tile, top, count, band.data(), image_range);
    });
    reading = 0;
    Check_Unchanged();
}

template void quelltar::Write_Raster_Bands<uint8_t>();
template void quelltar::Write_Raster_Bands<uint16_t>();

// The report as a DEM header of the same ground gives it, then the
// profiles' records: each column starts at its southern cell's centre.
void quelltar::Read_Raster_Header(Tile& tile, const full_heights::ElevationRange& range)
{
    const quelltar_gdal_raster_info& info = tile.raster->info();
    const Frame frame = frame_of(info);
    const double* gt = info.geotransform;
    const std::string name_field = name_field_of(tile.file_name);
    std::snprintf(name, sizeof name, "%s", name_field.c_str());
    report::name_field(name);
    tile.ground_units = frame.units;
    tile.elevation_units = metres;
    tile.reference_system = info.geographic ? 0 : 1;
    tile.zone = 0;
    // Cell centres of the columns from the west and of the rows from the south.
    const auto x_of = [&](int p) {
        return (gt[0] + (column_of(frame, info.columns, p) + 0.5) * gt[1]) * frame.factor;
    };
    const auto y_of = [&](int j) {
        const int r = frame.south_up ? j - 1 : info.rows - j;
        return (gt[3] + (r + 0.5) * gt[5]) * frame.factor;
    };
    const double west = x_of(1), east = x_of(info.columns), south = y_of(1), north = y_of(info.rows);
    const double corners[4][2] = {{west, south}, {west, north}, {east, north}, {east, south}};
    for (int corner = 0; corner < 4; ++corner) {
        tile.corners[corner][0] = corners[corner][0];
        tile.corners[corner][1] = corners[corner][1];
    }
    report::layout(tile);
    const double lowest = range.empty() ? 0.0 : static_cast<double>(range.lowest());
    const double highest = range.empty() ? 0.0 : static_cast<double>(range.highest());
    tile.minimum_as_read = lowest;
    Take_Grid_Header(truncate_to_16_bits(lowest), truncate_to_16_bits(highest), info.columns);
    tile.resolution[0] = std::fabs(gt[1]) * frame.factor;
    tile.resolution[1] = std::fabs(gt[5]) * frame.factor;
    tile.resolution[2] = 1.0;
    tile.z_factor = 1.0;
    tile.standard_layout = true;
    tile.true_elevations = true;
    tile.profiles.assign(static_cast<std::size_t>(info.columns), ProfileRecord{});
    for (int p = 1; p <= info.columns; ++p) {
        ProfileRecord& record = tile.profiles[static_cast<std::size_t>(p - 1)];
        record.row_id = 1;
        record.column_id = static_cast<int16_t>(p);
        record.length = static_cast<int16_t>(info.rows);
        record.x = x_of(p);
        record.y = south;
    }
}
