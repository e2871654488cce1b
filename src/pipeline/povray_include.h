#pragma once

#include "image/image_format.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The POV-Ray include written beside an image: Quelltar_Terrain, the image
// as a height field scaled and placed so that one unit is one metre (x east,
// z north, y the elevation above the vertical datum, the image's south-west
// cell at x = 0, z = 0), with its size, its elevation range and its cells.
namespace povray_include {

using ImageFormat = ::ImageFormat;

// A tile of an image cut into tiles that share their edges: its file,
// its first column from the west and first row from the south in the
// image, from 0, and its size in cells.
struct TilePart {
    std::string name;
    int first_column = 0;
    int first_row = 0;
    int columns = 0;
    int rows = 0;
    // Its place among the tiles: from the west and from the south, from 0.
    int across = 0;
    int up = 0;
};

// What the include needs to know of an image and the DEM header behind it.
struct Terrain {
    std::string image_name;  // as the scene will open it: the name given on the command line
    ImageFormat format = ImageFormat::tga;
    bool full_heights = false;  // codes 1 to 65535 over lo to hi, no-data 0; else the levels
    int columns = 0;
    int rows = 0;
    // The header's spatial resolution in x and y, in its planimetric units.
    double spacing_x = 0.0;
    double spacing_y = 0.0;
    int planimetric_units = 2;  // 0 radians, 1 feet, 2 metres, 3 arc-seconds
    int elevation_units = 2;    // 1 feet, 2 metres
    // The latitude halfway between the image's southern and northern rows,
    // in the planimetric units; used by arc-seconds and radians only.
    double mean_latitude = 0.0;
    // In the elevation units: with full heights lo and hi, the smallest and
    // largest elevation of the image; with levels the header's truncated
    // minimum and maximum, which the levels span.
    long double min_elevation = 0.0L;
    long double max_elevation = 0.0L;
    // The box, in cells from the south-west, of the cells that hold an
    // elevation; the whole image where none is given.
    int data_west = 0;
    int data_east = -1;
    int data_south = 0;
    int data_north = -1;
    // The mask of the cells that hold an elevation, which clips the terrain
    // to them, and the colour picture draped on it; empty for none.
    std::string mask_name{};
    std::string colour_name{};
};

// The tiles an image was cut into; none for one image.
using Tiles = std::vector<TilePart>;

// A terrain's cells and heights in metres: the sides of a cell, east and
// north, and the elevation of an image height h (0 to 65535) as
// metres_at_zero + h x metres_per_height.
struct Metres {
    double cell_east;
    double cell_north;
    long double metres_at_zero;
    long double metres_per_height;
};

// Nothing when a units code is none of those below.
// The extent in metres of a side of cells of this size: (cells - 1)
// cells, one cell for a side of one, as the include scales it.
double side_metres(int cells, double cell_metres);
// Metres per elevation unit (1 feet, 2 metres); nothing for another code.
std::optional<double> metres_per_elevation_unit(int units);

std::optional<Metres> metres_of(const Terrain& terrain);

// The include's text, or nothing when a units code is none of those above.
// With tiles, the terrain is the union of their height fields.
std::optional<std::string> include_text(const Terrain& terrain, const Tiles& tiles = {});

// The longest string literal, in bytes, that POV-Ray 3.7's parser holds;
// a concat() of them holds longer ones.
inline constexpr std::size_t longest_string = 255;

// A POV-Ray string expression that opens the file of this name. POV-Ray 3.7
// takes the backslashes of a file name literally and reads \" as a quote,
// so a name holding either (or a control character, which would break the
// line) is spelt with chr() in a concat(), as is a name too long for one
// literal, in pieces.
std::string file_name_expression(std::string_view name);


// Whether POV-Ray 3.7 can open a file of this name from a scene: it
// replaces bytes outside printable ASCII in a file name.
bool povray_can_open(std::string_view name);

}  // namespace povray_include
