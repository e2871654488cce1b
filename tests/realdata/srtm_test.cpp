// Cross-cutting: real and generated SRTM tiles through srtm.cpp and the writers, against GDAL.
#include "support/compressed.h"
#include "support/dem_writer.h"
#include "gdal_oracle.h"
#include "support/run_program.h"
#include "support/tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

// SRTM tiles written by GDAL's SRTMHGT driver convert as n profiles of n
// elevations, and their images hold the levels of GDAL's raster of the
// tile cell for cell, voids as no-data.

namespace {

namespace fs = std::filesystem;

const fs::path realdata_dir = QUELLTAR_REALDATA_DIR;

// Lies below every elevation the generator makes, and serves both as the value put in a hole and
// as the no-data value declared in the source grid.
constexpr int srtm_void = -32768;

struct Converted {
    testsupport::RunResult run;
    realdata::HeightField image;
};

// The image stays empty when the run writes no out.tga, so the callers' size checks fail instead
// of reading a missing file.
Converted convert(const fs::path& dir, const std::string& input, bool two_passes = false)
{
    testsupport::RunSetup setup;
    setup.arguments = {input, "out.tga"};
    setup.two_passes = two_passes;
    Converted result{testsupport::run_quelltar_set_up(setup, "", dir), {}};
    if (fs::exists(dir / "out.tga")) {
        result.image = realdata::read_height_field(dir / "out.tga");
        // The same folder serves several runs in a row; a leftover image would let a later run
        // that writes nothing pass on the earlier one's output.
        fs::remove(dir / "out.tga");
    }
    return result;
}

// The report the tile's name and its data give: its columns are the
// profiles, each as long as the tile's rows.
std::string srtm_report(const std::string& name_field, double west, double south, int minimum,
                        int maximum, int columns, int rows)
{
    const realdata::Quantization q = realdata::quantization(static_cast<int16_t>(minimum),
                                                            static_cast<int16_t>(maximum));
    char text[2048];
    std::snprintf(text, sizeof text,
                  "\nQuad name field: %s\n"
                  "\nUnits code (ground planametric coordinates): 3\n"
                  "Units code (elevation coordinates): 2\n"
                  "Ground coordinates of 4 corners of DEM: (in arc-seconds) \n"
                  "  %.4f  %.4f\n  %.4f  %.4f\n  %.4f  %.4f\n  %.4f  %.4f\n"
                  "\nMinimum elevation: %i\nMaximum elevation: %i\nElevation range: %i\n"
                  "Colormap slope value: %.5f\nColormap intercept value: %.5f\n"
                  "rows is:  %i\n\nProcessing....\n\ncolumns is  :%i\n\n",
                  name_field.c_str(), south, west, south + 3600, west, south + 3600, west + 3600,
                  south, west + 3600, minimum, maximum, maximum - minimum,
                  static_cast<double>(q.slope), static_cast<double>(q.intercept), columns, rows);
    return text;
}

// The smallest and largest elevation of a grid, its voids left out.
void gdal_range(const realdata::AsciiGrid& gdal, int& minimum, int& maximum)
{
    // The limits start crossed, so the first elevation that is not a void sets both; a grid of
    // voids alone leaves them crossed.
    minimum = 32767;
    maximum = -32768;
    for (int row = 0; row < gdal.rows; ++row)
        for (int column = 0; column < gdal.columns; ++column)
            if (!gdal.is_void(row, column)) {
                minimum = std::min(minimum, static_cast<int>(gdal.value(row, column)));
                maximum = std::max(maximum, static_cast<int>(gdal.value(row, column)));
            }
}

struct Tile {
    const char* case_name;
    int side;
    // The source GDAL writes the tile from: generated, or a real DEM.
    const char* real_source;
};

void PrintTo(const Tile& tile, std::ostream* os)
{
    *os << tile.case_name;
}

// Terrain of ridges with void holes, north first, for N45W123.
std::vector<std::vector<double>> generated_rows(int side)
{
    std::vector<std::vector<double>> rows(static_cast<std::size_t>(side));
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            // Holes lie in patches of 97 rows by 89 columns, and within a patch only on every
            // fifth diagonal. Row 0, column 270 is one: 270 / 89 is 3 and 270 is a multiple of 5;
            // column 271 is not.
            const bool hole = (r / 97 + c / 89) % 11 == 3 && (r + c) % 5 == 0;
            rows[static_cast<std::size_t>(r)].push_back(
                hole ? srtm_void : -40 + (r * 7 + c * 13) % 2100 + (r % 31) * (c % 17));
        }
    return rows;
}

