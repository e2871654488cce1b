#include "frontend/quelltar.h"

#include "frontend/diagnostics.h"
#include "gdal/loader.h"
#include "gdal/raster_cells.h"
#include "gdal/raster_tile.h"
#include "grid/crop.h"
#include "grid/full_heights.h"
#include "image/image_format.h"
#include "dem/units.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {


// The DEM standard's marker for an elevation that was not measured, and
// the fill value some converters write for one.
constexpr int16_t void_marker = -32767;
constexpr int16_t fill_value = -9999;

// The largest side the image grids hold.
constexpr int largest_side = largest_image_side;

// gdal_fillnodata's reach and smoothing, as decided: 100 cells, none.
constexpr double fill_distance = 100.0;
constexpr int fill_smoothing = 0;


// A placed grid's coordinate in GDAL's: degrees for a geographic grid,
// divided as the sidecar divides it, so that both give the same number;
// a raster's own unit where its coordinates were placed in metres.
bool geographic(const Tile& tile)
{
    return tile.ground_units == dem_units::arc_seconds || tile.ground_units == dem_units::radians;
}

double to_gdal(double coordinate, const Tile& first)
{
    if (geographic(first))
        return dem_units::in_degrees(coordinate, first.ground_units);
    return coordinate / raster_tile::metres_per_own_unit(first);
}

double from_gdal(double coordinate, const Tile& first)
{
    if (geographic(first))
        return dem_units::from_degrees(coordinate, first.ground_units);
    return coordinate * raster_tile::metres_per_own_unit(first);
}

}  // namespace

// The elevations GDAL reshapes, north row first, and where they stand:
// the centres of the western column and the southern row, and the
// spacing, in GDAL's coordinates.
struct Reshaped_Grid {
    int columns = 0;
    int rows = 0;
    std::vector<float> values;
    double west = 0.0;
    double south = 0.0;
    double dx = 1.0;
    double dy = 1.0;
    std::string wkt;
    double linear_metres = 1.0;

    float& at(int column, int row_from_north)
    {
        return values[static_cast<std::size_t>(row_from_north) * columns + column];
    }
    // Cell centres, from 0.
    double x_of(int column) const { return west + column * dx; }
    double y_of(int row_from_north) const { return south + (rows - 1 - row_from_north) * dy; }

    quelltar_gdal_grid grid(const quelltar::Window& window)
    {
        quelltar_gdal_grid grid{};
        grid.columns = window.width;
        grid.rows = window.height;
        grid.stride = static_cast<std::size_t>(columns);
        const int top = rows - (window.row - 1 + window.height);
        grid.values = &at(window.column - 1, top);
        const double window_west = x_of(window.column - 1);
        const double window_north = y_of(top);
        const double geotransform[6] = {window_west - dx / 2, dx, 0.0, window_north + dy / 2, 0.0, -dy};
        std::copy(geotransform, geotransform + 6, grid.geotransform);
        grid.wkt = wkt.c_str();
        return grid;
    }
};

