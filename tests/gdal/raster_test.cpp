#include "gdal_oracle.h"
#include "frontend/diagnostics.h"
#include "support/compressed.h"
#include "support/dem_writer.h"
#include "support/run_program.h"
#include "support/tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

// Debian's Python, where python3-gdal and numpy are installed.
constexpr const char* python = "/usr/bin/python3";

bool python_gdal_available()
{
    return std::system("/usr/bin/python3 -c 'import numpy, osgeo.gdal' >/dev/null 2>&1") == 0;
}

// Every test here needs the program built with GDAL and GDAL's Python; a
// macro, so that the skip returns from the test itself.
#define REQUIRE_GDAL()                                                  \
    do {                                                                \
        if (!QUELLTAR_BUILT_WITH_GDAL)                                  \
            GTEST_SKIP() << "this quelltar was built without GDAL";     \
        REQUIRE_TOOL(python_gdal_available(), "python3-gdal");          \
    } while (false)

void python_raster(const std::vector<std::string>& arguments, const fs::path& dir)
{
    std::vector<std::string> all{QUELLTAR_RASTERS_SCRIPT};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const auto run = testsupport::run_shell_script(std::string("exec ") + python + " \"$@\"", all, "", dir);
    ASSERT_EQ(run.status, 0) << run.err;
}

void shell(const std::string& command, const fs::path& dir)
{
    const auto run = testsupport::run_shell_script(command, {}, "", dir);
    ASSERT_EQ(run.status, 0) << command << ": " << run.err;
}

// The source of a fixture: the example generator's terrain (geographic,
// 3 arc-seconds), or a real DEM file.
enum class Source { generated, real_utm_17, real_utm_12 };

// The DEM the fixture is made from, written or found; empty where the
// real data are missing.
fs::path source_dem(Source source, const fs::path& dir)
{
    if (source == Source::generated) {
        shell(std::string("'") + QUELLTAR_EXAMPLE_DEM + "' generated.dem west >/dev/null", dir);
        return dir / "generated.dem";
    }
    const fs::path real = fs::path(QUELLTAR_REALDATA_DIR) /
                          (source == Source::real_utm_17 ? "39079G6_truncated.dem" : "39109h1_truncated.dem");
    return fs::exists(real) ? real : fs::path();
}

// GDAL's elevations of a raster in metres, rows from the north.
struct Cells {
    int columns = 0;
    int rows = 0;
    double x = 0, y = 0, dx = 0, dy = 0;  // the south-west cell's centre, the spacings
    bool geographic = false;
    std::vector<double> metres;
    double at(int row_from_north, int column) const
    {
        return metres[static_cast<std::size_t>(row_from_north) * columns + column];
    }
};

Cells gdal_cells(const fs::path& raster, const fs::path& dir)
{
    python_raster({"cells", raster.string(), "cells.bin"}, dir);
    const std::string bytes = testsupport::read_file(dir / "cells.bin");
    Cells cells;
    std::istringstream header(bytes.substr(0, bytes.find('\n')));
    int geographic = 0;
    header >> cells.columns >> cells.rows >> cells.x >> cells.y >> cells.dx >> cells.dy >> geographic;
    cells.geographic = geographic != 0;
    cells.metres.resize(static_cast<std::size_t>(cells.columns) * cells.rows);
    std::memcpy(cells.metres.data(), bytes.data() + bytes.find('\n') + 1, cells.metres.size() * sizeof(double));
    return cells;
}

// A 16-bit PGM: its codes, rows from the north.
struct Codes {
    int width = 0;
    int height = 0;
    std::vector<int> codes;
    int at(int row_from_north, int column) const { return codes[static_cast<std::size_t>(row_from_north) * width + column]; }
};

Codes read_pgm(const fs::path& pgm)
{
    const std::string bytes = testsupport::read_file(pgm);
    Codes image;
    int maxval = 0;
    int consumed = 0;
    EXPECT_EQ(std::sscanf(bytes.c_str(), "P5 %d %d %d%n", &image.width, &image.height, &maxval, &consumed), 3);
    const unsigned char* samples = reinterpret_cast<const unsigned char*>(bytes.data()) + consumed + 1;
    for (int k = 0; k < image.width * image.height; ++k)
        image.codes.push_back(samples[2 * k] << 8 | samples[2 * k + 1]);
    return image;
}

