// The pictures of the terrain (--hillshade, --colour) against gdaldem on
// the same elevations, the mask and the box the include gives, the image
// too small for POV-Ray, and the wrong calls.

#include "support/dem_writer.h"
#include "support/height_field.h"
#include "support/run_program.h"
#include "support/tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <numbers>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::DemHeader;
using testsupport::TempDir;

// Generated relief, elevations south to north in each profile, with a
// cluster of voids, a lone void and a void on the edge.
std::vector<std::vector<int>> relief_with_voids(int columns, int rows)
{
    std::vector<std::vector<int>> profiles(columns);
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r)
            profiles[c].push_back(static_cast<int>(
                1200 + 400 * std::sin(0.31 * c + 0.05 * r) + 250 * std::cos(0.23 * r - 0.11 * c) +
                (c * 7 + r * 13) % 9));
    for (int c = 4; c < 7; ++c)
        for (int r = 5; r < 8; ++r)
            profiles[c][r] = -32767;
    profiles[12][3] = -32767;
    profiles[0][9] = -32767;
    return profiles;
}

struct Range {
    int lo;
    int hi;
};
Range range_of(const std::vector<std::vector<int>>& profiles)
{
    Range range{1 << 30, -(1 << 30)};
    for (const auto& profile : profiles)
        for (const int e : profile)
            if (e != -32767) {
                range.lo = std::min(range.lo, e);
                range.hi = std::max(range.hi, e);
            }
    return range;
}

// The DEM of the profiles, each starting on the southern edge of the
// header's first corner, one spacing east of the one before.
std::string dem_of(const std::vector<std::vector<int>>& columns, const DemHeader& header)
{
    const Range range = range_of(columns);
    DemHeader h = header;
    h.min_elevation = range.lo;
    h.max_elevation = range.hi;
    std::vector<testsupport::DemProfile> profiles;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        testsupport::DemProfile profile;
        profile.elevations = columns[c];
        profile.x = h.corners[0].first + c * h.resolution[0];
        profile.y = h.corners[0].second;
        profiles.push_back(profile);
    }
    return testsupport::dem_file(h, profiles);
}

std::string quoted(const fs::path& path)
{
    return "'" + path.string() + "'";
}

bool shell(const std::string& command)
{
    return std::system(command.c_str()) == 0;
}

// A raster's bytes as GDAL reads them, band after band.
std::vector<unsigned char> gdal_bytes(const TempDir& dir, const std::string& image)
{
    const fs::path raw = dir / (image + ".raw");
    if (!shell("gdal_translate -q -of ENVI -co INTERLEAVE=BSQ -ot Byte " + quoted(dir / image) + " " + quoted(raw)))
        return {};
    const std::string bytes = testsupport::read_file(raw);
    return {bytes.begin(), bytes.end()};
}

// What the test knows of a terrain: its cells' sides in metres and how an
// elevation of the image (a height code) stands in metres.
struct Case {
    const char* what;
    std::vector<std::string> arguments;  // before the input and OUT
    double cell_east;
    double cell_north;
    bool levels = false;  // without --full
};

double declared(const std::string& include, const std::string& name)
{
    std::smatch match;
    const std::regex number("#declare " + name + " = ([-0-9.e+]+);");
    return std::regex_search(include, match, number) ? std::stod(match[1]) : std::nan("");
}

