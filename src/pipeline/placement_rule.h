#pragma once

#include "dem/tile.h"

// Which tiles stand on one grid. A reader of another kind of input fills
// the tile's reference system and extends the rule here, never the checks
// that use it.
namespace placement_rule {

// A spacing an image can stand on: a positive number that keeps the
// extent of the largest image finite in metres, whatever its units (a
// radian being the earth's radius).
bool is_spacing(double spacing);

// Whether two tiles' coordinates mean the same places: the same
// planimetric units, reference system code and zone. DEM and SRTM tiles
// compare no datum, as they always have placed together; an SRTM tile is
// WGS 84 geographic, which a DEM in arc-seconds says with system 0. With
// a raster, the reference systems as GDAL judges them (a DEM's built from
// its code, zone and horizontal datum); rasters without one place only
// with each other.
bool same_reference_system(const Tile& first, const Tile& tile);

// Whether `tile` places on the grid of `first`: the same reference system
// and the same spacings, within one part in a million.
bool places_with(const Tile& first, const Tile& tile);

}  // namespace placement_rule
