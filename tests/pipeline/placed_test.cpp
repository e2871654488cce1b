// Placement by coordinates (--geo) from the command line: where each
// elevation goes, which tile wins a shared cell, the tiles that cannot be
// placed together, the profiles off the grid, and the report.

#include "support/dem_writer.h"
#include "support/height_field.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::DemHeader;
using testsupport::DemProfile;
using testsupport::TempDir;

constexpr double spacing = 30.0;
constexpr int no_data = -1;  // a white pixel in the decoded image

// The tile's profiles start at these ground coordinates.
struct Start {
    double x;
    double y;
    std::vector<int> elevations;
};

// A tile of the given profiles, range 0 to 254, so that an elevation is
// its own level.
std::string tile(const std::vector<Start>& starts, DemHeader header = {})
{
    header.min_elevation = 0;
    header.max_elevation = 254;
    std::vector<DemProfile> profiles;
    for (const auto& start : starts) {
        DemProfile profile;
        profile.elevations = start.elevations;
        profile.x = start.x;
        profile.y = start.y;
        profiles.push_back(profile);
    }
    return testsupport::dem_file(header, profiles);
}

// The image's levels, [row from the south][column], no_data for white;
// levels below 2 share a pixel, so the fixtures use none.
std::vector<std::vector<int>> levels_of(const fs::path& tga)
{
    const testsupport::TgaHeights field = testsupport::read_tga_heights(testsupport::read_file(tga));
    EXPECT_TRUE(field.whole) << tga;
    std::vector<std::vector<int>> levels = field.rows;
    for (std::vector<int>& row : levels)
        for (int& code : row)
            code = code == 0xFFFF ? no_data : code / 255;
    return levels;
}

// x0 = 1000 and y0 = 1970 are the smallest starts; the first profile
// starts one row up, the second three, the third on the bottom row.
const std::vector<Start> sheared{{1000, 2000, {10, 11, 12}}, {1030, 2060, {20, 21}}, {1060, 1970, {30, 31, 32, 33}}};
const std::vector<std::vector<int>> sheared_image{
    {no_data, no_data, 30},
    {10, no_data, 31},
    {11, no_data, 32},
    {12, 20, 33},
    {no_data, 21, no_data},
};

testsupport::RunResult place(const TempDir& dir, std::vector<std::string> names, std::vector<std::string> options = {})
{
    options.insert(options.begin(), "--geo");
    options.insert(options.end(), names.begin(), names.end());
    return testsupport::run_quelltar_with(options, dir.path());
}

