// The example scene rendered on the program's own output for a stretch of
// coast: lowland is green, never snow; where the land is at the sea's
// level there is water; and the camera frames the data's box so that it
// fills most of the picture. What the terrain covers is found by rendering
// once more with the terrain made invisible and the sea taken away, and
// differencing; where the data is at 0 m, by a third render that drapes a
// picture of its own.

#include "support/dem_writer.h"
#include "support/run_program.h"
#include "support/tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testsupport::TempDir;

constexpr int width = 160;
constexpr int height = 120;

struct Pixel {
    int r, g, b;
};

std::vector<Pixel> render(const TempDir& dir, const std::string& include, const std::string& name)
{
    const std::string command =
        "cd '" + dir.path().string() + "' && povray +I" QUELLTAR_SOURCE_DIR
        "/examples/terrain.pov +HI" + include + " +O" + name + ".ppm +FP8 -D -V -A +W" +
        std::to_string(width) + " +H" + std::to_string(height) + " >" + name + ".log 2>&1";
    if (std::system(command.c_str()) != 0) {
        ADD_FAILURE() << testsupport::read_file(dir / (name + ".log"));
        return {};
    }
    const std::string bytes = testsupport::read_file(dir / (name + ".ppm"));
    const std::size_t count = 3u * width * height;
    if (bytes.rfind("P6", 0) != 0 || bytes.size() < count) {
        ADD_FAILURE() << "not a PPM of " << width << " x " << height;
        return {};
    }
    std::vector<Pixel> pixels;
    for (std::size_t at = bytes.size() - count; at < bytes.size(); at += 3)
        pixels.push_back({static_cast<unsigned char>(bytes[at]),
                          static_cast<unsigned char>(bytes[at + 1]),
                          static_cast<unsigned char>(bytes[at + 2])});
    return pixels;
}

bool differ(const Pixel& a, const Pixel& b)
{
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 6;
}

bool snow_white(const Pixel& p)
{
    return std::min({p.r, p.g, p.b}) >= 215 && std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) <= 25;
}

bool water(const Pixel& p)
{
    return p.b > p.r + 25 && p.b > p.g;
}

// Sea in the west at 0 m, a shore, and hills rising eastwards to 280 m.
std::string coast()
{
    std::vector<std::vector<int>> columns(36);
    for (int c = 0; c < 36; ++c)
        for (int r = 0; r < 28; ++r) {
            const double shore = 11 + 3 * std::sin(0.35 * r);
            const double inland = c - shore;
            columns[c].push_back(inland <= 0 ? 0
                                             : static_cast<int>(std::min(
                                                   280.0, inland * 12 + 40 * std::sin(0.5 * r + 0.3 * c) + 40)));
        }
    return testsupport::dem_from_columns(columns, 0, 280);
}

TEST(ExampleScene, CoastIsGreenWithSeaAtZeroAndFillsThePicture)
{
    REQUIRE_TOOL(testsupport::on_path("povray"), "povray");
    TempDir dir;
    testsupport::write_file(dir / "coast.dem", coast());
    const auto run = testsupport::run_quelltar_with(
        {"-q", "--full", "--inc", "terrain.inc", "coast.dem", "terrain.png"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    // The data's box as drawn is the terrain and its sea: both go.
    testsupport::write_file(dir / "hidden.inc",
                            "#include \"terrain.inc\"\n"
                            "#declare Sea_Level = -1000;\n"
                            "#declare Quelltar_Terrain = object { Quelltar_Terrain no_image "
                            "no_shadow no_reflection }\n");
    // Land at 0 m red, all other land green, no sea.
    testsupport::write_file(dir / "level.inc",
                            "#include \"terrain.inc\"\n"
                            "#declare Sea_Level = -1000;\n"
                            "#declare Quelltar_Colour = pigment { gradient y color_map {\n"
                            "  [0 color rgb <1, 0, 0>] [0.500005 color rgb <1, 0, 0>]\n"
                            "  [0.500005 color rgb <0, 1, 0>] [1 color rgb <0, 1, 0>] }\n"
                            "  scale 100000 translate <0, -50000, 0> }\n");
    const auto scene = render(dir, "terrain.inc", "scene");
    const auto hidden = render(dir, "hidden.inc", "hidden");
    const auto level = render(dir, "level.inc", "level");
    ASSERT_FALSE(scene.empty() || hidden.empty() || level.empty());

    int left = width, right = -1, top = height, bottom = -1, land = 0, snow = 0;
    int at_zero = 0, wet = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::size_t k = static_cast<std::size_t>(y) * width + x;
            if (!differ(scene[k], hidden[k]))
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            const Pixel& p = level[k];
            if (p.r > p.g + 20) {
                ++at_zero;
                wet += water(scene[k]);
            } else if (p.g > p.r + 20) {
                ++land;
                snow += snow_white(scene[k]);
            }
        }
    ASSERT_GE(right, 0) << "the terrain shows";
    EXPECT_GT(land, width * height / 20);
    EXPECT_EQ(snow, 0) << "snow-white pixels of land below 300 m, of " << land;
    EXPECT_GT(at_zero, width * height / 50);
    EXPECT_GE(wet, at_zero * 95 / 100) << "water where the data is at 0 m";
    const double across = (right - left + 1.0) / width;
    const double down = (bottom - top + 1.0) / height;
    EXPECT_GE(std::max(across, down), 0.75) << "the terrain spans " << across << " of the width, "
                                            << down << " of the height";
}

}  // namespace

