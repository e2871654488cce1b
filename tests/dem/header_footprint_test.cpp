#include "dem_file_fixture.h"

#include <filesystem>
#include <ostream>

// Where the header reader finds a file on the ground: the planimetric
// units code, the south-west corner and the spatial resolution in x, which
// the reader takes from the raw bytes it skips before the profile count.
namespace {

struct FootprintCase {
    const char* name;
    const char* file;  // a real file, or "" for the DEM writer's default tile
    int16_t ground_units;
    double south_west_x;
    double south_west_y;
    double x_resolution;
};

void PrintTo(const FootprintCase& c, std::ostream* os)
{
    *os << c.name;
}

class HeaderFootprint : public DemFileTest, public ::testing::WithParamInterface<FootprintCase> {};

TEST_P(HeaderFootprint, IsTakenFromTheHeader)
{
    const FootprintCase& c = GetParam();
    const std::filesystem::path real = std::filesystem::path(QUELLTAR_REALDATA_DIR) / c.file;
    std::string bytes = testsupport::dem_from_columns({{1, 2}, {3, 4}}, 0, 254);
    if (*c.file) {
        if (!std::filesystem::exists(real))
            GTEST_SKIP() << "no shared real DEM files here";
        bytes = testsupport::read_file(real);
    }
    ReadBothPasses(bytes);

    EXPECT_EQ(dem.tiles[0].ground_units, c.ground_units);
    EXPECT_DOUBLE_EQ(dem.tiles[0].corners[0][0], c.south_west_x);
    EXPECT_DOUBLE_EQ(dem.tiles[0].corners[0][1], c.south_west_y);
    EXPECT_DOUBLE_EQ(dem.tiles[0].resolution[0], c.x_resolution);
}

INSTANTIATE_TEST_SUITE_P(
    Files, HeaderFootprint,
    ::testing::Values(
        FootprintCase{"WrittenDefaultTile", "", 2, 500000.0, 4400000.0, 30.0},
        FootprintCase{"GeographicLowerCaseExponents", "022gdeme_truncated", 3, -241200.0, 176400.0,
                      3.0},
        FootprintCase{"GeographicSubSecondSpacing", "114p01_0100_deme_truncated.dem", 3, -490500.0,
                      212400.0, 0.75},
        FootprintCase{"UtmThreeDigitExponents", "39079G6_truncated.dem", 2, 607092.125, 4400548.0,
                      30.0},
        FootprintCase{"UtmHeaderEndingAtByte892", "39109h1_truncated.dem", 2, 660060.0, 4415360.0,
                      10.0},
        FootprintCase{"UtmFractionalSpacing", "record_1025_ending_with_linefeed.dem", 2,
                      440720.5859375, 3750420.0, 1.171875}),
    [](const auto& info) { return std::string(info.param.name); });

// The resolution field is read from the bytes that pass, apart from the y
// and z resolutions that touch it; the profiles are read as before.
TEST_F(DemFileTest, ResolutionFieldTouchingItsNeighboursIsReadAlone)
{
    testsupport::DemHeader header;
    header.resolution = {12.5, 7.0, 0.25};
    ReadBothPasses(testsupport::dem_file(header, {{1, 1, {10, 20, 30}}, {1, 2, {40, 50, 60}}}));

    EXPECT_DOUBLE_EQ(dem.tiles[0].resolution[0], 12.5);
    EXPECT_EQ(RawGrid(), (std::vector<std::vector<int>>{{10, 20, 30}, {40, 50, 60}}));
    EXPECT_EQ(warnings, "");
}

}  // namespace
