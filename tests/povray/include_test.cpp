// Cross-cutting: the include (povray_include.cpp, include_file.cpp) and the image, rendered by POV-Ray.
// The POV-Ray include of an image, checked with POV-Ray itself: a scene
// includes it, traces rays straight down onto Quelltar_Terrain at every
// cell's ground coordinates and writes what they hit, and the bounding box
// of the terrain, to a file that the test reads back.

#include "support/dem_writer.h"
#include "support/run_program.h"
#include "support/tools.h"

#include "pipeline/povray_include.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace {

using povray_include::ImageFormat;
using povray_include::Terrain;
using testsupport::TempDir;

constexpr int columns = 7;
constexpr int rows = 5;

// Height codes of the test image, codes[row from south][column from west]:
// no two alike, the lowest and highest code present, code 0 in the middle
// and in the north-east corner.
using Codes = std::vector<std::vector<std::uint16_t>>;
Codes full_codes()
{
    Codes codes(rows, std::vector<std::uint16_t>(columns));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            codes[r][c] = static_cast<std::uint16_t>(2 + (c * 9173 + r * 24989 + c * r * 611) % 65530);
    codes[0][1] = 1;
    codes[3][5] = 65535;
    codes[2][3] = 0;
    codes[4][6] = 0;
    return codes;
}

// The levels image: level v is the height v x 255 (levels 0 and 1 both
// 255), no-data the height 65535.
constexpr int no_data_level = 255;
Codes level_heights(std::vector<std::vector<int>>& levels)
{
    levels.assign(rows, std::vector<int>(columns));
    Codes heights(rows, std::vector<std::uint16_t>(columns));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            int& level = levels[r][c];
            level = (c * 37 + r * 53 + c * r * 5) % 254;
            if (r == 1 && c == 0)
                level = 254;
            if (r == 2 && c == 3)
                level = no_data_level;
            heights[r][c] = static_cast<std::uint16_t>(
                level == no_data_level ? 65535 : std::max(level, 1) * 255);
        }
    return heights;
}

std::string tga_bytes(const Codes& codes)
{
    std::string bytes = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                         static_cast<char>(columns), 0, static_cast<char>(rows), 0, 24, 0};
    for (const auto& row : codes)  // the southern row first
        for (const std::uint16_t code : row) {
            bytes += static_cast<char>(0xFF);
            bytes += static_cast<char>(code & 0xFF);
            bytes += static_cast<char>(code >> 8);
        }
    return bytes;
}

std::string pgm_bytes(const Codes& codes)
{
    std::string bytes = "P5\n" + std::to_string(columns) + " " + std::to_string(rows) + "\n65535\n";
    for (int r = rows - 1; r >= 0; --r)  // the northern row first
        for (const std::uint16_t code : codes[r]) {
            bytes += static_cast<char>(code >> 8);
            bytes += static_cast<char>(code & 0xFF);
        }
    return bytes;
}

// What POV-Ray found: per cell the height hit (NaN for a miss), and the box.
struct Traced {
    std::vector<std::vector<double>> heights;  // [row from south][column]
    double min_extent[3] = {};
    double max_extent[3] = {};
    double size[3] = {};
};

// The scene: each ray starts high above the cell and points down. On the
// terrain's outer edge a ray would graze it: there it starts a millionth
// of the extent inside, where the height differs from the cell's by less
// than one code step (see edge_slack).
const char* const probe_scene = R"(#version 3.7;
global_settings { assumed_gamma 1.0 }
#include "terrain.inc"
#declare Normal = <0, 0, 0>;
#declare Inside = 1e-6;
#fopen Out "traced.txt" write
#for (R, 0, Quelltar_Rows - 1)
  #for (C, 0, Quelltar_Columns - 1)
    #declare X = Quelltar_Size.x * min(max(C / (Quelltar_Columns - 1), Inside), 1 - Inside);
    #declare Z = Quelltar_Size.z * min(max(R / (Quelltar_Rows - 1), Inside), 1 - Inside);
    #declare Hit = trace(Quelltar_Terrain, <X, Quelltar_Max_Elevation + 10 * Quelltar_Size.y + 1000, Z>, -y, Normal);
    #if (vlength(Normal) = 0)
      #write(Out, "miss\n")
    #else
      #write(Out, str(Hit.y, 0, 9), "\n")
    #end
  #end
