#include "frontend/quelltar.h"

#include "frontend/console.h"
#include "frontend/diagnostics.h"
#include "dem/input_kind.h"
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

// The grid's columns cut into one stripe per thread: stripe k is columns
// first(k) to first(k + 1) - 1. Each cell is worked on by one stripe alone,
// in the order one thread would take it, so the result is the same
// whatever the number of stripes.
struct Stripes {
    int count;
    int width;
    int first(int k) const
    {
        return 1 + static_cast<int>(static_cast<long long>(width) * k / count);
    }
};

Stripes stripes_of(ThreadPool& pool, int width)
{
    return {std::max(1, std::min(pool.size(), width)), width};
}

template <cells::Kind Cell>
void clear_cells(ThreadPool& pool, Cell** placed, const quelltar::Placement& placement)
{
    const Stripes stripes = stripes_of(pool, placement.width);
    pool.for_each(stripes.count, [&](int k) {
        for (int column = stripes.first(k); column < stripes.first(k + 1); ++column)
            std::fill_n(placed[column] + 1, placement.height, cells::no_data<Cell>);
    });
}

// The elevations of a profile that stand in its tile's cells.
int stored_length(const Tile& tile, const ProfileRecord& profile)
{
    return std::clamp<int>(profile.length, 0, tile.height);
}

}  // namespace

