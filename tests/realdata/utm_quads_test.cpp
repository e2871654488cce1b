// Cross-cutting: the example generator's quads through the readers and placement, against GDAL.
// The example generator's UTM quads, read by GDAL: every elevation stands
// in GDAL's raster where its profile's coordinates put it, nothing else in
// the raster holds one, and the four quads of the block are the block.

#include "gdal_oracle.h"
#include "support/dem_writer.h"
#include "support/run_program.h"
#include "support/tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int void_elevation = -32767;

struct Profile {
    double x = 0.0;
    double y = 0.0;  // of the first elevation
    std::vector<int> elevations;
};

// The profiles of a DEM file as the generator writes them, at the
// standard's fixed columns (a six-character void touches the field before
// it): after the type A record's 1024 bytes, each type B record in blocks
// of 1024 bytes, four integers and five reals, then 146 elevations in its
// first block and 170 in each further one.
std::vector<Profile> profiles_of(const std::string& bytes)
{
    constexpr std::size_t block = 1024;
    const auto integer = [&](std::size_t at) { return std::stoi(bytes.substr(at, 6)); };
    const auto real = [&](std::size_t at) {
        std::string field = bytes.substr(at, 24);
        std::replace(field.begin(), field.end(), 'D', 'E');
        return std::stod(field);
    };
    std::vector<Profile> profiles(static_cast<std::size_t>(integer(858)));
    std::size_t at = block;
    for (auto& profile : profiles) {
        const int length = integer(at + 12);
        profile.x = real(at + 24);
        profile.y = real(at + 48);
        std::size_t field = at + 144;
        for (int k = 0; k < length; ++k) {
            if (field + 6 > at + block) {
                at += block;
                field = at;
            }
            profile.elevations.push_back(integer(field));
            field += 6;
        }
        at += block;
    }
    return profiles;
}

// The header's spacing of the elevations (bytes 817 to 828), the same in x
// and y in the generator's files.
double spacing_of(const std::string& bytes)
{
    return std::stod(bytes.substr(816, 12));
}

// How many of GDAL's coordinate units a ground unit of the file is: GDAL
// gives arc-seconds (units code 3, bytes 529 to 534) in degrees.
double gdal_per_ground(const std::string& bytes)
{
    return std::stoi(bytes.substr(528, 6)) == 3 ? 1.0 / 3600.0 : 1.0;
}

// The ground grid just large enough for every elevation of the profiles.
realdata::GroundGrid grid_of(const std::vector<Profile>& profiles, double spacing, double gdal_per_ground)
{
    double west = profiles.front().x, east = west, south = profiles.front().y, north = south;
    for (const auto& p : profiles) {
        west = std::min(west, p.x);
        east = std::max(east, p.x);
        south = std::min(south, p.y);
        north = std::max(north, p.y + (static_cast<double>(p.elevations.size()) - 1) * spacing);
    }
    return {west, south, spacing, spacing, static_cast<int>(std::lround((east - west) / spacing)) + 1,
            static_cast<int>(std::lround((north - south) / spacing)) + 1, gdal_per_ground};
}

class ExampleUtmQuads : public testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_TOOL(realdata::gdal_translate_available(), "gdal_translate");
    }

    // Writes the quad with the generator; its bytes.
    std::string generate(const std::string& quad)
    {
        const auto path = dir / (quad + ".dem");
        const std::string command = std::string("'") + QUELLTAR_EXAMPLE_DEM + "' '" +
                                    path.string() + "' " + quad;
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return testsupport::read_file(path);
    }

    realdata::GroundSamples gdal(const std::string& quad, const realdata::GroundGrid& grid)
    {
        return realdata::gdal_at_ground(realdata::gdal_elevations(dir / (quad + ".dem"), dir.path()), grid);
    }

    testsupport::TempDir dir;
};