// A height of the image in metres (NaN for no data), as POV-Ray puts it
// through the include: with full heights by the codes' range, code 0 no
// data; with levels by the terrain's vertical scale and place, the white
// pixel of no data (height 65535) standing as a wall above them all.
std::function<double(int)> metres_of_heights(const std::string& include, bool levels)
{
    if (!levels) {
        const double lo = declared(include, "Quelltar_Min_Elevation");
        const double hi = declared(include, "Quelltar_Max_Elevation");
        return [lo, hi](int code) {
            return code == 0 ? std::nan("") : lo + (code - 1) * (hi - lo) / 65534.0;
        };
    }
    std::smatch match;
    const std::regex terrain_scale("\n  scale <[^,]+, ([-0-9.e+]+), [^>]+>\n"
                                   "  translate <[^,]+, ([-0-9.e+]+), [^>]+>\n}");
    if (!std::regex_search(include, match, terrain_scale)) {
        ADD_FAILURE() << "no terrain scale and place in the include:\n" << include;
        return [](int) { return std::nan(""); };
    }
    return [scale = std::stod(match[1]), offset = std::stod(match[2])](int h) {
        return h == 65535 ? std::nan("") : offset + h * scale / 65536.0;
    };
}

// The elevations of the program's TGA as an ESRI ASCII grid in metres,
// north up, with the cell sides of the case.
void write_elevation_grid(const TempDir& dir, const testsupport::TgaHeights& image,
                          const std::function<double(int)>& metres, const Case& c)
{
    std::ostringstream grid;
    grid.precision(17);
    grid << "ncols " << image.width << "\nnrows " << image.height
         << "\nxllcorner 0\nyllcorner 0\ndx " << c.cell_east << "\ndy " << c.cell_north
         << "\nNODATA_value -99999\n";
    for (int r = image.height - 1; r >= 0; --r) {
        for (int col = 0; col < image.width; ++col) {
            const double e = metres(image.rows[r][col]);
            grid << (std::isnan(e) ? -99999.0 : e) << ' ';
        }
        grid << '\n';
    }
    testsupport::write_file(dir / "elevations.asc", grid.str());
}


class Pictures : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_TOOL(testsupport::on_path("gdaldem"), "gdaldem");
    }

    // Converts the DEM with both pictures, makes gdaldem's of the same
    // elevations and compares every cell.
    void expect_as_gdaldem(const TempDir& dir, const std::string& dem, const Case& c,
                           const std::string& table)
    {
        std::vector<std::string> arguments = {"-q", "--inc", "t.inc", "--hillshade", "shade.png",
                                              "--colour", "colour.png"};
        if (!c.levels)
            arguments.push_back("--full");
        if (!table.empty()) {
            testsupport::write_file(dir / "table.txt", table);
            arguments.insert(arguments.end(), {"--colour-table", "table.txt"});
        }
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        arguments.insert(arguments.end(), {dem, "t.tga"});
        const auto run = testsupport::run_quelltar_with(arguments, dir.path());
        ASSERT_EQ(run.status, 0) << run.err;
        const auto image = testsupport::read_tga_heights(testsupport::read_file(dir / "t.tga"));
        ASSERT_TRUE(image.whole);
        const std::string include = testsupport::read_file(dir / "t.inc");
        write_elevation_grid(dir, image, metres_of_heights(include, c.levels), c);
        // gdaldem's colour table: the given one, or the example scene's stops,
        // each with the no-data line the program adds where it is missing.
        std::string gdal_table = table.empty() ? "0 84 128 61\n500 140 158 84\n1500 140 115 84\n"
                                                 "2500 140 140 140\n3500 242 242 242\n"
                                               : table;
        if (gdal_table.find("nv") == std::string::npos)
            gdal_table += "nv 0 0 0 0\n";
        testsupport::write_file(dir / "gdal_table.txt", gdal_table);
        ASSERT_TRUE(shell("cd " + quoted(dir.path()) +
                          " && gdal_translate -q -ot Float64 elevations.asc elevations.tif"
                          " && gdaldem hillshade -q elevations.tif gdal_shade.tif"
                          " && gdaldem color-relief -q -alpha elevations.tif gdal_table.txt"
                          " gdal_colour.tif"));
        const std::size_t cells = static_cast<std::size_t>(image.width) * image.height;
        expect_within_one(gdal_bytes(dir, "shade.png"), gdal_bytes(dir, "gdal_shade.tif"), cells, 1,
                          image.width, "hillshade");
        expect_within_one(gdal_bytes(dir, "colour.png"), gdal_bytes(dir, "gdal_colour.tif"), cells,
                          4, image.width, "colour relief");
    }

    static void expect_within_one(const std::vector<unsigned char>& ours,
                                  const std::vector<unsigned char>& gdal, std::size_t cells,
                                  int bands, int width, const char* what)
    {
        ASSERT_EQ(ours.size(), cells * bands) << what;
        ASSERT_EQ(gdal.size(), cells * bands) << what;
        int worse = 0;
        std::size_t lit = 0;
        for (std::size_t k = 0; k < ours.size(); ++k) {
            lit += ours[k] > 1;
            if (std::abs(ours[k] - gdal[k]) > 1 && worse++ < 4)
                ADD_FAILURE() << what << " band " << k / cells + 1 << " column "
                              << k % cells % width << " row from the north " << k % cells / width
                              << ": " << int(ours[k]) << ", gdaldem " << int(gdal[k]);
        }
        EXPECT_EQ(worse, 0) << what << ": cells more than one level from gdaldem's";
        EXPECT_GT(lit, 0u) << what << ": no cell shaded or coloured";
    }
};