namespace {

// Profiles go into the grid a group at a time, a step up each of them
// in turn: the group's cells of one step lie in one row of the grid or a
// few, where a profile at a time would stride through every row.
constexpr int profile_group = 32;

// A tile's elevations into the cells of the grid that hold none yet.
// Stored integers are their own elevations, the fill value checked once
// for the tile; true elevations one by one.
void place_tile_elevations(const Tile& tile, const quelltar::Placement& placement, Reshaped_Grid& elevations)
{
    const bool fill_is_void = full_heights::is_fill_value(fill_value, tile.minimum_as_read);
    const int16_t fill = fill_is_void ? int16_t(fill_value) : void_marker;
    for (int group = 1; group <= tile.rows; group += profile_group) {
        const int count = std::min<int>(tile.rows - group + 1, profile_group);
        // Each profile's first cell in the grid, its step north and length.
        float* first[profile_group];
        const int16_t* from[profile_group];
        int length[profile_group];
        int longest = 0;
        for (int t = 0; t < count; ++t) {
            const ProfileRecord& profile = tile.profiles[static_cast<std::size_t>(group + t - 1)];
            length[t] = std::clamp<int>(profile.length, 0, tile.height);
            longest = std::max(longest, length[t]);
            from[t] = tile.elevations[group + t] + 1;
            first[t] = length[t] > 0 ? &elevations.at(placement.column_of_cells(profile) - 1,
                                                      placement.height - placement.row_of_cells(profile))
                                     : nullptr;
        }
        const std::ptrdiff_t north = -static_cast<std::ptrdiff_t>(elevations.columns);
        for (int k = 0; k < longest; ++k)
            for (int t = 0; t < count; ++t) {
                if (k >= length[t])
                    continue;
                float& cell = first[t][k * north];
                const int16_t e = from[t][k];
                if (!std::isnan(cell))
                    continue;
                if (!tile.true_elevations) {
                    if (e != void_marker && e != fill)
                        cell = e;
                    continue;
                }
                const long double elevation = tile.elevation_of(group + t, e);
                if (!full_heights::is_void(e, elevation, tile.minimum_as_read))
                    cell = static_cast<float>(elevation);
            }
    }
}

// A raster's elevations into the cells of the grid that hold none yet,
// read from it again a band of rows at a time.
void place_raster_elevations(const Tile& tile, const quelltar::Placement& placement, Reshaped_Grid& elevations)
{
    std::vector<float*> bottoms(static_cast<std::size_t>(tile.rows) + 1);
    for (int p = 1; p <= tile.rows; ++p) {
        const ProfileRecord& profile = tile.profiles[static_cast<std::size_t>(p - 1)];
        bottoms[static_cast<std::size_t>(p)] = &elevations.at(placement.column_of_cells(profile) - 1,
                                                              placement.height - placement.row_of_cells(profile));
    }
    const std::ptrdiff_t north = -static_cast<std::ptrdiff_t>(elevations.columns);
    raster_tile::for_each_elevation(tile, [&](int p, int j, long double e) {
        float& cell = bottoms[static_cast<std::size_t>(p)][(j - 1) * north];
        if (std::isnan(cell) && !Raster_Cells::is_void(e))
            cell = static_cast<float>(e);
    });
}

// The first tile's reference system as GDAL's WKT; a raster without one
// reshapes in none, which only a reprojection needs.
std::string reference_of(const quelltar_gdal_api& gdal, const Tile& tile, bool reprojected)
{
    if (tile.raster) {
        std::string wkt = tile.raster->wkt();
        if (wkt.empty() && reprojected)
            throw quelltar::Failure(diagnostics::not_reshapable_reference(tile.file_name));
        return wkt;
    }
    char text[4096] = "";
    const std::size_t length = gdal.dem_wkt(tile.reference_system, tile.zone, tile.horizontal_datum, text,
                                            sizeof text);
    if (length == 0 || length >= sizeof text)
        throw quelltar::Failure(diagnostics::not_reshapable_reference(tile.file_name));
    return text;
}

// Whether the point lies in the tile's corner polygon (south-west,
// north-west, north-east, south-east), its edges included.
bool in_footprint(const Tile& tile, double x, double y)
{
    const double scale = std::max(std::fabs(tile.resolution[0]), std::fabs(tile.resolution[1]));
    const double tolerance = 1e-6 * (scale > 0 ? scale : 1.0);
    for (int k = 0; k < 4; ++k) {
        const double* a = tile.corners[k];
        const double* b = tile.corners[(k + 1) % 4];
        const double length = std::hypot(b[0] - a[0], b[1] - a[1]);
        // Clockwise corners: the inside lies to the right of each edge.
        const double cross = (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0]);
        if (length > 0 && cross / length > tolerance)
            return false;
    }
    return true;
}