struct Range {
    long double lo = 0, hi = 0;
};

Range range_of(const Cells& cells)
{
    Range range{INFINITY, -INFINITY};
    for (const double e : cells.metres)
        if (!std::isnan(e)) {
            range.lo = std::min<long double>(range.lo, e);
            range.hi = std::max<long double>(range.hi, e);
        }
    return range;
}

// Compares every code with GDAL's elevation through the full-height
// formula: one code apart only within a twentieth of a code of a rounding
// boundary; code 0 exactly where GDAL has no elevation.
void expect_codes_of(const Codes& image, const Cells& cells)
{
    ASSERT_EQ(image.width, cells.columns);
    ASSERT_EQ(image.height, cells.rows);
    const Range range = range_of(cells);
    int unlike = 0;
    for (int r = 0; r < cells.rows; ++r)
        for (int c = 0; c < cells.columns; ++c) {
            const double e = cells.at(r, c);
            const int got = image.at(r, c);
            if (std::isnan(e)) {
                if (got != 0 && ++unlike <= 5)
                    ADD_FAILURE() << "row " << r << ", column " << c << ": code " << got << " for no data";
                continue;
            }
            const long double steps = (e - range.lo) * 65534.0L / (range.hi - range.lo);
            const int expected = 1 + static_cast<int>(std::roundl(steps));
            const bool near_boundary = std::fabs(steps - std::floor(steps) - 0.5L) < 0.05L;
            if (got != expected && !(near_boundary && std::abs(got - expected) == 1) && ++unlike <= 5)
                ADD_FAILURE() << "row " << r << ", column " << c << ": code " << got << ", expected "
                              << expected << " for " << e << " m";
        }
    EXPECT_EQ(unlike, 0);
}

struct Fixture {
    const char* case_name;
    const char* kind;  // of rasters.py make
    Source source;
    const char* file;
};

void PrintTo(const Fixture& fixture, std::ostream* os)
{
    *os << fixture.case_name;
}

const Fixture fixtures[] = {
    {"Int16Utm", "int16", Source::real_utm_17, "int16.tif"},
    {"Float32Nad83NoData", "float32_nad83", Source::generated, "nad83.tif"},
    {"UInt16ScaleOffset", "uint16_scaled", Source::generated, "scaled.tif"},
    {"Float64", "float64", Source::real_utm_12, "float64.tif"},
    {"CloudOptimized", "cog", Source::generated, "cog.tif"},
    {"EsriAsciiGrid", "ascii_grid", Source::real_utm_12, "grid.asc"},
    {"ErdasImagine", "erdas", Source::generated, "terrain.img"},
    {"VerticalFeet", "feet", Source::real_utm_17, "feet.tif"},
    {"ByteGrey", "byte", Source::generated, "byte.tif"},
    {"UInt32Millimetres", "uint32_millimetres", Source::generated, "millimetres.tif"},
};

class Raster : public ::testing::TestWithParam<Fixture> {
protected:
    void SetUp() override
    {
        REQUIRE_GDAL();
        const fs::path dem = source_dem(GetParam().source, dir.path());
        if (dem.empty())
            GTEST_SKIP() << "no real data in " << QUELLTAR_REALDATA_DIR;
        python_raster({"make", GetParam().kind, dem.string(), GetParam().file}, dir.path());
        cells = gdal_cells(dir / GetParam().file, dir.path());
    }
    TempDir dir;
    Cells cells;
};