// Writes N45W123.hgt by GDAL, from a generated grid or a real DEM resampled
// onto the tile's cells.
bool write_tile(const Tile& tile, const fs::path& dir)
{
    // The samples include both edges of the degree, so 1201 of them are 1/1200 degree apart.
    // GDAL's bounds run along the outer edges of cells while samples sit at their centres, hence
    // the half cell taken off west and south and a full width of 1 + spacing.
    const double spacing = 1.0 / (tile.side - 1);
    const double west = -123.0 - spacing / 2;
    const double south = 45.0 - spacing / 2;
    fs::path source = dir / "source.asc";
    if (tile.real_source) {
        source = dir / "source.tif";
        // The assigned bounds replace the DEM's own position, so terrain from elsewhere lands on
        // this tile, stretched to its size.
        if (realdata::gdal_translate({"-q", "-of", "GTiff", "-ot", "Int16", "-a_srs", "EPSG:4326",
                                      "-a_ullr", std::to_string(west), std::to_string(south + 1 + spacing),
                                      std::to_string(west + 1 + spacing), std::to_string(south),
                                      "-outsize", std::to_string(tile.side), std::to_string(tile.side),
                                      (realdata_dir / tile.real_source).string(), source.string()},
                                     dir / "gdal.log") != 0)
            return false;
    } else {
        testsupport::write_file(source, realdata::ascii_grid_text(generated_rows(tile.side), west, south,
                                                                  spacing, srtm_void));
    }
    // The file name matters: GDAL takes an SRTM tile's position from it.
    return realdata::gdal_translate({"-q", "-of", "SRTMHGT", "-ot", "Int16", "-a_srs", "EPSG:4326",
                                     source.string(), (dir / "N45W123.hgt").string()},
                                    dir / "gdal.log") == 0;
}

class SrtmTile : public testing::TestWithParam<Tile> {
protected:
    void SetUp() override
    {
        REQUIRE_TOOL(realdata::gdal_translate_available(), "gdal_translate");
        if (GetParam().real_source && !fs::is_directory(realdata_dir))
            GTEST_SKIP() << realdata_dir << " is not here";
    }
};

// The report from the name and the data, and GDAL's raster in the image;
// the same gzip-compressed, on both roads.
TEST_P(SrtmTile, ConvertsAsGdalReadsIt)
{
    const Tile& tile = GetParam();
    testsupport::TempDir dir;
    ASSERT_TRUE(write_tile(tile, dir.path())) << testsupport::read_file(dir / "gdal.log");
    ASSERT_EQ(fs::file_size(dir / "N45W123.hgt"), 2u * tile.side * tile.side);
    const realdata::AsciiGrid gdal = realdata::gdal_elevations(dir / "N45W123.hgt", dir.path());
    ASSERT_EQ(gdal.columns, tile.side);
    int minimum;
    int maximum;
    gdal_range(gdal, minimum, maximum);
    testsupport::write_file(dir / "N45W123.hgt.gz",
                            testsupport::gzipped(testsupport::read_file(dir / "N45W123.hgt")));

    for (const char* name : {"N45W123.hgt", "N45W123.hgt.gz"}) {
        for (const bool two_passes : {false, true}) {
            SCOPED_TRACE(std::string(name) + (two_passes ? ", two passes" : ", one scan"));
            const Converted converted = convert(dir.path(), name, two_passes);
            ASSERT_EQ(converted.run.status, 0) << converted.run.err;
            EXPECT_EQ(converted.run.err, "");
            EXPECT_EQ(converted.run.out,
                      srtm_report(name, -123 * 3600.0, 45 * 3600.0, minimum, maximum, tile.side,
                                  tile.side));
            ASSERT_EQ(converted.image.width, tile.side);
            ASSERT_EQ(converted.image.height, tile.side);
            const auto compared = realdata::compare_with_gdal(
                converted.image, gdal,
                realdata::quantization(static_cast<int16_t>(minimum), static_cast<int16_t>(maximum)),
                [](int) { return 0; });
            EXPECT_EQ(compared.unlike, 0);
            EXPECT_EQ(compared.compared, tile.side * tile.side);
        }
    }
}