TEST_F(Pictures, EqualGdaldemOnGeneratedTerrainInMetresFeetArcSecondsAndLevels)
{
    const auto profiles = relief_with_voids(24, 20);
    DemHeader feet;
    feet.ground_units = 1;
    feet.elevation_units = 1;
    DemHeader seconds;
    seconds.reference_system = 0;
    seconds.zone = 0;
    seconds.ground_units = 3;
    seconds.resolution = {3.0, 3.0, 1.0};
    seconds.corners = {{{-123 * 3600.0, 45 * 3600.0}, {-123 * 3600.0, 45 * 3600.0 + 57},
                        {-123 * 3600.0 + 69, 45 * 3600.0 + 57}, {-123 * 3600.0 + 69, 45 * 3600.0}}};
    // The mean latitude is halfway between the southern row and the
    // northern, 19 spacings north.
    const double latitude = (45 * 3600.0 + 19 * 3.0 / 2) / 3600.0 * std::numbers::pi / 180.0;
    const double second = 1852.0 / 60.0;
    struct Terrain {
        DemHeader header;
        Case c;
        const char* table;
    } const terrains[] = {
        {DemHeader{}, {"UTM, metres", {}, 30.0, 30.0}, ""},
        {feet, {"feet", {}, 30.0 * 0.3048, 30.0 * 0.3048},
         "1200 0 0 255\n40% 255 0 0 200\n1500 0 255 0\nnv 10 20 30 40\n"},
        {seconds, {"arc-seconds at 45 degrees", {}, 3.0 * second * std::cos(latitude), 3.0 * second},
         "1000 255 255 0\n1400 0 128 255 128\n"},
        {DemHeader{}, {"UTM, metres, levels", {}, 30.0, 30.0, true}, "20% 0 0 255\n1500 255 0 0\n"},
    };
    for (const auto& t : terrains) {
        SCOPED_TRACE(t.c.what);
        TempDir dir;
        testsupport::write_file(dir / "in.dem", dem_of(profiles, t.header));
        expect_as_gdaldem(dir, "in.dem", t.c, t.table);
    }
}

// A real quad's 10 m profiles, two beside two (the file stitched to
// itself), so that the image has columns inside its edges.
TEST_F(Pictures, EqualGdaldemOnARealQuad)
{
    const fs::path real = fs::path(QUELLTAR_REALDATA_DIR) / "39109h1_truncated.dem";
    if (!fs::exists(real))
        GTEST_SKIP() << "no " << real;
    TempDir dir;
    expect_as_gdaldem(dir, real.string(), {"a real quad, 10 m", {real.string()}, 10.0, 10.0}, "");
}

}  // namespace

