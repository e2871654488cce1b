#include "frontend/quelltar.h"

#include "frontend/diagnostics.h"
#include "gdal/loader.h"
#include "grid/crop.h"
#include "grid/full_heights.h"
#include "image/image_format.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int radians = 0;
constexpr int feet = 1;
constexpr int metres_code = 2;
constexpr int arc_seconds = 3;
constexpr double metres_per_foot = 0.3048;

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
// divided as the sidecar divides it, so that both give the same number.
double to_gdal(double coordinate, int ground_units)
{
    if (ground_units == arc_seconds)
        return coordinate / 3600.0;
    if (ground_units == radians)
        return coordinate * 180.0 / std::numbers::pi;
    return coordinate;
}

double from_gdal(double coordinate, int ground_units)
{
    if (ground_units == arc_seconds)
        return coordinate * 3600.0;
    if (ground_units == radians)
        return coordinate * std::numbers::pi / 180.0;
    return coordinate;
}

// The elevations GDAL reshapes, north row first, and where they stand:
// the centres of the western column and the southern row, and the
// spacing, in GDAL's coordinates.
struct Elevations {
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

// Profiles go into the grid a group at a time, a step up each of them
// in turn: the group's cells of one step lie in one row of the grid or a
// few, where a profile at a time would stride through every row.
constexpr int profile_group = 32;

// A tile's elevations into the cells of the grid that hold none yet.
// Stored integers are their own elevations, the fill value checked once
// for the tile; true elevations one by one.
void Place_Elevations(const Tile& tile, const quelltar::Placement& placement, Elevations& elevations)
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
void take_warped(const quelltar_gdal_api& gdal, quelltar_gdal_raster* raster, Elevations& elevations)
{
    quelltar_gdal_raster_info info{};
    gdal.describe(raster, &info);
    elevations.values.clear();
    elevations.values.shrink_to_fit();
    if (info.columns > largest_side || info.rows > largest_side) {
        gdal.close(raster);
        throw quelltar::Failure(diagnostics::reshaped_too_large(info.columns, info.rows));
    }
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

void warp(const quelltar_gdal_api& gdal, Elevations& elevations, const quelltar::Window& window,
          const std::vector<std::string>& arguments, const char* step)
{
    std::vector<const char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    quelltar_gdal_grid grid = elevations.grid(window);
    quelltar_gdal_raster* result = nullptr;
    char message[512] = "";
    if (gdal.warp(&grid, argv.data(), &result, message, sizeof message) != 0)
        throw quelltar::Failure(diagnostics::gdal_failed(step, message));
    take_warped(gdal, result, elevations);
}

std::string number(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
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
    Elevations elevations;
    elevations.columns = placement.width;
    elevations.rows = placement.height;
    elevations.values.assign(static_cast<std::size_t>(placement.width) * placement.height, NAN);
    // The first named tile with an elevation in a cell gives it.
    for (const Tile& tile : tiles)
        Place_Elevations(tile, placement, elevations);
    for (Tile& tile : tiles)
        Release_Cells(tile);
    elevations.west = to_gdal(placement.x0, first.ground_units);
    elevations.south = to_gdal(placement.y0, first.ground_units);
    elevations.dx = to_gdal(placement.dx, first.ground_units);
    elevations.dy = to_gdal(placement.dy, first.ground_units);
    char text[4096] = "";
    const std::size_t length = gdal->dem_wkt(first.reference_system, first.zone, first.horizontal_datum, text,
                                             sizeof text);
    if (length == 0 || length >= sizeof text)
        throw Failure(diagnostics::no_reference_system(first.file_name));
    elevations.wkt = text;
    reshaped_units = first.ground_units;
    reshaped_epsg = 0;
    const auto whole = [&] { return Window{1, 1, elevations.columns, elevations.rows}; };

    if (!reshaping.project.empty()) {
        // The source's smallest cell in metres, as the include measures it.
        povray_include::Terrain source = Image_Terrain();
        source.columns = placement.width;
        source.rows = placement.height;
        source.spacing_x = placement.dx;
        source.spacing_y = placement.dy;
        source.mean_latitude = placement.y0 + (placement.height - 1) * placement.dy / 2;
        const auto metres = povray_include::metres_of(source);
        quelltar_gdal_srs_info info{};
        char message[512] = "";
        const double centre_x = elevations.west + (elevations.columns - 1) * elevations.dx / 2;
        const double centre_y = elevations.south + (elevations.rows - 1) * elevations.dy / 2;
        if (gdal->target_srs(reshaping.project.c_str(), elevations.wkt.c_str(), centre_x, centre_y, text,
                             sizeof text, &info, message, sizeof message) < 0)
            throw Failure(diagnostics::unknown_srs(message));
        const double cell = reshaping.cell > 0 ? reshaping.cell
                                               : metres ? std::min(metres->cell_east, metres->cell_north) : 1.0;
        const double target_cell = cell / info.linear_metres;
        warp(*gdal, elevations, whole(),
             {"-t_srs", text, "-tr", number(target_cell), number(target_cell), "-r", "bilinear"}, "reproject");
        elevations.wkt = text;
        elevations.linear_metres = info.linear_metres;
        reshaped_units = std::fabs(info.linear_metres - metres_per_foot) < 1e-9 ? feet : metres_code;
        reshaped_epsg = info.epsg;
    }
    // Back in the tiles' units, or in metres (feet) where reprojected.
    const auto in_tile_units = [&](double coordinate) {
        if (reshaping.project.empty())
            return from_gdal(coordinate, first.ground_units);
        return reshaped_units == feet ? coordinate : coordinate * elevations.linear_metres;
    };

    if (reshaping.fill) {
        // Voids are cells inside a tile's footprint; the rest stays no data.
        std::vector<bool> outside(elevations.values.size(), false);
        if (reshaping.project.empty())
            for (int r = 0; r < elevations.rows; ++r)
                for (int c = 0; c < elevations.columns; ++c) {
                    const double x = in_tile_units(elevations.x_of(c));
                    const double y = in_tile_units(elevations.y_of(r));
                    outside[static_cast<std::size_t>(r) * elevations.columns + c] =
                        std::none_of(tiles.begin(), tiles.end(),
                                     [&](const Tile& tile) { return in_footprint(tile, x, y); });
                }
        quelltar_gdal_grid grid = elevations.grid(whole());
        char message[512] = "";
        if (gdal->fill_nodata(&grid, fill_distance, fill_smoothing, message, sizeof message) != 0)
            throw Failure(diagnostics::gdal_failed("fill the voids", message));
        for (std::size_t k = 0; k < outside.size(); ++k)
            if (outside[k])
                elevations.values[k] = NAN;
    }

    Window window = whole();
    if (crop.kind == Crop::Kind::data) {
        const crop::Rectangle kept = crop::largest_full_rectangle(
            elevations.columns, elevations.rows,
            [&](int c, int r) { return !std::isnan(elevations.at(c - 1, elevations.rows - r)); });
        window = {kept.column, kept.row, kept.width, kept.height};
    } else if (crop.kind == Crop::Kind::coordinates) {
        // Degrees for a geographic grid, as GDAL's coordinates are.
        const crop::Span columns =
            crop::centres_within(elevations.west, elevations.dx, elevations.columns, crop.west, crop.east);
        const crop::Span rows =
            crop::centres_within(elevations.south, elevations.dy, elevations.rows, crop.south, crop.north);
        window = {columns.first, rows.first, columns.count, rows.count};
    }
    if (window.width <= 0 || window.height <= 0)
        throw Failure(diagnostics::no_pixels(outfileName));

    if (reshaping.size_width > 0) {
        if (reshaping.size_width > largest_side || reshaping.size_height > largest_side)
            throw Failure(diagnostics::reshaped_too_large(reshaping.size_width, reshaping.size_height));
        // The corner cells' centres stay: the extent reaches half a new
        // cell beyond them.
        const double west = elevations.x_of(window.column - 1);
        const double south = elevations.south + (window.row - 1) * elevations.dy;
        const double east = west + (window.width - 1) * elevations.dx;
        const double north = south + (window.height - 1) * elevations.dy;
        const double cell_x = (east - west) / (reshaping.size_width - 1);
        const double cell_y = (north - south) / (reshaping.size_height - 1);
        const std::string method = reshaping.resample.empty() ? "bilinear" : reshaping.resample;
        warp(*gdal, elevations, window,
             {"-ts", std::to_string(reshaping.size_width), std::to_string(reshaping.size_height), "-te",
              number(west - cell_x / 2), number(south - cell_y / 2), number(east + cell_x / 2),
              number(north + cell_y / 2), "-r", method},
             "resample");
        window = whole();
    }

    // The range and the codes of the window kept, on their side as the
    // placed grid's cells are.
    full_heights::ElevationRange range;
    for (int r = 1; r <= window.height; ++r)
        for (int c = 1; c <= window.width; ++c) {
            const float e = elevations.at(window.column + c - 2, elevations.rows - (window.row + r - 1));
            if (!std::isnan(e))
                range.add(e);
        }
    image_range = range;
    placed_codes = New_Grid<uint16_t>(static_cast<int16_t>(window.width), static_cast<int16_t>(window.height));
    for (int c = 1; c <= window.width; ++c)
        for (int r = 1; r <= window.height; ++r) {
            const float e = elevations.at(window.column + c - 2, elevations.rows - (window.row + r - 1));
            placed_codes[c][r] = std::isnan(e) ? full_heights::no_data_code : full_heights::code_of(e, range);
        }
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