TEST_P(Raster, FullPlacedImageIsGdalsRasterCellForCell)
{
    const auto run = testsupport::run_quelltar_with({"-q", "--full", "--geo", GetParam().file, "out.pgm"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "");
    expect_codes_of(read_pgm(dir / "out.pgm"), cells);
    // Mode 1 writes the image a band at a time, without the tile's cells:
    // the same image.
    const auto single = testsupport::run_quelltar_with({"-q", "--full", GetParam().file, "single.pgm"}, dir.path());
    ASSERT_EQ(single.status, 0) << single.err;
    EXPECT_EQ(testsupport::read_file(dir / "single.pgm"), testsupport::read_file(dir / "out.pgm"));
}

// The report an SRTM tile's has: the corner cells' centres (arc-seconds
// where geographic), the data's range truncated; and the levels of it.
std::string expected_report(const Fixture& fixture, const Cells& cells, const realdata::Quantization& q,
                            int minimum, int maximum)
{
    const double f = cells.geographic ? 3600.0 : 1.0;
    const double west = cells.x * f, south = cells.y * f;
    const double east = (cells.x + (cells.columns - 1) * cells.dx) * f;
    const double north = (cells.y + (cells.rows - 1) * cells.dy) * f;
    char text[2048];
    std::snprintf(text, sizeof text,
                  "\nQuad name field: %s\n\nUnits code (ground planametric coordinates): %d\n"
                  "Units code (elevation coordinates): 2\n"
                  "Ground coordinates of 4 corners of DEM: (in arc-seconds) \n"
                  "  %.4f  %.4f\n  %.4f  %.4f\n  %.4f  %.4f\n  %.4f  %.4f\n"
                  "\nMinimum elevation: %d\nMaximum elevation: %d\nElevation range: %d\n"
                  "Colormap slope value: %.5f\nColormap intercept value: %.5f\nrows is:  %d\n"
                  "\nProcessing....\n\ncolumns is  :%d\n\n",
                  fixture.file, cells.geographic ? 3 : 2, south, west, north, west, north, east, south,
                  east, minimum, maximum, maximum - minimum, static_cast<double>(q.slope),
                  static_cast<double>(q.intercept), cells.columns, cells.rows);
    return text;
}

TEST_P(Raster, ReportAndLevelsAreAnSrtmTilesOfItsData)
{
    const auto run = testsupport::run_quelltar_with({GetParam().file, "out.tga"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const Range range = range_of(cells);
    const int minimum = static_cast<int>(std::trunc(range.lo));
    const int maximum = static_cast<int>(std::trunc(range.hi));
    const realdata::Quantization q = realdata::quantization(static_cast<int16_t>(minimum), static_cast<int16_t>(maximum));
    EXPECT_EQ(run.out, expected_report(GetParam(), cells, q, minimum, maximum));

    realdata::AsciiGrid grid;
    grid.columns = cells.columns;
    grid.rows = cells.rows;
    grid.floating = true;
    grid.no_data = -1e300;
    for (int r = 0; r < cells.rows; ++r) {
        grid.cells.emplace_back();
        for (int c = 0; c < cells.columns; ++c)
            grid.cells.back().push_back(std::isnan(cells.at(r, c)) ? grid.no_data : cells.at(r, c));
    }
    const auto image = realdata::read_height_field(dir / "out.tga");
    ASSERT_EQ(image.width, cells.columns);
    const auto result = realdata::compare_with_gdal(image, grid, q, [](int) { return 0; });
    EXPECT_EQ(result.unlike, 0);
    EXPECT_GT(result.compared, cells.columns * cells.rows / 2);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Raster, ::testing::ValuesIn(fixtures),
                         [](const auto& info) { return std::string(info.param.case_name); });

// A real quad of 1024 x 2 elevations (GDAL reads 1024 x 3, to the header's
// corners): its west half written by GDAL as a DEM, its east half as a
// GeoTIFF.
class MixedMosaic : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_GDAL();
        REQUIRE_TOOL(testsupport::on_path("gdal_translate"), "gdal_translate");
        quad = fs::path(QUELLTAR_REALDATA_DIR) / "record_1025_ending_with_linefeed.dem";
        if (!fs::exists(quad))
            GTEST_SKIP() << "no real data in " << QUELLTAR_REALDATA_DIR;
        shell("gdal_translate -q -of USGSDEM -srcwin 0 0 512 3 '" + quad.string() + "' west.dem", dir.path());
        shell("gdal_translate -q -srcwin 512 0 512 3 '" + quad.string() + "' east.tif", dir.path());
    }
    TempDir dir;
    fs::path quad;
};

// Placed together, the halves give the whole quad's image wherever both
// hold an elevation, at one offset of rows (the GeoTIFF reaches a row
// further), and each half holds elevations there.
TEST_F(MixedMosaic, HalvesPlacedTogetherAreTheWholeQuad)
{
    ASSERT_EQ(testsupport::run_quelltar_with({"-q", "--full", "--geo", quad.string(), "whole.pgm"}, dir.path()).status, 0);
    const auto mixed_run = testsupport::run_quelltar_with({"-q", "--full", "--geo", "west.dem", "east.tif", "mixed.pgm"}, dir.path());
    ASSERT_EQ(mixed_run.status, 0) << mixed_run.err;
    EXPECT_EQ(mixed_run.err, "");
    const Codes whole = read_pgm(dir / "whole.pgm");
    const Codes mixed = read_pgm(dir / "mixed.pgm");
    ASSERT_EQ(mixed.width, whole.width);
    ASSERT_GE(mixed.height, whole.height);
    int matching_offsets = 0;
    for (int offset = 0; offset + whole.height <= mixed.height; ++offset) {
        int unlike = 0;
        int west = 0;
        int east = 0;
        for (int r = 0; r < whole.height; ++r)
            for (int c = 0; c < whole.width; ++c) {
                const int one = whole.at(r, c);
                const int other = mixed.at(r + offset, c);
                if (one == 0 || other == 0)
                    continue;
                unlike += one != other;
                (c < whole.width / 2 ? west : east) += one == other;
            }
        matching_offsets += unlike == 0 && west > 0 && east > 0;
    }
    EXPECT_EQ(matching_offsets, 1);
}

// Another zone, or the same zone on another datum: not the DEM's system.
TEST_F(MixedMosaic, AnotherReferenceSystemIsRefusedWithThePlacementMessage)
{
    for (const char* srs : {"EPSG:26712", "EPSG:26911"}) {
        shell(std::string("gdal_translate -q -a_srs ") + srs + " east.tif other.tif", dir.path());
        const auto run = testsupport::run_quelltar_with({"-q", "--full", "--geo", "west.dem", "other.tif", "mixed.pgm"}, dir.path());
        EXPECT_EQ(run.status, 1) << srs;
        EXPECT_EQ(run.err, "quelltar: " + diagnostics::cannot_place("other.tif", "west.dem") + "\n");
        EXPECT_FALSE(fs::exists(dir / "mixed.pgm"));
        fs::remove(dir / "other.tif");
    }
}

struct Refusal {
    const char* case_name;
    const char* kind;  // of rasters.py make
    std::string (*message)(const std::string& name);
};

void PrintTo(const Refusal& refusal, std::ostream* os)
{
    *os << refusal.case_name;
}

// GDAL's message follows the file's name.
std::string cannot_read_prefix(const std::string& name)
{
    return diagnostics::cannot_read(name, "");
}

const Refusal refusals[] = {
    {"Truncated", "truncated", cannot_read_prefix},
    {"NoGeotransform", "no_geotransform", diagnostics::not_dem_text},
    {"Rotated", "rotated", diagnostics::rotated},
    {"RgbPicture", "rgb", diagnostics::holds_colours},
    {"WiderThanAnImage", "too_wide", [](const std::string& name) { return diagnostics::raster_too_large(name, 40000, 2); }},
};

class Refused : public ::testing::TestWithParam<Refusal> {};

// One line of ours on standard error, nothing of GDAL's on either stream,
// status 1 and no image, on every road.
TEST_P(Refused, WithOneLineOfOursAndNoImage)
{
    REQUIRE_GDAL();
    TempDir dir;
    const fs::path dem = source_dem(Source::generated, dir.path());
    python_raster({"make", GetParam().kind, dem.string(), "refused.tif"}, dir.path());
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, {"--full", "--geo"}, {"--full", "--format", "png"}}) {
        std::vector<std::string> arguments = options;
        arguments.insert(arguments.end(), {"refused.tif", "out.img"});
        const auto run = testsupport::run_quelltar_with(arguments, dir.path());
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        const std::string line = "quelltar: " + GetParam().message("refused.tif");
        EXPECT_TRUE(run.err.starts_with(line)) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_TRUE(run.err.ends_with("\n"));
        EXPECT_FALSE(fs::exists(dir / "out.img"));
    }
}

