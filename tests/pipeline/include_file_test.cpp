// The include a run fills from its tiles, end to end: the image's cells
// as the mode arranged them, the extents from each axis's own spacing, and
// the metres of an arc-second at the latitude of the grid's middle.

#include "support/dem_writer.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testsupport::DemHeader;
using testsupport::DemProfile;
using testsupport::TempDir;

// A minute of latitude is a nautical mile.
constexpr double metres_per_arc_second = 1852.0 / 60.0;

// What the include declares for `name`, as written.
std::string declared(const std::string& include, const std::string& name)
{
    std::smatch match;
    const std::regex declaration("#declare " + name + " = ([^;]*);");
    return std::regex_search(include, match, declaration) ? match[1].str() : "";
}

struct Size {
    double east = 0;
    double relief = 0;
    double north = 0;
};

Size size_of(const std::string& include)
{
    std::string vector = declared(include, "Quelltar_Size");
    for (char& c : vector)
        if (c == '<' || c == '>' || c == ',')
            c = ' ';
    Size size;
    std::istringstream(vector) >> size.east >> size.relief >> size.north;
    return size;
}

// Profiles of the given lengths starting at (x, y), `dx` apart.
std::vector<DemProfile> profiles(const std::vector<int>& lengths, double x, double y, double dx)
{
    std::vector<DemProfile> result;
    for (std::size_t p = 0; p < lengths.size(); ++p) {
        DemProfile profile;
        for (int k = 0; k < lengths[p]; ++k)
            profile.elevations.push_back(100 + static_cast<int>(p) * 10 + k);
        profile.x = x + dx * static_cast<double>(p);
        profile.y = y;
        result.push_back(profile);
    }
    return result;
}

// A tile in arc-seconds on the geographic system, spacing dx by dy.
DemHeader arc_second_header(double dx, double dy)
{
    DemHeader header;
    header.reference_system = 0;
    header.zone = 0;
    header.ground_units = 3;
    header.resolution = {dx, dy, 1.0};
    return header;
}

std::string run_for_include(const TempDir& dir, std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), {"-q", "--full", "--inc", "out.inc"});
    arguments.push_back("out.tga");
    const auto run = testsupport::run_quelltar_with(arguments, dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    return testsupport::read_file(dir / "out.inc");
}

// A stitch's image is both files' profiles wide and the first file's
// longest profile less its first row high, whatever the second file's
// counts: three profiles of up to 5 beside two of 7 make 5 x 4 cells.
TEST(IncludeOfAStitch, DeclaresTheStitchedImage)
{
    TempDir dir;
    const DemHeader west;
    testsupport::write_file(dir / "west.dem",
                            testsupport::dem_file(west, profiles({5, 4, 5}, 500000, 4400000, 30)));
    const DemHeader east = testsupport::tile_east_of(west);
    testsupport::write_file(dir / "east.dem",
                            testsupport::dem_file(east, profiles({7, 7}, 510000, 4400000, 30)));
    const std::string include = run_for_include(dir, {"west.dem", "east.dem"});
    EXPECT_EQ(declared(include, "Quelltar_Columns"), "5") << include;
    EXPECT_EQ(declared(include, "Quelltar_Rows"), "4") << include;
    const Size size = size_of(include);
    EXPECT_DOUBLE_EQ(size.east, 4 * 30.0);
    EXPECT_DOUBLE_EQ(size.north, 3 * 30.0);
}

// North of 50 degrees the DEM standard's arc-second grids are 6" by 3":
// each extent takes its own axis's spacing, east-west at the cosine of
// the middle row's latitude.
TEST(IncludeOfArcSeconds, EachExtentTakesItsOwnSpacing)
{
    TempDir dir;
    const double south = 55 * 3600.0;
    testsupport::write_file(dir / "north.dem",
                            testsupport::dem_file(arc_second_header(6, 3),
                                                  profiles({9, 9, 9, 9}, -10 * 3600.0, south, 6)));
    const std::string include = run_for_include(dir, {"north.dem"});
    const double middle = (south + 8 * 3.0 / 2) / 3600.0 * std::numbers::pi / 180.0;
    const Size size = size_of(include);
    EXPECT_NEAR(size.north, 8 * 3.0 * metres_per_arc_second, 1e-6) << include;
    EXPECT_NEAR(size.east, 3 * 6.0 * metres_per_arc_second * std::cos(middle), 1e-6) << include;
}

// Placed tiles named north first: the include measures the grid at the
// latitude of its middle row, not at its south edge nor at the first tile
// named. Cells a degree apart make the difference show.
TEST(IncludeOfPlacedTiles, MeasuresTheGridAtItsMiddle)
{
    TempDir dir;
    const double degree = 3600.0;
    const DemHeader header = arc_second_header(degree, degree);
    testsupport::write_file(dir / "north.dem",
                            testsupport::dem_file(header, profiles({5, 5, 5}, 0, 44 * degree, degree)));
    testsupport::write_file(dir / "south.dem",
                            testsupport::dem_file(header, profiles({5, 5, 5}, 0, 40 * degree, degree)));
    const std::string include = run_for_include(dir, {"--geo", "north.dem", "south.dem"});
    EXPECT_EQ(declared(include, "Quelltar_Columns"), "3") << include;
    EXPECT_EQ(declared(include, "Quelltar_Rows"), "9") << include;
    const double middle = 44.0 * std::numbers::pi / 180.0;
    const Size size = size_of(include);
    EXPECT_NEAR(size.east, 2 * degree * metres_per_arc_second * std::cos(middle), 1e-6) << include;
    EXPECT_NEAR(size.north, 8 * degree * metres_per_arc_second, 1e-6) << include;
}

}  // namespace