// Every elevation of every profile is GDAL's at its ground coordinates, a
// void GDAL's no-data, and GDAL holds no elevation anywhere else; so too
// for the west tile, in arc-seconds.
TEST_F(ExampleUtmQuads, GdalPlacesEveryElevationAtItsProfilesCoordinates)
{
    for (const std::string quad : {"utm-sw", "utm-se", "utm-nw", "utm-ne", "utm-block", "west"}) {
        SCOPED_TRACE(quad);
        const std::string bytes = generate(quad);
        const auto profiles = profiles_of(bytes);
        const double spacing = spacing_of(bytes);
        const auto grid = grid_of(profiles, spacing, gdal_per_ground(bytes));
        const auto samples = gdal(quad, grid);
        std::vector<bool> covered(samples.values.size(), false);
        int unlike = 0;
        for (const auto& p : profiles)
            for (std::size_t k = 0; k < p.elevations.size(); ++k) {
                const int column = static_cast<int>(std::lround((p.x - grid.x0) / spacing));
                const int row = static_cast<int>(std::lround((p.y - grid.y0) / spacing)) + static_cast<int>(k);
                covered[samples.index(column, row)] = true;
                const bool is_void = p.elevations[k] == void_elevation;
                if ((samples.is_void(column, row) != is_void ||
                     (!is_void && samples.value(column, row) != p.elevations[k])) &&
                    ++unlike <= 5)
                    ADD_FAILURE() << "column " << column << ", row " << row << ": GDAL has "
                                  << samples.value(column, row) << ", the profile " << p.elevations[k];
            }
        int stray = 0;
        for (std::size_t cell = 0; cell < covered.size(); ++cell)
            stray += !covered[cell] && !samples.no_data[cell];
        EXPECT_EQ(unlike, 0);
        EXPECT_EQ(stray, 0) << "GDAL cells with an elevation where no profile reaches";
        EXPECT_EQ(samples.unsampled_elevations, 0) << "GDAL cells with an elevation beyond the grid";
    }
}

// As in real quads: the profiles start at many northings, the corner
// profiles are short, and wedges of voids lie along the block's edges, in
// the north-west and the south-east quads.
TEST_F(ExampleUtmQuads, ProfilesStartAtManyNorthingsWithShortCornersAndVoidWedges)
{
    for (const std::string quad : {"utm-sw", "utm-se", "utm-nw", "utm-ne", "utm-block"}) {
        SCOPED_TRACE(quad);
        const auto profiles = profiles_of(generate(quad));
        std::set<double> starts;
        std::size_t longest = 0, shortest = SIZE_MAX;
        int voids = 0;
        for (const auto& p : profiles) {
            starts.insert(p.y);
            longest = std::max(longest, p.elevations.size());
            shortest = std::min(shortest, p.elevations.size());
            voids += static_cast<int>(std::count(p.elevations.begin(), p.elevations.end(), void_elevation));
        }
        EXPECT_GE(starts.size(), 8u) << "distinct northings of the profiles' starts";
        EXPECT_LT(shortest * 4, longest) << "short corner profiles";
        const bool wedged = quad == "utm-nw" || quad == "utm-se" || quad == "utm-block";
        EXPECT_EQ(voids > 0, wedged) << voids << " voids";
    }
}

// The four quads, each read by GDAL, are the block read by GDAL: the same
// elevation at every cell where a quad holds one, and every elevation of
// the block in one quad or two (on an edge they share).
TEST_F(ExampleUtmQuads, FourQuadsAdjoinAsTheBlockCutFromOneTerrain)
{
    const std::string bytes = generate("utm-block");
    const auto grid = grid_of(profiles_of(bytes), spacing_of(bytes), gdal_per_ground(bytes));
    const auto block = gdal("utm-block", grid);
    std::vector<int> holders(block.values.size(), 0);
    int unlike = 0;
    for (const std::string quad : {"utm-sw", "utm-se", "utm-nw", "utm-ne"}) {
        generate(quad);
        const auto samples = gdal(quad, grid);
        for (std::size_t cell = 0; cell < holders.size(); ++cell) {
            if (samples.no_data[cell])
                continue;
            ++holders[cell];
            if ((block.no_data[cell] || block.values[cell] != samples.values[cell]) && ++unlike <= 5)
                ADD_FAILURE() << quad << ", cell " << cell << ": " << samples.values[cell]
                              << ", the block " << block.values[cell];
        }
    }
    EXPECT_EQ(unlike, 0);
    int missing = 0;
    for (std::size_t cell = 0; cell < holders.size(); ++cell)
        missing += !block.no_data[cell] && holders[cell] == 0;
    EXPECT_EQ(missing, 0) << "elevations of the block that no quad holds";
}

}  // namespace