namespace {

std::vector<std::string> files_in(const TempDir& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// POV-Ray makes no triangle of an image one cell wide or high: with --inc
// the run ends before a file is written, pictures included.
TEST(TooSmallForPovray, OneCellWideOrHighIsRefusedAndNothingWritten)
{
    struct Shape {
        int columns;
        int rows;
        std::vector<std::string> options;
    } const shapes[] = {{1, 6, {"--full"}}, {1, 6, {}}, {5, 1, {"--full", "--hillshade", "s.png"}}};
    for (const auto& shape : shapes) {
        SCOPED_TRACE(std::to_string(shape.columns) + " x " + std::to_string(shape.rows));
        TempDir dir;
        std::vector<std::vector<int>> columns(shape.columns);
        for (int c = 0; c < shape.columns; ++c)
            for (int r = 0; r < shape.rows; ++r)
                columns[c].push_back(100 + 10 * c + r);
        testsupport::write_file(dir / "in.dem", testsupport::dem_from_columns(columns, 100, 160));
        std::vector<std::string> arguments = {"-q", "--inc", "t.inc"};
        arguments.insert(arguments.end(), shape.options.begin(), shape.options.end());
        arguments.insert(arguments.end(), {"in.dem", "out.png"});
        const auto run = testsupport::run_quelltar_with(arguments, dir.path());
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "quelltar: out.png is too small for a POV-Ray height field (" +
                               std::to_string(shape.columns) + " x " + std::to_string(shape.rows) +
                               " cells)\n");
        EXPECT_EQ(files_in(dir), std::vector<std::string>{"in.dem"});
    }
}

// Each picture is a file of its own beside a named image.
TEST(PictureCalls, ClashesAndMissingPicturesAreWrongCalls)
{
    TempDir dir;
    std::vector<std::vector<int>> columns(4, std::vector<int>{100, 120, 140});
    testsupport::write_file(dir / "in.dem", testsupport::dem_from_columns(columns, 100, 140));
    struct Call {
        std::vector<std::string> arguments;
        std::string message;
    } const calls[] = {
        {{"--hillshade", "s.png", "in.dem", "-"},
         "--hillshade goes beside a named image, which standard output (OUT -) is not"},
        {{"--colour", "c.png", "in.dem", "-"},
         "--colour goes beside a named image, which standard output (OUT -) is not"},
        {{"--colour", "in.dem", "in.dem", "out.png"}, "--colour in.dem is the input in.dem"},
        {{"--hillshade", "./in.dem", "in.dem", "out.png"},
         "--hillshade ./in.dem is the input in.dem"},
        {{"--colour", "out.png", "in.dem", "out.png"}, "--colour out.png is the output out.png"},
        {{"--hillshade", "./out.png", "in.dem", "out.png"},
         "--hillshade ./out.png is the output out.png"},
        {{"--inc", "t.inc", "--colour", "t.inc", "in.dem", "out.png"},
         "--colour t.inc is the --inc file t.inc"},
        {{"--hillshade", "p.png", "--colour", "p.png", "in.dem", "out.png"},
         "--colour p.png is the --hillshade file p.png"},
        {{"--full", "--inc", "t.inc", "--hillshade", "out.mask.png", "in.dem", "out.png"},
         "--hillshade out.mask.png is the mask out.mask.png"},
        {{"--full", "--inc", "out.mask.png", "in.dem", "out.png"},
         "--inc out.mask.png is the mask out.mask.png"},
        {{"--hillshade", "s.png", "in.dem", "in.dem", "out.png"},
         "--hillshade with 2 inputs needs --full: their levels have no one scale"},
        {{"--colour-table", "table.txt", "in.dem", "out.png"},
         "--colour-table needs --colour, the picture it colours"},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.message);
        const auto run = testsupport::run_quelltar_with(call.arguments, dir.path());
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), "quelltar: " + call.message + "\n");
        EXPECT_EQ(files_in(dir), std::vector<std::string>{"in.dem"});
    }
}

