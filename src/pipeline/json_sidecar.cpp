/*
 * Builds the JSON text that describes a height image: its layout, elevation scale, size on the
 * ground, reference system and tiles. sidecar_text first asks for the cell size in metres and
 * gives no text without one, which Sidecar_Text turns into a Failure; otherwise it appends the
 * fields in a fixed order to one string. epsg_of stands apart: Sidecar_Text calls it beforehand
 * and stores the answer in the Sidecar. No state is kept between calls, and no file is written
 * here.
 */
#include "pipeline/json_sidecar.h"

#include <cstdio>
#include <cmath>

namespace json_sidecar {

namespace {

constexpr int geographic = 0;
constexpr int utm = 1;

// The geographic system of each datum code, and the base of its UTM zones
// with the zones it has codes for (NAD27 and NAD83 cover North America).
struct Datum {
    int code;
    int geographic;
    int utm_north;
    // Zero where the datum has no southern codes; epsg_of then answers a negative zone with
    // nothing.
    int utm_south;
    int last_zone;
};

constexpr Datum datums[] = {
    {1, 4267, 26700, 0, 22},
    {2, 4322, 32200, 32300, 60},
    {3, 4326, 32600, 32700, 60},
    {4, 4269, 26900, 0, 23},
};

// Exactly enough digits that a reader gets the same double back.
std::string number(double value)
{
    // The longest result, such as -1.2345678901234567e-308, takes 24 characters and the
    // terminator, so nothing is cut off.
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::string place(double west, double south)
{
    return "{\"x\": " + number(west) + ", \"y\": " + number(south) + "}";
}

// Offsets run from the image's south-west. Neighbouring tiles share an edge column or row: an
// image 2049 wide in two tiles has tiles of 1025, the second starting at column 1024, which is
// 10240 m east with 10 m cells.
std::string tile_entry(const povray_include::TilePart& tile, const povray_include::Metres& metres)
{
    return "    {\"name\": " + quoted(tile.name) + ", \"tile_x\": " + std::to_string(tile.across) +
           ", \"tile_y\": " + std::to_string(tile.up) + ", \"columns\": " + std::to_string(tile.columns) +
           ", \"rows\": " + std::to_string(tile.rows) + ", \"first_column\": " +
           std::to_string(tile.first_column) + ", \"first_row\": " + std::to_string(tile.first_row) +
           ", \"offset_metres\": {\"east\": " + number(tile.first_column * metres.cell_east) +
           ", \"north\": " + number(tile.first_row * metres.cell_north) + "}}";
}

}  // namespace

// A negative zone means south: datum 3 with zone -33 gives 32700 + 33 = 32733, while datum 4 with
// zone -10 gives nothing.
std::optional<int> epsg_of(int reference_system, int zone, int datum)
{
    // Datum 0 is taken as code 1, so zone 13 without a datum gives 26713.
    const int code = datum == 0 ? 1 : datum;
    for (const Datum& entry : datums) {
        if (entry.code != code)
            continue;
        // Answered before the zone is looked at, since a geographic system needs none.
        if (reference_system == geographic)
            return entry.geographic;
        const int number = std::abs(zone);
        if (reference_system != utm || number < 1 || number > entry.last_zone)
            return std::nullopt;
        if (zone < 0)
            return entry.utm_south ? std::optional<int>(entry.utm_south + number) : std::nullopt;
        return entry.utm_north + number;
    }
    return std::nullopt;
}

std::string quoted(const std::string& text)
{
    std::string literal = "\"";
    for (const char c : text) {
        // Where char is signed, a UTF-8 byte from 0x80 up would be negative and pass the test for
        // control characters; as unsigned it is copied unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            literal += '\\';
            literal += c;
        } else if (byte < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            literal += escape;
        } else {
            literal += c;
        }
    }
    return literal + "\"";
}

std::optional<std::string> sidecar_text(const Sidecar& sidecar)
{
    const povray_include::Terrain& terrain = sidecar.terrain;
    const auto metres = povray_include::metres_of(terrain);
    if (!metres)
        return std::nullopt;
    // An elevation unit with no known length in metres counts as 1.
    const double up = povray_include::metres_per_elevation_unit(terrain.elevation_units).value_or(1.0);
    const double lo = static_cast<double>(terrain.min_elevation * up);
    const double hi = static_cast<double>(terrain.max_elevation * up);
    const double east = povray_include::side_metres(terrain.columns, metres->cell_east);
    const double north = povray_include::side_metres(terrain.rows, metres->cell_north);
    const std::string low = sidecar.has_elevations ? number(lo) : "null";
    const std::string high = sidecar.has_elevations ? number(hi) : "null";
    std::string text = "{\n";
    // A tiled image has no single file to name; each tile entry carries its own name instead.
    if (sidecar.tiles.empty())
        text += "  \"name\": " + quoted(terrain.image_name) + ",\n";
    text += "  \"format\": " + quoted(sidecar.format) + ",\n";
    text += "  \"columns\": " + std::to_string(terrain.columns) + ",\n";
    text += "  \"rows\": " + std::to_string(terrain.rows) + ",\n";
    // A TGA pixel carries the code in its red (high) and green (low) bytes,
    // its rows from the south.
    const bool tga = sidecar.format == "tga";
    const char* order = tga ? "red high, green low" : sidecar.format == "raw" ? "little-endian" : "big-endian";
    text += "  \"byte_order\": " + quoted(order) + ",\n";
    text += "  \"rows_from\": " + quoted(tga ? "south" : "north") + ",\n";
    text += "  \"lowest_elevation\": " + low + ",\n";
    text += "  \"highest_elevation\": " + high + ",\n";
    text += "  \"no_data_code\": 0,\n";
    // Code 0 is kept for no-data, so codes 1 to 65535 span the range in 65534 steps. From 0 to
    // 655.34 m a step is 0.01 m, and code 101 stands for 1 m.
    text += "  \"elevation_of_code\": \"lowest_elevation + (code - 1) * (highest_elevation - "
            "lowest_elevation) / 65534\",\n";
    text += "  \"metres_per_code\": " +
            (sidecar.has_elevations ? number((hi - lo) / 65534.0) : std::string("null")) + ",\n";
    text += "  \"size_metres\": {\"east_west\": " + number(east) + ", \"relief\": " +
            (sidecar.has_elevations ? number(hi - lo) : std::string("null")) +
            ", \"north_south\": " + number(north) + "},\n";
    text += "  \"cell_size_metres\": {\"east_west\": " + number(metres->cell_east) +
            ", \"north_south\": " + number(metres->cell_north) + "},\n";
    text += "  \"crs\": {\"wkt\": " + (sidecar.wkt ? quoted(*sidecar.wkt) : std::string("null")) +
            ", \"epsg\": " + (sidecar.epsg ? std::to_string(*sidecar.epsg) : std::string("null")) +
            "},\n";
    // Written in the units the caller chose, unlike the metre fields above.
    text += "  \"south_west_cell_centre\": " + place(sidecar.west, sidecar.south) + ",\n";
    text += "  \"cell_size\": " + place(sidecar.cell_x, sidecar.cell_y);
    // The last field was left without a comma, so the object can either close here or go on with
    // the tiles.
    if (sidecar.tiles.empty())
        return text + "\n}\n";
    text += ",\n  \"tiles\": [\n";
    for (std::size_t k = 0; k < sidecar.tiles.size(); ++k)
        text += tile_entry(sidecar.tiles[k], *metres) + (k + 1 < sidecar.tiles.size() ? ",\n" : "\n");
    return text + "  ]\n}\n";
}

}  // namespace json_sidecar