// The warp's result read into the program's grid, the raster closed.
void take_warped(const quelltar_gdal_api& gdal, quelltar_gdal_raster* raster, Reshaped_Grid& elevations)
{
    quelltar_gdal_raster_info info{};
    gdal.describe(raster, &info);
    elevations.values.clear();
    elevations.values.shrink_to_fit();
    elevations.columns = info.columns;
    elevations.rows = info.rows;
    elevations.dx = info.geotransform[1];
    elevations.dy = -info.geotransform[5];
    elevations.west = info.geotransform[0] + elevations.dx / 2;
    elevations.south = info.geotransform[3] - (info.rows - 1) * elevations.dy - elevations.dy / 2;
    elevations.values.resize(static_cast<std::size_t>(info.columns) * info.rows);
    const int band = std::max(1, info.block_rows);
    std::vector<double> rows(static_cast<std::size_t>(info.columns) * band);
    char message[512] = "";
    for (int first = 0; first < info.rows; first += band) {
        const int count = std::min(band, info.rows - first);
        if (gdal.read_rows(raster, first, count, rows.data(), message, sizeof message) != 0) {
            gdal.close(raster);
            throw quelltar::Failure(diagnostics::gdal_failed("read the reshaped grid", message));
        }
        std::transform(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(count) * info.columns,
                       elevations.values.begin() + static_cast<std::ptrdiff_t>(first) * info.columns,
                       [](double value) { return static_cast<float>(value); });
    }
    gdal.close(raster);
}

// The warp of the window; `planned`: its size is GDAL's to find, and
// checked before a cell is made.
void warp(const quelltar_gdal_api& gdal, Reshaped_Grid& elevations, const quelltar::Window& window,
          const std::vector<std::string>& arguments, const char* step, bool planned)
{
    std::vector<const char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    quelltar_gdal_grid grid = elevations.grid(window);
    quelltar_gdal_raster* result = nullptr;
    char message[512] = "";
    int columns = 0;
    int rows = 0;
    const int warped = gdal.warp(&grid, argv.data(), planned ? largest_side : 0, &columns, &rows, &result, message,
                                 sizeof message);
    if (warped == QUELLTAR_GDAL_TOO_LARGE)
        throw quelltar::Failure(diagnostics::reshaped_too_large(columns, rows));
    if (warped != 0)
        throw quelltar::Failure(diagnostics::gdal_failed(step, message));
    take_warped(gdal, result, elevations);
}

std::string number(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}


// The reference system GDAL reprojects to, with square cells of `cell`
// metres in its own unit; the grid's system and unit become those.
quelltar_gdal_srs_info reproject(const quelltar_gdal_api& gdal, Reshaped_Grid& elevations,
                                 const std::string& definition, double cell)
{
    quelltar_gdal_srs_info info{};
    char text[4096] = "";
    char message[512] = "";
    const double centre_x = elevations.west + (elevations.columns - 1) * elevations.dx / 2;
    const double centre_y = elevations.south + (elevations.rows - 1) * elevations.dy / 2;
    const int length = gdal.target_srs(definition.c_str(), elevations.wkt.c_str(), centre_x, centre_y, text,
                                       sizeof text, &info, message, sizeof message);
    if (length < 0)
        throw quelltar::Failure(diagnostics::unknown_srs(message));
    if (static_cast<std::size_t>(length) >= sizeof text)
        throw quelltar::Failure(diagnostics::unknown_srs("its definition is too long"));
    const double target_cell = cell / info.linear_metres;
    warp(gdal, elevations, {1, 1, elevations.columns, elevations.rows},
         {"-t_srs", text, "-tr", number(target_cell), number(target_cell), "-r", "bilinear"}, "reproject", true);
    elevations.wkt = text;
    elevations.linear_metres = info.linear_metres;
    return info;
}

// GDAL's fill of the voids; cells for which `outside` says no tile covers
// them stay no data.
void fill_voids(const quelltar_gdal_api& gdal, Reshaped_Grid& elevations,
                const std::function<bool(double, double)>& outside)
{
    std::vector<bool> uncovered(elevations.values.size(), false);
    for (int r = 0; r < elevations.rows; ++r)
        for (int c = 0; c < elevations.columns; ++c)
            uncovered[static_cast<std::size_t>(r) * elevations.columns + c] =
                outside(elevations.x_of(c), elevations.y_of(r));
    quelltar_gdal_grid grid = elevations.grid({1, 1, elevations.columns, elevations.rows});
    char message[512] = "";
    if (gdal.fill_nodata(&grid, fill_distance, fill_smoothing, message, sizeof message) != 0)
        throw quelltar::Failure(diagnostics::gdal_failed("fill the voids", message));
    for (std::size_t k = 0; k < uncovered.size(); ++k)
        if (uncovered[k])
            elevations.values[k] = NAN;
}

