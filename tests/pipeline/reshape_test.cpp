// Reshaping through GDAL (--size, --fill, --project) against GDAL's own
// command lines on the same elevations: a GeoTIFF of the placed grid's
// cells, warped or filled by gdalwarp and gdal_fillnodata, equals the
// program's image within one height code in every cell, voids in the same
// cells. A generated SRTM tile with voids, a real UTM quad whose profiles
// start at different northings, the SRTM tile as a GeoTIFF, and a mosaic
// of the SRTM tile with a Float32 raster of NaN voids that covers only the
// north-west quarter of the tile east of it.

#include "support/dem_writer.h"
#include "support/height_field.h"
#include "support/run_program.h"
#include "support/tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::RunResult;
using testsupport::TempDir;

// A 1201 x 1201 tile of N45W123: smooth terrain, a round lake of voids and
// a void strip at the north-west corner; `east` tiles further east go on
// with the same terrain, so that neighbours agree on the column they share.
std::string srtm_tile(int east = 0)
{
    constexpr int side = 1201;
    std::string bytes;
    bytes.reserve(2 * side * side);
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            const int x = c + 1200 * east;
            int v = static_cast<int>(800 + 300 * std::sin(r / 57.0) + 200 * std::cos(x / 31.0) + (r * x) % 7);
            if ((r - 600) * (r - 600) + (c - 400) * (c - 400) < 40 * 40 || (r < 3 && c < 10))
                v = -32768;
            bytes += static_cast<char>((v >> 8) & 0xFF);
            bytes += static_cast<char>(v & 0xFF);
        }
    return bytes;
}

RunResult run(const fs::path& dir, const std::string& script, const std::vector<std::string>& arguments)
{
    return testsupport::run_shell_script(script, arguments, "", dir);
}

// The values of the sidecar, path to JSON text, through Python's json.
std::map<std::string, std::string> sidecar(const fs::path& json)
{
    const std::string reader = std::string(QUELLTAR_SOURCE_DIR) + "/tests/pipeline/engine_files.py";
    const RunResult read = run(json.parent_path(), "exec python3 \"$@\"", {reader, "json", json.string()});
    EXPECT_EQ(read.status, 0) << read.err;
    std::map<std::string, std::string> values;
    std::istringstream lines(read.out);
    for (std::string line; std::getline(lines, line);)
        values[line.substr(0, line.find(' '))] = line.substr(line.find(' ') + 1);
    return values;
}

// An ESRI ASCII grid as gdal_translate writes it, rows from the north.
struct AsciiGrid {
    int columns = 0;
    int rows = 0;
    double no_data = NAN;
    std::vector<double> values;
    bool is_void(int column, int row_from_north) const
    {
        const double v = values[static_cast<std::size_t>(row_from_north) * columns + column];
        return std::isnan(v) || v == no_data;
    }
};

AsciiGrid ascii_grid(const fs::path& file)
{
    AsciiGrid grid;
    std::ifstream in(file);
    for (std::string key; in >> key && !std::isdigit(static_cast<unsigned char>(key[0])) && key[0] != '-';) {
        std::string value;
        in >> value;
        if (key == "ncols")
            grid.columns = std::stoi(value);
        else if (key == "nrows")
            grid.rows = std::stoi(value);
        else if (key == "NODATA_value")
            grid.no_data = std::stod(value);
        if (key == "NODATA_value")
            break;
    }
    for (std::string value; in >> value;)
        grid.values.push_back(value == "nan" || value == "-nan" ? NAN : std::stod(value));
    EXPECT_EQ(grid.values.size(), static_cast<std::size_t>(grid.columns) * grid.rows) << file;
    return grid;
}

std::string text(double value)
{
    std::ostringstream out;
    out.precision(17);
    out << value;
    return out.str();
}

// The placed grid as the program's sidecar describes it, in GDAL's
// coordinates (degrees for a geographic grid).
struct Grid {
    int columns;
    int rows;
    double west;   // the centres of the outer cells
    double south;
    double dx;
    double dy;
    double east() const { return west + (columns - 1) * dx; }
    double north() const { return south + (rows - 1) * dy; }
};

