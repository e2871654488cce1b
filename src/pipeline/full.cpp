#include "frontend/quelltar.h"

#include "gdal/raster_tile.h"
#include "grid/full_heights.h"
#include "pipeline/range_search.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace {

// Whether a cell holds no elevation: the void marker, or the fill value
// some converters write below the header's minimum.
bool is_void(const Tile& tile, int profile, int16_t stored)
{
    return full_heights::is_void(stored, tile.elevation_of(profile, stored), tile.minimum_as_read);
}

// The smallest and largest elevation of cells first to last of every
// profile, voids left out.
full_heights::ElevationRange range_of(const Tile& tile, int first, int last)
{
    if (tile.raster)
        return raster_tile::range_of(tile, first, last);
    RangeSearch search(tile);
    for (int p = 1; p <= tile.profile_count; ++p)
        search.add_cells(p, tile.elevations[p] + first, last - first + 1);
    return search.range();
}

// The code of every stored 16-bit value: the formula within the range, the
// end codes it gives beyond it (1 below, 65535 above), 0 for the voids.
std::vector<uint16_t> code_table(const Tile& tile, const full_heights::ElevationRange& range)
{
    std::vector<uint16_t> table(65536, full_heights::no_data_code);
    if (range.empty())
        return table;
    const auto code = [&](int e) -> uint16_t {
        if (e < range.lowest())
            return full_heights::lowest_code;
        if (e > range.highest())
            return full_heights::highest_code;
        return full_heights::code_of(e, range);
    };
    for (int e = INT16_MIN; e <= INT16_MAX; ++e)
        if (!is_void(tile, 0, static_cast<int16_t>(e)))
            table[static_cast<uint16_t>(e)] = code(e);
    return table;
}

// Cells 0 to the longest profile's length of every profile turned into
// their codes in place; stored integers by a table of every code a 16-bit
// value has. Row 0 carries no profile: no-data.
void codes_in_place(Tile& tile, const full_heights::ElevationRange& range)
{
    if (tile.raster) {
        raster_tile::make_codes(tile, range);
        return;
    }
    tile.codes.assign(static_cast<std::size_t>(tile.rows) + 1, nullptr);
    std::vector<uint16_t> table;
    if (!tile.true_elevations)
        table = code_table(tile, range);
    const int last = std::min(tile.longest, tile.height);
    for (int p = 0; p <= tile.rows; ++p) {
        int16_t* const stored = tile.elevations[p];
        // The same objects read and written through their unsigned type.
        uint16_t* const code = reinterpret_cast<uint16_t*>(stored);
        tile.codes[static_cast<std::size_t>(p)] = code;
        if (p == 0) {
            std::fill(code, code + last + 1, full_heights::no_data_code);
            continue;
        }
        for (int j = 0; j <= last; ++j) {
            const int16_t e = stored[j];
            if (!tile.true_elevations)
                code[j] = table[static_cast<uint16_t>(e)];
            else if (is_void(tile, p, e))
                code[j] = full_heights::no_data_code;
            else
                code[j] = full_heights::code_of(tile.elevation_of(p, e), range);
        }
    }
}

}  // namespace

// One range over the cells that every part of the image holds, then each
// tile's cells as codes of that range.
void quelltar::Make_Full_Heights(std::initializer_list<Image_Part> parts)
{
    full_heights::ElevationRange range;
    for (const Image_Part& part : parts)
        range.add(range_of(tiles[part.input], part.first_cell, part.last_cell));
    for (const Image_Part& part : parts)
        Make_Codes(part.input, range);
}

// One tile's cells as codes, touching nothing else: several tiles may take
// theirs at once.
void quelltar::Make_Tile_Codes(std::size_t input, const full_heights::ElevationRange& range)
{
    codes_in_place(tiles[input], range);
}

// A raster's cells are read again for their codes: the file by its name
// must still be the one read.
void quelltar::Make_Codes(std::size_t input, const full_heights::ElevationRange& range)
{
    image_range = range;
    if (Streams_Raster())
        return;
    Make_Tile_Codes(input, range);
    if (tiles[input].raster) {
        reading = input;
        Check_Unchanged();
    }
}
