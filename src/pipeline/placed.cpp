#include "frontend/quelltar.h"

#include "frontend/console.h"
#include "frontend/diagnostics.h"
#include "grid/full_heights.h"
#include "dem/markers.h"
#include "dem/input_kind.h"
#include "pipeline/range_search.h"
#include "image/image_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// How far a profile may start from a grid point, in spacings, and still be
// taken as on the grid.
constexpr long double off_grid_tolerance = 0.01L;

// A cell whose elevation is decided, while the range is found.
constexpr uint16_t taken_mark = 1;

const char* format_name(ImageFormat format)
{
    switch (format) {
    case ImageFormat::png:
        return "PNG";
    case ImageFormat::pgm:
        return "PGM";
    default:
        return "TGA";
    }
}

// An image whose longer side is `side` cells fits the format, or is
// refused naming the formats that take it.
void require_side(ImageFormat format, long double width, long double height)
{
    const long double side = std::max(width, height);
    if (side <= largest_side(format))
        return;
    std::vector<diagnostics::Side_Limit> larger;
    for (const ImageFormat other : formats_by_side)
        if (side <= largest_side(other))
            larger.push_back({format_name(other), largest_side(other)});
    throw quelltar::Failure(diagnostics::placed_too_large(
        width, height, {format_name(format), largest_side(format)}, larger));
}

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
            std::fill_n(placed[column], placement.height + 1, cells::no_data<Cell>);
    });
}

// The elevations of a profile that stand in its tile's cells.
int stored_length(const Tile& tile, const ProfileRecord& profile)
{
    return std::clamp<int>(profile.length, 0, tile.height);
}

}  // namespace

// Every tile is read whole before any is placed: the grid's origin is the
// smallest start over all of them. SRTM tiles say where they lie by their
// names and sizes alone: the grid is found from those, and each tile is
// placed as it is read and released before the next, so that only the
// placed grid stays.
void quelltar::Read_Placed_Tiles()
{
    std::vector<input_kind::SrtmShape> shapes(tiles.size());
    for (std::size_t input = 0; input < tiles.size(); ++input) {
        reading = input;
        Reopen(infile1);
        shapes[input] = input_kind::srtm_shape(infile1, tiles[input].file_name);
    }
    placed_while_read = std::all_of(shapes.begin(), shapes.end(), [](input_kind::SrtmShape shape) { return bool(shape); });
    if (placed_while_read) {
        Place_Srtm_Tiles(shapes);
        return;
    }
    for (std::size_t input = 0; input < tiles.size(); ++input) {
        reading = input;
        Reopen(infile1);
        Read_Tile(infile1, input);
    }
}

void quelltar::Place_Srtm_Tiles(const std::vector<input_kind::SrtmShape>& shapes)
{
    for (std::size_t input = 0; input < tiles.size(); ++input) {
        Srtm_Layout(tiles[input], shapes[input]);
        tiles[input].height = static_cast<int16_t>(shapes[input].rows);
        Check_Placeable(input);
    }
    const Placement placement = Find_Placement();
    if (plan.codes()) {
        placed_stored = New_Placed_Grid<int16_t>(placement);
        Read_And_Place([&](const Tile& tile) { Place_Stored(tile, placement, placed_stored); });
    } else {
        placed_array = New_Placed_Grid<unsigned char>(placement);
        Read_And_Place([&](const Tile& tile) { Place_Tile(tile, tile.levels, placement, placed_array); });
    }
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
// it; each profile of an SRTM tile has a column of its own.
void quelltar::Place_Stored(const Tile& tile, const Placement& placement, int16_t** stored)
{
    const bool fill_is_void = full_heights::is_fill_value(markers::fill_value, tile.minimum_as_read);
    const int16_t fill = fill_is_void ? static_cast<int16_t>(markers::fill_value) : markers::dem_void;
    const int parts = Pool().size();
    Pool().for_each(parts, [&](int part) {
        for (int p = 1 + part; p <= tile.rows; p += parts) {
            const ProfileRecord& profile = tile.profiles[static_cast<std::size_t>(p - 1)];
            const int length = stored_length(tile, profile);
            int16_t* const to = stored[placement.column_of_cells(profile)] + placement.row_of_cells(profile);
            const int16_t* const from = tile.elevations[p] + 1;
            for (int k = 0; k < length; ++k) {
                const int16_t e = from[k] == fill ? markers::dem_void : from[k];
                to[k] = to[k] == markers::dem_void ? e : to[k];
            }
        }
    });
}

// The image's cells find the winners and the range first, then take the
// codes: where tiles share a cell, only the winner's elevation counts.
// Tiles placed as they were read have only the winners' elevations left,
// which become their codes in place.
void quelltar::Make_Placed_Codes(const Placement& placement)
{
    if (placed_while_read) {
        Make_Codes_In_Place(placement);
        return;
    }
    placed_codes = New_Placed_Grid<uint16_t>(placement);
    const full_heights::ElevationRange range = Placed_Range(placement);
    Pool().for_each(static_cast<int>(tiles.size()),
                    [&](int input) { Make_Codes(static_cast<std::size_t>(input), range); });
    image_range = range;
}

// The range of the placed elevations, which are the image's, then each
// cell's code in its place: the stored integers' codes from a table.
void quelltar::Make_Codes_In_Place(const Placement& placement)
{
    int16_t** const stored = placed_stored;
    const Stripes stripes = stripes_of(Pool(), placement.width);
    std::vector<std::pair<int, int>> ends(static_cast<std::size_t>(stripes.count), {INT16_MAX, INT16_MIN});
    Pool().for_each(stripes.count, [&](int k) {
        auto& [lowest, highest] = ends[static_cast<std::size_t>(k)];
        for (int column = stripes.first(k); column < stripes.first(k + 1); ++column)
            for (int i = 1; i <= placement.height; ++i) {
                const int16_t e = stored[column][i];
                lowest = std::min<int>(lowest, e == markers::dem_void ? INT16_MAX : e);
                highest = std::max<int>(highest, e == markers::dem_void ? INT16_MIN : e);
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
        table[static_cast<uint16_t>(e)] = e == markers::dem_void ? full_heights::no_data_code
                                                                  : full_heights::code_of(e, range);
    // The same objects read and written through their unsigned type.
    placed_codes = reinterpret_cast<uint16_t**>(stored);
    Pool().for_each(stripes.count, [&](int k) {
        for (int column = stripes.first(k); column < stripes.first(k + 1); ++column)
            for (int i = 1; i <= placement.height; ++i)
                placed_codes[column][i] = table[static_cast<uint16_t>(stored[column][i])];
    });
    placed_stored = nullptr;
    image_range = range;
}

template <cells::Kind Cell>
void quelltar::Write_Placed(const Placement& placement)
{
    WriteHeaderData(outfile1, placement.height, placement.width);
    Cell**& placed = Placed_Grid<Cell>();
    if (!placed_while_read) {
        if (!placed)
            placed = New_Placed_Grid<Cell>(placement);
        else
            clear_cells(Pool(), placed, placement);
        for (Tile& tile : tiles)
            Place_Tile(tile, Image_Cells<Cell>(tile), placement, placed);
    }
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
        RangeSearch search(tile);
        for (int p = 1; p <= tile.rows; ++p) {
            const ProfileRecord& profile = tile.profiles[static_cast<std::size_t>(p - 1)];
            const int length = stored_length(tile, profile);
            const int column = placement.column_of_cells(profile);
            if (length == 0 || column < first || column >= end)
                continue;
            uint16_t* const to = placed_codes[column] + placement.row_of_cells(profile);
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
    require_side(plan.format, width, height);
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