// Under full heights each cell's code spans the data's range: the
// elevation e gives 1 + round((e - lo) x 65534 / (hi - lo)), a void 0.
// The image's cells unlike that, the first few reported.
int codes_unlike(const realdata::HeightField& image, const realdata::AsciiGrid& elevations, int lo,
                 int hi)
{
    int unlike = 0;
    for (int row = 0; row < image.height; ++row)
        for (int column = 0; column < image.width; ++column) {
            const auto& pixel = image.pixels[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
            const long code = pixel[2] * 256L + pixel[1];
            const long expected =
                elevations.is_void(row, column)
                    ? 0
                    : 1 + std::llroundl((elevations.value(row, column) - lo) * 65534.0L / (hi - lo));
            if (code != expected && ++unlike <= 5)
                ADD_FAILURE() << "column " << column << ", row " << row << ": " << code << ", not "
                              << expected;
        }
    return unlike;
}

// Under full heights each cell's code spans the data's range: GDAL's
// elevation e gives 1 + round((e - lo) x 65534 / (hi - lo)), a void 0.
class SrtmFullTile : public SrtmTile {};

TEST_P(SrtmFullTile, FullHeightsHoldGdalsElevations)
{
    const Tile& tile = GetParam();
    testsupport::TempDir dir;
    ASSERT_TRUE(write_tile(tile, dir.path())) << testsupport::read_file(dir / "gdal.log");
    const realdata::AsciiGrid gdal = realdata::gdal_elevations(dir / "N45W123.hgt", dir.path());
    int lo;
    int hi;
    gdal_range(gdal, lo, hi);
    testsupport::RunSetup setup;
    setup.arguments = {"--full", "N45W123.hgt", "out.tga"};
    const auto run = testsupport::run_quelltar_set_up(setup, "", dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const realdata::HeightField image = realdata::read_height_field(dir / "out.tga");
    ASSERT_EQ(image.width, tile.side);
    ASSERT_EQ(image.height, tile.side);
    EXPECT_EQ(codes_unlike(image, gdal, lo, hi), 0);
}

const Tile tiles[] = {
    {"Generated1201", 1201, nullptr},
    {"Generated3601", 3601, nullptr},
    {"Real1201", 1201, "39079G6_truncated.dem"},
    {"Real3601", 3601, "4619old_truncated.dem"},
};

INSTANTIATE_TEST_SUITE_P(Gdal, SrtmTile, testing::ValuesIn(tiles),
                         [](const auto& info) { return std::string(info.param.case_name); });
// Picks the two tiles of side 1201 by position, so reordering the table changes what runs here.
INSTANTIATE_TEST_SUITE_P(Gdal, SrtmFullTile, testing::Values(tiles[0], tiles[2]),
                         [](const auto& info) { return std::string(info.param.case_name); });

}  // namespace

namespace {

// Tiles of shapes GDAL 3.6 writes no file of, their samples written by the
// test: north of 50 degrees 1801 columns of 3601 rows (2 by 1 arc-seconds),
// and 7201 x 7201 (half an arc-second), which GDAL 3.6 does not read.
struct Shape {
    const char* case_name;
    const char* name;
    int columns;
    int rows;
    double west;  // of the south-west cell's centre, in degrees
    double south;
    bool gdal_reads;
};

void PrintTo(const Shape& shape, std::ostream* os)
{
    *os << shape.case_name;
}

// Terrain that differs along both axes, with voids or without, as the grid
// GDAL would give of the tile: rows from the north.
realdata::AsciiGrid shaped_terrain(int columns, int rows, int seed, bool voids = true)
{
    realdata::AsciiGrid grid;
    grid.columns = columns;
    grid.rows = rows;
    grid.no_data = srtm_void;
    grid.cells.assign(static_cast<std::size_t>(rows), std::vector<double>(static_cast<std::size_t>(columns)));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const bool hole = voids && (r / 61 + c / 53) % 13 == 5 && (r * 3 + c) % 7 != 0;
            grid.cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] =
                hole ? srtm_void : -60 + (r * seed + c * 13) % 2900 + (r % 37) * (c % 19);
        }
    return grid;
}

