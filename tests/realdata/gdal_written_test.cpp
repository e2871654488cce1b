// Cross-cutting: DEM files GDAL writes, through the program, against GDAL's reading of them.
#include "gdal_oracle.h"
#include "support/dem_writer.h"
#include "support/run_program.h"
#include "support/tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// GDAL's marker for a cell without an elevation, which its DEM writer turns
// into the DEM standard's void.
constexpr int void_cell = -32767;

using Grid = std::vector<std::vector<double>>;  // rows from north, elevations in metres

// Where and in which reference GDAL writes the grid.
struct Reference {
    const char* srs;
    double west_edge;
    double south_edge;
    double cell_spacing;
};

// Three arc-seconds in degrees: GDAL's DEM writer keeps a geographic grid of
// this spacing cell for cell, so its reading of the DEM matches the source.
const Reference geographic{"EPSG:4326", -120.0, 38.0, 3.0 / 3600.0};
// UTM zone 17, 30 m cells.
const Reference utm{"EPSG:32617", 500000.0, 4400000.0, 30.0};

// The z resolution GDAL is told to write. Its DEM writer stores each cell
// rounded to an integer and scales that by the z resolution only on
// reading, so for centimetres the source holds the elevations in
// centimetres, as a producer of such files stores them.
constexpr double whole_metres = 1.0;
constexpr double centimetres = 0.01;

struct SourceGrid {
    const char* case_name;
    Grid rows_from_north;
    Reference reference = geographic;
    double z_resolution = whole_metres;
    bool floating = false;  // a Float32 raster rather than an integer one
};

void PrintTo(const SourceGrid& grid, std::ostream* os)
{
    *os << grid.case_name;
}

// Elevations from a fixed linear congruential sequence, about one in seven a
// void; long enough that every profile spans several 1024-byte blocks, with
// six-character negative values that touch the field before them. Divided
// by `unit`, the values get as many decimals.
Grid scattered_voids(int columns, int rows, double unit = 1.0)
{
    Grid grid(static_cast<std::size_t>(rows),
              std::vector<double>(static_cast<std::size_t>(columns)));
    unsigned state = 12345u;
    for (auto& row : grid)
        for (auto& cell : row) {
            state = state * 1103515245u + 12345u;
            const unsigned draw = (state >> 8) % 24000u;
            cell = draw % 7u == 0 ? void_cell : (static_cast<int>(draw) - 15000) / unit;
        }
    return grid;
}

// Centimetres, voids at profile starts and inside, a range from 100.25 to
// 145.87 m that ends between whole metres.
const Grid centimetre_grid = {{100.25, 110.5, void_cell, 140.01},
                              {105.75, void_cell, 125.13, 135.5},
                              {void_cell, 115.33, 130.9, 145.87},
                              {101.01, 111.11, 121.21, void_cell}};

const SourceGrid grids[] = {
    // The first elevation of the first and last profile is a void touching the
    // profile's maximum field; the others have voids in their middle.
    {"VoidsAtProfileStartsAndInside",
     {{100, 110, 120, void_cell, 140},
      {105, void_cell, 125, 135, 145},
      {void_cell, 115, 130, 140, 150},
      {101, 111, 121, 131, void_cell}}},
    // Voids as the last elevation of profiles, and runs of voids.
    {"VoidsAtProfileEnds",
     {{void_cell, void_cell, 30, 40}, {void_cell, 22, 31, void_cell}, {13, 23, void_cell, 43}}},
    // A profile of voids only gets the maximum "-3.276700000000000D+04",
    // 22 characters touching the first void.
    {"ProfileOfVoidsOnly",
     {{void_cell, -12000, 5}, {void_cell, void_cell, 7}, {void_cell, 3, void_cell}}},
    {"ScatteredVoidsAcrossRecordBlocks", scattered_voids(7, 333)},
    // Float32 rasters: GDAL rounds to whole metres where the z resolution is 1.
    {"FloatingGeographicInWholeMetres", centimetre_grid, geographic, whole_metres, true},
    {"FloatingUtmInWholeMetres", centimetre_grid, utm, whole_metres, true},
    {"FloatingGeographicInCentimetres", centimetre_grid, geographic, centimetres, true},
    {"FloatingUtmInCentimetres", centimetre_grid, utm, centimetres, true},
    {"FloatingScatteredGeographicInCentimetres", scattered_voids(7, 333, 100.0), geographic,
     centimetres, true},
    {"FloatingScatteredUtmInCentimetres", scattered_voids(7, 333, 100.0), utm, centimetres, true},
};

// The source as GDAL is given it: in the unit of the z resolution.
Grid in_stored_units(const SourceGrid& source)
{
    Grid grid = source.rows_from_north;
    for (auto& row : grid)
        for (auto& cell : row)
            if (cell != void_cell)
                cell = std::round(cell / source.z_resolution);
    return grid;
}

class GdalWrittenDem : public testing::TestWithParam<SourceGrid> {
protected:
    void SetUp() override
    {
        REQUIRE_TOOL(realdata::gdal_translate_available(), "gdal_translate");
    }
};

TEST_P(GdalWrittenDem, ConvertsToTheLevelsOfGdalsElevations)
{
    const auto& source = GetParam();
    const auto& where = source.reference;
    testsupport::TempDir dir;
    testsupport::write_file(dir / "source.asc",
                            realdata::ascii_grid_text(in_stored_units(source), where.west_edge,
                                                      where.south_edge, where.cell_spacing,
                                                      void_cell));
    std::vector<std::string> arguments{"-q", "-a_srs", where.srs, "-of", "USGSDEM", "-co",
                                       "PRODUCT=DEFAULT"};
    if (source.floating)
        arguments.insert(arguments.end(), {"-ot", "Float32"});
    if (source.z_resolution != whole_metres)
        arguments.insert(arguments.end(),
                         {"-co", "ZRESOLUTION=" + std::to_string(source.z_resolution)});
    arguments.insert(arguments.end(), {(dir / "source.asc").string(), (dir / "in.dem").string()});
    ASSERT_EQ(realdata::gdal_translate(arguments, dir / "gdal.log"), 0)
        << testsupport::read_file(dir / "gdal.log");
    const auto gdal = realdata::gdal_elevations(dir / "in.dem", dir.path());
    const int rows = static_cast<int>(source.rows_from_north.size());
    // A UTM grid comes back with a row of voids added at its north edge.
    ASSERT_GE(gdal.rows, rows);
    ASSERT_EQ(gdal.columns, static_cast<int>(source.rows_from_north.front().size()));

    const auto run =
        testsupport::run_quelltar(testsupport::mode1_input("in.dem", "out.tga"), dir.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    const auto image = realdata::read_height_field(dir / "out.tga");
    ASSERT_EQ(image.width, gdal.columns);
    ASSERT_EQ(image.height, rows);
    const auto compared = realdata::compare_with_gdal(
        image, gdal, realdata::header_quantization(dir / "in.dem"), [](int) { return 0; });
    EXPECT_EQ(compared.unlike, 0);
    EXPECT_LE(compared.near_boundary * 100, compared.compared) << compared.near_boundary;
}

INSTANTIATE_TEST_SUITE_P(GdalWriter, GdalWrittenDem, testing::ValuesIn(grids),
                         [](const auto& info) { return std::string(info.param.case_name); });

}  // namespace
