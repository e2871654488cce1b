#include "pipeline/povray_include.h"
#include "dem/units.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

namespace povray_include {

namespace {

using dem_units::metres_per_foot;
// A minute of latitude is a nautical mile.
constexpr double metres_per_arc_second = 1852.0 / 60.0;
constexpr double earth_radius = 6371000.0;

// POV-Ray's height field reads a 16-bit height h as y = h / 65536 over a
// unit square: column i of w at x = i / (w - 1), the southern row at z = 0.
constexpr long double height_steps = 65536.0L;
// Full heights: lo is code 1 and hi code 65535.
constexpr long double code_span = 65534.0L;
// Levels: level v is the height v x 255, and the levels 0 to 254 span the
// header's range.
constexpr long double height_per_level = 255.0L;
constexpr long double level_span = 254.0L;

struct GroundScale {
    double east;   // metres per planimetric unit in x
    double north;  // and in y
};

std::optional<GroundScale> ground_scale(int units, double mean_latitude)
{
    switch (units) {
    case dem_units::radians:
        return GroundScale{earth_radius * std::cos(mean_latitude), earth_radius};
    case dem_units::feet:
        return GroundScale{metres_per_foot, metres_per_foot};
    case dem_units::metres:
        return GroundScale{1.0, 1.0};
    case dem_units::arc_seconds: {
        const double latitude = mean_latitude / 3600.0 * std::numbers::pi / 180.0;
        return GroundScale{metres_per_arc_second * std::cos(latitude), metres_per_arc_second};
    }
    }
    return std::nullopt;
}

std::optional<double> elevation_scale(int units)
{
    if (units == dem_units::feet)
        return metres_per_foot;
    if (units == dem_units::metres)
        return 1.0;
    return std::nullopt;
}

// The extent of a side of cells; a side of one cell keeps one spacing, as
// POV-Ray cannot scale a height field to nothing.
double extent(int cells, double spacing_in_metres)
{
    return (cells > 1 ? cells - 1 : 1) * spacing_in_metres;
}

std::string number(long double value)
{
    char text[48];
    std::snprintf(text, sizeof text, "%.12Lg", value);
    return text;
}

// POV-Ray reads no RAW height field: a run with an include never writes
// one.
const char* keyword(ImageFormat format)
{
    switch (format) {
    case ImageFormat::png:
        return "png";
    case ImageFormat::pgm:
        return "pgm";
    case ImageFormat::tga:
    case ImageFormat::raw:
        break;
    }
    return "tga";
}

// Metres per unit of POV-Ray's height and the elevation of its y = 0.
struct Vertical {
    long double scale;
    long double offset;
};

Vertical vertical(const Terrain& terrain, long double lo, long double hi)
{
    const long double relief = hi - lo;
    if (terrain.full_heights) {
        // Code c stands for lo + (c - 1) x relief / 65534.
        const long double per_code = relief > 0 ? relief / code_span : 1.0L / height_steps;
        return {per_code * height_steps, lo - per_code};
    }
    // Level v stands for lo + v x relief / 254; levels 0 and 1 share the height 255.
    if (relief > 0)
        return {relief / level_span / height_per_level * height_steps, lo};
    return {1.0L, lo - height_per_level / height_steps};
}

std::string comment_on_no_data(bool full_heights)
{
    if (full_heights)
        return "// Cells without an elevation have the height code 0: the water_level just\n"
               "// above it cuts them out of the terrain as holes.\n";
    return "// The image holds the 254 elevation levels of its DEM header's range. Cells\n"
           "// without an elevation have the highest height code of all, so they stand\n"
           "// as walls at the top, above Quelltar_Max_Elevation.\n";
}

// A POV-Ray string literal of text that holds no quote or backslash.
std::string quoted(std::string_view text)
{
    std::string literal(1, '"');
    literal.append(text);
    literal += '"';
    return literal;
}

// The name in a comment line: a line end in it would end the comment.
std::string printable(std::string_view name)
{
    std::string text(name);
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return text;
}

}  // namespace

std::string file_name_expression(std::string_view name)
{
    const auto spelt = [](char c) {
        return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    };
    if (name.size() <= longest_string && std::none_of(name.begin(), name.end(), spelt))
        return quoted(name);
    std::vector<std::string> parts;
    std::string plain;
    for (const char c : name) {
        if (!spelt(c)) {
            plain += c;
            if (plain.size() == longest_string) {
                parts.push_back(quoted(plain));
                plain.clear();
            }
            continue;
        }
        if (!plain.empty())
            parts.push_back(quoted(plain));
        plain.clear();
        parts.push_back("chr(" + std::to_string(static_cast<unsigned char>(c)) + ")");
    }
    if (!plain.empty())
        parts.push_back(quoted(plain));
    std::string expression = "concat(";
    for (std::size_t k = 0; k < parts.size(); ++k)
        expression += (k ? ", " : "") + parts[k];
    return expression + ")";
}

bool povray_can_open(std::string_view name)
{
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            return false;
    return !name.empty();
}

std::optional<Metres> metres_of(const Terrain& terrain)
{
    const auto ground = ground_scale(terrain.planimetric_units, terrain.mean_latitude);
    const auto up = elevation_scale(terrain.elevation_units);
    if (!ground || !up)
        return std::nullopt;
    const Vertical v = vertical(terrain, terrain.min_elevation * *up, terrain.max_elevation * *up);
    return Metres{terrain.spacing_x * ground->east, terrain.spacing_y * ground->north, v.offset,
                  v.scale / height_steps};
}

namespace {

std::string vector(long double x, long double y, long double z)
{
    return "<" + number(x) + ", " + number(y) + ", " + number(z) + ">";
}

// The box of the cells that hold an elevation, from its south-west lowest
// corner to its north-east highest one.
std::string data_box(const Terrain& terrain, const Metres& m, long double lo, long double hi)
{
    const bool given = terrain.data_east >= terrain.data_west && terrain.data_north >= terrain.data_south;
    const int west = given ? terrain.data_west : 0;
    const int east = given ? terrain.data_east : std::max(terrain.columns - 1, 1);
    const int south = given ? terrain.data_south : 0;
    const int north = given ? terrain.data_north : std::max(terrain.rows - 1, 1);
    return "// The box of the cells that hold an elevation.\n"
           "#declare Quelltar_Data_Min = " +
           vector(west * m.cell_east, lo, south * m.cell_north) + ";\n" +
           "#declare Quelltar_Data_Max = " + vector(east * m.cell_east, hi, north * m.cell_north) +
           ";\n";
}

// The mask's height field stands a thousandth above the terrain's top over
// cells that hold an elevation and plunges 1001 times that far below it
// across a cell toward one that does not: what lies inside it is kept, so
// every triangle with a corner on a void goes, all but a thousandth of a
// cell. POV-Ray reads the mask's 255 as 65535 / 65536, which the scale
// lifts to 1.
std::string mask_clip(const std::string& mask)
{
    constexpr long double above = 0.001L;
    constexpr long double drop = 1001 * (1 + above);
    constexpr long double full_mask = 65535.0L / 65536.0L;
    return "  clipped_by { height_field { png " + file_name_expression(mask) + " scale <1, " +
           number(drop / full_mask) + ", 1> translate <0, " + number(1 + above - drop) +
           ", 0> } }\n";
}

// The picture's pixel centres on their cells: image_map spans the unit
// square edge to edge, the height field's cells centre to centre.
std::string colour_pigment(const Terrain& terrain, double east, double north, const Vertical& v)
{
    const int w = std::max(terrain.columns - 1, 1);
    const int h = std::max(terrain.rows - 1, 1);
    return "\n// The colour picture, each pixel's centre on its cell.\n"
           "#declare Quelltar_Colour = pigment {\n"
           "  image_map { png " + file_name_expression(terrain.colour_name) + " once }\n"
           "  rotate x*90\n"
           "  scale " + vector(static_cast<long double>(terrain.columns) / w, 1,
                               static_cast<long double>(terrain.rows) / h) + "\n"
           "  translate " + vector(-0.5L / w, 0, -0.5L / h) + "\n"
           "  scale " + vector(east, v.scale, north) + "\n"
           "  translate " + vector(0, v.offset, 0) + "\n"
           "}\n";
}

// One height field of the image or of a tile: its file, its size in
// metres and its south-west corner's place; the image's own is clipped by
// its mask where it has one.
std::string height_field(const Terrain& terrain, const std::string& name, const Vertical& v,
                         double east, double north, double x, double z, const std::string& indent,
                         bool clipped = true)
{
    std::string text = indent + "height_field {\n";
    text += indent + "  " + keyword(terrain.format) + " " + file_name_expression(name) + "\n";
    text += indent + "  smooth\n";
    if (terrain.full_heights)
        text += indent + "  water_level 0.5 / 65536\n";
    if (clipped && !terrain.mask_name.empty())
        text += indent + mask_clip(terrain.mask_name);
    text += indent + "  scale " + vector(east, v.scale, north) + "\n";
    text += indent + "  translate " + vector(x, v.offset, z) + "\n";
    return text + indent + "}\n";
}

// The tiles side by side, each on its cells: they share their edge cells,
// so neighbours meet without a gap. The mask covers the whole image, so
// it clips the union, in the image's place.
std::string union_of_tiles(const Terrain& terrain, const Tiles& tiles, const Metres& metres,
                           const Vertical& v, double east, double north)
{
    std::string text = "#declare Quelltar_Terrain = union {\n";
    for (const TilePart& tile : tiles)
        text += height_field(terrain, tile.name, v, extent(tile.columns, metres.cell_east),
                             extent(tile.rows, metres.cell_north), tile.first_column * metres.cell_east,
                             tile.first_row * metres.cell_north, "  ", false);
    if (!terrain.mask_name.empty()) {
        std::string clip = mask_clip(terrain.mask_name);
        clip.insert(clip.rfind(" } }"), " scale " + vector(east, v.scale, north) + " translate " +
                                            vector(0, v.offset, 0));
        text += clip;
    }
    return text + "}\n";
}

}  // namespace

double side_metres(int cells, double cell_metres)
{
    return extent(cells, cell_metres);
}

std::optional<double> metres_per_elevation_unit(int units)
{
    return elevation_scale(units);
}

std::optional<std::string> include_text(const Terrain& terrain, const Tiles& tiles)
{
    const auto m = metres_of(terrain);
    if (!m)
        return std::nullopt;
    const long double up = *elevation_scale(terrain.elevation_units);
    const long double lo = terrain.min_elevation * up;
    const long double hi = terrain.max_elevation * up;
    const double east = extent(terrain.columns, m->cell_east);
    const double north = extent(terrain.rows, m->cell_north);
    const Vertical v = vertical(terrain, lo, hi);

    std::string text =
        "// POV-Ray include for the height field " + printable(terrain.image_name) + ".\n"
        "// One unit is one metre: x east, z north, y the elevation above the\n"
        "// vertical datum; the image's south-west cell stands at x = 0, z = 0.\n" +
        comment_on_no_data(terrain.full_heights) +
        "// Included first (+HI), it keeps POV-Ray from warning that declarations\n"
        "// precede the scene's #version; anywhere else it changes nothing.\n"
        "#version version;\n\n";
    text += "#declare Quelltar_Columns = " + std::to_string(terrain.columns) + ";\n";
    text += "#declare Quelltar_Rows = " + std::to_string(terrain.rows) + ";\n";
    text += "#declare Quelltar_Min_Elevation = " + number(lo) + ";\n";
    text += "#declare Quelltar_Max_Elevation = " + number(hi) + ";\n";
    text += "// West to east, the relief, south to north.\n";
    text += "#declare Quelltar_Size = " + vector(east, hi - lo, north) + ";\n";
    text += data_box(terrain, *m, lo, hi) + "\n";
    if (!tiles.empty())
        text += union_of_tiles(terrain, tiles, *m, v, east, north);
    else
        text += "#declare Quelltar_Terrain = " + height_field(terrain, terrain.image_name, v, east, north, 0, 0, "");
    if (!terrain.colour_name.empty())
        text += colour_pigment(terrain, east, north, v);
    return text;
}

}  // namespace povray_include