std::string tile_bytes(const realdata::AsciiGrid& grid)
{
    std::string bytes;
    bytes.reserve(2u * grid.columns * grid.rows);
    for (const std::vector<double>& row : grid.cells)
        for (const double sample : row) {
            const int e = static_cast<int>(sample);
            bytes += static_cast<char>(e >> 8 & 0xff);
            bytes += static_cast<char>(e & 0xff);
        }
    return bytes;
}

class SrtmShape : public testing::TestWithParam<Shape> {};

// The report, the levels and the full heights of the tile's samples cell
// for cell, plain and gzip-compressed; GDAL's reading, where it reads the
// shape, is those samples in the same places.
TEST_P(SrtmShape, ImageHoldsTheTilesSamples)
{
    const Shape& shape = GetParam();
    testsupport::TempDir dir;
    const realdata::AsciiGrid samples = shaped_terrain(shape.columns, shape.rows, 7);
    const std::string bytes = tile_bytes(samples);
    testsupport::write_file(dir / shape.name, bytes);
    const std::string compressed = std::string(shape.name) + ".gz";
    testsupport::write_file(dir / compressed, testsupport::gzipped(bytes));
    if (shape.gdal_reads) {
        REQUIRE_TOOL(realdata::gdal_translate_available(), "gdal_translate");
        const realdata::AsciiGrid gdal = realdata::gdal_elevations(dir / shape.name, dir.path());
        ASSERT_EQ(gdal.columns, shape.columns);
        ASSERT_EQ(gdal.rows, shape.rows);
        int unlike = 0;
        for (int row = 0; row < shape.rows; ++row)
            for (int column = 0; column < shape.columns; ++column)
                unlike += gdal.is_void(row, column) != samples.is_void(row, column) ||
                          (!samples.is_void(row, column) &&
                           gdal.value(row, column) != samples.value(row, column));
        ASSERT_EQ(unlike, 0) << "GDAL lays the samples out otherwise";
    }
    int minimum;
    int maximum;
    gdal_range(samples, minimum, maximum);
    for (const std::string& name : {std::string(shape.name), compressed}) {
        SCOPED_TRACE(name);
        const Converted converted = convert(dir.path(), name);
        ASSERT_EQ(converted.run.status, 0) << converted.run.err;
        EXPECT_EQ(converted.run.err, "");
        EXPECT_EQ(converted.run.out, srtm_report(name, shape.west * 3600, shape.south * 3600, minimum,
                                                 maximum, shape.columns, shape.rows));
        ASSERT_EQ(converted.image.width, shape.columns);
        ASSERT_EQ(converted.image.height, shape.rows);
        const auto compared = realdata::compare_with_gdal(
            converted.image, samples,
            realdata::quantization(static_cast<int16_t>(minimum), static_cast<int16_t>(maximum)),
            [](int) { return 0; });
        EXPECT_EQ(compared.unlike, 0);
        EXPECT_EQ(compared.compared, shape.columns * shape.rows);

        testsupport::RunSetup setup;
        setup.arguments = {"-q", "--full", name, "full.tga"};
        const auto run = testsupport::run_quelltar_set_up(setup, "", dir.path());
        ASSERT_EQ(run.status, 0) << run.err;
        const realdata::HeightField image = realdata::read_height_field(dir / "full.tga");
        ASSERT_EQ(image.width, shape.columns);
        ASSERT_EQ(image.height, shape.rows);
        EXPECT_EQ(codes_unlike(image, samples, minimum, maximum), 0);
    }
}

const Shape shapes[] = {
    {"TwoByOneArcSeconds", "N60E010.hgt", 1801, 3601, 10, 60, true},
    {"HalfArcSecond", "S13W077.hgt", 7201, 7201, -77, -13, false},
};