// The colour table is read first, so a file of the run named as the table
// (also through a link, or as the mask made from OUT) would destroy it.
TEST(PictureCalls, NoFileOfTheRunTakesTheColourTablesPlace)
{
    const std::string table = "0 0 0 255\n3000 255 0 0\n";
    struct Call {
        const char* table;
        std::vector<std::string> arguments;
        std::string message;
    } const calls[] = {
        {"t.txt", {"--inc", "t.txt", "in.dem", "out.png"}, "--inc t.txt is the colour table t.txt"},
        {"t.txt", {"--hillshade", "link", "in.dem", "out.png"},
         "--hillshade link is the colour table t.txt"},
        {"t.txt", {"in.dem", "t.txt"}, "--colour-table t.txt is the output t.txt"},
        {"t.mask.png", {"--full", "--inc", "t.inc", "in.dem", "t.png"},
         "--colour-table t.mask.png is the mask t.mask.png"},
    };
    for (const auto& call : calls) {
        SCOPED_TRACE(call.message);
        TempDir dir;
        std::vector<std::vector<int>> columns(4, std::vector<int>{100, 120, 140, -32767});
        testsupport::write_file(dir / "in.dem", testsupport::dem_from_columns(columns, 100, 140));
        testsupport::write_file(dir / call.table, table);
        fs::create_symlink(call.table, dir / "link");
        std::vector<std::string> arguments = {"-q", "--colour", "c.png", "--colour-table", call.table};
        arguments.insert(arguments.end(), call.arguments.begin(), call.arguments.end());
        const auto run = testsupport::run_quelltar_with(arguments, dir.path());
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), "quelltar: " + call.message + "\n");
        EXPECT_EQ(testsupport::read_file(dir / call.table), table);
        EXPECT_EQ(files_in(dir), (std::vector<std::string>{"in.dem", "link", call.table}));
    }
}

// A table the program cannot read ends the run before any file is written,
// naming the line at fault.
TEST(PictureCalls, ColourTableFaultsEndTheRunNamingTheLine)
{
    struct Table {
        const char* text;
        const char* fault;
    } const tables[] = {
        {"0 10 20 30\nsea blue\n", "colour table table.txt line 2 is not an elevation and a colour: sea blue"},
        {"\n100 10 20 300\n", "colour table table.txt line 2 is not an elevation and a colour: 100 10 20 300"},
        {"0x10 1 2 3\n", "colour table table.txt line 1 is not an elevation and a colour: 0x10 1 2 3"},
        {"\n\n", "colour table table.txt holds no elevation and colour"},
        {"0 1 2 3\n\x1b[31m 1 2 3\n", "colour table table.txt line 2 is not an elevation and a colour: ?[31m 1 2 3"},
    };
    // A wrong file given as the table is quoted by its first 60 bytes.
    const std::string long_line = "0 1 2 3\n" + std::string(100, 'x') + "\n";
    const std::string long_fault = "colour table table.txt line 2 is not an elevation and a colour: " +
                                   std::string(60, 'x') + "...";
    std::vector<Table> all(std::begin(tables), std::end(tables));
    all.push_back({long_line.c_str(), long_fault.c_str()});
    for (const auto& table : all) {
        SCOPED_TRACE(table.text);
        TempDir dir;
        std::vector<std::vector<int>> columns(4, std::vector<int>{100, 120, 140});
        testsupport::write_file(dir / "in.dem", testsupport::dem_from_columns(columns, 100, 140));
        testsupport::write_file(dir / "table.txt", table.text);
        const auto run = testsupport::run_quelltar_with(
            {"-q", "--colour", "c.png", "--colour-table", "table.txt", "in.dem", "out.png"},
            dir.path());
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "quelltar: " + std::string(table.fault) + "\n");
        EXPECT_EQ(files_in(dir), (std::vector<std::string>{"in.dem", "table.txt"}));
    }
}