#end
#declare Low = min_extent(Quelltar_Terrain);
#declare High = max_extent(Quelltar_Terrain);
#write(Out, vstr(3, Low, " ", 0, 9), "\n", vstr(3, High, " ", 0, 9), "\n", vstr(3, Quelltar_Size, " ", 0, 9), "\n")
#fclose Out
)";

Traced trace_terrain(const TempDir& dir)
{
    testsupport::write_file(dir / "probe.pov", probe_scene);
    const std::string command = "cd '" + dir.path().string() +
                                "' && povray +Iprobe.pov -D -F +W1 +H1 >povray.log 2>&1";
    Traced traced;
    if (std::system(command.c_str()) != 0) {
        ADD_FAILURE() << "povray parsed the include:\n" << testsupport::read_file(dir / "povray.log");
        return traced;
    }
    std::istringstream out(testsupport::read_file(dir / "traced.txt"));
    traced.heights.assign(rows, std::vector<double>(columns));
    for (auto& row : traced.heights)
        for (double& height : row) {
            std::string word;
            out >> word;
            height = word == "miss" || word.empty() ? std::nan("") : std::stod(word);
        }
    for (double* v : {traced.min_extent, traced.max_extent, traced.size})
        out >> v[0] >> v[1] >> v[2];
    EXPECT_TRUE(out) << "the scene wrote every cell and the box";
    return traced;
}

// How far a traced height may stray from its cell's, in code steps: a
// twentieth in the interior, one on the outer edge.
double edge_slack(int r, int c)
{
    const bool edge = r == 0 || c == 0 || r == rows - 1 || c == columns - 1;
    return edge ? 1.0 : 0.05;
}

class PovrayInclude : public ::testing::Test {
protected:
    void SetUp() override { REQUIRE_TOOL(testsupport::on_path("povray"), "povray"); }
};

// The terrain's expected extents in metres, from the decision's units.
struct Metres {
    double east;
    double north;
    double up;
};
Metres metres_per_unit(const Terrain& t)
{
    const double up = t.elevation_units == 1 ? 0.3048 : 1.0;
    switch (t.planimetric_units) {
    case 0:
        return {6371000.0 * std::cos(t.mean_latitude), 6371000.0, up};
    case 3: {
        const double ns = 1852.0 / 60.0;
        return {ns * std::cos(t.mean_latitude / 3600.0 * std::numbers::pi / 180.0), ns, up};
    }
    }
    return {t.planimetric_units == 1 ? 0.3048 : 1.0, t.planimetric_units == 1 ? 0.3048 : 1.0, up};
}

void write_terrain(const TempDir& dir, const Terrain& terrain, const Codes& codes)
{
    testsupport::write_file(dir / terrain.image_name, terrain.format == ImageFormat::pgm
                                                         ? pgm_bytes(codes)
                                                         : tga_bytes(codes));
    const auto text = povray_include::include_text(terrain);
    ASSERT_TRUE(text.has_value());
    testsupport::write_file(dir / "terrain.inc", *text);
}

// The bounding box spans Quelltar_Size from the south-west cell at the
// lowest elevation, each side within 0.1 % of the size.
void expect_box_is_size(const Traced& traced, const Metres& m, const Terrain& t, int columns_, int rows_)
{
    const double expected[3] = {(columns_ - 1) * t.spacing_x * m.east,
                                static_cast<double>(t.max_elevation - t.min_elevation) * m.up,
                                (rows_ - 1) * t.spacing_y * m.north};
    const double low[3] = {0.0, static_cast<double>(t.min_elevation) * m.up, 0.0};
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(traced.size[k], expected[k], 1e-9 * expected[k]) << "Quelltar_Size, axis " << k;
        EXPECT_NEAR(traced.max_extent[k] - traced.min_extent[k], traced.size[k], 1e-3 * traced.size[k])
            << "extent of Quelltar_Terrain, axis " << k;
        EXPECT_NEAR(traced.min_extent[k], low[k], 1e-3 * traced.size[k]) << "lowest corner, axis " << k;
    }
}

struct FullCase {
    const char* what;
    Terrain terrain;
};