Grid placed_grid(const fs::path& dir, const std::vector<std::string>& inputs)
{
    std::vector<std::string> arguments{"-q", "--geo", "--full", "--json", "placed.json"};
    arguments.insert(arguments.end(), inputs.begin(), inputs.end());
    arguments.push_back("placed.tga");
    const RunResult placed = testsupport::run_quelltar_with(arguments, dir);
    EXPECT_EQ(placed.status, 0) << placed.err;
    const auto json = sidecar(dir / "placed.json");
    return {std::stoi(json.at("columns")), std::stoi(json.at("rows")),
            std::stod(json.at("south_west_cell_centre.x")), std::stod(json.at("south_west_cell_centre.y")),
            std::stod(json.at("cell_size.x")), std::stod(json.at("cell_size.y"))};
}

// The corner polygon of a DEM's type A record (bytes 547 to 738, four
// pairs of reals), or none for an SRTM tile, whose grid is its footprint.
std::vector<std::pair<double, double>> corners_of(const std::string& input)
{
    std::vector<std::pair<double, double>> corners;
    if (input.ends_with(".hgt"))
        return corners;
    std::string field = testsupport::read_file(input).substr(546, 192);
    for (char& c : field)
        c = c == 'D' ? 'E' : c;
    for (int k = 0; k < 4; ++k)
        corners.emplace_back(std::stod(field.substr(48 * k, 24)), std::stod(field.substr(48 * k + 24, 24)));
    return corners;
}

// Whether a point lies outside a polygon, by the crossings of a ray east
// (edges within a millionth of a cell count as inside).
bool outside(const std::vector<std::pair<double, double>>& polygon, double x, double y)
{
    for (std::size_t k = 0, j = polygon.size() - 1; k < polygon.size(); j = k++) {
        const auto [xk, yk] = polygon[k];
        const auto [xj, yj] = polygon[j];
        const double length = std::hypot(xj - xk, yj - yk);
        const double cross = (xj - xk) * (y - yk) - (yj - yk) * (x - xk);
        const bool between = std::min(xk, xj) - 1e-9 <= x && x <= std::max(xk, xj) + 1e-9 &&
                             std::min(yk, yj) - 1e-9 <= y && y <= std::max(yk, yj) + 1e-9;
        if (length > 0 && std::fabs(cross / length) < 1e-9 && between)
            return false;
    }
    bool inside = false;
    for (std::size_t k = 0, j = polygon.size() - 1; k < polygon.size(); j = k++) {
        const auto [xk, yk] = polygon[k];
        const auto [xj, yj] = polygon[j];
        if ((yk > y) != (yj > y) && x < (xj - xk) * (y - yk) / (yj - yk) + xk)
            inside = !inside;
    }
    return !polygon.empty() && !inside;
}

enum class Input { srtm, quad, raster, mosaic, us_feet };

// The east raster of the mosaic: the north-west quarter of N45W122, its
// voids NaN; its cell centres span these degrees.
constexpr double east_west = -122.0;
constexpr double east_east = -121.5;
constexpr double east_south = 45.5;
constexpr double east_north = 46.0;

// Crops whose edges lie halfway between cell centres, so that GDAL's
// window of the same edges holds the same cells: inside the tile, and
// across the tile and the east raster; small enough that their range is
// not the whole tile's.
constexpr const char* crop_in_tile = "-122.69958333333333,45.250416666666666,-122.64958333333333,45.300416666666666";
constexpr const char* crop_across = "-122.04958333333333,45.550416666666666,-121.94958333333333,45.600416666666666";
// The raster in US survey feet has its cells' edges on multiples of 300 ft.
constexpr const char* crop_in_feet = "1080000,0,1170000,120000";

struct ReshapeCase {
    const char* label;
    Input input;
    std::vector<std::string> ours;  // the program's reshaping options
    // gdalwarp's arguments (empty for gdal_fillnodata), given the placed
    // grid; {W} and {H} stand for the new size.
    std::vector<std::string> (*gdal)(const Grid& grid);
};