INSTANTIATE_TEST_SUITE_P(Rasters, Refused, ::testing::ValuesIn(refusals),
                         [](const auto& info) { return std::string(info.param.case_name); });

// The libraries a run binds, as the dynamic linker reports them.
std::string bound_libraries(const std::vector<std::string>& arguments, const fs::path& dir)
{
    const auto run = testsupport::run_shell_script("LD_DEBUG=libs exec \"$0\" \"$@\"", arguments, "", dir);
    EXPECT_EQ(run.status, 0) << run.err;
    return run.err;
}

// A DEM, gzip or SRTM run neither loads nor starts GDAL, whatever its
// options; a raster's run does, which shows that the linker's report
// would tell.
TEST(GdalLoading, OnlyRunsThatReadARasterLoadIt)
{
    REQUIRE_GDAL();
    TempDir dir;
    const fs::path dem = source_dem(Source::generated, dir.path());
    python_raster({"make", "int16", dem.string(), "terrain.tif"}, dir.path());
    testsupport::write_file(dir / "generated.gz", testsupport::gzipped(testsupport::read_file(dem)));
    testsupport::write_file(dir / "N39W106.hgt", std::string(2 * 1201 * 1201, '\x01'));
    for (const char* input : {"generated.dem", "generated.gz", "N39W106.hgt"})
        for (const char* options : {"", "--full", "--geo"}) {
            std::vector<std::string> arguments{"-q"};
            if (*options)
                arguments.push_back(options);
            arguments.insert(arguments.end(), {input, "out.png"});
            const std::string run = bound_libraries(arguments, dir.path());
            EXPECT_EQ(run.find("libgdal"), std::string::npos) << input << " " << options;
            EXPECT_EQ(run.find("quelltar_gdal.so"), std::string::npos) << input << " " << options;
            EXPECT_NE(run.find("calling init"), std::string::npos);
        }
    const std::string raster_run = bound_libraries({"-q", "terrain.tif", "out.png"}, dir.path());
    EXPECT_NE(raster_run.find("libgdal"), std::string::npos);
    EXPECT_NE(raster_run.find("quelltar_gdal.so"), std::string::npos);
}