// Every tile is read whole before any is placed: the grid's origin is the
// smallest start over all of them. The inputs are all opened once before
// the output, so that the output cannot be one of them. SRTM tiles say
// where they lie by their names and sizes alone: they are placed one by
// one as they are read, and only the placed grid stays.
void quelltar::Place_Tiles()
{
    std::vector<int> srtm_sides(tiles.size());
    for (std::size_t input = 0; input < tiles.size(); ++input) {
        reading = input;
        OpenForInput(infile1, infileBuffer);
        srtm_sides[input] = input_kind::srtm_side(tiles[input].file_name, infile1.rdbuf()->stated_size());
        infile1.close();
    }
    OpenForOutput(outfile1, outfileBuffer);
    if (std::all_of(srtm_sides.begin(), srtm_sides.end(), [](int side) { return side > 0; })) {
        Place_Srtm_Tiles(srtm_sides);
        return;
    }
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

// The grid of SRTM tiles from their layouts; each tile read, its cells
// placed and released before the next is read.
void quelltar::Place_Srtm_Tiles(const std::vector<int>& sides)
{
    for (std::size_t input = 0; input < tiles.size(); ++input) {
        Srtm_Layout(tiles[input], sides[input]);
        tiles[input].height = static_cast<int16_t>(sides[input]);
        Check_Placeable(input);
    }
    const Placement placement = image_placement = Find_Placement();
    WriteHeaderData(outfile1, placement.height, placement.width);
    if (full) {
        int16_t** const stored = New_Placed_Grid<int16_t>(placement);
        Read_And_Place(
            [&](const Tile& tile) { Place_Stored(tile, placement, stored); });
        Warn_Off_Grid(placement);
        Make_Placed_Codes(placement, stored);
    } else {
        placed_array = New_Placed_Grid<unsigned char>(placement);
        Read_And_Place([&](const Tile& tile) { Place_Tile(tile, tile.levels, placement, placed_array); });
        Warn_Off_Grid(placement);
    }
    if (full)
        Write_Columns_to_File(outfile1, placement.height, placement.width, placed_codes);
    else
        Write_Columns_to_File(outfile1, placement.height, placement.width, placed_array);
}

void quelltar::Read_And_Place(const std::function<void(const Tile&)>& place)
{
    for (std::size_t input = 0; input < tiles.size(); ++input) {
        reading = input;
        Reopen(infile1);
        place(Read_Tile(infile1, input));
        Release_Cells(tiles[input]);
    }
}

// The placed grid in one block, every cell no-data.
template <cells::Kind Cell>
Cell** quelltar::New_Placed_Grid(const Placement& placement)
{
    Cell** grid = placed_block.make<Cell>(placement.width, placement.height);
    if (grid == nullptr)
        Out_Of_Memory(placement.width, placement.height);
    clear_cells(Pool(), grid, placement);
    return grid;
}

// A tile's stored elevations into the cells that no tile before gave an
// elevation, each void as the void marker, whichever way the tile marks
// it; each profile has a column of its own.
void quelltar::Place_Stored(const Tile& tile, const Placement& placement, int16_t** stored)
{
    const bool fill_is_void = full_heights::is_fill_value(-9999.0L, tile.minimum_as_read);
    const int16_t fill = fill_is_void ? fill_value : void_elevation;
    Pool().for_each(Pool().size(), [&](int part) {
        for (int p = 1 + part; p <= tile.rows; p += Pool().size()) {
            const ProfileRecord& profile = tile.profiles[static_cast<std::size_t>(p - 1)];
            const int length = stored_length(tile, profile);
            int16_t* const to = stored[placement.column_of_cells(profile)] + placement.row_of_cells(profile);
            const int16_t* const from = tile.elevations[p] + 1;
            for (int k = 0; k < length; ++k) {
                const int16_t e = from[k] == fill ? void_elevation : from[k];
                to[k] = to[k] == void_elevation ? e : to[k];
            }
        }
    });
}

// The range of the placed elevations, which are the image's, then each
// cell's code in its place: the stored integers' codes from a table.
void quelltar::Make_Placed_Codes(const Placement& placement, int16_t** stored)
{
    const Stripes stripes = stripes_of(Pool(), placement.width);
    std::vector<std::pair<int, int>> ends(static_cast<std::size_t>(stripes.count), {INT16_MAX, INT16_MIN});
    Pool().for_each(stripes.count, [&](int k) {
        auto& [lowest, highest] = ends[static_cast<std::size_t>(k)];
        for (int column = stripes.first(k); column < stripes.first(k + 1); ++column)
            for (int i = 1; i <= placement.height; ++i) {
                const int16_t e = stored[column][i];
                lowest = std::min<int>(lowest, e == void_elevation ? INT16_MAX : e);
                highest = std::max<int>(highest, e == void_elevation ? INT16_MIN : e);
            }
    });
    full_heights::ElevationRange range;
    for (const auto& [lowest, highest] : ends)
        if (lowest <= highest) {
            range.add(lowest);
            range.add(highest);
        }
    std::vector<uint16_t> table(65536);
    for (int e = INT16_MIN; e <= INT16_MAX; ++e)
        table[static_cast<uint16_t>(e)] = e == void_elevation ? full_heights::no_data_code
                                                              : full_heights::code_of(e, range);
    // The same objects read and written through their unsigned type.
    placed_codes = reinterpret_cast<uint16_t**>(stored);
    Pool().for_each(stripes.count, [&](int k) {
        for (int column = stripes.first(k); column < stripes.first(k + 1); ++column)
            for (int i = 1; i <= placement.height; ++i)
                placed_codes[column][i] = table[static_cast<uint16_t>(stored[column][i])];
    });
    image_range = range;
}

void quelltar::Place_Levels(const Placement& placement)
{
    placed_array = New_Placed_Grid<unsigned char>(placement);
    for (const Tile& tile : tiles)
        Place_Tile(tile, tile.levels, placement, placed_array);
    Write_Columns_to_File(outfile1, placement.height, placement.width, placed_array);
}

// The range is that of the elevations the image holds: where tiles share
// a cell, only the winner's counts. The image's cells find the winners
// and the range first, then take the codes.
void quelltar::Place_Full_Heights(const Placement& placement)
{
    placed_codes = New_Placed_Grid<uint16_t>(placement);
    const full_heights::ElevationRange range = Placed_Range(placement);
    Pool().for_each(static_cast<int>(tiles.size()),
                    [&](int input) { Make_Codes(static_cast<std::size_t>(input), range); });
    image_range = range;
    clear_cells(Pool(), placed_codes, placement);
    for (const Tile& tile : tiles)
        Place_Tile(tile, tile.codes.data(), placement, placed_codes);
    Write_Columns_to_File(outfile1, placement.height, placement.width, placed_codes);
}

// Tiles are taken in the order named and each profile in its file's
// order, so a cell's elevation is decided when it is first given one: the
// cells mark that, and the elevations that take a cell give the range.
full_heights::ElevationRange quelltar::Placed_Range(const Placement& placement)
{
    const Stripes stripes = stripes_of(Pool(), placement.width);
    std::vector<full_heights::ElevationRange> ranges(static_cast<std::size_t>(stripes.count));
    Pool().for_each(stripes.count, [&](int k) {
        ranges[static_cast<std::size_t>(k)] = Placed_Range(placement, stripes.first(k), stripes.first(k + 1));
    });
    full_heights::ElevationRange range;
    for (const full_heights::ElevationRange& stripe : ranges)
        range.add(stripe);
    return range;
}

// The range of the cells of columns first to end - 1.
full_heights::ElevationRange quelltar::Placed_Range(const Placement& placement, int first, int end)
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
            const int column = placement.column_of_cells(profile);
            if (length == 0 || column < first || column >= end)
                continue;
            uint16_t* const to = placed_codes[column] + placement.row_of_cells(profile);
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
    const Stripes stripes = stripes_of(Pool(), placement.width);
    Pool().for_each(stripes.count, [&](int k) {
        const int first = stripes.first(k);
        const int end = stripes.first(k + 1);
        for (int p = 1; p <= tile.rows; ++p) {
            const ProfileRecord& profile = tile.profiles[static_cast<std::size_t>(p - 1)];
            const int length = stored_length(tile, profile);
            const int column = placement.column_of_cells(profile);
            if (length == 0 || column < first || column >= end)
                continue;
            Cell* const to = placed[column] + placement.row_of_cells(profile);
            const Cell* const from = cells[p] + 1;
            for (int k = 0; k < length; ++k)
                to[k] = to[k] == cells::no_data<Cell> ? from[k] : to[k];
        }
    });
}
