/*
 * Runs the program on pairs of small elevation tiles and checks when it warns that the second does
 * not begin where the first ends. Builder functions take a header by value and return an altered
 * copy, so each case is a base tile plus one or two changes. The elevations are the same in every
 * tile, which leaves the header as the only thing that can change the outcome. The parameterized
 * test compares the whole of standard error, and the last test fixes the place of the warning
 * among the ordinary output.
 */
#include "support/dem_writer.h"
#include "support/run_program.h"
#include "support/transcript.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace {

using testsupport::DemHeader;
using testsupport::RunResult;
using testsupport::TempDir;

constexpr int run_limit_seconds = 30;

// A 1-degree tile in geographic coordinates: arc-seconds, 3 arc-seconds
// between profiles, its south-west corner at 106 W, 39 N.
DemHeader geographic()
{
    DemHeader header;
    header.reference_system = 0;
    header.zone = 0;
    header.ground_units = 3;
    header.corners = {{{-381600.0, 140400.0},
                       {-381600.0, 144000.0},
                       {-378000.0, 144000.0},
                       {-378000.0, 140400.0}}};
    // The first number is the spacing between profiles, from which the tolerance comes: half of 3
    // allows a gap of 1.5 arc-seconds.
    header.resolution = {3.0, 3.0, 1.0};
    return header;
}

// The DEM writer's default tile: UTM zone 17, metres, 30 m between profiles.
DemHeader utm()
{
    return DemHeader{};
}

// Shifts all corners by the same amount, in the header's own ground units, so the tile keeps its
// shape and size. The loop must bind by reference, or only copies of the corners would move.
DemHeader moved(DemHeader header, double east, double north)
{
    for (auto& [x, y] : header.corners) {
        x += east;
        y += north;
    }
    return header;
}

DemHeader with_x_resolution(DemHeader header, double resolution)
{
    header.resolution[0] = resolution;
    return header;
}

DemHeader in_units(DemHeader header, int units)
{
    header.ground_units = units;
    return header;
}

// One pair in the order given on the command line, west first. The label also becomes the test's
// name, so it must be unique and hold only characters GoogleTest accepts there.
struct TilePair {
    const char* label;
    DemHeader west;
    DemHeader east;
    // True means that no warning is expected, which also covers pairs whose headers cannot be
    // compared.
    bool adjoin;
};

void PrintTo(const TilePair& pair, std::ostream* os)
{
    *os << pair.label;
}

std::string tile(const DemHeader& header)
{
    // With the range 0 to 254 each elevation is its own level, and two profiles of three
    // elevations are enough for a stitch.
    return testsupport::dem_from_columns({{10, 20, 30}, {40, 50, 60}}, 0, 254, header);
}

class StitchAdjoining : public ::testing::TestWithParam<TilePair> {};

// Whether the tiles meet or not, the stitch is made as always; tiles that
// do not meet are named on standard error.
TEST_P(StitchAdjoining, WarnsOnlyWhenTheEastTileDoesNotStartAtTheWestTilesEastEdge)
{
    const TilePair& pair = GetParam();
    TempDir dir;
    testsupport::write_file(dir / "west.dem", tile(pair.west));
    testsupport::write_file(dir / "east.dem", tile(pair.east));

    const RunResult run = testsupport::run_quelltar_with({"-q", "west.dem", "east.dem", "out.tga"},
                                                         dir.path(), "", run_limit_seconds);

    EXPECT_EQ(run.status, 0);
    // An exact comparison, so a second warning or any other message fails the test too. The status
    // above is 0 in both cases, as the warning does not stop the run.
    EXPECT_EQ(run.err,
              pair.adjoin ? "" : "quelltar: east.dem does not adjoin the east edge of west.dem\n");
    // Two tiles of two profiles, of three elevations less the dropped row.
    EXPECT_EQ(testsupport::read_file(dir / "out.tga").size(), 18u + 3 * 4 * 2);
}