// The extent that puts the new cells' centres where decided: the corner
// cells' centres stay, the extent reaches half a new cell beyond them.
std::vector<std::string> size_to(const Grid& grid, int width, int height, const std::string& method)
{
    const double cell_x = (grid.east() - grid.west) / (width - 1);
    const double cell_y = (grid.north() - grid.south) / (height - 1);
    return {"-ts", std::to_string(width), std::to_string(height), "-te", text(grid.west - cell_x / 2),
            text(grid.south - cell_y / 2), text(grid.east() + cell_x / 2), text(grid.north() + cell_y / 2),
            "-r", method};
}

// The WGS 84 UTM zone of the grid's centre, north of the equator.
std::vector<std::string> utm_90(const Grid& grid)
{
    const int zone = static_cast<int>(std::floor(((grid.west + grid.east()) / 2 + 180) / 6)) + 1;
    return {"-t_srs", "EPSG:" + std::to_string(32600 + zone), "-tr", "90", "90", "-r", "bilinear"};
}

// With no --cell, the source's smallest cell in metres: of a geographic
// grid, an arc-second of latitude is 1852 / 60 m, of longitude that times
// the cosine of the mean latitude.
std::vector<std::string> utm_smallest_cell(const Grid& grid)
{
    const double per_degree = 3600 * 1852.0 / 60;
    const double latitude = (grid.south + grid.north()) / 2 * std::numbers::pi / 180;
    const double cell = std::min(grid.dx * per_degree * std::cos(latitude), grid.dy * per_degree);
    std::vector<std::string> arguments = utm_90(grid);
    arguments[3] = arguments[4] = text(cell);
    return arguments;
}

std::vector<std::string> fill(const Grid&)
{
    return {};
}

// The cells of the crop as they are: their edges, the source's cells.
std::vector<std::string> crop_to(const std::string& edges, double dx, double dy)
{
    std::vector<std::string> arguments{"-te"};
    std::istringstream fields(edges);
    for (std::string field; std::getline(fields, field, ',');)
        arguments.push_back(field);
    arguments.insert(arguments.end(), {"-tr", text(dx), text(dy), "-r", "near"});
    return arguments;
}

// The inputs of a case, written into `dir`, named in the order placed.
std::vector<std::string> inputs_of(Input input, const fs::path& dir)
{
    if (input == Input::quad)
        return {(fs::path(QUELLTAR_REALDATA_DIR) / "usgsdem_with_extra_values_at_end_of_profile.dem").string()};
    testsupport::write_file(dir / "N45W123.hgt", srtm_tile());
    if (input == Input::srtm)
        return {"N45W123.hgt"};
    if (input == Input::raster) {
        EXPECT_EQ(run(dir, "exec gdal_translate -q N45W123.hgt tile.tif", {}).status, 0);
        return {"tile.tif"};
    }
    if (input == Input::us_feet) {
        EXPECT_EQ(run(dir, "exec gdalwarp -q -t_srs EPSG:2286 -tr 300 300 -tap -r bilinear N45W123.hgt feet.tif", {}).status,
                  0);
        return {"feet.tif"};
    }
    testsupport::write_file(dir / "N45W122.hgt", srtm_tile(1));
    EXPECT_EQ(run(dir,
                  "gdal_translate -q -srcwin 0 0 601 601 N45W122.hgt part.tif && "
                  "exec gdalwarp -q -ot Float32 -dstnodata nan part.tif east.tif",
                  {})
                  .status,
              0);
    return {"N45W123.hgt", "east.tif"};
}

using Polygon = std::vector<std::pair<double, double>>;

// The footprints of a case's inputs: a DEM's corner polygon, the east
// raster's extent; none where the placed grid is one input's whole grid.
std::vector<Polygon> footprints_of(Input input, const std::vector<std::string>& inputs)
{
    if (input == Input::quad)
        return {corners_of(inputs[0])};
    if (input != Input::mosaic)
        return {};
    return {{{-123, 45}, {-123, 46}, {-122, 46}, {-122, 45}},
            {{east_west, east_south}, {east_west, east_north}, {east_east, east_north}, {east_east, east_south}}};
}