// A program whose module is not where it looks refuses the raster with
// the loader's reason, and still converts a DEM.
TEST(GdalLoading, WithoutTheModuleARasterIsRefusedAndADemConverts)
{
    REQUIRE_GDAL();
    TempDir dir;
    const fs::path dem = source_dem(Source::generated, dir.path());
    python_raster({"make", "int16", dem.string(), "terrain.tif"}, dir.path());
    fs::copy_file(QUELLTAR_PROGRAM, dir / "quelltar");
    const auto raster = testsupport::run_shell_script("exec ./quelltar -q terrain.tif out.tga", {}, "", dir.path());
    EXPECT_EQ(raster.status, 1);
    EXPECT_EQ(raster.err, "quelltar: " + diagnostics::cannot_read("terrain.tif", "quelltar_gdal.so is not installed beside quelltar") + "\n");
    const auto converted = testsupport::run_shell_script("exec ./quelltar -q generated.dem out.tga", {}, "", dir.path());
    EXPECT_EQ(converted.status, 0) << converted.err;
}

// The example generator's GeoTIFF of a tile is its DEM cell for cell, on
// the same ground: the same images, alone, placed beside the other tile's
// DEM and stitched with the other tile's GeoTIFF, and the same report but
// for the name field.
TEST(ExampleGeotiff, IsItsDemOnTheSameGround)
{
    if (!QUELLTAR_BUILT_WITH_GDAL)
        GTEST_SKIP() << "this quelltar was built without GDAL";
    TempDir dir;
    for (const char* name : {"west.dem west", "west.tif west", "east.dem east", "east.tif east"})
        shell(std::string("'") + QUELLTAR_EXAMPLE_DEM + "' " + name, dir.path());
    const auto image = [&](const std::vector<std::string>& arguments) {
        const auto run = testsupport::run_quelltar_with(arguments, dir.path());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        return std::pair{run.out, testsupport::read_file(dir / arguments.back())};
    };
    EXPECT_EQ(image({"-q", "--full", "--geo", "west.tif", "a.pgm"}).second,
              image({"-q", "--full", "--geo", "west.dem", "b.pgm"}).second);
    EXPECT_EQ(image({"-q", "--full", "--geo", "west.dem", "east.tif", "c.pgm"}).second,
              image({"-q", "--full", "--geo", "west.dem", "east.dem", "d.pgm"}).second);
    // The stitch of mode 2, levels and height codes.
    EXPECT_EQ(image({"-q", "west.tif", "east.tif", "g.tga"}).second, image({"-q", "west.dem", "east.dem", "h.tga"}).second);
    EXPECT_EQ(image({"-q", "--full", "west.tif", "east.tif", "i.pgm"}).second,
              image({"-q", "--full", "west.dem", "east.dem", "j.pgm"}).second);
    auto [tif_report, tif_levels] = image({"west.tif", "e.tga"});
    auto [dem_report, dem_levels] = image({"west.dem", "f.tga"});
    EXPECT_EQ(tif_levels, dem_levels);
    const auto without_name = [](std::string report) {
        const std::size_t line = report.find("Quad name field: ");
        return report.erase(line, report.find('\n', line) - line);
    };
    EXPECT_NE(tif_report.find("Quad name field: west.tif\n"), std::string::npos);
    EXPECT_EQ(without_name(tif_report), without_name(dem_report));
}