INSTANTIATE_TEST_SUITE_P(Shapes, SrtmShape, testing::ValuesIn(shapes),
                         [](const auto& info) { return std::string(info.param.case_name); });

// A number the include declares, as in "#declare NAME = <x, y, z>;".
std::vector<double> declared(const std::string& include, const std::string& name)
{
    const std::size_t at = include.find("#declare " + name + " = ");
    if (at == std::string::npos)
        return {};
    std::vector<double> numbers(3);
    if (std::sscanf(include.c_str() + at, "%*s %*s = <%lf, %lf, %lf>", &numbers[0], &numbers[1],
                    &numbers[2]) != 3)
        return {};
    return numbers;
}

// Two tiles north of 50 degrees side by side: each is placed by its own
// spacing per axis (2 arc-seconds east, 1 north), so that they share their
// edge column (of the western tile, as neither has voids), the include
// spans 2 degrees east of cos(60.5 degrees) and one degree north, and a
// tile of 1 arc-second both ways does not place with them.
TEST(SrtmTwoByOne, PlacedTilesKeepTheirSpacingPerAxis)
{
    constexpr int columns = 1801;
    constexpr int rows = 3601;
    testsupport::TempDir dir;
    testsupport::write_file(dir / "N60E010.hgt", tile_bytes(shaped_terrain(columns, rows, 7, false)));
    testsupport::write_file(dir / "N60E011.hgt", tile_bytes(shaped_terrain(columns, rows, 11, false)));
    const auto place = [&](std::vector<std::string> arguments) {
        testsupport::RunSetup setup;
        setup.arguments = {"-q", "--geo"};
        setup.arguments.insert(setup.arguments.end(), arguments.begin(), arguments.end());
        const auto run = testsupport::run_quelltar_set_up(setup, "", dir.path());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
    };
    place({"N60E010.hgt", "N60E011.hgt", "pair.tga"});
    place({"N60E010.hgt", "west.tga"});
    place({"N60E011.hgt", "east.tga"});
    const realdata::HeightField pair = realdata::read_height_field(dir / "pair.tga");
    const realdata::HeightField west = realdata::read_height_field(dir / "west.tga");
    const realdata::HeightField east = realdata::read_height_field(dir / "east.tga");
    ASSERT_EQ(pair.width, 2 * columns - 1);
    ASSERT_EQ(pair.height, rows);
    ASSERT_EQ(west.width, columns);
    ASSERT_EQ(east.height, rows);
    int unlike_rows = 0;
    for (std::size_t row = 0; row < static_cast<std::size_t>(rows); ++row) {
        auto expected = west.pixels[row];
        expected.insert(expected.end(), east.pixels[row].begin() + 1, east.pixels[row].end());
        unlike_rows += pair.pixels[row] != expected;
    }
    EXPECT_EQ(unlike_rows, 0);

    place({"--full", "--inc", "pair.inc", "N60E010.hgt", "N60E011.hgt", "pair.tga"});
    const std::vector<double> size = declared(testsupport::read_file(dir / "pair.inc"), "Quelltar_Size");
    ASSERT_EQ(size.size(), 3u);
    const double metres_per_arc_second = 1852.0 / 60;
    const double pi = std::acos(-1.0);
    EXPECT_NEAR(size[0], 7200 * metres_per_arc_second * std::cos(60.5 * pi / 180), 1e-3);
    EXPECT_NEAR(size[2], 3600 * metres_per_arc_second, 1e-3);

    // A tile of 1 arc-second both ways has the rows' spacing, not the columns'.
    testsupport::write_file(dir / "N60E012.hgt", tile_bytes(shaped_terrain(rows, rows, 5, false)));
    testsupport::RunSetup setup;
    setup.arguments = {"-q", "--geo", "N60E010.hgt", "N60E012.hgt", "mixed.tga"};
    const auto mixed = testsupport::run_quelltar_set_up(setup, "", dir.path());
    EXPECT_EQ(mixed.status, 1);
    EXPECT_EQ(mixed.err, "quelltar: N60E012.hgt cannot be placed with N60E010.hgt: different units, "
                         "zone or spacing\n");
}

}  // namespace