class Reshape : public ::testing::TestWithParam<ReshapeCase> {
protected:
    void SetUp() override
    {
#ifndef QUELLTAR_TEST_WITH_GDAL
        GTEST_SKIP() << "this quelltar is built without GDAL: its reshaping options are wrong calls";
#endif
        REQUIRE_TOOL(testsupport::on_path("gdalwarp"), "gdalwarp");
        REQUIRE_TOOL(testsupport::on_path("gdal_fillnodata.py") || testsupport::on_path("gdal_fillnodata"),
                     "gdal_fillnodata");
        REQUIRE_TOOL(testsupport::on_path("python3"), "python3");
    }
};

TEST_P(Reshape, EqualsGdalsCommandLineWithinOneCodeVoidsInTheSameCells)
{
    const ReshapeCase& c = GetParam();
    TempDir dir;
    const std::vector<std::string> inputs = inputs_of(c.input, dir.path());
    if (c.input == Input::quad && !fs::exists(inputs[0]))
        GTEST_SKIP() << inputs[0] << " is not here";
    const Grid grid = placed_grid(dir.path(), inputs);
    ASSERT_GT(grid.columns, 1);
    // GDAL's raster of the inputs on the placed grid's cells, as Float32:
    // gdalwarp lets a later input's elevation overwrite, so the first named
    // goes last.
    std::vector<std::string> source{text(grid.west - grid.dx / 2), text(grid.south - grid.dy / 2),
                                    text(grid.east() + grid.dx / 2), text(grid.north() + grid.dy / 2),
                                    text(grid.dx), text(grid.dy)};
    source.insert(source.end(), inputs.rbegin(), inputs.rend());
    const RunResult cut =
        inputs.size() == 1
            ? run(dir.path(), "exec gdal_translate -q -ot Float32 -projwin \"$1\" \"$4\" \"$3\" \"$2\" \"$7\" src.tif",
                  source)
            : run(dir.path(),
                  "w=$1 s=$2 e=$3 n=$4 x=$5 y=$6; shift 6; "
                  "exec gdalwarp -q -ot Float32 -dstnodata -32768 -te $w $s $e $n -tr $x $y \"$@\" src.tif",
                  source);
    ASSERT_EQ(cut.status, 0) << cut.err;
    const std::vector<std::string> warp = c.gdal(grid);
    if (warp.empty()) {
        const RunResult filled = run(dir.path(),
                                     "command -v gdal_fillnodata >/dev/null && f=gdal_fillnodata || f=gdal_fillnodata.py; "
                                     "exec $f -q -md 100 -si 0 src.tif gdal.tif",
                                     {});
        ASSERT_EQ(filled.status, 0) << filled.err;
    } else {
        std::vector<std::string> arguments = warp;
        arguments.insert(arguments.end(), {"src.tif", "gdal.tif"});
        const RunResult warped = run(dir.path(), "exec gdalwarp -q -overwrite \"$@\"", arguments);
        ASSERT_EQ(warped.status, 0) << warped.err;
    }
    ASSERT_EQ(run(dir.path(), "exec gdal_translate -q -of AAIGrid gdal.tif gdal.asc", {}).status, 0);
    const AsciiGrid gdal = ascii_grid(dir / "gdal.asc");

    std::vector<std::string> arguments{"-q", "--json", "out.json"};
    arguments.insert(arguments.end(), c.ours.begin(), c.ours.end());
    arguments.insert(arguments.end(), inputs.begin(), inputs.end());
    arguments.push_back("out.tga");
    const RunResult ours = testsupport::run_quelltar_with(arguments, dir.path());
    ASSERT_EQ(ours.status, 0) << ours.err;
    const testsupport::TgaHeights image = testsupport::read_tga_heights(testsupport::read_file(dir / "out.tga"));
    ASSERT_EQ(image.width, gdal.columns);
    ASSERT_EQ(image.height, gdal.rows);
    const auto json = sidecar(dir / "out.json");
    // The sidecar names the system the grid was reprojected to, else the
    // first input's.
    std::string system = c.input == Input::us_feet ? "EPSG:2286" : c.input == Input::quad ? "" : "EPSG:4326";
    for (std::size_t k = 0; k + 1 < warp.size(); ++k)
        if (warp[k] == "-t_srs")
            system = warp[k + 1];
    if (!system.empty()) {
        EXPECT_EQ("EPSG:" + json.at("crs.epsg"), system);
    }
    const double lo = std::stod(json.at("lowest_elevation"));
    const double hi = std::stod(json.at("highest_elevation"));
    // Voids are filled only inside the tiles' footprints: GDAL's fill knows
    // none and fills beyond them too.
    const std::vector<Polygon> footprints = footprints_of(c.input, inputs);
    const auto beyond = [&](double x, double y) {
        return !footprints.empty() && std::all_of(footprints.begin(), footprints.end(),
                                                  [&](const Polygon& p) { return outside(p, x, y); });
    };
    const Grid result{gdal.columns, gdal.rows, std::stod(json.at("south_west_cell_centre.x")),
                      std::stod(json.at("south_west_cell_centre.y")), std::stod(json.at("cell_size.x")),
                      std::stod(json.at("cell_size.y"))};
    int voids = 0;
    int beyond_footprint = 0;
    int differing = 0;
    double lowest = INFINITY;
    double highest = -INFINITY;
    for (int r = 0; r < gdal.rows; ++r)
        for (int col = 0; col < gdal.columns; ++col) {
            const int code = image.rows[static_cast<std::size_t>(gdal.rows - 1 - r)][static_cast<std::size_t>(col)];
            if (gdal.is_void(col, r)) {
                ++voids;
                differing += code != 0;
                continue;
            }
            if (warp.empty() && beyond(result.west + col * result.dx, result.north() - r * result.dy)) {
                ++beyond_footprint;
                differing += code != 0;
                continue;
            }
            const double e = gdal.values[static_cast<std::size_t>(r) * gdal.columns + col];
            lowest = std::min(lowest, e);
            highest = std::max(highest, e);
            const double expected = 1 + std::round((e - lo) * 65534 / (hi - lo));
            differing += code == 0 || std::fabs(code - expected) > 1;
        }
    EXPECT_EQ(differing, 0) << "of " << gdal.columns * gdal.rows << " cells, " << voids << " void, "
                            << beyond_footprint << " beyond the footprint";
    // The codes span the elevations of the cells kept, no others.
    const double code_step = (hi - lo) / 65534;
    EXPECT_NEAR(lo, lowest, code_step);
    EXPECT_NEAR(hi, highest, code_step);
    EXPECT_LT(voids + beyond_footprint, gdal.columns * gdal.rows / 2) << "the image is mostly elevations";
}

