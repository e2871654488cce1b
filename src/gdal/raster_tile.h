#pragma once

#include "dem/tile.h"
#include "frontend/quelltar.h"
#include "grid/full_heights.h"

#include <functional>

// The cell steps of a tile read from a raster, each a read of the raster
// again: its profiles are its columns from the west, each from the south.
namespace raster_tile {

// The range of cells first to last of every profile, voids left out.
full_heights::ElevationRange range_of(const Tile& tile, int first, int last);

// The tile's cells as levels of its slope and intercept, each elevation
// truncated as a true elevation is; voids no-data.
void make_levels(Tile& tile, float slope, float intercept);

// The tile's cells as height codes of `range` (its `codes`); voids 0.
void make_codes(Tile& tile, const full_heights::ElevationRange& range);

// Image rows top to top + count - 1, counted from the south from 1, as
// levels or as height codes into rows 1 to count of `band`: the image made
// while it is written, without the tile's cells.
void band_of_levels(const Tile& tile, int top, int count, uint8_t** band, float slope, float intercept);
void band_of_codes(const Tile& tile, int top, int count, uint16_t** band,
                   const full_heights::ElevationRange& range);

// The range of the elevations that take a cell of the placed image inside
// `window` that no tile before has taken, which each marks `taken` in
// `placed`.
void add_placed_range(const Tile& tile, uint16_t** placed, const quelltar::Placement& placement,
                      const quelltar::Window& window, uint16_t taken, full_heights::ElevationRange& range);

// The metres of one unit of the raster's own coordinates where the
// placed coordinates were turned into metres (a projected raster in US
// survey feet, say), else 1: GDAL works in the raster's own unit.
double metres_per_own_unit(const Tile& tile);

// Every cell's elevation in metres, NaN for a void: visit(p, j, e) for
// profile p from the west and its cell j from the south, a band of rows at
// a time.
void for_each_elevation(const Tile& tile, const std::function<void(int, int, long double)>& visit);

}  // namespace raster_tile