// The raster is checked by device and inode before GDAL opens it by name:
// replaced, or rewritten, after its prompt, it ends the run.
TEST(RasterChanged, AfterItsPromptEndsTheRun)
{
    REQUIRE_GDAL();
    TempDir dir;
    const fs::path dem = source_dem(Source::generated, dir.path());
    python_raster({"make", "int16", dem.string(), "terrain.tif"}, dir.path());
    const std::function<void()> changes[] = {
        [&] { fs::copy_file(dir / "terrain.tif", dir / "copy.tif"); fs::rename(dir / "copy.tif", dir / "terrain.tif"); },
        [&] { fs::last_write_time(dir / "terrain.tif", fs::last_write_time(dir / "terrain.tif") - std::chrono::hours(1)); },
    };
    for (const auto& change : changes) {
        bool changed = false;
        const auto run = testsupport::run_quelltar_pausing(
            "k1\nterrain.tif\n", "Input the name of the output TGA file",
            [&] {
                change();
                changed = true;
            },
            "out.tga\nk", dir.path());
        ASSERT_TRUE(changed) << "the output prompt never came";
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "quelltar: " + diagnostics::changed("terrain.tif") + "\n");
        EXPECT_FALSE(fs::exists(dir / "out.tga"));
    }
}

// Coordinates without a reference system are taken as metres, with a
// warning (an error under --strict); placed, such a raster goes only with
// rasters that have none either.
TEST(NoReferenceSystem, WarnsAndPlacesOnlyWithRastersWithoutOne)
{
    REQUIRE_GDAL();
    TempDir dir;
    // A quad in UTM, metres as the bare raster's coordinates are taken.
    shell(std::string("'") + QUELLTAR_EXAMPLE_DEM + "' utm.dem utm-sw", dir.path());
    python_raster({"make", "no_reference", "utm.dem", "bare.tif"}, dir.path());
    fs::copy_file(dir / "bare.tif", dir / "also_bare.tif");
    const std::string warning = "quelltar: " + diagnostics::no_reference_system("bare.tif") + "\n";
    const auto lenient = testsupport::run_quelltar_with({"bare.tif", "out.tga"}, dir.path());
    EXPECT_EQ(lenient.status, 0);
    EXPECT_EQ(lenient.err, warning);
    EXPECT_NE(lenient.out.find("Units code (ground planametric coordinates): 2\n"), std::string::npos);
    const auto strict = testsupport::run_quelltar_with({"-q", "--strict", "bare.tif", "strict.tga"}, dir.path());
    EXPECT_EQ(strict.status, 1);
    EXPECT_EQ(strict.err, warning);
    EXPECT_FALSE(fs::exists(dir / "strict.tga"));
    const auto with_dem = testsupport::run_quelltar_with({"-q", "--geo", "bare.tif", "utm.dem", "a.tga"}, dir.path());
    EXPECT_EQ(with_dem.status, 1);
    EXPECT_TRUE(with_dem.err.ends_with("quelltar: " + diagnostics::cannot_place("utm.dem", "bare.tif") + "\n")) << with_dem.err;
    const auto with_bare = testsupport::run_quelltar_with({"-q", "--geo", "bare.tif", "also_bare.tif", "b.tga"}, dir.path());
    EXPECT_EQ(with_bare.status, 0) << with_bare.err;
}