TEST_F(PovrayInclude, FullHeightsStandInMetresWithHolesWhereCodeIsZero)
{
    const FullCase cases[] = {
        {"UTM in metres, a name with a quote and a backslash",
         {"odd \"name\\.tga", ImageFormat::tga, true, columns, rows, 30.0, 30.0, 2, 2, 0.0,
          1000.0L, 1800.0L}},
        {"arc-seconds at 45 degrees north, elevations in feet",
         {"terrain.pgm", ImageFormat::pgm, true, columns, rows, 3.0, 3.0, 3, 1, 45.0 * 3600.0,
          -120.5L, 4250.25L}},
        {"radians, with cells of unequal sides",
         {"terrain.tga", ImageFormat::tga, true, columns, rows, 1e-5, 2e-5, 0, 2, 0.7, 10.0L,
          12.0L}},
    };
    const Codes codes = full_codes();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        write_terrain(dir, c.terrain, codes);
        const Traced traced = trace_terrain(dir);
        if (traced.heights.empty())
            continue;
        const Metres m = metres_per_unit(c.terrain);
        const long double lo = c.terrain.min_elevation * m.up;
        const long double step = (c.terrain.max_elevation - c.terrain.min_elevation) * m.up / 65534.0L;
        for (int r = 0; r < rows; ++r)
            for (int col = 0; col < columns; ++col) {
                const double got = traced.heights[r][col];
                if (codes[r][col] == 0) {
                    EXPECT_TRUE(std::isnan(got)) << "a hole at column " << col << ", row " << r
                                                 << ", yet a ray hit it at " << got;
                    continue;
                }
                const double expected = static_cast<double>(lo + (codes[r][col] - 1) * step);
                EXPECT_NEAR(got, expected, edge_slack(r, col) * static_cast<double>(step))
                    << "code " << codes[r][col] << " at column " << col << ", row " << r;
            }
        expect_box_is_size(traced, m, c.terrain, columns, rows);
    }
}

TEST_F(PovrayInclude, LevelsStandInMetresWithNoDataAsWallsAboveTheTop)
{
    std::vector<std::vector<int>> levels;
    const Codes heights = level_heights(levels);
    const Terrain terrain{"levels.tga", ImageFormat::tga, false, columns, rows, 10.0, 10.0, 1,
                          2, 0.0, 2135.0L, 4667.0L};
    TempDir dir;
    write_terrain(dir, terrain, heights);
    const Traced traced = trace_terrain(dir);
    if (traced.heights.empty())
        return;
    const double relief = 4667.0 - 2135.0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const double got = traced.heights[r][c];
            if (levels[r][c] == no_data_level) {
                EXPECT_GT(got, 4667.0) << "no-data stands above the highest level";
                continue;
            }
            const double expected = 2135.0 + std::max(levels[r][c], 1) * relief / 254.0;
            EXPECT_NEAR(got, expected, edge_slack(r, c) * relief / 254.0 / 255.0)
                << "level " << levels[r][c] << " at column " << c << ", row " << r;
        }
    EXPECT_NEAR(traced.size[0], 6 * 10.0 * 0.3048, 1e-9);
    EXPECT_NEAR(traced.size[1], relief, 1e-9);
    EXPECT_NEAR(traced.size[2], 4 * 10.0 * 0.3048, 1e-9);
}

