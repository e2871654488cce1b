#include "frontend/quelltar.h"

#include "frontend/console.h"
#include "frontend/diagnostics.h"
#include "grid/crop.h"
#include "gdal/raster_tile.h"
#include "grid/full_heights.h"
#include "pipeline/range_search.h"
#include "image/image_format.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

// How far a profile may start from a grid point, in spacings, and still be
// taken as on the grid.
constexpr long double off_grid_tolerance = 0.01L;

// A cell whose elevation is decided, while the range is found.
constexpr uint16_t taken_mark = 1;

template <cells::Kind Cell>
void clear_cells(Cell** placed, const quelltar::Placement& placement)
{
    for (int column = 1; column <= placement.width; ++column)
        std::fill_n(placed[column] + 1, placement.height, cells::no_data<Cell>);
}

// Crop coordinates of a geographic grid are degrees; its cells are
// spaced in arc-seconds or radians.
double units_per_degree(int ground_units)
{
    constexpr int radians = 0;
    constexpr int arc_seconds = 3;
    if (ground_units == arc_seconds)
        return 3600.0;
    if (ground_units == radians)
        return std::numbers::pi / 180.0;
    return 1.0;
}

// The window's columns as a grid on its side of its own: column j of the
// window is column column + j - 1 of the placed grid, its row i row
// row + i - 1.
std::vector<uint16_t*> window_columns(uint16_t* const* placed, const quelltar::Window& window)
{
    std::vector<uint16_t*> columns(static_cast<std::size_t>(window.width) + 1, nullptr);
    for (int j = 1; j <= window.width; ++j)
        columns[static_cast<std::size_t>(j)] = placed[window.column + j - 1] + (window.row - 1);
    return columns;
}

// The elevations of a profile that stand in its tile's cells.
int stored_length(const Tile& tile, const ProfileRecord& profile)
{
    return std::clamp<int>(profile.length, 0, tile.height);
}

}  // namespace

// The image's cells find the winners and the range first, then take the
// codes: where tiles share a cell, only the winner's elevation counts.
// Only the cells the crop keeps count; reshaping makes the codes of the
// grid it reshaped.
void quelltar::Make_Placed_Codes(const Placement& placement)
{
    if (reshaping.reshapes()) {
        Place_Reshaped(placement);
        return;
    }
    placed_codes = New_Grid<uint16_t>(placement.width, placement.height);
    clear_cells(placed_codes, placement);
    const Window window = image_window = Crop_Window(placement);
    const full_heights::ElevationRange range = Placed_Range(placement, window);
    for (std::size_t input = 0; input < tiles.size(); ++input)
        Make_Codes(input, range);
}

// The whole grid, or the part the crop keeps. Cropping to the data marks
// the cells that hold an elevation first, as the range does, and leaves
// the grid clear again.
quelltar::Window quelltar::Crop_Window(const Placement& placement)
{
    const Window whole{1, 1, placement.width, placement.height};
    crop::Rectangle kept{1, 1, placement.width, placement.height};
    if (crop.kind == Crop::Kind::data) {
        Placed_Range(placement, whole);
        kept = crop::largest_full_rectangle(placed_codes, placement.width, placement.height);
        clear_cells(placed_codes, placement);
    } else if (crop.kind == Crop::Kind::coordinates) {
        // A raster's own linear unit where it was placed in metres.
        const double per_unit = units_per_degree(tiles[0].ground_units) * raster_tile::metres_per_own_unit(tiles[0]);
        const crop::Span columns = crop::centres_within(placement.x0, placement.dx, placement.width,
                                                        crop.west * per_unit, crop.east * per_unit);
        const crop::Span rows = crop::centres_within(placement.y0, placement.dy, placement.height,
                                                     crop.south * per_unit, crop.north * per_unit);
        kept = {columns.first, rows.first, columns.count, rows.count};
    }
    if (kept.area() == 0)
        throw Failure(diagnostics::no_pixels(outfileName));
    return {kept.column, kept.row, kept.width, kept.height};
}

// The window's cells as the image in the output stream.
void quelltar::Write_Window(const Window& window)
{
    std::vector<uint16_t*> columns = window_columns(placed_codes, window);
    if (!pictures_of_the_tiles)
        WriteHeaderData(outfile1, static_cast<int16_t>(window.height), static_cast<int16_t>(window.width));
    Write_Columns_to_File(outfile1, static_cast<int16_t>(window.height),
                          static_cast<int16_t>(window.width), columns.data());
}

