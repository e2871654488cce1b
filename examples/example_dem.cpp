// Writes a synthetic but realistic terrain as a USGS DEM file in the
// standard layout, so that the whole road from DEM to rendered height field
// can be tried without downloading anything.
//
// The terrain is a strip of 599 profiles of 300 elevations: fractal ridges
// (summed octaves of value noise from a fixed seed) cut by a river valley
// that meanders from west to east. A run writes one 300 x 300 tile of it:
// the west tile by default, or the east tile, which continues the west one
// across its eastern edge, so that the two can be stitched side by side.
// As neighbouring DEM tiles do, the two share the profile on that edge.
//
// It also writes the quads of a 2 x 2 block of the same terrain in UTM, as
// real 7.5-minute quads are laid out (utm_quads.h).
//
// Usage: quelltar_example_dem OUTPUT.dem [west|east|utm-...] (--help tells it;
// its manual page is quelltar_example_dem(1)).

#include "dem_records.h"
#include "gdal/loader.h"
#include "utm_quads.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <getopt.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace {

using dem_records::block_length;
using dem_records::dem_integer;
using dem_records::dem_real;
using dem_records::put;

// Profiles in one tile (columns of the DEM, west to east).
constexpr int tile_profiles = 300;
// Elevations in each profile (south to north).
constexpr int profile_length = 300;
// Profiles in the whole strip of terrain: the west tile, then the east
// tile, which begins with the west tile's last profile.
constexpr int strip_profiles = 2 * tile_profiles - 1;
// Spacing of the elevations in both directions, in arc-seconds.
constexpr double spacing = 3.0;
// South-west corner of the strip, in arc-seconds (105.5 W, 39.25 N).
constexpr double west_edge = -105.5 * 3600.0;
constexpr double south_edge = 39.25 * 3600.0;
// Seed of the noise lattice; a fixed one keeps the example the same everywhere.
constexpr std::uint32_t seed = 20241;
// Height of the river surface at the western end, and its fall per profile, in metres.
constexpr double river_source = 2150.0;
constexpr double river_fall = 0.05;
// Width of the flat valley floor and of the valley flanks, in cells.
constexpr double valley_floor = 3.0;
constexpr double valley_flank = 45.0;

double smooth(double t)
{
    return t * t * (3.0 - 2.0 * t);
}

// A pseudo-random value in [0, 1) for one lattice point of one octave.
double lattice(int x, int y, int octave)
{
    std::uint32_t h = seed;
    for (const std::uint32_t v :
         {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
          static_cast<std::uint32_t>(octave)}) {
        h ^= v + 0x9e3779b9u + (h << 6) + (h >> 2);
        h *= 0x85ebca6bu;
        h ^= h >> 13;
    }
    return (h & 0xffffffu) / 16777216.0;
}

double value_noise(double x, double y, int octave)
{
    const int x0 = static_cast<int>(std::floor(x));
    const int y0 = static_cast<int>(std::floor(y));
    const double tx = smooth(x - x0);
    const double ty = smooth(y - y0);
    const double south = std::lerp(lattice(x0, y0, octave), lattice(x0 + 1, y0, octave), tx);
    const double north =
        std::lerp(lattice(x0, y0 + 1, octave), lattice(x0 + 1, y0 + 1, octave), tx);
    return std::lerp(south, north, ty);
}

// Fractal noise in [0, 1): octaves halving in size and in weight, from
// hills 160 cells across down to single cells. Ridged octaves fold the
// noise at its middle, which gives sharp crests instead of round tops.
double fractal(double x, double y, bool ridged)
{
    double sum = 0.0;
    double weight = 0.5;
    double scale = 1.0 / 160.0;
    double total = 0.0;
    for (int octave = 0; octave < 7; ++octave) {
        double n = value_noise(x * scale, y * scale, octave + (ridged ? 16 : 0));
        if (ridged)
            n = (1.0 - std::fabs(2.0 * n - 1.0)) * (1.0 - std::fabs(2.0 * n - 1.0));
        sum += weight * n;
        total += weight;
        weight *= 0.5;
        scale *= 2.0;
    }
    return sum / total;
}

// Summed octaves gather round their middle: this span of them is stretched
// over the whole relief.
constexpr double relief_low = 0.10;
constexpr double relief_high = 0.72;

// Relief in [0, 1): broad hills with ridged mountains rising from them,
// flattened towards the low end so that valleys are wide and summits rare.
double relief(double x, double y)
{
    const double hills = fractal(x, y, false);
    const double crests = fractal(x + 37.0, y - 11.0, true);
    const double mix = (0.55 * hills + 0.45 * crests - relief_low) / (relief_high - relief_low);
    return std::pow(std::clamp(mix, 0.0, 1.0), 1.6);
}

// The cell row (south to north) of the river's middle at profile x.
double river_course(double x)
{
    return 150.0 + 45.0 * std::sin(x / 75.0) + 14.0 * std::sin(x / 23.0 + 1.3);
}