// A table that cannot be read to its end is the reason the run ends, never
// a shorter table: a bad sector after a whole line, one inside a line, and
// a folder.
TEST(PictureCalls, ColourTableReadErrorEndsTheRunWithItsReason)
{
    const std::string table = "0 0 0 255\n1000 0 255 0\n2000 255 0 0\n";
    struct Fault {
        const char* table;
        std::vector<std::string> environment;
        const char* message;
    } const faults[] = {
        {"table.txt", testsupport::with_fault("QUELLTAR_FAIL_READ=table.txt:1:22"),
         "cannot read table.txt: Input/output error"},
        {"table.txt", testsupport::with_fault("QUELLTAR_FAIL_READ=table.txt:1:15"),
         "cannot read table.txt: Input/output error"},
        {".", {}, "cannot read .: Is a directory"},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.environment.empty() ? "a folder" : fault.environment.back());
        TempDir dir;
        std::vector<std::vector<int>> columns(4, std::vector<int>{100, 120, 140});
        testsupport::write_file(dir / "in.dem", testsupport::dem_from_columns(columns, 100, 140));
        testsupport::write_file(dir / "table.txt", table);
        testsupport::RunSetup setup;
        setup.arguments = {"-q", "--colour", "c.png", "--colour-table", fault.table, "in.dem", "out.png"};
        setup.environment = fault.environment;
        const auto run = testsupport::run_quelltar_set_up(setup, "", dir.path());
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "quelltar: " + std::string(fault.message) + "\n");
        EXPECT_EQ(files_in(dir), (std::vector<std::string>{"in.dem", "table.txt"}));
    }
}

// A table that runs on past any table's size ends the run as soon as it
// has, with no file written: a device without an end, and a file of
// whole lines one byte over 16 MiB.
TEST(PictureCalls, ColourTableBeyondAnyTablesSizeIsRefused)
{
    TempDir dir;
    std::vector<std::vector<int>> columns(4, std::vector<int>{100, 120, 140});
    testsupport::write_file(dir / "in.dem", testsupport::dem_from_columns(columns, 100, 140));
    const std::string line = "0 1 2 3\n";
    std::string large;
    while (large.size() <= (16u << 20) - line.size())
        large += line;
    large += std::string((16u << 20) + 1 - large.size(), '\n');
    testsupport::write_file(dir / "table.txt", large);
    for (const std::string table : {"/dev/zero", "table.txt"}) {
        const auto run = testsupport::run_quelltar_with(
            {"-q", "--colour", "c.png", "--colour-table", table, "in.dem", "out.png"}, dir.path());
        EXPECT_EQ(run.status, 1) << table;
        EXPECT_EQ(run.err, "quelltar: colour table " + table +
                               " is over 16 MiB, more than any table of elevations and colours\n");
        EXPECT_EQ(files_in(dir), (std::vector<std::string>{"in.dem", "table.txt"}));
    }
    large.pop_back();
    testsupport::write_file(dir / "table.txt", large);
    const auto whole = testsupport::run_quelltar_with(
        {"-q", "--colour", "c.png", "--colour-table", "table.txt", "in.dem", "out.png"}, dir.path());
    EXPECT_EQ(whole.status, 0) << whole.err;
}