// The example scene frames any terrain by its include: rendered for a
// tile twice as wide as deep and for one twice as deep as wide, every
// border pixel of the picture is sky (bluer than red), and the terrain
// (greens, greys and snow, never bluer than red) fills a tenth of it.
TEST_F(PovrayInclude, ExampleSceneFramesTerrainsOfAnyShape)
{
    struct Shape {
        const char* what;
        double spacing_x;
        double spacing_y;
    } const shapes[] = {{"wide", 60.0, 30.0 * 6 / 4 / 2}, {"deep", 30.0, 60.0 * 6 / 4}};
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.what);
        TempDir dir;
        Codes codes = full_codes();
        write_terrain(dir, {"terrain.tga", ImageFormat::tga, true, columns, rows, shape.spacing_x,
                            shape.spacing_y, 2, 2, 0.0, 1000.0L, 1800.0L},
                      codes);
        const int width = 96, height = 72;
        const std::string command =
            "cd '" + dir.path().string() + "' && povray +I" QUELLTAR_SOURCE_DIR
            "/examples/terrain.pov +HIterrain.inc +Oview.ppm +FP8 -D -V -A +W" +
            std::to_string(width) + " +H" + std::to_string(height) + " >povray.log 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << testsupport::read_file(dir / "povray.log");
        const std::string bytes = testsupport::read_file(dir / "view.ppm");
        // A PPM of 8-bit samples: the pixels are its last 3 x width x height bytes.
        const std::size_t pixels = 3u * width * height;
        ASSERT_TRUE(bytes.rfind("P6", 0) == 0 && bytes.size() > pixels);
        ASSERT_NE(bytes.find("\n255\n"), std::string::npos);
        const auto bluer = [&](int x, int y) {
            const std::size_t at = bytes.size() - pixels + 3u * (static_cast<std::size_t>(y) * width + x);
            return static_cast<unsigned char>(bytes[at + 2]) > static_cast<unsigned char>(bytes[at]) + 4;
        };
        int border_terrain = 0, terrain = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const bool border = x == 0 || y == 0 || x == width - 1 || y == height - 1;
                terrain += !bluer(x, y);
                border_terrain += border && !bluer(x, y);
            }
        EXPECT_EQ(border_terrain, 0) << "the terrain reaches the picture's edge";
        EXPECT_GT(terrain, width * height / 10) << "the terrain fills a tenth of the picture";
    }
}

// The program's own image and include, from a DEM: POV-Ray finds on the
// bare height field of the --full image the height code / 65536 of every
// cell, and on Quelltar_Terrain the cell's elevation; the void cell is a
// hole that its neighbours surround, and the terrain's box is its size.
const char* const bare_probe_scene = R"(#version 3.7;
global_settings { assumed_gamma 1.0 }
#declare Field = height_field { tga "terrain.tga" smooth }
#declare Normal = <0, 0, 0>;
#declare Inside = 1e-6;
#fopen Out "bare.txt" write
#for (R, 0, ROWS - 1)
  #for (C, 0, COLUMNS - 1)
    #declare X = min(max(C / (COLUMNS - 1), Inside), 1 - Inside);
    #declare Z = min(max(R / (ROWS - 1), Inside), 1 - Inside);
    #declare Hit = trace(Field, <X, 2, Z>, -y, Normal);
    #write(Out, str(Hit.y, 0, 12), "\n")
  #end
#end
#fclose Out
)";

