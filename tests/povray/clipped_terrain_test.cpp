// Holes without curtains, checked with POV-Ray on the program's own
// output: rays straight down find nothing a tenth of a cell around a cell
// without an elevation, and inside every cell whose four corners hold one
// they find the surface between those corners' elevations.

#include "support/dem_writer.h"
#include "support/height_field.h"
#include "support/run_program.h"
#include "support/tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

// Probes in cells from the south-west cell's centre, read from a file; for
// each, the height hit or "miss"; first the include's range.
const char* const probe_scene = R"(#version 3.7;
global_settings { assumed_gamma 1.0 }
#include "terrain.inc"
#declare Normal = <0, 0, 0>;
#fopen In "probes.txt" read
#fopen Out "traced.txt" write
#write(Out, str(Quelltar_Min_Elevation, 0, 9), " ", str(Quelltar_Max_Elevation, 0, 9), "\n")
#declare Cell_X = Quelltar_Size.x / (Quelltar_Columns - 1);
#declare Cell_Z = Quelltar_Size.z / (Quelltar_Rows - 1);
#read(In, Count)
#for (K, 1, Count)
  #read(In, C, R)
  #declare Hit = trace(Quelltar_Terrain, <C * Cell_X, Quelltar_Max_Elevation + 1000, R * Cell_Z>, -y, Normal);
  #if (vlength(Normal) = 0)
    #write(Out, "miss\n")
  #else
    #write(Out, str(Hit.y, 0, 6), "\n")
  #end
#end
#fclose Out
)";

struct Probe {
    double column;  // from the west, in cells
    double row;     // from the south
    bool void_near;
    double low = 0;  // the surface's bounds where it must be hit
    double high = 0;
};

// The image's heights from its TGA, rows from the south.
struct Image {
    testsupport::TgaHeights tga;
    bool holds(int r, int c) const { return tga.rows[r][c] != 0; }
};

// A tenth of a cell around every no-data cell (its own point too), and in
// each cell whose corners all hold an elevation its centre, a point in each
// of its two triangles and one a hundredth of a cell from its south-west
// corner (where a clip that cut even a thousandth of the relief off the
// terrain's top would show on the highest cells).
std::vector<Probe> probes_of(const Image& image, double lo, double hi)
{
    const auto& t = image.tga;
    const double step = (hi - lo) / 65534.0;
    const auto metres = [&](int r, int c) { return lo + (t.rows[r][c] - 1) * step; };
    std::vector<Probe> probes;
    for (int r = 0; r < t.height; ++r)
        for (int c = 0; c < t.width; ++c) {
            if (!image.holds(r, c)) {
                for (const double dr : {-0.1, 0.0, 0.1})
                    for (const double dc : {-0.1, 0.0, 0.1})
                        probes.push_back({std::clamp(c + dc, 0.0, t.width - 1.0),
                                          std::clamp(r + dr, 0.0, t.height - 1.0), true});
                continue;
            }
            if (r + 1 >= t.height || c + 1 >= t.width || !image.holds(r + 1, c) ||
                !image.holds(r, c + 1) || !image.holds(r + 1, c + 1))
                continue;
            const double corners[] = {metres(r, c), metres(r + 1, c), metres(r, c + 1),
                                      metres(r + 1, c + 1)};
            const double low = *std::min_element(std::begin(corners), std::end(corners));
            const double high = *std::max_element(std::begin(corners), std::end(corners));
            for (const auto& [dc, dr] : {std::pair{0.5, 0.5}, {0.25, 0.7}, {0.7, 0.25}, {0.01, 0.01}})
                probes.push_back({c + dc, r + dr, false, low, high});
        }
    return probes;
}

class ClippedTerrain : public ::testing::Test {
protected:
    void SetUp() override { REQUIRE_TOOL(testsupport::on_path("povray"), "povray"); }

