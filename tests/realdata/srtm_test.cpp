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

constexpr int srtm_void = -32768;

struct Converted {
    testsupport::RunResult run;
    realdata::HeightField image;
};

Converted convert(const fs::path& dir, const std::string& input, bool two_passes = false)
{
    testsupport::RunSetup setup;
    setup.arguments = {input, "out.tga"};
    setup.two_passes = two_passes;
    Converted result{testsupport::run_quelltar_set_up(setup, "", dir), {}};
    if (fs::exists(dir / "out.tga")) {
        result.image = realdata::read_height_field(dir / "out.tga");
        fs::remove(dir / "out.tga");
    }
    return result;
}

// The report the tile's name and its data give.
std::string srtm_report(const std::string& name_field, double west, double south, int minimum,
                        int maximum, int side)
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
                  static_cast<double>(q.slope), static_cast<double>(q.intercept), side, side);
    return text;
}

// The smallest and largest elevation GDAL reads, its voids left out.
void gdal_range(const realdata::AsciiGrid& gdal, int& minimum, int& maximum)
{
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
    const double spacing = 1.0 / (tile.side - 1);
    const double west = -123.0 - spacing / 2;
    const double south = 45.0 - spacing / 2;
    fs::path source = dir / "source.asc";
    if (tile.real_source) {
        source = dir / "source.tif";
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
                      srtm_report(name, -123 * 3600.0, 45 * 3600.0, minimum, maximum, tile.side));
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
    int unlike = 0;
    for (int row = 0; row < tile.side; ++row)
        for (int column = 0; column < tile.side; ++column) {
            const auto& pixel = image.pixels[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
            const long code = pixel[2] * 256L + pixel[1];
            const long expected =
                gdal.is_void(row, column)
                    ? 0
                    : 1 + std::llroundl((gdal.value(row, column) - lo) * 65534.0L / (hi - lo));
            if (code != expected && ++unlike <= 5)
                ADD_FAILURE() << "column " << column << ", row " << row << ": " << code << ", not "
                              << expected;
        }
    EXPECT_EQ(unlike, 0);
}

const Tile tiles[] = {
    {"Generated1201", 1201, nullptr},
    {"Generated3601", 3601, nullptr},
    {"Real1201", 1201, "39079G6_truncated.dem"},
    {"Real3601", 3601, "4619old_truncated.dem"},
};

INSTANTIATE_TEST_SUITE_P(Gdal, SrtmTile, testing::ValuesIn(tiles),
                         [](const auto& info) { return std::string(info.param.case_name); });
INSTANTIATE_TEST_SUITE_P(Gdal, SrtmFullTile, testing::Values(tiles[0], tiles[2]),
                         [](const auto& info) { return std::string(info.param.case_name); });

}  // namespace
