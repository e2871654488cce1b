// Cross-cutting: the include of an image cut into tiles (tiles.cpp,
// povray_include.cpp), traced by POV-Ray: its terrain, the union of the
// tiles' height fields each in its place, is the terrain of the whole
// image, hole for hole.

#include "support/dem_writer.h"
#include "support/run_program.h"
#include "support/tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testsupport::TempDir;

// A UTM quad of 13 x 9 cells 30 m apart, its south-west column starting
// two rows up, a void inside: heights that differ along rows and columns.
std::string ragged_quad()
{
    testsupport::DemHeader header;
    header.min_elevation = 1000;
    header.max_elevation = 1300;
    std::vector<testsupport::DemProfile> profiles;
    for (int c = 0; c < 13; ++c) {
        testsupport::DemProfile profile;
        const int start = c == 0 ? 2 : 0;
        for (int r = start; r < 9; ++r)
            profile.elevations.push_back(1000 + 7 * c + 13 * r + (c * r) % 5);
        if (c == 5)
            profile.elevations[4] = -32767;
        profile.x = 500000.0 + 30.0 * c;
        profile.y = 4400000.0 + 30.0 * start;
        profiles.push_back(profile);
    }
    return testsupport::dem_file(header, profiles);
}

// Rays straight down at every cell's centre, a millionth of the extent
// inside the outer edge, where a ray would graze the terrain.
std::string probe_scene(const std::string& include)
{
    return "#version 3.7;\n#include \"" + include + "\"\n" + R"(#declare Normal = <0, 0, 0>;
#declare Inside = 1e-6;
#fopen Out "traced.txt" write
#for (R, 0, Quelltar_Rows - 1)
  #for (C, 0, Quelltar_Columns - 1)
    #declare X = Quelltar_Size.x * min(max(C / (Quelltar_Columns - 1), Inside), 1 - Inside);
    #declare Z = Quelltar_Size.z * min(max(R / (Quelltar_Rows - 1), Inside), 1 - Inside);
    #declare Hit = trace(Quelltar_Terrain, <X, Quelltar_Max_Elevation + 1000, Z>, -y, Normal);
    #if (vlength(Normal) = 0)
      #write(Out, "miss\n")
    #else
      #write(Out, str(Hit.y, 0, 6), "\n")
    #end
  #end
#end
#fclose Out
)";
}

std::vector<std::string> traced(const TempDir& dir, const std::string& include)
{
    testsupport::write_file(dir / "probe.pov", probe_scene(include));
    const auto run = testsupport::run_shell_script("exec povray +Iprobe.pov -D -F +W1 +H1", {}, "", dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> heights;
    std::istringstream out(testsupport::read_file(dir / "traced.txt"));
    for (std::string word; out >> word;)
        heights.push_back(word);
    return heights;
}

TEST(TiledInclude, TerrainIsTheWholeImagesTerrainHoleForHole)
{
    REQUIRE_TOOL(testsupport::on_path("povray"), "povray");
    TempDir dir;
    testsupport::write_file(dir / "quad.dem", ragged_quad());
    const auto whole = testsupport::run_quelltar_with(
        {"-q", "--geo", "--full", "--inc", "whole.inc", "quad.dem", "whole.png"}, dir.path());
    ASSERT_EQ(whole.status, 0) << whole.err;
    const auto tiled = testsupport::run_quelltar_with(
        {"-q", "--tiles", "4x2", "--inc", "tiled.inc", "quad.dem", "tile.png"}, dir.path());
    ASSERT_EQ(tiled.status, 0) << tiled.err;
    const std::vector<std::string> expected = traced(dir, "whole.inc");
    ASSERT_EQ(expected.size(), 13u * 9u);
    ASSERT_GT(std::count(expected.begin(), expected.end(), "miss"), 0) << "the void and the ragged corner";
    EXPECT_EQ(traced(dir, "tiled.inc"), expected);
}

}  // namespace
