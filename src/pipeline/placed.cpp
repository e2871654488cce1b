#include "frontend/quelltar.h"

#include "frontend/console.h"
#include "frontend/diagnostics.h"
#include "grid/full_heights.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// The largest image side of each format: TGA's 16-bit count (less its
// sign, as the 16-bit counts of the grids have it); PNG's as libpng reads
// it by default, so that GDAL and POV-Ray read what is written; PGM's as
// the readers' 20-bit limits have it.
constexpr diagnostics::Side_Limit side_limits[] = {
    {"TGA", 32767},
    {"PNG", 1000000},
    {"PGM", 1048575},
};

const diagnostics::Side_Limit& side_limit(quelltar::Image_Format format)
{
    switch (format) {
    case quelltar::Image_Format::png:
        return side_limits[1];
    case quelltar::Image_Format::pgm:
        return side_limits[2];
    default:
        return side_limits[0];
    }
}

// An image of `side` cells fits the format, or is refused naming the
// formats that take it.
void require_side(quelltar::Image_Format format, long double width, long double height)
{
    const long double side = std::max(width, height);
    const diagnostics::Side_Limit& limit = side_limit(format);
    if (side <= limit.side)
        return;
    std::vector<diagnostics::Side_Limit> larger;
    for (const diagnostics::Side_Limit& other : side_limits)
        if (side <= other.side)
            larger.push_back(other);
    throw quelltar::Failure(diagnostics::placed_too_large(width, height, limit, larger));
}

// How far a profile may start from a grid point, in spacings, and still be
// taken as on the grid.
constexpr long double off_grid_tolerance = 0.01L;

// How far the tiles' spacings may differ, relative to the first tile's.
constexpr double spacing_tolerance = 1e-6;

bool is_spacing(double spacing)
{
    return std::isfinite(spacing) && spacing > 0;
}

bool same_spacing(double first, double other)
{
    return std::fabs(other - first) <= spacing_tolerance * first;
}

// A cell whose elevation is decided, while the range is found.
constexpr uint16_t taken_mark = 1;

// The DEM standard's marker for an elevation that was not measured, and
// the fill value some converters write for one.
constexpr int16_t void_elevation = -32767;
constexpr int16_t fill_value = -9999;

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

// Every tile is read whole before any is placed: the grid's origin is the
// smallest start over all of them. The inputs are all opened once before
// the output, so that the output cannot be one of them.
void quelltar::Place_Tiles()
{
    for (std::size_t input = 0; input < tiles.size(); ++input) {
        reading = input;
        OpenForInput(infile1, infileBuffer);
        infile1.close();
    }
    OpenForOutput(outfile1, outfileBuffer);
    for (std::size_t input = 0; input < tiles.size(); ++input) {
        reading = input;
        Reopen(infile1);
        Read_Tile(infile1, input);
    }
    const Placement placement = image_placement = Find_Placement();
    Warn_Off_Grid(placement);
    WriteHeaderData(outfile1, placement.height, placement.width);
    if (full)
        Place_Full_Heights(placement);
    else
        Place_Levels(placement);
}

void quelltar::Place_Levels(const Placement& placement)
{
    placed_array = New_Grid<unsigned char>(placement.width, placement.height);
    clear_cells(placed_array, placement);
    for (const Tile& tile : tiles)
        Place_Tile(tile, tile.levels, placement, placed_array);
    Write_Columns_to_File(outfile1, placement.height, placement.width, placed_array);
}

// The range is that of the elevations the image holds: where tiles share
// a cell, only the winner's counts. The image's cells find the winners
// and the range first, then take the codes.
void quelltar::Place_Full_Heights(const Placement& placement)
{
    placed_codes = New_Grid<uint16_t>(placement.width, placement.height);
    clear_cells(placed_codes, placement);
    const full_heights::ElevationRange range = Placed_Range(placement);
    for (std::size_t input = 0; input < tiles.size(); ++input)
        Make_Codes(input, range);
    clear_cells(placed_codes, placement);
    for (const Tile& tile : tiles)
        Place_Tile(tile, tile.codes.data(), placement, placed_codes);
    Write_Columns_to_File(outfile1, placement.height, placement.width, placed_codes);
}

// Tiles are taken in the order named and each profile in its file's
// order, so a cell's elevation is decided when it is first given one: the
// cells mark that, and the elevations that take a cell give the range.
full_heights::ElevationRange quelltar::Placed_Range(const Placement& placement)
{
    full_heights::ElevationRange range;
    for (const Tile& tile : tiles) {
        // Stored integers are compared as integers, the fill value checked
        // once for the tile; true elevations one by one.
        const bool fill_is_void = full_heights::is_fill_value(-9999.0L, tile.minimum_as_read);
        int lowest = INT16_MAX + 1;
        int highest = INT16_MIN - 1;
        for (int p = 1; p <= tile.rows; ++p) {
            const ProfileRecord& profile = tile.profiles[static_cast<std::size_t>(p - 1)];
            const int length = stored_length(tile, profile);
            if (length == 0)
                continue;
            uint16_t* const to = placed_codes[placement.column_of_cells(profile)] + placement.row_of_cells(profile);
            const int16_t* const from = tile.elevations[p] + 1;
            for (int k = 0; k < length; ++k) {
                const int16_t e = from[k];
                if (to[k] != full_heights::no_data_code)
                    continue;
                if (tile.true_elevations) {
                    if (full_heights::is_void(e, tile.elevation_of(p, e), tile.minimum_as_read))
                        continue;
                    range.add(tile.elevation_of(p, e));
                } else {
                    if (e == void_elevation || (fill_is_void && e == fill_value))
                        continue;
                    lowest = std::min<int>(lowest, e);
                    highest = std::max<int>(highest, e);
                }
                to[k] = taken_mark;
            }
        }
        if (lowest <= highest) {
            range.add(lowest);
            range.add(highest);
        }
    }
    return range;
}

// A tile is placed on the first tile's grid, which needs a spacing, and
// shares its units, reference system, zone and spacing.
void quelltar::Check_Placeable(std::size_t input)
{
    const Tile& first = tiles[0];
    const Tile& tile = tiles[input];
    if (input == 0) {
        if (!is_spacing(first.resolution[0]) || !is_spacing(first.resolution[1]))
            throw Failure(diagnostics::no_spacing(first.file_name));
        return;
    }
    if (tile.ground_units != first.ground_units || tile.reference_system != first.reference_system ||
        tile.zone != first.zone || !same_spacing(first.resolution[0], tile.resolution[0]) ||
        !same_spacing(first.resolution[1], tile.resolution[1]))
        throw Failure(diagnostics::cannot_place(tile.file_name, first.file_name));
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
    require_side(outfileFormat, width, height);
    placement.width = static_cast<int>(width);
    placement.height = static_cast<int>(height);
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
        if (off_grid) {
            std::fflush(stdout);
            console::warn(diagnostics::off_grid(tile.file_name));
        }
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