// Rows stored from the south (a positive row spacing) stand where the
// geotransform puts them: the image of the same cells stored north first.
TEST(SouthUpRaster, IsTheImageOfItsNorthUpCells)
{
    REQUIRE_GDAL();
    TempDir dir;
    const fs::path dem = source_dem(Source::generated, dir.path());
    python_raster({"make", "int16", dem.string(), "north_up.tif"}, dir.path());
    python_raster({"make", "south_up", dem.string(), "south_up.tif"}, dir.path());
    for (const char* name : {"north_up", "south_up"}) {
        const auto run = testsupport::run_quelltar_with({"-q", "--full", "--geo", std::string(name) + ".tif", std::string(name) + ".pgm"}, dir.path());
        ASSERT_EQ(run.status, 0) << run.err;
    }
    EXPECT_EQ(testsupport::read_file(dir / "south_up.pgm"), testsupport::read_file(dir / "north_up.pgm"));
    const auto north = testsupport::run_quelltar_with({"north_up.tif", "a.tga"}, dir.path());
    const auto south = testsupport::run_quelltar_with({"south_up.tif", "b.tga"}, dir.path());
    EXPECT_EQ(south.out.substr(south.out.find('\n', 1)), north.out.substr(north.out.find('\n', 1)));
}

// The pictures and the mask of a single raster, whose image is made a band
// at a time as it is written, are those of its placed image, which is made
// from the tile's cells.
TEST(RasterPictures, OfTheImageWrittenABandAtATimeAreThoseOfItsPlacedImage)
{
    REQUIRE_GDAL();
    TempDir dir;
    const fs::path dem = source_dem(Source::real_utm_17, dir.path());
    if (dem.empty())
        GTEST_SKIP() << "no real data in " << QUELLTAR_REALDATA_DIR;
    python_raster({"make", "int16", dem.string(), "voids.tif"}, dir.path());
    for (const std::string road : {"single", "placed"}) {
        std::vector<std::string> arguments{"-q", "--full", "--hillshade", road + ".shade.png", "--inc", road + ".inc"};
        if (road == "placed")
            arguments.push_back("--geo");
        arguments.insert(arguments.end(), {"voids.tif", road + ".png"});
        const auto run = testsupport::run_quelltar_with(arguments, dir.path());
        ASSERT_EQ(run.status, 0) << run.err;
    }
    for (const char* file : {".png", ".shade.png", ".mask.png"}) {
        ASSERT_TRUE(fs::exists(dir / (std::string("single") + file))) << file;
        EXPECT_EQ(testsupport::read_file(dir / (std::string("single") + file)),
                  testsupport::read_file(dir / (std::string("placed") + file)))
            << file;
    }
}

// A tiled, deflated raster is decoded on GDAL's threads, and one in
// strips stored as they are read a band of rows a thread, each through a
// handle of its own; both have their cells made on the run's threads a
// stripe of rows each. The images are those of one thread, byte for byte,
// whatever the count: the lowest cell in the first row and the highest in
// the last make a band lost or misplaced change the range.
TEST(RasterThreads, GiveTheImagesOfOneThread)
{
    REQUIRE_GDAL();
    TempDir dir;
    const fs::path dem = source_dem(Source::generated, dir.path());
    for (const std::string kind : {"deflate_tiles", "plain_strips"}) {
        python_raster({"make", kind, dem.string(), kind + ".tif"}, dir.path());
        for (const std::string image : {"full.png", "levels.tga"}) {
            std::string one_thread;
            for (const std::string jobs : {"-j1", "-j3", ""}) {
                std::vector<std::string> arguments{"-q", kind + ".tif", "out_" + image};
                if (image == "full.png")
                    arguments.insert(arguments.begin(), "--full");
                if (!jobs.empty())
                    arguments.insert(arguments.begin(), jobs);
                const auto run = testsupport::run_quelltar_with(arguments, dir.path());
                ASSERT_EQ(run.status, 0) << run.err;
                const std::string bytes = testsupport::read_file(dir / ("out_" + image));
                if (jobs == "-j1")
                    one_thread = bytes;
                else
                    EXPECT_EQ(bytes, one_thread) << kind << ", " << image << " with " << (jobs.empty() ? "the default" : jobs);
            }
        }
    }
}

