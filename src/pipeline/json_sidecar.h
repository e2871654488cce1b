#pragma once

#include "pipeline/povray_include.h"

#include <optional>
#include <string>

// The JSON sidecar written beside an image for the import scripts of
// terrain engines and GIS: what each file holds, how its codes map back to
// metres, its size on the ground and its place.
namespace json_sidecar {

struct Sidecar {
    // The image's cells, spacing, units, range and tiles, as its include
    // has them (full heights).
    povray_include::Terrain terrain;
    povray_include::Tiles tiles;
    bool has_elevations = false;  // false where every code is 0
    std::string format;           // tga, png, pgm or raw
    std::optional<std::string> wkt;
    std::optional<int> epsg;
    // The south-west cell's centre in the grid's coordinates: degrees for
    // a geographic grid, else its linear unit.
    double west = 0.0;
    double south = 0.0;
    // The cell's sides in those coordinates.
    double cell_x = 0.0;
    double cell_y = 0.0;
};

// The sidecar's text; nothing when a units code gives no metres.
std::optional<std::string> sidecar_text(const Sidecar& sidecar);

// The EPSG code of a DEM's reference system (0 geographic, 1 UTM), its
// zone (negative south of the equator) and its horizontal datum code (1
// NAD27, 2 WGS 72, 3 WGS 84, 4 NAD83, 0 taken as NAD27), where there is one.
std::optional<int> epsg_of(int reference_system, int zone, int datum);

// A JSON string literal of the text.
std::string quoted(const std::string& text);

}  // namespace json_sidecar