// Elevation in metres of the strip at profile x, cell row y.
int elevation(int x, int y)
{
    const double river = river_source - river_fall * x;
    const double mountains = river + 120.0 + 2400.0 * relief(x, y);
    const double distance = std::max(0.0, std::fabs(y - river_course(x)) - valley_floor);
    const double flank = smooth(std::min(1.0, distance / valley_flank));
    return static_cast<int>(std::lround(river + (mountains - river) * std::pow(flank, 0.8)));
}

struct Tile {
    int first_profile;  // 0-based profile of the strip at the tile's western edge
    std::vector<std::vector<int>> profiles;
    int lowest;
    int highest;
};

Tile make_tile(int first_profile)
{
    Tile tile{first_profile, {}, 1 << 30, -(1 << 30)};
    for (int p = 0; p < tile_profiles; ++p) {
        std::vector<int> profile;
        for (int row = 0; row < profile_length; ++row)
            profile.push_back(elevation(first_profile + p, row));
        tile.lowest = std::min(tile.lowest, *std::min_element(profile.begin(), profile.end()));
        tile.highest = std::max(tile.highest, *std::max_element(profile.begin(), profile.end()));
        tile.profiles.push_back(std::move(profile));
    }
    return tile;
}

// The type A record: geographic coordinates in arc-seconds, elevations in
// metres, the four corners from the south-west one clockwise.
std::string type_a_record(const Tile& tile, std::string_view which)
{
    std::string record(block_length, ' ');
    put(record, 1, "QUELLTAR EXAMPLE TERRAIN, SYNTHETIC RIDGES AND RIVER VALLEY, " +
                       std::string(which) + " TILE");
    put(record, 145, dem_integer(1));  // level: unedited elevations
    put(record, 151, dem_integer(1));  // elevations in a regular grid
    put(record, 157, dem_integer(0));  // geographic reference system
    put(record, 163, dem_integer(0));  // no zone
    for (int k = 0; k < 15; ++k)
        put(record, 169 + 24 * k, dem_real(0.0));
    put(record, 529, dem_integer(3));  // ground units: arc-seconds
    put(record, 535, dem_integer(2));  // elevation units: metres
    put(record, 541, dem_integer(4));  // sides of the coverage polygon
    const double west = west_edge + spacing * tile.first_profile;
    const double east = west + spacing * (tile_profiles - 1);
    const double north = south_edge + spacing * (profile_length - 1);
    const double corners[4][2] = {{west, south_edge}, {west, north}, {east, north}, {east, south_edge}};
    for (int k = 0; k < 4; ++k) {
        put(record, 547 + 48 * k, dem_real(corners[k][0]));
        put(record, 571 + 48 * k, dem_real(corners[k][1]));
    }
    put(record, 739, dem_real(tile.lowest));
    put(record, 763, dem_real(tile.highest));
    put(record, 787, dem_real(0.0));   // the grid is not rotated
    put(record, 811, dem_integer(0));  // no accuracy record follows
    for (int k = 0; k < 3; ++k) {
        char text[16];
        std::snprintf(text, sizeof text, "%12.6E", k < 2 ? spacing : 1.0);
        put(record, 817 + 12 * k, text);
    }
    put(record, 853, dem_integer(1));  // one row of profiles
    put(record, 859, dem_integer(tile_profiles));
    return record;
}

// One type B record: the profile p of the tile.
std::string type_b_record(const Tile& tile, int p)
{
    return dem_records::type_b_record(p + 1, west_edge + spacing * (tile.first_profile + p),
                                      south_edge, tile.profiles[p]);
}

const char program_name[] = "quelltar_example_dem";

const char usage_line[] = "usage: quelltar_example_dem [OPTION]... OUTPUT.dem [TILE]\n";

const char help_text[] =
    "Writes one tile of the example terrain as a DEM file in the standard\n"
    "layout. TILE is west (the default) or east, 300 x 300 elevations each,\n"
    "east continuing west across its eastern edge; or utm-sw, utm-se, utm-nw\n"
    "or utm-ne, the quads of a 2 x 2 block in UTM laid out as real 7.5-minute\n"
    "quads are (profiles starting at different northings, void wedges along\n"
    "the block's edges), or utm-block, the block whole. An OUTPUT ending in\n"
    ".tif or .tiff gets the west or east tile as a GeoTIFF of the same cells,\n"
    "written through GDAL.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0  the file was written\n"
    "  1  the file could not be written\n"
    "  2  a wrong call\n"
    "\n"
    "See quelltar_example_dem(1).\n";

int usage_error(const std::string& problem)
{
    if (!problem.empty())
        std::fprintf(stderr, "%s: %s\n", program_name, problem.c_str());
    std::fputs(usage_line, stderr);
    return 2;
}