// Bands read apart that the file's end cuts end the run with GDAL's
// message for the first of them in the order of the rows, as one thread
// reading them in turn gives it; no image is left.
TEST(RasterThreads, CutBandReadApartEndsTheRunAsOneThreadWould)
{
    REQUIRE_GDAL();
    TempDir dir;
    const fs::path dem = source_dem(Source::generated, dir.path());
    python_raster({"make", "truncated", dem.string(), "cut.tif"}, dir.path());
    std::string one_thread;
    for (const std::string jobs : {"-j1", "-j3", "-j8"}) {
        const auto run = testsupport::run_quelltar_with({"-q", jobs, "--full", "cut.tif", "out.png"}, dir.path());
        EXPECT_EQ(run.status, 1) << jobs;
        EXPECT_TRUE(run.err.starts_with("quelltar: " + cannot_read_prefix("cut.tif"))) << run.err;
        EXPECT_FALSE(fs::exists(dir / "out.png")) << jobs;
        if (jobs == "-j1")
            one_thread = run.err;
        else
            EXPECT_EQ(run.err, one_thread) << jobs;
    }
}

// A block that GDAL cannot decode on one of its threads is GDAL's own
// message, as gdal_translate gives it reading on as many threads, in our
// one line; no image is left.
TEST(RasterThreads, ReadErrorIsGdalsOwnMessage)
{
    REQUIRE_GDAL();
    REQUIRE_TOOL(testsupport::on_path("gdal_translate"), "gdal_translate");
    TempDir dir;
    const fs::path dem = source_dem(Source::generated, dir.path());
    python_raster({"make", "corrupt_tile", dem.string(), "corrupt.tif"}, dir.path());
    for (const std::string jobs : {"1", "3"}) {
        const auto gdal = testsupport::run_shell_script(
            "exec gdal_translate -q -oo NUM_THREADS=" + jobs + " corrupt.tif copy.tif", {}, "", dir.path());
        ASSERT_NE(gdal.status, 0) << "GDAL read the garbled block";
        const auto run = testsupport::run_quelltar_with({"-q", "-j" + jobs, "--full", "corrupt.tif", "out.png"},
                                                        dir.path());
        EXPECT_EQ(run.status, 1);
        const std::string prefix = "quelltar: " + cannot_read_prefix("corrupt.tif");
        ASSERT_TRUE(run.err.starts_with(prefix)) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        const std::string message = run.err.substr(prefix.size(), run.err.size() - prefix.size() - 1);
        EXPECT_NE(gdal.err.find("ERROR 1: " + message + "\n"), std::string::npos)
            << "-j" << jobs << ": " << message << " is not among GDAL's:\n" << gdal.err;
        EXPECT_FALSE(fs::exists(dir / "out.png"));
    }
}

// The threads GDAL starts to decode blocks hold every signal, as the
// program's own workers do, so that a signal that ends the run is taken by
// the main thread, which alone holds them around the renames. The run is
// caught writing its image into a pipe that nobody reads, its threads all
// started; /proc shows each thread's held signals.
TEST(RasterThreads, GdalsThreadsHoldEverySignal)
{
    REQUIRE_GDAL();
    TempDir dir;
    const fs::path dem = source_dem(Source::generated, dir.path());
    python_raster({"make", "deflate_tiles", dem.string(), "tiles.tif"}, dir.path());
    const auto run = testsupport::run_shell_script(R"sh(mkfifo pipe
exec 3<>pipe
"$0" -q -j3 --full tiles.tif - >pipe &
run=$!
for wait in $(seq 200); do
    case "$(cat /proc/$run/wchan)" in *pipe*) break ;; esac
    sleep 0.05
done
echo "main $run $(cat /proc/$run/wchan)"
for task in /proc/$run/task/*; do
    echo "${task##*/} $(awk '/^SigBlk/ { print $2 }' $task/status)"
done
kill $run
wait $run)sh",
                                                   {}, "", dir.path());
    std::istringstream lines(run.out);
    std::string word, main_task, waits_in;
    lines >> word >> main_task >> waits_in;
    ASSERT_EQ(word, "main") << run.out << run.err;
    ASSERT_NE(waits_in.find("pipe"), std::string::npos) << "the run never waited on the pipe: " << run.out;
    constexpr unsigned long ending_signals = 1ul << (SIGHUP - 1) | 1ul << (SIGINT - 1) | 1ul << (SIGTERM - 1);
    int others = 0;
    for (std::string task, held; lines >> task >> held;) {
        if (task == main_task)
            continue;
        ++others;
        EXPECT_EQ(std::stoul(held, nullptr, 16) & ending_signals, ending_signals) << "thread " << task;
    }
    EXPECT_GT(others, 3) << "GDAL started no threads beside the program's 3:\n" << run.out;
}

}  // namespace