INSTANTIATE_TEST_SUITE_P(
    Steps, Reshape,
    ::testing::Values(
        ReshapeCase{"SrtmSizeDownBilinear", Input::srtm, {"--size", "513"},
                    [](const Grid& g) { return size_to(g, 513, 513, "bilinear"); }},
        ReshapeCase{"SrtmSizeDownCubic", Input::srtm, {"--size", "257x385", "--resample", "cubic"},
                    [](const Grid& g) { return size_to(g, 257, 385, "cubic"); }},
        ReshapeCase{"SrtmSizeDownAverage", Input::srtm, {"--size", "301", "--resample", "average"},
                    [](const Grid& g) { return size_to(g, 301, 301, "average"); }},
        ReshapeCase{"SrtmSizeUpBilinear", Input::srtm, {"--size", "1601"},
                    [](const Grid& g) { return size_to(g, 1601, 1601, "bilinear"); }},
        ReshapeCase{"SrtmSizeUpCubic", Input::srtm, {"--size", "1441x1301", "--resample", "cubic"},
                    [](const Grid& g) { return size_to(g, 1441, 1301, "cubic"); }},
        ReshapeCase{"SrtmSizeUpAverage", Input::srtm, {"--size", "1301", "--resample", "average"},
                    [](const Grid& g) { return size_to(g, 1301, 1301, "average"); }},
        ReshapeCase{"SrtmFill", Input::srtm, {"--fill"}, fill},
        ReshapeCase{"SrtmProjectUtm", Input::srtm, {"--project", "utm", "--cell", "90"}, utm_90},
        ReshapeCase{"SrtmProjectUtmSmallestCell", Input::srtm, {"--project", "utm"}, utm_smallest_cell},
        ReshapeCase{"QuadSizeUpBilinear", Input::quad, {"--size", "9x300"},
                    [](const Grid& g) { return size_to(g, 9, 300, "bilinear"); }},
        ReshapeCase{"QuadSizeDownCubic", Input::quad, {"--size", "3x129", "--resample", "cubic"},
                    [](const Grid& g) { return size_to(g, 3, 129, "cubic"); }},
        ReshapeCase{"QuadFill", Input::quad, {"--fill"}, fill},
        ReshapeCase{"RasterSizeDownBilinear", Input::raster, {"--size", "513"},
                    [](const Grid& g) { return size_to(g, 513, 513, "bilinear"); }},
        ReshapeCase{"RasterSizeUpCubic", Input::raster, {"--size", "1441x1301", "--resample", "cubic"},
                    [](const Grid& g) { return size_to(g, 1441, 1301, "cubic"); }},
        ReshapeCase{"RasterFill", Input::raster, {"--fill"}, fill},
        ReshapeCase{"RasterProjectUtm", Input::raster, {"--project", "utm", "--cell", "90"}, utm_90},
        ReshapeCase{"RasterCrop", Input::raster, {"--crop", crop_in_tile},
                    [](const Grid& g) { return crop_to(crop_in_tile, g.dx, g.dy); }},
        ReshapeCase{"MosaicSizeDownAverage", Input::mosaic, {"--size", "601x401", "--resample", "average"},
                    [](const Grid& g) { return size_to(g, 601, 401, "average"); }},
        ReshapeCase{"MosaicFill", Input::mosaic, {"--fill"}, fill},
        ReshapeCase{"MosaicProjectUtm", Input::mosaic, {"--project", "utm", "--cell", "120"},
                    [](const Grid& g) {
                        std::vector<std::string> arguments = utm_90(g);
                        arguments[3] = arguments[4] = "120";
                        return arguments;
                    }},
        ReshapeCase{"UsFeetProjectUtm", Input::us_feet, {"--project", "utm", "--cell", "120"},
                    [](const Grid&) {
                        return std::vector<std::string>{"-t_srs", "EPSG:32610", "-tr", "120", "120", "-r", "bilinear"};
                    }},
        ReshapeCase{"UsFeetCrop", Input::us_feet, {"--crop", crop_in_feet},
                    [](const Grid& g) { return crop_to(crop_in_feet, g.dx, g.dy); }},
        ReshapeCase{"MosaicCrop", Input::mosaic, {"--crop", crop_across},
                    [](const Grid& g) { return crop_to(crop_across, g.dx, g.dy); }}),
    [](const auto& info) { return std::string(info.param.label); });