    // Converts the inputs to TGA, PNG and PGM with their includes and
    // checks every probe on each.
    void expect_clean_holes(const TempDir& dir, const std::vector<std::string>& inputs)
    {
        for (const char* image : {"terrain.tga", "terrain.png", "terrain.pgm"}) {
            SCOPED_TRACE(image);
            std::vector<std::string> arguments = {"-q", "--full", "--geo", "--inc", "terrain.inc"};
            arguments.insert(arguments.end(), inputs.begin(), inputs.end());
            arguments.push_back(image);
            const auto run = testsupport::run_quelltar_with(arguments, dir.path());
            ASSERT_EQ(run.status, 0) << run.err;
            if (std::string(image) == "terrain.tga")
                image_.tga = testsupport::read_tga_heights(testsupport::read_file(dir / image));
            ASSERT_TRUE(image_.tga.whole);
            ASSERT_TRUE(fs::exists(dir / "terrain.mask.png")) << "voids, so a mask";
            check_probes(dir);
        }
    }

private:
    void check_probes(const TempDir& dir)
    {
        testsupport::write_file(dir / "probe.pov", probe_scene);
        // The range first: the probes' bounds need it.
        testsupport::write_file(dir / "probes.txt", "0,\n");
        const std::string command = "cd '" + dir.path().string() +
                                    "' && povray +Iprobe.pov -D -F +W1 +H1 >povray.log 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << testsupport::read_file(dir / "povray.log");
        double lo = 0, hi = 0;
        std::istringstream(testsupport::read_file(dir / "traced.txt")) >> lo >> hi;
        const std::vector<Probe> probes = probes_of(image_, lo, hi);
        std::string listed = std::to_string(probes.size()) + ",\n";
        for (const Probe& p : probes)
            listed += std::to_string(p.column) + ", " + std::to_string(p.row) + ",\n";
        testsupport::write_file(dir / "probes.txt", listed);
        ASSERT_EQ(std::system(command.c_str()), 0) << testsupport::read_file(dir / "povray.log");
        std::istringstream traced(testsupport::read_file(dir / "traced.txt"));
        traced >> lo >> hi;
        const double slack = (hi - lo) / 65534.0;
        int voids = 0, misses = 0, stray = 0, cells = 0, missed = 0, outside = 0;
        for (const Probe& p : probes) {
            std::string word;
            ASSERT_TRUE(traced >> word) << "a result for every probe";
            const bool hit = word != "miss";
            if (p.void_near) {
                ++voids;
                misses += !hit;
                if (hit && stray++ < 3)
                    ADD_FAILURE() << "surface at " << word << " a tenth of a cell from no data, at column "
                                  << p.column << ", row " << p.row;
                continue;
            }
            ++cells;
            if (!hit) {
                if (missed++ < 3)
                    ADD_FAILURE() << "no surface in the cell at column " << p.column << ", row " << p.row;
                continue;
            }
            const double y = std::stod(word);
            if ((y < p.low - slack || y > p.high + slack) && outside++ < 3)
                ADD_FAILURE() << "surface at " << y << " outside its corners' " << p.low << " to "
                              << p.high << " at column " << p.column << ", row " << p.row;
        }
        EXPECT_GT(voids, 0);
        EXPECT_GT(cells, 0);
        EXPECT_EQ(misses, voids) << "probes near no data that hit";
        EXPECT_EQ(missed + outside, 0) << "of " << cells << " probes in whole cells";
    }

    Image image_;
};

#ifdef QUELLTAR_EXAMPLE_DEM
TEST_F(ClippedTerrain, GeneratedUtmBlockShowsCleanHoles)
{
    TempDir dir;
    std::vector<std::string> quads;
    for (const std::string quad : {"utm-sw", "utm-se", "utm-nw", "utm-ne"}) {
        const std::string command = std::string(QUELLTAR_EXAMPLE_DEM) + " '" +
                                    (dir / (quad + ".dem")).string() + "' " + quad;
        ASSERT_EQ(std::system(command.c_str()), 0);
        quads.push_back(quad + ".dem");
    }
    expect_clean_holes(dir, quads);
}
#endif

// A quad in UTM as real ones are: each profile starts a little further
// north than the one before and is a little shorter, so its southern and
// northern edges are sheared and the placed image holds a wedge of no data
// along each; two voids inside, one a lone cell.
std::string sheared_edge_voids()
{
    testsupport::DemHeader header;
    header.min_elevation = 310;
    header.max_elevation = 1490;
    std::vector<testsupport::DemProfile> profiles;
    for (int c = 0; c < 14; ++c) {
        testsupport::DemProfile profile;
        profile.x = 500000.0 + 30.0 * c;
        profile.y = 4400000.0 + 30.0 * (c / 2);
        const int length = 16 - c / 3;
        for (int k = 0; k < length; ++k)
            profile.elevations.push_back(
                static_cast<int>(900 + 500 * std::sin(0.4 * c + 0.1 * k) * std::cos(0.3 * k)));
        profiles.push_back(profile);
    }
    profiles[5].elevations[6] = -32767;
    profiles[9].elevations[3] = -32767;
    profiles[9].elevations[4] = -32767;
    profiles[10].elevations[4] = -32767;
    return testsupport::dem_file(header, profiles);
}

TEST_F(ClippedTerrain, ShearedQuadShowsCleanHoles)
{
    TempDir dir;
    testsupport::write_file(dir / "sheared.dem", sheared_edge_voids());
    expect_clean_holes(dir, {"sheared.dem"});
}

TEST_F(ClippedTerrain, RealQuadShowsCleanHoles)
{
    const fs::path real = fs::path(QUELLTAR_REALDATA_DIR) / "39079G6_truncated.dem";
    if (!fs::exists(real))
        GTEST_SKIP() << "no " << real;
    TempDir dir;
    expect_clean_holes(dir, {real.string()});
}

}  // namespace