// The cells the crop keeps: all, those whose centres lie in the rectangle
// (in GDAL's coordinates, degrees for a geographic grid), or the largest
// rectangle of elevations.
quelltar::Window crop_window(Reshaped_Grid& elevations, const quelltar::Crop& crop)
{
    using Kind = quelltar::Crop::Kind;
    if (crop.kind == Kind::data) {
        const crop::Rectangle kept = crop::largest_full_rectangle(
            elevations.columns, elevations.rows,
            [&](int c, int r) { return !std::isnan(elevations.at(c - 1, elevations.rows - r)); });
        return {kept.column, kept.row, kept.width, kept.height};
    }
    if (crop.kind == Kind::coordinates) {
        const crop::Span columns =
            crop::centres_within(elevations.west, elevations.dx, elevations.columns, crop.west, crop.east);
        const crop::Span rows =
            crop::centres_within(elevations.south, elevations.dy, elevations.rows, crop.south, crop.north);
        return {columns.first, rows.first, columns.count, rows.count};
    }
    return {1, 1, elevations.columns, elevations.rows};
}

// The window resampled to exactly width x height cells over the same
// ground: the corner cells' centres stay, the extent reaching half a new
// cell beyond them.
void resize(const quelltar_gdal_api& gdal, Reshaped_Grid& elevations, const quelltar::Window& window, int width,
            int height, const std::string& method)
{
    if (width > largest_side || height > largest_side)
        throw quelltar::Failure(diagnostics::reshaped_too_large(width, height));
    const double west = elevations.x_of(window.column - 1);
    const double south = elevations.south + (window.row - 1) * elevations.dy;
    const double east = west + (window.width - 1) * elevations.dx;
    const double north = south + (window.height - 1) * elevations.dy;
    const double cell_x = (east - west) / (width - 1);
    const double cell_y = (north - south) / (height - 1);
    warp(gdal, elevations, window,
         {"-ts", std::to_string(width), std::to_string(height), "-te", number(west - cell_x / 2),
          number(south - cell_y / 2), number(east + cell_x / 2), number(north + cell_y / 2), "-r", method},
         "resample", false);
}

}  // namespace

// The placed elevations are reshaped by GDAL in the decided order
// (reproject, fill, crop, resample), then coded over their one range.
void quelltar::Place_Reshaped(const Placement& placement)
{
    std::string reason;
    const quelltar_gdal_api* gdal = gdal_loader::module(reason);
    if (!gdal)
        throw Failure(diagnostics::option_without_gdal_module("reshaping", reason));
    const Tile& first = tiles[0];
    Reshaped_Grid elevations = Placed_Elevations(placement, *gdal);
    reshaped_units = first.ground_units;
    reshaped_epsg = 0;
    if (!reshaping.project.empty()) {
        const quelltar_gdal_srs_info info =
            reproject(*gdal, elevations, reshaping.project, reshaping.cell > 0 ? reshaping.cell : Smallest_Cell(placement));
        reshaped_units = std::fabs(info.linear_metres - dem_units::metres_per_foot) < 1e-9 ? dem_units::feet : dem_units::metres;
        reshaped_epsg = info.epsg;
    }
    // Back in the tiles' units, or in metres (feet) where reprojected.
    const auto in_tile_units = [&](double coordinate) {
        if (reshaping.project.empty())
            return from_gdal(coordinate, first);
        return reshaped_units == dem_units::feet ? coordinate : coordinate * elevations.linear_metres;
    };
    // Voids are cells inside a tile's footprint; the rest stays no data.
    if (reshaping.fill)
        fill_voids(*gdal, elevations, [&](double x, double y) {
            return reshaping.project.empty() && std::none_of(tiles.begin(), tiles.end(), [&](const Tile& tile) {
                       return in_footprint(tile, in_tile_units(x), in_tile_units(y));
                   });
        });
    Window window = crop_window(elevations, crop);
    if (window.width <= 0 || window.height <= 0)
        throw Failure(diagnostics::no_pixels(outfileName));
    if (reshaping.size_width > 0) {
        resize(*gdal, elevations, window, reshaping.size_width, reshaping.size_height,
               reshaping.resample.empty() ? "bilinear" : reshaping.resample);
        window = {1, 1, elevations.columns, elevations.rows};
    }
    Make_Reshaped_Codes(elevations, window);
    // The grid the include and the sidecar describe, in the tiles' units
    // where it kept them.
    image_placement.dx = in_tile_units(elevations.dx);
    image_placement.dy = in_tile_units(elevations.dy);
    image_placement.x0 = in_tile_units(elevations.x_of(window.column - 1));
    image_placement.y0 = in_tile_units(elevations.south + (window.row - 1) * elevations.dy);
    image_placement.width = static_cast<int16_t>(window.width);
    image_placement.height = static_cast<int16_t>(window.height);
    reshaped_wkt = elevations.wkt;
    image_window = {1, 1, window.width, window.height};
}