namespace {

// Quelltar_Colour puts each pixel of the colour picture on its cell: POV-Ray
// evaluates the pigment at every cell's ground coordinates and finds that
// pixel's colour (as it decodes an sRGB picture) and its alpha as
// transmission; the picture is asymmetric, so a flip or a half-cell shift
// cannot pass.
const char* const drape_scene = R"(#version 3.7;
global_settings { assumed_gamma 1.0 }
#include "terrain.inc"
#declare Colour_At = function { pigment { Quelltar_Colour } }
#fopen Out "draped.txt" write
#for (R, 0, Quelltar_Rows - 1)
  #for (C, 0, Quelltar_Columns - 1)
    #declare P = Colour_At(C * Quelltar_Size.x / (Quelltar_Columns - 1), 0,
                           R * Quelltar_Size.z / (Quelltar_Rows - 1));
    #write(Out, str(P.red, 0, 6), " ", str(P.green, 0, 6), " ", str(P.blue, 0, 6), " ", str(P.transmit, 0, 6), "\n")
  #end
#end
#fclose Out
)";

double linear(int level)
{
    const double v = level / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

TEST(ExampleScene, ColourPictureDrapesEachPixelOnItsCell)
{
    REQUIRE_TOOL(testsupport::on_path("povray"), "povray");
    REQUIRE_TOOL(testsupport::on_path("gdal_translate"), "gdal_translate");
    TempDir dir;
    std::vector<std::vector<int>> columns(7);
    for (int c = 0; c < 7; ++c)
        for (int r = 0; r < 5; ++r)
            columns[c].push_back(100 + 37 * c + 151 * r);
    columns[2][3] = -32767;
    testsupport::write_file(dir / "in.dem", testsupport::dem_from_columns(columns, 100, 1000));
    testsupport::write_file(dir / "table.txt", "100 255 0 0\n500 0 255 0\n1000 0 0 255 128\n");
    const auto run = testsupport::run_quelltar_with({"-q", "--full", "--inc", "terrain.inc",
                                                     "--colour", "colour.png", "--colour-table",
                                                     "table.txt", "in.dem", "terrain.png"},
                                                    dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    testsupport::write_file(dir / "drape.pov", drape_scene);
    ASSERT_EQ(std::system(("cd '" + dir.path().string() +
                           "' && povray +Idrape.pov -D -F +W1 +H1 >povray.log 2>&1"
                           " && gdal_translate -q -of ENVI -co INTERLEAVE=BSQ colour.png colour.raw")
                              .c_str()),
              0)
        << testsupport::read_file(dir / "povray.log");
    const std::string raw = testsupport::read_file(dir / "colour.raw");
    ASSERT_EQ(raw.size(), 4u * 7 * 5);
    std::istringstream draped(testsupport::read_file(dir / "draped.txt"));
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 7; ++c) {
            double got[4];
            ASSERT_TRUE(draped >> got[0] >> got[1] >> got[2] >> got[3]);
            // The picture's rows run from the north, its bands one after another.
            const std::size_t at = static_cast<std::size_t>(4 - r) * 7 + c;
            const auto band = [&](int b) { return static_cast<unsigned char>(raw[b * 35 + at]); };
            for (int b = 0; b < 3; ++b)
                EXPECT_NEAR(got[b], linear(band(b)), 0.01) << "band " << b << " column " << c << ", row " << r;
            EXPECT_NEAR(got[3], 1 - band(3) / 255.0, 0.01) << "alpha at column " << c << ", row " << r;
        }
}

}  // namespace