// Height codes go out as the window the crop kept, whole or in tiles;
// levels as the placed grid.
template <cells::Kind Cell>
void quelltar::Write_Placed(const Placement& placement)
{
    if constexpr (std::is_same_v<Cell, uint16_t>) {
        if (!reshaping.reshapes()) {
            clear_cells(placed_codes, placement);
            for (Tile& tile : tiles)
                Place_Tile(tile, Image_Cells<Cell>(tile), placement, placed_codes);
        }
        const Window written = reshaping.reshapes() ? Window{1, 1, image_window.width, image_window.height}
                                                    : image_window;
        if (tiles_across > 0)
            Write_Tiles(written);
        else
            Write_Window(written);
        return;
    }
    image_window = {1, 1, placement.width, placement.height};
    WriteHeaderData(outfile1, placement.height, placement.width);
    Cell**& placed = Placed_Grid<Cell>();
    if (!placed)
        placed = New_Grid<Cell>(placement.width, placement.height);
    clear_cells(placed, placement);
    for (Tile& tile : tiles)
        Place_Tile(tile, Image_Cells<Cell>(tile), placement, placed);
    Write_Columns_to_File(outfile1, placement.height, placement.width, placed);
}

template void quelltar::Write_Placed<uint8_t>(const Placement&);
template void quelltar::Write_Placed<uint16_t>(const Placement&);

template <cells::Kind Cell>
Cell**& quelltar::Placed_Grid()
{
    if constexpr (std::is_same_v<Cell, uint8_t>)
        return placed_array;
    else
        return placed_codes;
}

// Tiles are taken in the order named and each profile in its file's
// order, so a cell's elevation is decided when it is first given one: the
// cells mark that, and the elevations that take a cell give the range.
// Only the cells inside the window count, and only they are marked.
full_heights::ElevationRange quelltar::Placed_Range(const Placement& placement, const Window& window)
{
    full_heights::ElevationRange range;
    for (const Tile& tile : tiles) {
        if (tile.raster) {
            raster_tile::add_placed_range(tile, placed_codes, placement, window, taken_mark, range);
            continue;
        }
        RangeSearch search(tile);
        for (int p = 1; p <= tile.rows; ++p) {
            const ProfileRecord& profile = tile.profiles[static_cast<std::size_t>(p - 1)];
            const int column = placement.column_of_cells(profile);
            if (column < window.column || column >= window.column + window.width)
                continue;
            const int start = placement.row_of_cells(profile);
            const int first = std::max(0, window.row - start);
            const int end = std::min<int>(stored_length(tile, profile), window.row + window.height - start);
            if (end <= first)
                continue;
            uint16_t* const to = placed_codes[column] + start + first;
            search.add_untaken(p, tile.elevations[p] + 1 + first, to, end - first, taken_mark);
        }
        range.add(search.range());
    }
    return range;
}

// The grid from the smallest start over every profile that holds an
// elevation, and the image just large enough for all of them.
quelltar::Placement quelltar::Find_Placement() const
{
    Placement placement;
    placement.dx = tiles[0].resolution[0];
    placement.dy = tiles[0].resolution[1];
    bool any = false;
    for (const Tile& tile : tiles)
        for (const ProfileRecord& profile : tile.profiles)
            if (stored_length(tile, profile) > 0) {
                placement.x0 = any ? std::min(placement.x0, profile.x) : profile.x;
                placement.y0 = any ? std::min(placement.y0, profile.y) : profile.y;
                any = true;
            }
    long double width = 0;
    long double height = 0;
    for (const Tile& tile : tiles)
        for (const ProfileRecord& profile : tile.profiles)
            if (const int length = stored_length(tile, profile); length > 0) {
                width = std::max(width, std::round(placement.column_of(profile)) + 1);
                height = std::max(height, std::round(placement.row_of(profile)) + length);
            }
    if (!(width <= largest_image_side && height <= largest_image_side))
        throw Failure(diagnostics::placed_too_large(width, height));
    placement.width = static_cast<int16_t>(width);
    placement.height = static_cast<int16_t>(height);
    return placement;
}

// One warning for each file with a profile away from the grid's points.
void quelltar::Warn_Off_Grid(const Placement& placement) const
{
    const auto off = [](long double at) { return std::fabs(at - std::round(at)) > off_grid_tolerance; };
    for (const Tile& tile : tiles) {
        const bool off_grid = std::any_of(tile.profiles.begin(), tile.profiles.end(), [&](const ProfileRecord& profile) {
            return stored_length(tile, profile) > 0 &&
                   (off(placement.column_of(profile)) || off(placement.row_of(profile)));
        });
        if (off_grid)
            console::warn(diagnostics::off_grid(tile.file_name));
    }
}

// Each profile's elevations up its image column from the row of its
// start, into the cells that no tile named before, nor a profile before,
// has given an elevation.
template <cells::Kind Cell>
void quelltar::Place_Tile(const Tile& tile, const Cell* const* cells, const Placement& placement,
                          Cell** placed)
{
    for (int p = 1; p <= tile.rows; ++p) {
        const ProfileRecord& profile = tile.profiles[static_cast<std::size_t>(p - 1)];
        const int length = stored_length(tile, profile);
        if (length == 0)
            continue;
        Cell* const to = placed[placement.column_of_cells(profile)] + placement.row_of_cells(profile);
        const Cell* const from = cells[p] + 1;
        for (int k = 0; k < length; ++k)
            to[k] = to[k] == cells::no_data<Cell> ? from[k] : to[k];
    }
}
