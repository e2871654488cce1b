#include "frontend/quelltar.h"

#include "frontend/console.h"
#include "frontend/diagnostics.h"
#include "image/image_format.h"
#include "pipeline/placement_rule.h"

#include <cmath>

namespace {

// The corners of a DEM header, in the order the header gives them.
constexpr int south_west = 0;
constexpr int north_west = 1;
constexpr int north_east = 2;
constexpr int south_east = 3;

// The profile spacing taken where a header gives none that is positive.
constexpr double unknown_spacing = 1.0;

}  // namespace

// The checks of a tile's header, whatever its format, as the run needs
// them: a placed tile must share the first one's grid; a stitch's second
// file must fit beside the first; an include measures the image by the
// first file's spacing.
void quelltar::Check_Tile(std::size_t input)
{
    switch (plan.mode) {
    case Plan::Mode::placement:
        Check_Placeable(input);
        return;
    case Plan::Mode::stitch:
        if (input > 0)
            Check_Second_File(tiles[input].profile_count);
        break;
    case Plan::Mode::single:
        break;
    }
    if (input == 0 && !plan.include.empty())
        Check_Spacing(tiles[0]);
}

// Not one elevation could be read: every profile empty, or the file ended
// before the first elevation began.
void quelltar::Check_Elevations(const Tile& tile)
{
    if (tile.longest < 1 || tile.elevations_read == 0)
        throw Failure(diagnostics::no_elevations(tile.file_name));
}

void quelltar::Check_Spacing(const Tile& tile)
{
    if (!placement_rule::is_spacing(tile.resolution[0]) ||
        !placement_rule::is_spacing(tile.resolution[1]))
        throw Failure(diagnostics::no_spacing(tile.file_name));
}

// The first tile's grid needs a spacing; every other tile shares it.
void quelltar::Check_Placeable(std::size_t input)
{
    const Tile& first = tiles[0];
    if (input == 0) {
        Check_Spacing(first);
        return;
    }
    const Tile& tile = tiles[input];
    if (!placement_rule::places_with(first, tile))
        throw Failure(diagnostics::cannot_place(tile.file_name, first.file_name));
}

// The second file goes beside the first: together they must fit an image
// row, and its west edge should be the first file's east edge.
void quelltar::Check_Second_File(int16_t profile_count)
{
    Check_Adjoining();
    if (rows + profile_count > largest_image_side)
        throw Failure(diagnostics::stitch_too_wide(rows + profile_count));
}

// The tiles meet where the first file's north-east and south-east corners
// are the second file's north-west and south-west corners, each coordinate
// within half the first file's profile spacing. Corners in different units
// cannot be compared.
void quelltar::Check_Adjoining()
{
    const Tile& west = tiles[0];
    const Tile& east = tiles[1];
    if (west.ground_units != east.ground_units)
        return;
    const double x_spacing = west.resolution[0];
    const double spacing = std::isfinite(x_spacing) && x_spacing > 0 ? x_spacing : unknown_spacing;
    const auto meet = [&](int west_corner, int east_corner) {
        for (int k = 0; k < 2; ++k) {
            const double apart = west.corners[west_corner][k] - east.corners[east_corner][k];
            if (!(std::fabs(apart) <= spacing / 2))
                return false;
        }
        return true;
    };
    if (meet(north_east, north_west) && meet(south_east, south_west))
        return;
    console::warn(diagnostics::not_adjoining(east.file_name, west.file_name));
}
