#include "pipeline/placement_rule.h"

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

}  // namespace

bool is_spacing(double spacing)
{
    return std::isfinite(spacing) && spacing > 0 &&
           std::isfinite(spacing * largest_image_side * largest_unit_in_metres);
}

bool same_reference_system(const Tile& first, const Tile& tile)
{
    return tile.ground_units == first.ground_units &&
           tile.reference_system == first.reference_system && tile.zone == first.zone;
}

bool places_with(const Tile& first, const Tile& tile)
{
    return same_reference_system(first, tile) &&
           same_spacing(first.resolution[0], tile.resolution[0]) &&
           same_spacing(first.resolution[1], tile.resolution[1]);
}

}  // namespace placement_rule