// Unity's largest terrain cut for four by four terrains: 1025 cells a
// side, each sharing its edges, together the 4097 x 4097 image; three by
// three would need 4096 or 4099.
TEST(ReshapeForEngines, SizeOf4097CutsIntoSixteenTilesOf1025SharingTheirEdges)
{
    TempDir dir;
    testsupport::write_file(dir / "N45W123.hgt", srtm_tile());
    const RunResult whole = testsupport::run_quelltar_with({"-q", "--size", "4097", "N45W123.hgt", "whole.tga"},
                                                           dir.path());
#ifndef QUELLTAR_TEST_WITH_GDAL
    EXPECT_EQ(whole.status, 2);
    EXPECT_EQ(whole.err.substr(0, whole.err.find('\n')),
              "quelltar: --size needs GDAL, which this quelltar was built without");
    return;
#endif
    ASSERT_EQ(whole.status, 0) << whole.err;
    const auto image = testsupport::read_tga_heights(testsupport::read_file(dir / "whole.tga"));
    ASSERT_EQ(image.width, 4097);
    ASSERT_EQ(image.height, 4097);
    const RunResult cut = testsupport::run_quelltar_with(
        {"-q", "--size", "4097", "--tiles", "4x4", "N45W123.hgt", "tile.tga"}, dir.path());
    ASSERT_EQ(cut.status, 0) << cut.err;
    for (int up = 0; up < 4; ++up)
        for (int across = 0; across < 4; ++across) {
            const std::string name = "tile_x" + std::to_string(across) + "_y" + std::to_string(up) + ".tga";
            const auto tile = testsupport::read_tga_heights(testsupport::read_file(dir / name));
            ASSERT_EQ(tile.width, 1025) << name;
            ASSERT_EQ(tile.height, 1025) << name;
            int differing = 0;
            for (int r = 0; r < 1025; ++r)
                for (int c = 0; c < 1025; ++c)
                    differing += tile.rows[r][c] != image.rows[up * 1024 + r][across * 1024 + c];
            EXPECT_EQ(differing, 0) << name;
        }
    const RunResult three = testsupport::run_quelltar_with(
        {"-q", "--size", "4097", "--tiles", "3x3", "N45W123.hgt", "three.tga"}, dir.path());
    EXPECT_EQ(three.status, 1);
    EXPECT_EQ(three.err, "quelltar: 4097 x 4097 cells do not cut into 3 x 3 tiles that share their edges; "
                         "4096 or 4099 and 4096 or 4099 would\n");
    EXPECT_FALSE(fs::exists(dir / "three_x0_y0.tga"));
}