// Every tile's elevations on the placed grid, in GDAL's coordinates and
// the first tile's reference system; the tiles' cells go.
Reshaped_Grid quelltar::Placed_Elevations(const Placement& placement, const quelltar_gdal_api& gdal)
{
    const Tile& first = tiles[0];
    Reshaped_Grid elevations;
    elevations.columns = placement.width;
    elevations.rows = placement.height;
    elevations.values.assign(static_cast<std::size_t>(placement.width) * placement.height, NAN);
    // The first named tile with an elevation in a cell gives it; a raster
    // is read again, and the file by its name must still be the one read.
    for (std::size_t input = 0; input < tiles.size(); ++input) {
        if (!tiles[input].raster) {
            place_tile_elevations(tiles[input], placement, elevations);
            continue;
        }
        place_raster_elevations(tiles[input], placement, elevations);
        reading = input;
        Check_Unchanged();
    }
    for (Tile& tile : tiles)
        Release_Cells(tile);
    elevations.west = to_gdal(placement.x0, first);
    elevations.south = to_gdal(placement.y0, first);
    elevations.dx = to_gdal(placement.dx, first);
    elevations.dy = to_gdal(placement.dy, first);
    elevations.wkt = reference_of(gdal, first, !reshaping.project.empty());
    return elevations;
}

// The source's smallest cell in metres, as the include measures it.
double quelltar::Smallest_Cell(const Placement& placement) const
{
    povray_include::Terrain source = Image_Terrain();
    source.columns = placement.width;
    source.rows = placement.height;
    source.spacing_x = placement.dx;
    source.spacing_y = placement.dy;
    source.planimetric_units = tiles[0].ground_units;
    source.mean_latitude = placement.y0 + (placement.height - 1) * placement.dy / 2;
    const auto metres = povray_include::metres_of(source);
    return metres ? std::min(metres->cell_east, metres->cell_north) : 1.0;
}

// The range and the codes of the window kept, on their side as the
// placed grid's cells are.
void quelltar::Make_Reshaped_Codes(Reshaped_Grid& elevations, const Window& window)
{
    const auto elevation = [&](int c, int r) {
        return elevations.at(window.column + c - 2, elevations.rows - (window.row + r - 1));
    };
    full_heights::ElevationRange range;
    for (int r = 1; r <= window.height; ++r)
        for (int c = 1; c <= window.width; ++c)
            if (const float e = elevation(c, r); !std::isnan(e))
                range.add(e);
    image_range = range;
    placed_codes = reshaped_block.make<uint16_t>(window.width, window.height);
    if (placed_codes == nullptr)
        Out_Of_Memory(window.width, window.height);
    for (int c = 1; c <= window.width; ++c)
        for (int r = 1; r <= window.height; ++r) {
            const float e = elevation(c, r);
            placed_codes[c][r] = std::isnan(e) ? full_heights::no_data_code : full_heights::code_of(e, range);
        }
}
