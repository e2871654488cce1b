#include "gdal_oracle.h"
#include "dem_writer.h"
#include "run_program.h"
#include "tools.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// GDAL's marker for a cell without an elevation, which its DEM writer turns
// into the DEM standard's void.
constexpr int void_cell = -32767;

// Three arc-seconds in degrees: GDAL's DEM writer keeps a geographic grid of
// this spacing cell for cell, so its reading of the DEM matches the source.
constexpr double cell_spacing = 3.0 / 3600.0;
constexpr double west_edge = -120.0;
constexpr double south_edge = 38.0;

struct SourceGrid {
    const char* case_name;
    std::vector<std::vector<int>> rows_from_north;
    // Cells the program reads differently from GDAL, as the token rules make it.
    std::vector<realdata::ReadAs> read_as;
};

void PrintTo(const SourceGrid& grid, std::ostream* os)
{
    *os << grid.case_name;
}

// Elevations from a fixed linear congruential sequence, about one in seven a
// void; long enough that every profile spans several 1024-byte blocks, with
// six-character negative values that touch the field before them.
std::vector<std::vector<int>> scattered_voids(int columns, int rows)
{
    std::vector<std::vector<int>> grid(static_cast<std::size_t>(rows),
                                       std::vector<int>(static_cast<std::size_t>(columns)));
    unsigned state = 12345u;
    for (auto& row : grid)
        for (auto& cell : row) {
            state = state * 1103515245u + 12345u;
            const unsigned draw = (state >> 8) % 24000u;
            cell = draw % 7u == 0 ? void_cell : static_cast<int>(draw) - 15000;
        }
    return grid;
}

const SourceGrid grids[] = {
    // The first elevation of the first and last profile is a void touching the
    // profile's maximum field; the others have voids in their middle.
    {"VoidsAtProfileStartsAndInside",
     {{100, 110, 120, void_cell, 140},
      {105, void_cell, 125, 135, 145},
      {void_cell, 115, 130, 140, 150},
      {101, 111, 121, 131, void_cell}},
     {}},
    // Voids as the last elevation of profiles, and runs of voids.
    {"VoidsAtProfileEnds",
     {{void_cell, void_cell, 30, 40}, {void_cell, 22, 31, void_cell}, {13, 23, void_cell, 43}},
     {}},
    // A profile of voids only gets the maximum "-3.276700000000000D+04",
    // 22 characters that end the token: the first void's sign, the byte
    // after them, is lost, so it reads as 32767.
    {"ProfileOfVoidsOnly",
     {{void_cell, -12000, 5}, {void_cell, void_cell, 7}, {void_cell, 3, void_cell}},
     {{0, 0, 32767}}},
    {"ScatteredVoidsAcrossRecordBlocks", scattered_voids(7, 333), {}},
};

class GdalWrittenDem : public testing::TestWithParam<SourceGrid> {
protected:
    void SetUp() override
    {
        testsupport::require_tool(realdata::gdal_translate_available(), "gdal_translate");
    }
};

TEST_P(GdalWrittenDem, VoidsBecomeNoDataExactlyWhereGdalHasThem)
{
    const auto& source = GetParam();
    testsupport::TempDir dir;
    testsupport::write_file(dir / "source.asc",
                            realdata::ascii_grid_text(source.rows_from_north, west_edge,
                                                      south_edge, cell_spacing, void_cell));
    ASSERT_EQ(realdata::gdal_translate({"-q", "-a_srs", "EPSG:4326", "-of", "USGSDEM", "-co",
                                        "PRODUCT=DEFAULT", (dir / "source.asc").string(),
                                        (dir / "in.dem").string()},
                                       dir / "gdal.log"),
              0)
        << testsupport::read_file(dir / "gdal.log");
    const auto gdal = realdata::gdal_elevations(dir / "in.dem", dir.path());
    ASSERT_EQ(gdal.rows, static_cast<int>(source.rows_from_north.size()));
    ASSERT_EQ(gdal.columns, static_cast<int>(source.rows_from_north.front().size()));

    const auto run =
        testsupport::run_quelltar(testsupport::mode1_input("in.dem", "out.tga"), dir.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    const auto image = realdata::read_height_field(dir / "out.tga");
    ASSERT_EQ(image.width, gdal.columns);
    ASSERT_EQ(image.height, gdal.rows);
    EXPECT_EQ(realdata::count_pixels_unlike_gdal(image, gdal,
                                                 realdata::header_quantization(dir / "in.dem"),
                                                 [](int) { return 0; }, source.read_as),
              0);
}

INSTANTIATE_TEST_SUITE_P(GdalWriter, GdalWrittenDem, testing::ValuesIn(grids),
                         [](const auto& info) { return std::string(info.param.case_name); });

}  // namespace
