#include "pipeline/placement_rule.h"

#include "gdal/raster_cells.h"
#include "image/image_format.h"

#include <cmath>

namespace placement_rule {
namespace {

// How far the tiles' spacings may differ, relative to the first tile's.
constexpr double spacing_tolerance = 1e-6;

// The largest metres per planimetric unit: a radian of the earth's radius.
constexpr double largest_unit_in_metres = 6371000.0;

bool same_spacing(double first, double other)
{
    return std::fabs(other - first) <= spacing_tolerance * first;
}

// A raster's reference system, or a DEM header's as GDAL builds it from
// its reference system code, zone and horizontal datum (an SRTM tile's is
// WGS 84 geographic); empty for none.
std::string reference_system_of(const Tile& tile)
{
    if (tile.raster)
        return tile.raster->wkt();
    return reference_systems::of_dem(tile.reference_system, tile.zone, tile.horizontal_datum);
}

}  // namespace

bool is_spacing(double spacing)
{
    return std::isfinite(spacing) && spacing > 0 &&
           std::isfinite(spacing * largest_image_side * largest_unit_in_metres);
}

bool same_reference_system(const Tile& first, const Tile& tile)
{
    if (tile.ground_units != first.ground_units)
        return false;
    if (!first.raster && !tile.raster)
        return tile.reference_system == first.reference_system && tile.zone == first.zone;
    const std::string one = reference_system_of(first);
    const std::string other = reference_system_of(tile);
    if (one.empty() || other.empty())
        return one.empty() && other.empty() && first.raster && tile.raster;
    return reference_systems::same(one, other);
}

bool places_with(const Tile& first, const Tile& tile)
{
    return same_reference_system(first, tile) &&
           same_spacing(first.resolution[0], tile.resolution[0]) &&
           same_spacing(first.resolution[1], tile.resolution[1]);
}

}  // namespace placement_rule
