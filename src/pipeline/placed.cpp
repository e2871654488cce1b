#include "frontend/quelltar.h"

#include "frontend/console.h"
#include "frontend/diagnostics.h"
#include "gdal/raster_tile.h"
#include "grid/full_heights.h"
#include "pipeline/range_search.h"
#include "image/image_format.h"

#include <algorithm>
#include <cmath>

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

// The elevations of a profile that stand in its tile's cells.
int stored_length(const Tile& tile, const ProfileRecord& profile)
{
    return std::clamp<int>(profile.length, 0, tile.height);
}

}  // namespace

// The image's cells find the winners and the range first, then take the
// codes: where tiles share a cell, only the winner's elevation counts.
void quelltar::Make_Placed_Codes(const Placement& placement)
{
    placed_codes = New_Grid<uint16_t>(placement.width, placement.height);
    clear_cells(placed_codes, placement);
    const full_heights::ElevationRange range = Placed_Range(placement);
    for (std::size_t input = 0; input < tiles.size(); ++input)
        Make_Codes(input, range);
}

template <cells::Kind Cell>
void quelltar::Write_Placed(const Placement& placement)
{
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
full_heights::ElevationRange quelltar::Placed_Range(const Placement& placement)
{
    full_heights::ElevationRange range;
    for (const Tile& tile : tiles) {
        if (tile.raster) {
            raster_tile::add_placed_range(tile, placed_codes, placement, taken_mark, range);
            continue;
        }
        RangeSearch search(tile);
        for (int p = 1; p <= tile.rows; ++p) {
            const ProfileRecord& profile = tile.profiles[static_cast<std::size_t>(p - 1)];
            const int length = stored_length(tile, profile);
            if (length == 0)
                continue;
            uint16_t* const to = placed_codes[placement.column_of_cells(profile)] + placement.row_of_cells(profile);
            search.add_untaken(p, tile.elevations[p] + 1, to, length, taken_mark);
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