// The help or the version on standard output; one that cannot take it (a
// full disk, a pipe whose reader has gone) is said once, status 1.
int answer(const std::string& text)
{
    std::signal(SIGPIPE, SIG_IGN);
    std::fputs(text.c_str(), stdout);
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return 0;
    std::fprintf(stderr, "%s: cannot write standard output: %s\n", program_name,
                 std::strerror(errno ? errno : EIO));
    return 1;
}

enum Option_Code { help_code = 'h', version_code = 256 };

// The arguments, options anywhere among them whatever POSIXLY_CORRECT
// says (the leading '-' hands every name back in its place); "--" ends the
// options. Returns the exit status of a call that ends here, or -1.
int parse(int argc, char** argv, std::vector<const char*>& names)
{
    static const struct option long_options[] = {
        {"help", no_argument, nullptr, help_code},
        {"version", no_argument, nullptr, version_code},
        {nullptr, 0, nullptr, 0},
    };
    std::vector<char*> arguments(argv, argv + argc);
    arguments.push_back(nullptr);
    std::string name = program_name;
    arguments[0] = name.data();  // getopt_long's messages begin with it
    for (int code; (code = getopt_long(argc, arguments.data(), "-h", long_options, nullptr)) != -1;) {
        if (code == 1)
            names.push_back(optarg);
        else if (code == help_code)
            return answer(std::string(usage_line) + help_text);
        else if (code == version_code)
            return answer(std::string(program_name) + " " + QUELLTAR_VERSION + "\n");
        else
            return usage_error("");
    }
    for (int k = optind; k < argc; ++k)
        names.push_back(arguments[k]);
    return -1;
}

// Writes the whole file, or reports why it could not and leaves no part of
// it behind.
int write_dem(const char* path, const std::string& bytes)
{
    std::FILE* file = std::fopen(path, "wb");
    if (!file) {
        std::fprintf(stderr, "quelltar_example_dem: cannot write %s: %s\n", path,
                     std::strerror(errno));
        return 1;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const int write_error = errno;
    const bool closed = std::fclose(file) == 0;
    const int close_error = errno;
    if (written && closed)
        return 0;
    std::fprintf(stderr, "quelltar_example_dem: cannot write %s: %s\n", path,
                 std::strerror(written ? close_error : write_error));
    struct stat status;
    if (stat(path, &status) == 0 && S_ISREG(status.st_mode))
        std::remove(path);
    return 1;
}

bool named_as_geotiff(std::string_view path)
{
    std::string lower(path);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.ends_with(".tif") || lower.ends_with(".tiff");
}

// The tile as a GeoTIFF through the program's GDAL module: the same cells
// on the same ground, geographic NAD27 (a DEM header's blank datum, as
// GDAL takes it), rows from the north, each cell's edges half a spacing
// from its centre.
int write_geotiff(const char* path, const Tile& tile)
{
    std::string reason;
    const quelltar_gdal_api* gdal = gdal_loader::module(reason);
    char message[1024] = "";
    if (gdal) {
        constexpr int nad27 = 4267;
        const double west = west_edge + spacing * tile.first_profile;
        const double north = south_edge + spacing * (profile_length - 1);
        const double geotransform[6] = {(west - spacing / 2) / 3600.0, spacing / 3600.0, 0.0,
                                        (north + spacing / 2) / 3600.0, 0.0, -spacing / 3600.0};
        std::vector<short> rows;
        for (int row = profile_length - 1; row >= 0; --row)
            for (int p = 0; p < tile_profiles; ++p)
                rows.push_back(static_cast<short>(tile.profiles[p][row]));
        if (gdal->write_geotiff(path, tile_profiles, profile_length, geotransform, nad27, rows.data(), message,
                                sizeof message) == 0)
            return 0;
        reason = message;
    }
    std::fprintf(stderr, "quelltar_example_dem: cannot write %s: %s\n", path, reason.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<const char*> names;
    if (const int status = parse(argc, argv, names); status >= 0)
        return status;
    if (names.empty())
        return usage_error("no output file named");
    if (names.size() > 2)
        return usage_error("too many arguments");
    const std::string_view which = names.size() == 2 ? names[1] : "west";
    if (const auto quad = utm_quads::quad_named(which))
        return write_dem(names[0], utm_quads::quad_dem(*quad, elevation));
    if (which != "west" && which != "east")
        return usage_error("the tile is west, east, utm-sw, utm-se, utm-nw, utm-ne or utm-block, not " +
                           std::string(which));
    const Tile tile = make_tile(which == "west" ? 0 : strip_profiles - tile_profiles);
    if (named_as_geotiff(names[0]))
        return write_geotiff(names[0], tile);
    std::string bytes = type_a_record(tile, which == "west" ? "WEST" : "EAST");
    for (int p = 0; p < tile_profiles; ++p)
        bytes += type_b_record(tile, p);
    return write_dem(names[0], bytes);
}