TEST(PlacedByCoordinates, EachElevationStandsInTheCellItsProfilesStartGives)
{
    TempDir dir;
    testsupport::write_file(dir / "sheared.dem", tile(sheared));
    const auto run = place(dir, {"sheared.dem", "out.tga"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(levels_of(dir / "out.tga"), sheared_image);
}

// The report of each input, in order, is the one its conversion alone
// writes: its header, "Processing....", its "columns is" line.
TEST(PlacedByCoordinates, ReportsEachInputInOrderAsItsOwnConversionDoes)
{
    TempDir dir;
    testsupport::write_file(dir / "a.dem", tile(sheared));
    DemHeader other;
    other.name = "THE OTHER QUAD";
    testsupport::write_file(dir / "b.dem", tile({{1090, 1970, {40, 41, 42, 43, 44, 45}}}, other));
    const auto run = place(dir, {"a.dem", "b.dem", "a.dem", "out.tga"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto a = testsupport::run_quelltar_with({"a.dem", "a.tga"}, dir.path());
    const auto b = testsupport::run_quelltar_with({"b.dem", "b.tga"}, dir.path());
    EXPECT_EQ(run.out, a.out + b.out + a.out);
    const auto quiet = place(dir, {"a.dem", "b.dem", "quiet.tga"}, {"-q"});
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(testsupport::read_file(dir / "quiet.tga").substr(0, 18).size(), 18u);
}

// A tile whose profiles all start on one row is placed as the plain
// conversion places it.
TEST(PlacedByCoordinates, UnshearedTileIsThePlainImage)
{
    TempDir dir;
    testsupport::write_file(dir / "square.dem",
                            tile({{500, 700, {2, 3, 4, 5}}, {530, 700, {6, 7, 8, 9}}, {560, 700, {10, 11, 12, 13}}}));
    ASSERT_EQ(place(dir, {"square.dem", "placed.tga"}).status, 0);
    ASSERT_EQ(testsupport::run_quelltar_with({"square.dem", "plain.tga"}, dir.path()).status, 0);
    EXPECT_EQ(testsupport::read_file(dir / "placed.tga"), testsupport::read_file(dir / "plain.tga"));
}

// Where two tiles give a cell, the first named with an elevation there
// wins; a void of the first leaves the cell to the second.
TEST(PlacedByCoordinates, FirstNamedTileWithAnElevationWinsASharedCell)
{
    TempDir dir;
    testsupport::write_file(dir / "west.dem", tile({{1000, 1000, {10, 11, 12}}, {1030, 1000, {20, -32767, 22}}}));
    testsupport::write_file(dir / "east.dem", tile({{1030, 1000, {50, 51, 52}}, {1060, 1000, {60, 61, 62}}}));
    ASSERT_EQ(place(dir, {"west.dem", "east.dem", "we.tga"}).status, 0);
    EXPECT_EQ(levels_of(dir / "we.tga"),
              (std::vector<std::vector<int>>{{10, 20, 60}, {11, 51, 61}, {12, 22, 62}}));
    ASSERT_EQ(place(dir, {"east.dem", "west.dem", "ew.tga"}).status, 0);
    EXPECT_EQ(levels_of(dir / "ew.tga"),
              (std::vector<std::vector<int>>{{10, 50, 60}, {11, 51, 61}, {12, 52, 62}}));
}

// Each tile's levels come from its own header's range.
TEST(PlacedByCoordinates, EachTileKeepsItsOwnHeadersLevels)
{
    TempDir dir;
    testsupport::write_file(dir / "low.dem", tile({{1000, 1000, {100, 200}}}));
    DemHeader doubled;
    doubled.min_elevation = 0;
    doubled.max_elevation = 508;
    std::vector<DemProfile> profiles{DemProfile{1, 0, {100, 200}, 1030, 1000}};
    testsupport::write_file(dir / "high.dem", testsupport::dem_file(doubled, profiles));
    ASSERT_EQ(place(dir, {"low.dem", "high.dem", "out.tga"}).status, 0);
    EXPECT_EQ(levels_of(dir / "out.tga"), (std::vector<std::vector<int>>{{100, 50}, {200, 100}}));
}

struct MismatchCase {
    const char* label;
    void (*change)(DemHeader&);
    bool placed;  // the tiles still go together
};

void PrintTo(const MismatchCase& c, std::ostream* os)
{
    *os << c.label;
}

class TilesThatDoNotShareAGrid : public testing::TestWithParam<MismatchCase> {};

TEST_P(TilesThatDoNotShareAGrid, CannotBePlacedTogether)
{
    TempDir dir;
    testsupport::write_file(dir / "first.dem", tile({{1000, 1000, {10, 11}}}));
    DemHeader header;
    GetParam().change(header);
    testsupport::write_file(dir / "other.dem", tile({{1030, 1000, {20, 21}}}, header));
    const auto run = place(dir, {"first.dem", "other.dem", "out.tga"});
    if (GetParam().placed) {
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(fs::exists(dir / "out.tga"));
        return;
    }
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "quelltar: other.dem cannot be placed with first.dem: different units, zone or spacing\n");
    EXPECT_FALSE(fs::exists(dir / "out.tga"));
}

INSTANTIATE_TEST_SUITE_P(
    Headers, TilesThatDoNotShareAGrid,
    testing::Values(MismatchCase{"GroundUnits", [](DemHeader& h) { h.ground_units = 1; }, false},
                    MismatchCase{"Zone", [](DemHeader& h) { h.zone = 18; }, false},
                    MismatchCase{"ReferenceSystem", [](DemHeader& h) { h.reference_system = 2; }, false},
                    MismatchCase{"XSpacing", [](DemHeader& h) { h.resolution[0] = 30.0001; }, false},
                    MismatchCase{"YSpacing", [](DemHeader& h) { h.resolution[1] = 29.9999; }, false},
                    MismatchCase{"SpacingWithinAMillionth", [](DemHeader& h) { h.resolution[0] = 30.00001; }, true},
                    MismatchCase{"ElevationUnits", [](DemHeader& h) { h.elevation_units = 1; }, true}),
    [](const auto& info) { return std::string(info.param.label); });

// A tile more than a hundredth of a cell off the first tile's grid is
// placed at the nearest cells, with one warning for the file however many
// of its profiles are off; --strict makes it the run's error.
TEST(PlacedByCoordinates, ProfilesOffTheGridArePlacedAtTheNearestCellsWithOneWarning)
{
    TempDir dir;
    testsupport::write_file(dir / "first.dem", tile({{1000, 1000, {10, 11}}}));
    // 0.98 of a cell from the first tile's grid points: the nearest is
    // the next one up and east.
    testsupport::write_file(dir / "off.dem", tile({{1029.4, 1029.4, {20, 21}}, {1059.4, 1029.4, {30, 31}}}));
    testsupport::write_file(dir / "near.dem", tile({{1030.2, 1030.2, {20, 21}}, {1060.2, 1030, {30, 31}}}));
    const auto off = place(dir, {"first.dem", "off.dem", "off.tga"});
    EXPECT_EQ(off.status, 0);
    EXPECT_EQ(off.err, "quelltar: off.dem: profiles lie off the grid; placed at the nearest cells\n");
    EXPECT_EQ(levels_of(dir / "off.tga"),
              (std::vector<std::vector<int>>{{10, no_data, no_data}, {11, 20, 30}, {no_data, 21, 31}}));
    const auto near = place(dir, {"first.dem", "near.dem", "near.tga"});
    EXPECT_EQ(near.status, 0);
    EXPECT_EQ(near.err, "");
    EXPECT_EQ(testsupport::read_file(dir / "near.tga"), testsupport::read_file(dir / "off.tga"));
    const auto strict = place(dir, {"first.dem", "off.dem", "strict.tga"}, {"--strict"});
    EXPECT_EQ(strict.status, 1);
    EXPECT_EQ(strict.err, off.err);
    EXPECT_FALSE(fs::exists(dir / "strict.tga"));
}

// A tile off the grid in its rows alone, half a cell north of the first
// tile's points, is off the grid as one off in its columns is.
TEST(PlacedByCoordinates, ProfilesOffTheGridInTheirRowsAloneAreWarnedOf)
{
    TempDir dir;
    testsupport::write_file(dir / "first.dem", tile({{1000, 1000, {10, 11}}}));
    testsupport::write_file(dir / "north.dem", tile({{1030, 1045, {20, 21}}}));
    const auto run = place(dir, {"first.dem", "north.dem", "out.tga"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "quelltar: north.dem: profiles lie off the grid; placed at the nearest cells\n");
}

// An image beyond 32767 cells a side, or a header without a spacing to
// place by, is refused with the size or the file named.
TEST(PlacedByCoordinates, RefusesAnImageTooLargeAndATileWithoutSpacing)
{
    TempDir dir;
    testsupport::write_file(dir / "near.dem", tile({{0, 0, {10, 11}}}));
    testsupport::write_file(dir / "far.dem", tile({{spacing * 40000, spacing * 2, {20, 21}}}));
    const auto large = place(dir, {"near.dem", "far.dem", "out.tga"});
    EXPECT_EQ(large.status, 1);
    EXPECT_EQ(large.err, "quelltar: the tiles placed by their coordinates make an image of 40001 x 4 cells, "
                         "more than TGA's 32767 a side; PNG takes up to 1000000, PGM takes up to 1048575 and RAW takes up to 1048575\n");
    testsupport::write_file(dir / "tall.dem", tile({{0, spacing * 32766, {20, 21}}}));
    const auto tall = place(dir, {"near.dem", "tall.dem", "out.tga"});
    EXPECT_EQ(tall.err, "quelltar: the tiles placed by their coordinates make an image of 1 x 32768 cells, "
                        "more than TGA's 32767 a side; PNG takes up to 1000000, PGM takes up to 1048575 and RAW takes up to 1048575\n");
    EXPECT_FALSE(fs::exists(dir / "out.tga"));
    DemHeader flat;
    flat.resolution[1] = 0.0;
    testsupport::write_file(dir / "unspaced.dem", tile({{0, 0, {10, 11}}}, flat));
    const auto unspaced = place(dir, {"unspaced.dem", "out.tga"});
    EXPECT_EQ(unspaced.status, 1);
    EXPECT_EQ(unspaced.err, "quelltar: unspaced.dem gives no spacing of its elevations to place them by\n");
}

}  // namespace

namespace {

// The 16-bit codes of a full-heights image, [row from the south][column].
std::vector<std::vector<int>> codes_of(const fs::path& tga)
{
    const testsupport::TgaHeights field = testsupport::read_tga_heights(testsupport::read_file(tga));
    EXPECT_TRUE(field.whole) << tga;
    return field.rows;
}

int code(long double e, long double lo, long double hi)
{
    return 1 + static_cast<int>(std::round((e - lo) * 65534 / (hi - lo)));
}

// One range over the elevations the image holds: a tile's elevation that
// loses its cell to the first named tile takes no part in it; a void of
// the first leaves the cell, and its elevation, to the second.
TEST(PlacedFullHeights, RangeIsThatOfTheElevationsTheImageHolds)
{
    TempDir dir;
    testsupport::write_file(dir / "first.dem", tile({{1000, 1000, {10, 20}}, {1030, 1000, {30, -32767}}}));
    testsupport::write_file(dir / "second.dem", tile({{1030, 1000, {2000, 45}}, {1060, 1000, {50, 60}}}));
    const auto run = place(dir, {"first.dem", "second.dem", "out.tga"}, {"--full"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(codes_of(dir / "out.tga"),
              (std::vector<std::vector<int>>{{code(10, 10, 60), code(30, 10, 60), code(50, 10, 60)},
                                             {code(20, 10, 60), code(45, 10, 60), code(60, 10, 60)}}));
}

// Cells no profile reaches hold code 0, as voids do.
TEST(PlacedFullHeights, CellsNoProfileReachesAreNoData)
{
    TempDir dir;
    testsupport::write_file(dir / "sheared.dem", tile(sheared));
    ASSERT_EQ(place(dir, {"sheared.dem", "out.tga"}, {"-f"}).status, 0);
    const auto codes = codes_of(dir / "out.tga");
    const auto levels = sheared_image;
    ASSERT_EQ(codes.size(), levels.size());
    for (std::size_t row = 0; row < codes.size(); ++row)
        for (std::size_t column = 0; column < codes[row].size(); ++column)
            EXPECT_EQ(codes[row][column],
                      levels[row][column] == no_data ? 0 : code(levels[row][column], 10, 33))
                << row << ", " << column;
}

// A 2 x 2 block of the generator's UTM quads, named in any order, is the
// image of the block whole.
TEST(PlacedFullHeights, BlockOfFourQuadsIsTheWholeBlock)
{
    TempDir dir;
    for (const std::string quad : {"utm-sw", "utm-se", "utm-nw", "utm-ne", "utm-block"}) {
        const std::string command = std::string("'") + QUELLTAR_EXAMPLE_DEM + "' '" + (dir / (quad + ".dem")).string() + "' " + quad;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    ASSERT_EQ(place(dir, {"utm-block.dem", "block.tga"}, {"-fq"}).status, 0);
    const std::string block = testsupport::read_file(dir / "block.tga");
    for (const std::vector<std::string>& order : {std::vector<std::string>{"utm-sw", "utm-se", "utm-nw", "utm-ne"},
                                                  std::vector<std::string>{"utm-ne", "utm-sw", "utm-se", "utm-nw"}}) {
        std::vector<std::string> names;
        for (const auto& quad : order)
            names.push_back(quad + ".dem");
        names.push_back("four.tga");
        const auto run = place(dir, names, {"-fq"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(testsupport::read_file(dir / "four.tga") == block) << order.front() << " first";
    }
}

}  // namespace

namespace {

// An SRTM tile of n x n samples, rows from the north, each sample from
// its place.
std::string srtm_tile(int n, int seed)
{
    std::string bytes;
    for (int row = 0; row < n; ++row)
        for (int column = 0; column < n; ++column) {
            const int sample = (row * 7 + column * seed) % 900;
            bytes += static_cast<char>(sample >> 8);
            bytes += static_cast<char>(sample & 0xFF);
        }
    return bytes;
}

// Two adjoining SRTM tiles share their edge column: placed together, the
// western tile's image and then the eastern one's without its first column.
TEST(PlacedByCoordinates, AdjoiningSrtmTilesShareTheirEdgeColumn)
{
    TempDir dir;
    constexpr int n = 1201;
    testsupport::write_file(dir / "N45W123.hgt", srtm_tile(n, 3));
    testsupport::write_file(dir / "N45W122.hgt", srtm_tile(n, 5));
    ASSERT_EQ(place(dir, {"N45W123.hgt", "N45W122.hgt", "pair.tga"}, {"-q"}).status, 0);
    ASSERT_EQ(place(dir, {"N45W123.hgt", "west.tga"}, {"-q"}).status, 0);
    ASSERT_EQ(place(dir, {"N45W122.hgt", "east.tga"}, {"-q"}).status, 0);
    const std::string pair = testsupport::read_file(dir / "pair.tga");
    const std::string west = testsupport::read_file(dir / "west.tga");
    const std::string east = testsupport::read_file(dir / "east.tga");
    ASSERT_EQ(pair.size(), 18u + 3u * (2 * n - 1) * n);
    ASSERT_EQ(west.size(), 18u + 3u * n * n);
    ASSERT_EQ(east.size(), west.size());
    int unlike_rows = 0;
    for (std::size_t row = 0; row < static_cast<std::size_t>(n); ++row) {
        const std::string expected = west.substr(18 + 3 * n * row, 3 * n) + east.substr(18 + 3 * n * row + 3, 3 * (n - 1));
        unlike_rows += pair.substr(18 + 3 * (2 * n - 1) * row, 3 * (2 * n - 1)) != expected;
    }
    EXPECT_EQ(unlike_rows, 0);
}

}  // namespace

namespace {

// The include of a placed image describes it: its cells, and extents of
// (cells - 1) x spacing over the grid the tiles were placed on.
TEST(PlacedByCoordinates, IncludeDescribesThePlacedImage)
{
    TempDir dir;
    testsupport::write_file(dir / "sheared.dem", tile(sheared));
    const auto run = place(dir, {"sheared.dem", "out.tga"}, {"--full", "--inc", "out.inc"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string include = testsupport::read_file(dir / "out.inc");
    EXPECT_NE(include.find("#declare Quelltar_Columns = 3;"), std::string::npos) << include;
    EXPECT_NE(include.find("#declare Quelltar_Rows = 5;"), std::string::npos) << include;
    EXPECT_NE(include.find("#declare Quelltar_Size = <60, 23, 120>;"), std::string::npos) << include;
}

}  // namespace
