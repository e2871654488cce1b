#include "utm_quads.h"

#include "dem_records.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace utm_quads {

namespace {

using dem_records::dem_integer;
using dem_records::dem_real;
using dem_records::put;
using dem_records::void_elevation;

constexpr double spacing = 30.0;
// The grid point at the block's south-west corner, in UTM zone 10 metres.
constexpr double grid_east = 560010.0;
constexpr double grid_north = 5110020.0;
constexpr int zone = 10;
// A quad's sides in metres along its own edges.
constexpr double quad_width = 64 * spacing;
constexpr double quad_height = 80 * spacing;
// The angle between the quads' edges and the grid, far more than a real
// zone gives, so that the profiles' starts differ by many rows.
constexpr double tilt = 6.0 * std::numbers::pi / 180.0;
// The south-west corner of the block, a little off the grid, as quads are.
constexpr double corner_east = grid_east + 100.0;
constexpr double corner_north = grid_north + 7.0;
// The void wedges: along the west part of the block's north edge and the
// east part of its south edge, this deep at their widest, in metres.
constexpr double wedge_depth = 6 * spacing;
constexpr double wedge_length = 40 * spacing;

struct Point {
    double east;
    double north;
};

// A point at (u, v) metres along the block's edges from its south-west corner.
Point ground(double u, double v)
{
    return {corner_east + u * std::cos(tilt) - v * std::sin(tilt),
            corner_north + u * std::sin(tilt) + v * std::cos(tilt)};
}

// The block's edge coordinates of a ground point.
Point along_edges(Point p)
{
    const double e = p.east - corner_east;
    const double n = p.north - corner_north;
    return {e * std::cos(tilt) + n * std::sin(tilt), -e * std::sin(tilt) + n * std::cos(tilt)};
}

// The quad's extent along the block's edges.
struct Extent {
    double u0, u1, v0, v1;
    const char* name;
};

Extent extent_of(Quad quad)
{
    switch (quad) {
    case Quad::south_west:
        return {0, quad_width, 0, quad_height, "SOUTH-WEST QUAD"};
    case Quad::south_east:
        return {quad_width, 2 * quad_width, 0, quad_height, "SOUTH-EAST QUAD"};
    case Quad::north_west:
        return {0, quad_width, quad_height, 2 * quad_height, "NORTH-WEST QUAD"};
    case Quad::north_east:
        return {quad_width, 2 * quad_width, quad_height, 2 * quad_height, "NORTH-EAST QUAD"};
    case Quad::block:
        break;
    }
    return {0, 2 * quad_width, 0, 2 * quad_height, "BLOCK OF FOUR QUADS"};
}

// Whether a point lies in the quad; a point on an edge that two quads
// share lies in both.
bool inside(const Extent& x, Point p)
{
    constexpr double on_edge = 1e-6;
    const Point q = along_edges(p);
    return q.east >= x.u0 - on_edge && q.east <= x.u1 + on_edge && q.north >= x.v0 - on_edge &&
           q.north <= x.v1 + on_edge;
}

// Whether a point lies in one of the block's void wedges.
bool in_wedge(Point p)
{
    const Point q = along_edges(p);
    const double north_depth = wedge_depth * (1.0 - q.east / wedge_length);
    const double south_depth = wedge_depth * (1.0 - (2 * quad_width - q.east) / wedge_length);
    return (north_depth > 0 && q.north > 2 * quad_height - north_depth) ||
           (south_depth > 0 && q.north < south_depth);
}

struct Profile {
    double east;
    double north;  // of its first elevation
    std::vector<int> elevations;
};

// The grid columns that cross the quad, each from the first grid point in
// it to the last.
std::vector<Profile> profiles_of(const Extent& x, const Terrain& terrain)
{
    const Point corners[4] = {ground(x.u0, x.v0), ground(x.u0, x.v1), ground(x.u1, x.v1),
                              ground(x.u1, x.v0)};
    double west = corners[0].east, east = west, south = corners[0].north, north = south;
    for (const Point& c : corners) {
        west = std::min(west, c.east);
        east = std::max(east, c.east);
        south = std::min(south, c.north);
        north = std::max(north, c.north);
    }
    const auto first_cell = [](double metres, double origin) {
        return static_cast<int>(std::ceil((metres - origin) / spacing - 1e-9));
    };
    const auto last_cell = [](double metres, double origin) {
        return static_cast<int>(std::floor((metres - origin) / spacing + 1e-9));
    };
    std::vector<Profile> profiles;
    for (int column = first_cell(west, grid_east); column <= last_cell(east, grid_east); ++column) {
        Profile profile{grid_east + column * spacing, 0.0, {}};
        for (int row = first_cell(south, grid_north); row <= last_cell(north, grid_north); ++row) {
            const Point p{profile.east, grid_north + row * spacing};
            if (!inside(x, p)) {
                if (!profile.elevations.empty())
                    break;
                continue;
            }
            if (profile.elevations.empty())
                profile.north = p.north;
            profile.elevations.push_back(in_wedge(p) ? void_elevation : terrain(column, row));
        }
        if (!profile.elevations.empty())
            profiles.push_back(std::move(profile));
    }
    return profiles;
}

std::string type_a_record(const Extent& x, const std::vector<Profile>& profiles)
{
    std::string record(dem_records::block_length, ' ');
    put(record, 1, std::string("QUELLTAR EXAMPLE TERRAIN, UTM ") + x.name);
    put(record, 145, dem_integer(1));  // level: unedited elevations
    put(record, 151, dem_integer(1));  // elevations in a regular grid
    put(record, 157, dem_integer(1));  // UTM
    put(record, 163, dem_integer(zone));
    for (int k = 0; k < 15; ++k)
        put(record, 169 + 24 * k, dem_real(0.0));
    put(record, 529, dem_integer(2));  // ground units: metres
    put(record, 535, dem_integer(2));  // elevation units: metres
    put(record, 541, dem_integer(4));  // sides of the coverage polygon
    const Point corners[4] = {ground(x.u0, x.v0), ground(x.u0, x.v1), ground(x.u1, x.v1),
                              ground(x.u1, x.v0)};
    for (int k = 0; k < 4; ++k) {
        put(record, 547 + 48 * k, dem_real(corners[k].east));
        put(record, 571 + 48 * k, dem_real(corners[k].north));
    }
    int low = 0, high = 0;
    bool any = false;
    for (const auto& profile : profiles)
        for (const int e : profile.elevations)
            if (e != void_elevation) {
                low = any ? std::min(low, e) : e;
                high = any ? std::max(high, e) : e;
                any = true;
            }
    put(record, 739, dem_real(low));
    put(record, 763, dem_real(high));
    put(record, 787, dem_real(0.0));   // the grid is not rotated
    put(record, 811, dem_integer(0));  // no accuracy record follows
    for (int k = 0; k < 3; ++k) {
        char text[16];
        std::snprintf(text, sizeof text, "%12.6E", k < 2 ? spacing : 1.0);
        put(record, 817 + 12 * k, text);
    }
    put(record, 853, dem_integer(1));  // one row of profiles
    put(record, 859, dem_integer(static_cast<long>(profiles.size())));
    return record;
}

}  // namespace

std::optional<Quad> quad_named(std::string_view name)
{
    const std::pair<std::string_view, Quad> names[] = {
        {"utm-sw", Quad::south_west}, {"utm-se", Quad::south_east}, {"utm-nw", Quad::north_west},
        {"utm-ne", Quad::north_east}, {"utm-block", Quad::block}};
    for (const auto& [known, quad] : names)
        if (name == known)
            return quad;
    return std::nullopt;
}

std::string quad_dem(Quad quad, const Terrain& terrain)
{
    const Extent x = extent_of(quad);
    const std::vector<Profile> profiles = profiles_of(x, terrain);
    std::string bytes = type_a_record(x, profiles);
    for (std::size_t p = 0; p < profiles.size(); ++p)
        bytes += dem_records::type_b_record(static_cast<int>(p + 1), profiles[p].east,
                                            profiles[p].north, profiles[p].elevations);
    return bytes;
}

}  // namespace utm_quads