TEST_F(PovrayInclude, ProgramsFullImageTracesAsItsCodesAndItsIncludeInMetres)
{
    std::vector<std::vector<int>> profiles(columns);
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r)
            profiles[c].push_back(1200 + (c * 131 + r * 257 + c * r * 41) % 600);
    profiles[1][0] = 1000;  // the lowest and the highest elevation
    profiles[5][3] = 1850;
    profiles[3][2] = -32767;  // a void in the middle
    TempDir dir;
    testsupport::write_file(dir / "in.dem", testsupport::dem_from_columns(profiles, 900, 2000));
    const testsupport::RunResult run = testsupport::run_quelltar_with(
        {"-q", "--full", "--inc", "terrain.inc", "in.dem", "terrain.tga"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;

    const std::string image = testsupport::read_file(dir / "terrain.tga");
    ASSERT_EQ(image.size(), 18u + 3u * columns * rows);
    const auto code_at = [&](int r, int c) {
        const std::size_t at = 18u + 3u * (static_cast<std::size_t>(r) * columns + c);
        return static_cast<unsigned char>(image[at + 1]) | static_cast<unsigned char>(image[at + 2]) << 8;
    };
    std::string bare = bare_probe_scene;
    for (const auto& [name, value] : {std::pair{"ROWS", rows}, std::pair{"COLUMNS", columns}})
        for (std::size_t at; (at = bare.find(name)) != std::string::npos;)
            bare.replace(at, std::string(name).size(), std::to_string(value));
    testsupport::write_file(dir / "bare.pov", bare);
    const std::string command = "cd '" + dir.path().string() +
                                "' && povray +Ibare.pov -D -F +W1 +H1 >bare.log 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << testsupport::read_file(dir / "bare.log");
    std::istringstream bare_heights(testsupport::read_file(dir / "bare.txt"));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            double got = 0;
            ASSERT_TRUE(bare_heights >> got);
            EXPECT_NEAR(got, code_at(r, c) / 65536.0, edge_slack(r, c) / 65536.0)
                << "code " << code_at(r, c) << " at column " << c << ", row " << r;
        }

    const Traced traced = trace_terrain(dir);
    ASSERT_FALSE(traced.heights.empty());
    const double step = (1850.0 - 1000.0) / 65534.0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const double got = traced.heights[r][c];
            if (r == 2 && c == 3) {
                EXPECT_EQ(code_at(r, c), 0);
                EXPECT_TRUE(std::isnan(got)) << "a ray through the void hit the terrain at " << got;
                continue;
            }
            ASSERT_FALSE(std::isnan(got)) << "a ray missed the cell at column " << c << ", row " << r;
            EXPECT_NEAR(got, 1000.0 + (code_at(r, c) - 1) * step, edge_slack(r, c) * step)
                << "column " << c << ", row " << r;
            EXPECT_NEAR(got, profiles[c][r], 0.5 * step + edge_slack(r, c) * step);
        }
    const Terrain metres{"terrain.tga", ImageFormat::tga, true, columns, rows, 30.0, 30.0, 2, 2,
                         0.0, 1000.0L, 1850.0L};
    expect_box_is_size(traced, {1.0, 1.0, 1.0}, metres, columns, rows);

    // The same terrain as PNG and as PGM, each through its own include.
    for (const char* image : {"terrain.png", "terrain.pgm"}) {
        SCOPED_TRACE(image);
        const testsupport::RunResult other = testsupport::run_quelltar_with(
            {"-q", "--full", "--inc", "terrain.inc", "in.dem", image}, dir.path());
        ASSERT_EQ(other.status, 0) << other.err;
        const std::string include = testsupport::read_file(dir / "terrain.inc");
        EXPECT_NE(include.find(std::string("  ") + (image + 8) + " \"" + image + "\""),
                  std::string::npos)
            << include;
        const Traced again = trace_terrain(dir);
        ASSERT_FALSE(again.heights.empty());
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                if (std::isnan(traced.heights[r][c])) {
                    EXPECT_TRUE(std::isnan(again.heights[r][c]));
                    continue;
                }
                EXPECT_NEAR(again.heights[r][c], traced.heights[r][c], 1e-6)
                    << "column " << c << ", row " << r;
            }
    }
}

}  // namespace

namespace {

// A path of exactly `length` bytes under folders of 100-byte names, ending
// in `last` and ".tga"; its folders made in `dir`.
std::string image_path(const TempDir& dir, std::size_t length, const std::string& last)
{
    std::string path;
    while (length - path.size() > 200) {
        path += std::string(99, 'd') + "/";
        std::filesystem::create_directory(dir / path);
    }
    return path + last + std::string(length - path.size() - last.size() - 4, 'z') + ".tga";
}

// POV-Ray's parser holds string literals of at most 255 bytes: names beyond
// that, with or without characters spelt by chr(), must still open.
TEST_F(PovrayInclude, ImageNamesOfAnyLengthOpenFromTheInclude)
{
    std::vector<std::vector<int>> profiles(columns);
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r)
            profiles[c].push_back(100 + c * 17 + r * 3 + c * r);
    TempDir dir;
    testsupport::write_file(dir / "in.dem", testsupport::dem_from_columns(profiles, 0, 300));
    const auto convert = [&](const std::string& image) {
        return testsupport::run_quelltar_with({"-q", "--full", "--inc", "terrain.inc", "in.dem", image},
                                              dir.path());
    };
    ASSERT_EQ(convert("terrain.tga").status, 0);
    const Traced reference = trace_terrain(dir);
    ASSERT_FALSE(reference.heights.empty());

    for (const auto& [length, last] : {std::pair<std::size_t, std::string>{255, ""},
                                       {256, ""},
                                       {257, "q\"b\\"},
                                       {600, ""},
                                       {600, "q\"b\\"}}) {
        const std::string image = image_path(dir, length, last);
        SCOPED_TRACE(std::to_string(image.size()) + " bytes: " + image);
        const testsupport::RunResult run = convert(image);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        std::filesystem::remove(dir / "terrain.tga");
        const Traced traced = trace_terrain(dir);
        ASSERT_FALSE(traced.heights.empty());
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                EXPECT_EQ(traced.heights[r][c], reference.heights[r][c]) << "column " << c << ", row " << r;
        std::filesystem::remove(dir / image);
    }
}

}  // namespace