// Voids are filled before the crop: the lake and the corner strip filled,
// the largest rectangle of elevations is the whole tile; cropped first, it
// would be the part beside the lake.
TEST(ReshapeForEngines, FillComesBeforeTheCropToTheData)
{
#ifndef QUELLTAR_TEST_WITH_GDAL
    GTEST_SKIP() << "this quelltar is built without GDAL: --fill is a wrong call";
#endif
    REQUIRE_TOOL(testsupport::on_path("python3"), "python3");
    TempDir dir;
    testsupport::write_file(dir / "N45W123.hgt", srtm_tile());
    const auto size_of = [&](const std::vector<std::string>& options) {
        std::vector<std::string> arguments{"-q", "--json", "out.json"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.insert(arguments.end(), {"N45W123.hgt", "out.raw"});
        const RunResult run = testsupport::run_quelltar_with(arguments, dir.path());
        EXPECT_EQ(run.status, 0) << run.err;
        const auto json = sidecar(dir / "out.json");
        return std::stoi(json.at("columns")) * std::stoi(json.at("rows"));
    };
    EXPECT_EQ(size_of({"--fill", "--crop", "data"}), 1201 * 1201);
    EXPECT_LT(size_of({"--crop", "data"}), 1201 * 1201);
}

// A reprojection or a size beyond 32767 cells a side is refused before
// GDAL computes a cell of it (a 3 m grid of the tile would be 26304 x 37215
// cells, 3.9 GB of elevations), and nothing is written.
TEST(ReshapeForEngines, ImageBeyondTheLargestSideIsRefusedUnwarped)
{
    if (std::getenv("QUELLTAR_SANITIZED"))
        GTEST_SKIP() << "address-space limits do not bind under AddressSanitizer";
#ifndef QUELLTAR_TEST_WITH_GDAL
    GTEST_SKIP() << "this quelltar is built without GDAL: reshaping is a wrong call";
#endif
    TempDir dir;
    testsupport::write_file(dir / "N45W123.hgt", srtm_tile());
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--project", "utm", "--cell", "3"}, std::vector<std::string>{"--size", "32768x2"}}) {
        testsupport::RunSetup setup;
        setup.arguments = {"-q"};
        setup.arguments.insert(setup.arguments.end(), options.begin(), options.end());
        setup.arguments.insert(setup.arguments.end(), {"N45W123.hgt", "out.raw"});
        // Far less memory than the warp would take.
        setup.shell_script = testsupport::then_exec("ulimit -v 2000000");
        const RunResult run = testsupport::run_quelltar_set_up(setup, "", dir.path());
        EXPECT_EQ(run.status, 1) << options[0];
        EXPECT_TRUE(run.err.starts_with("quelltar: the reshaped image of ") &&
                    run.err.ends_with(" cells is more than 32767 a side\n"))
            << run.err;
        EXPECT_FALSE(fs::exists(dir / "out.raw"));
    }
}

