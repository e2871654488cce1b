#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Tiles of the example terrain laid out as real 7.5-minute quads in UTM
// are: a quad's edges follow meridians and parallels, which cross the
// UTM grid at an angle, so each profile (a grid column) starts at the
// first grid point inside the quad and the profiles near its corners are
// short; along two of its edges a wedge of cells holds the void marker.
// The four quads of a 2 x 2 block adjoin, cut from one terrain, and the
// block can be written whole too.
namespace utm_quads {

enum class Quad { south_west, south_east, north_west, north_east, block };

// The quad of a name: "utm-sw", "utm-se", "utm-nw", "utm-ne", "utm-block".
std::optional<Quad> quad_named(std::string_view name);

// Elevation in metres at a cell of the terrain's 30 m grid, counted east
// and north from the block's south-west corner.
using Terrain = std::function<int(int column, int row)>;

// The DEM file of a quad, in the standard layout.
std::string quad_dem(Quad quad, const Terrain& terrain);

}  // namespace utm_quads