// The include's box is that of the cells that hold an elevation, found in
// the image as written; the mask marks the same cells.
TEST(DataBox, IncludeBoxesTheCellsThatHoldAnElevation)
{
    REQUIRE_TOOL(testsupport::on_path("gdal_translate"), "gdal_translate");
    TempDir dir;
    std::vector<std::vector<int>> columns(9);
    for (int c = 0; c < 9; ++c)
        for (int r = 0; r < 7; ++r)
            columns[c].push_back(c == 0 || c == 8 || r == 6 ? -32767 : 500 + 17 * c + 5 * r);
    testsupport::write_file(dir / "in.dem", testsupport::dem_from_columns(columns, 500, 700));
    const auto run = testsupport::run_quelltar_with(
        {"-q", "--full", "--inc", "t.inc", "in.dem", "out.tga"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const auto image = testsupport::read_tga_heights(testsupport::read_file(dir / "out.tga"));
    int west = image.width, east = -1, south = image.height, north = -1;
    for (int r = 0; r < image.height; ++r)
        for (int c = 0; c < image.width; ++c)
            if (image.rows[r][c] != 0) {
                west = std::min(west, c);
                east = std::max(east, c);
                south = std::min(south, r);
                north = std::max(north, r);
            }
    ASSERT_LT(0, west) << "a void column on the west edge";
    const std::string include = testsupport::read_file(dir / "t.inc");
    std::ostringstream box;
    const Range range = range_of(columns);
    box << "#declare Quelltar_Data_Min = <" << 30 * west << ", " << range.lo << ", " << 30 * south
        << ">;\n#declare Quelltar_Data_Max = <" << 30 * east << ", " << range.hi << ", "
        << 30 * north << ">;\n";
    EXPECT_NE(include.find(box.str()), std::string::npos) << include;
    EXPECT_NE(include.find("clipped_by { height_field { png \"out.mask.png\""), std::string::npos);
    ASSERT_TRUE(fs::exists(dir / "out.mask.png"));
    const auto mask = gdal_bytes(dir, "out.mask.png");
    ASSERT_EQ(mask.size(), static_cast<std::size_t>(image.width) * image.height);
    for (int r = 0; r < image.height; ++r)
        for (int c = 0; c < image.width; ++c)
            EXPECT_EQ(mask[(image.height - 1 - r) * image.width + c], image.rows[r][c] ? 255 : 0)
                << "column " << c << ", row " << r;
    // Without a void, no mask and no clip.
    std::vector<std::vector<int>> whole(3, std::vector<int>{500, 510, 520});
    testsupport::write_file(dir / "whole.dem", testsupport::dem_from_columns(whole, 500, 520));
    fs::remove(dir / "out.mask.png");
    ASSERT_EQ(testsupport::run_quelltar_with({"-q", "--full", "--inc", "t.inc", "whole.dem", "out.tga"},
                                             dir.path()).status, 0);
    EXPECT_FALSE(fs::exists(dir / "out.mask.png"));
    EXPECT_EQ(testsupport::read_file(dir / "t.inc").find("clipped_by"), std::string::npos);
}

}  // namespace

namespace {

// The pictures are files of the run like the image: when the last file made
// (the mask) reports an error at its close, the run ends with it and every
// old file keeps its content, the pictures' too; nothing new is left.
TEST(PictureFiles, CloseErrorLeavesEveryOldFileAsItWas)
{
    TempDir dir;
    std::vector<std::vector<int>> columns(4, std::vector<int>{100, 120, 140, -32767});
    testsupport::write_file(dir / "in.dem", testsupport::dem_from_columns(columns, 100, 140));
    for (const char* old : {"out.tga", "s.png", "c.png", "t.inc", "out.mask.png"})
        testsupport::write_file(dir / old, std::string("old ") + old);
    testsupport::RunSetup setup;
    setup.arguments = {"-q", "--full", "--inc", "t.inc", "--hillshade", "s.png",
                       "--colour", "c.png", "in.dem", "out.tga"};
    setup.environment = testsupport::with_fault("QUELLTAR_FAIL_CLOSE_CREATED=1");
    const auto run = testsupport::run_quelltar_set_up(setup, "", dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "quelltar: cannot write out.mask.png: Input/output error\n");
    for (const char* old : {"out.tga", "s.png", "c.png", "t.inc", "out.mask.png"})
        EXPECT_EQ(testsupport::read_file(dir / old), std::string("old ") + old) << old;
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"c.png", "in.dem", "out.mask.png", "out.tga",
                                                       "s.png", "t.inc"}));
}

}  // namespace