// A raster without a reference system is resampled in none; only its
// reprojection needs one, and is refused with nothing written.
TEST(ReshapeForEngines, RasterWithoutAReferenceSystemResamplesButIsNotReprojected)
{
#ifndef QUELLTAR_TEST_WITH_GDAL
    GTEST_SKIP() << "this quelltar is built without GDAL: it reads no raster";
#endif
    REQUIRE_TOOL(testsupport::on_path("gdal_translate"), "gdal_translate");
    TempDir dir;
    testsupport::write_file(dir / "N45W123.hgt", srtm_tile());
    ASSERT_EQ(run(dir.path(), "gdal_translate -q -of AAIGrid N45W123.hgt bare.asc && exec rm bare.prj", {}).status, 0);
    const std::string warning = "quelltar: bare.asc has no reference system; its coordinates are taken as metres\n";
    const RunResult resized = testsupport::run_quelltar_with({"-q", "--size", "33x17", "bare.asc", "sized.tga"},
                                                             dir.path());
    ASSERT_EQ(resized.status, 0) << resized.err;
    EXPECT_EQ(resized.err, warning);
    const auto image = testsupport::read_tga_heights(testsupport::read_file(dir / "sized.tga"));
    EXPECT_EQ(image.width, 33);
    EXPECT_EQ(image.height, 17);
    const RunResult projected = testsupport::run_quelltar_with({"-q", "--project", "utm", "bare.asc", "utm.tga"},
                                                               dir.path());
    EXPECT_EQ(projected.status, 1);
    EXPECT_EQ(projected.err, warning + "quelltar: bare.asc gives no reference system that GDAL can reshape it in\n");
    EXPECT_FALSE(fs::exists(dir / "utm.tga"));
}

struct LoadCase {
    const char* label;
    std::vector<std::string> options;
    bool loads_gdal;
};

class GdalLoading : public ::testing::TestWithParam<LoadCase> {};

// Only the runs that reshape (and a sidecar's WKT) start GDAL: the dynamic
// loader's own record of the files it opens names libgdal for them alone.
TEST_P(GdalLoading, OnlyRunsThatReshapeLoadGdal)
{
#ifndef QUELLTAR_TEST_WITH_GDAL
    GTEST_SKIP() << "this quelltar is built without GDAL: no run loads it";
#endif
    TempDir dir;
    testsupport::write_file(dir / "N45W123.hgt", srtm_tile());
    testsupport::RunSetup setup;
    setup.arguments = {"-q"};
    setup.arguments.insert(setup.arguments.end(), GetParam().options.begin(), GetParam().options.end());
    setup.arguments.insert(setup.arguments.end(), {"N45W123.hgt", "out.raw"});
    setup.environment = {"LD_DEBUG=files", "LD_DEBUG_OUTPUT=" + (dir / "loader").string()};
    const RunResult run = testsupport::run_quelltar_set_up(setup, "", dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    std::string record;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        if (entry.path().filename().string().starts_with("loader."))
            record += testsupport::read_file(entry.path());
    ASSERT_FALSE(record.empty()) << "the loader kept no record";
    EXPECT_EQ(record.find("libgdal") != std::string::npos, GetParam().loads_gdal);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, GdalLoading,
    ::testing::Values(LoadCase{"Placed", {"--geo", "--full"}, false},
                      LoadCase{"CroppedAndTiled", {"--crop", "data", "--tiles", "2x2"}, false},
                      LoadCase{"Resized", {"--size", "33"}, true},
                      LoadCase{"Filled", {"--fill"}, true},
                      LoadCase{"Reprojected", {"--project", "utm"}, true},
                      LoadCase{"WithASidecar", {"--json", "out.json"}, true}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