// The limit is inclusive and holds for each axis by itself: with a spacing of 30, 15.0 passes and
// 15.1 does not, while 14.9 both ways passes although the corners lie about 21 apart. A spacing of
// 0 or less counts as 1, so 0.4 passes and 0.6 fails; taking -30 as 30 would let 0.6 through.
INSTANTIATE_TEST_SUITE_P(
    Tiles, StitchAdjoining,
    ::testing::Values(
        TilePair{"AdjoiningUtmTiles", utm(), testsupport::tile_east_of(utm()), true},
        TilePair{"AdjoiningGeographicTiles", geographic(),
                 testsupport::tile_east_of(geographic()), true},
        TilePair{"UtmWithinHalfASpacing", utm(),
                 moved(testsupport::tile_east_of(utm()), 14.9, -14.9), true},
        TilePair{"UtmExactlyHalfASpacingApart", utm(),
                 moved(testsupport::tile_east_of(utm()), 15.0, 0.0), true},
        TilePair{"UtmJustBeyondHalfASpacing", utm(),
                 moved(testsupport::tile_east_of(utm()), 15.1, 0.0), false},
        TilePair{"GeographicOneSpacingApart", geographic(),
                 moved(testsupport::tile_east_of(geographic()), 3.0, 0.0), false},
        TilePair{"GeographicHalfASpacingSouth", geographic(),
                 moved(testsupport::tile_east_of(geographic()), 0.0, -1.5), true},
        TilePair{"GeographicOneSpacingSouth", geographic(),
                 moved(testsupport::tile_east_of(geographic()), 0.0, -3.0), false},
        TilePair{"SwappedUtmTiles", testsupport::tile_east_of(utm()), utm(), false},
        TilePair{"SwappedGeographicTiles", testsupport::tile_east_of(geographic()), geographic(),
                 false},
        TilePair{"SameTileTwice", utm(), utm(), false},
        TilePair{"TilesAWholeSheetApart", utm(), testsupport::tile_east_of(utm(), 2), false},
        TilePair{"SecondTileNorthOfTheFirst", utm(), moved(utm(), 0.0, 10000.0), false},
        TilePair{"DifferentUnitsAreNotCompared", utm(), in_units(utm(), 3), true},
        TilePair{"GeographicBesideUtmNotCompared", geographic(), utm(), true},
        TilePair{"TheFirstTilesSpacingCounts", utm(),
                 with_x_resolution(moved(testsupport::tile_east_of(utm()), 10.0, 0.0), 1.0), true},
        TilePair{"NoSpacingTakesOneWithin", with_x_resolution(utm(), 0.0),
                 moved(testsupport::tile_east_of(utm()), 0.4, 0.0), true},
        TilePair{"NoSpacingTakesOneBeyond", with_x_resolution(utm(), 0.0),
                 moved(testsupport::tile_east_of(utm()), 0.6, 0.0), false},
        TilePair{"NegativeSpacingTakesOne", with_x_resolution(utm(), -30.0),
                 moved(testsupport::tile_east_of(utm()), 0.6, 0.0), false}),
    [](const auto& info) { return std::string(info.param.label); });

// The warning follows the second file's header report, which it is about,
// on a terminal or file that takes both streams, and names both files
// whole.
TEST(StitchAdjoining, WarningFollowsTheSecondHeaderReportWithBothNamesWhole)
{
    TempDir dir;
    const std::string west = "tiles_of_the_survey_of_1972/n39w106_west_quadrangle_tile.dem";
    const std::string east = "tiles_of_the_survey_of_1972/n39w106_east_quadrangle_tile.dem";
    std::filesystem::create_directory(dir / "tiles_of_the_survey_of_1972");
    testsupport::write_file(dir / west, tile(utm()));
    // The same header as the west tile, so the two lie on top of each other and the warning is
    // certain.
    testsupport::write_file(dir / east, tile(utm()));

    // Joining standard error to standard output puts both in one stream, so the comparison below
    // also checks their order.
    const RunResult run = testsupport::run_shell_script(
        "exec \"$0\" \"$@\" 2>&1", {west, east, "out.tga"}, "", dir.path(), run_limit_seconds);

    const std::string report = transcript::header_report(0, 254, "1.00000", "0.00000", 2);
    EXPECT_EQ(run.status, 0);
    // Three elevations less the dropped row give the limit of 2, and two profiles from each tile
    // give the final 4.
    EXPECT_EQ(run.out, report +
                           "\nProcessing....\n\n"
                           "columns is  :3\n\n"
                           "rows is: 2\n"
                           "array_limit is: 2\n" +
                           report + "quelltar: " + east + " does not adjoin the east edge of " +
                           west + "\n" +
                           "\nProcessing....\n\n"
                           "columns is  :3\n\n"
                           "array_limit is: 2\n"
                           "scratch1 is: 4\n");
}

}  // namespace
