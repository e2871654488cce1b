// Cross-cutting: whole conversions rendered by POV-Ray, single and stitched.
// Converts generated DEM files of known terrain, single and stitched, renders
// each height field with POV-Ray from straight above (terrain.pov) and reads
// the heights back from the picture. Exit status 0 when every check holds,
// 1 when one fails, 77 when povray is not installed (1 under CI).

#include "support/dem_writer.h"
#include "support/run_program.h"
#include "support/tools.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using testsupport::TempDir;

// Each image pixel is rendered as a block of 3 x 3; the middle one lies on
// the elevation (see terrain.pov).
constexpr int render_scale = 3;

// A pixel's height is level x 255, and POV-Ray's 16-bit grey is that height.
constexpr int height_per_level = 255;

// How far a rendered grey may stray from the height: a quarter of a level.
constexpr int grey_tolerance = height_per_level / 4;

// Levels west to east, each profile south to north: levels[x][y].
using Levels = std::vector<std::vector<int>>;

int failures = 0;

void check(bool holds, const std::string& what)
{
    if (!holds) {
        ++failures;
        std::fprintf(stderr, "FAILED: %s\n", what.c_str());
    }
}

// A picture of 16-bit grey levels, row 0 at the top.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<int> grey;
    int at(int column, int row) const { return grey[static_cast<std::size_t>(row) * width + column]; }
};

// Reads a binary PPM (P6) of any depth; comment lines may stand between the
// header's numbers. Every pixel is taken from its red channel.
Picture read_ppm(const std::string& bytes)
{
    std::size_t at = 0;
    std::vector<std::string> fields;
    while (fields.size() < 4 && at < bytes.size()) {
        if (bytes[at] == '#') {
            at = bytes.find('\n', at);
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(bytes[at]))) {
            ++at;
            continue;
        }
        const std::size_t end = bytes.find_first_of(" \t\r\n", at);
        fields.push_back(bytes.substr(at, end - at));
        at = end;
    }
    Picture picture;
    if (fields.size() < 4 || fields[0] != "P6" || at == std::string::npos)
        return picture;
    ++at;
    picture.width = std::stoi(fields[1]);
    picture.height = std::stoi(fields[2]);
    const int wide = std::stoi(fields[3]) > 255 ? 2 : 1;
    const std::size_t count = static_cast<std::size_t>(picture.width) * picture.height;
    if (bytes.size() < at + count * 3 * wide)
        return Picture{};
    for (std::size_t p = 0; p < count; ++p) {
        const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[at + k]); };
        const std::size_t red = p * 3 * wide;
        picture.grey.push_back(wide == 2 ? byte(red) * 256 + byte(red + 1) : byte(red) * 257);
    }
    return picture;
}

// Renders the folder's terrain.tga, or its terrain.png, of the given size
// into `view`; whether POV-Ray rendered it.
bool render(const TempDir& dir, int columns, int rows, bool png, const std::string& view)
{
    const std::string command =
        "cd '" + dir.path().string() + "' && povray +I" + QUELLTAR_SCENE + " +O" + view +
        " +FP16 -D -V -A -GA File_Gamma=1.0" + " +W" + std::to_string(render_scale * columns) +
        " +H" + std::to_string(render_scale * rows) + " Declare=Columns=" +
        std::to_string(columns) + " Declare=Rows=" + std::to_string(rows) +
        " Declare=Png=" + (png ? "1" : "0") + " >povray.log 2>&1";
    if (std::system(command.c_str()) != 0) {
        check(false, "povray rendered the scene:\n" + testsupport::read_file(dir / "povray.log"));
        return false;
    }
    return true;
}

// The same conversion on the command line into terrain.png renders as the
// TGA's picture, every pixel's grey the same (the pictures' headers differ
// by their render times): the PNG carries the same heights.
void expect_png_renders_as_tga(const TempDir& dir, std::vector<std::string> inputs, int columns,
                               int rows, const std::string& what)
{
    inputs.insert(inputs.begin(), "-q");
    inputs.push_back("terrain.png");
    const auto run = testsupport::run_quelltar_with(inputs, dir.path());
    check(run.status == 0 && run.err.empty(), what + ": PNG conversion ran cleanly: " + run.err);
    if (!render(dir, columns, rows, true, "png_view.ppm"))
        return;
    const Picture tga_view = read_ppm(testsupport::read_file(dir / "view.ppm"));
    const Picture png_view = read_ppm(testsupport::read_file(dir / "png_view.ppm"));
    check(!tga_view.grey.empty() && png_view.width == tga_view.width &&
              png_view.height == tga_view.height && png_view.grey == tga_view.grey,
          what + ": the PNG renders into the TGA's picture");
}

// Converts in the folder with the given console input, then renders the
// resulting terrain.tga of the given size. Returns an empty picture after
// reporting what went wrong.
Picture convert_and_render(const TempDir& dir, const std::string& input, int columns, int rows)
{
    const auto run = testsupport::run_quelltar(input, dir.path());
    check(run.status == 0 && run.err.empty(), "conversion ran cleanly: " + run.err);
    if (!render(dir, columns, rows, false, "view.ppm"))
        return {};
    Picture picture = read_ppm(testsupport::read_file(dir / "view.ppm"));
    check(picture.width == render_scale * columns && picture.height == render_scale * rows,
          "the picture has the size asked for");
    return picture;
}

// The grey where the elevation of profile x, cell y (from the south) is drawn.
int grey_at(const Picture& picture, int x, int y, int rows)
{
    return picture.at(render_scale * x + 1, render_scale * (rows - 1 - y) + 1);
}

// Every elevation off the outer edge (where the rays graze the field's
// border) must show its own height: any flip, mirror or transpose of the
// terrain, or a wrong split of the height over red and green, shows here.
void expect_heights(const Picture& picture, const Levels& levels, const std::string& what)
{
    const int columns = static_cast<int>(levels.size());
    const int rows = static_cast<int>(levels[0].size());
    if (picture.grey.empty())
        return;
    int wrong = 0;
    for (int x = 1; x + 1 < columns; ++x)
        for (int y = 1; y + 1 < rows; ++y) {
            const int expected = std::max(levels[x][y], 1) * height_per_level;
            const int got = grey_at(picture, x, y, rows);
            if (std::abs(got - expected) > grey_tolerance && ++wrong <= 10)
                check(false, what + ": profile " + std::to_string(x) + ", elevation " +
                                 std::to_string(y) + " rendered as height " +
                                 std::to_string(got) + ", expected " + std::to_string(expected));
        }
    check(wrong == 0, what + ": every rendered height matches its elevation");
}

// A ramp rising from west to east, with a low notch cut into its northern
// part, west of the middle: level 20 + 10 x, and 5 inside the notch.
Levels ramp_with_notch(int columns, int rows)
{
    Levels levels(columns, std::vector<int>(rows));
    for (int x = 0; x < columns; ++x)
        for (int y = 0; y < rows; ++y) {
            const bool notch = x >= 2 && x <= columns / 2 - 2 && y >= rows - 5 && y <= rows - 2;
            levels[x][y] = notch ? 5 : 20 + 10 * x;
        }
    return levels;
}

void check_single_file()
{
    const int columns = 16, rows = 12;
    const Levels levels = ramp_with_notch(columns, rows);
    TempDir dir;
    testsupport::write_file(dir / "ramp.dem", testsupport::dem_from_columns(levels, 0.0, 254.0));
    const Picture picture = convert_and_render(
        dir, testsupport::mode1_input("ramp.dem", "terrain.tga"), columns, rows);
    if (picture.grey.empty())
        return;
    for (int x = 2; x + 1 < columns; ++x)
        check(grey_at(picture, x, 1, rows) > grey_at(picture, x - 1, 1, rows),
              "the south edge grows brighter eastward, at profile " + std::to_string(x));
    const int notch_x = 3, notch_y = rows - 3;
    check(grey_at(picture, notch_x, notch_y, rows) < grey_at(picture, notch_x, 2, rows),
          "the notch is at the top of the picture, north");
    check(grey_at(picture, notch_x, notch_y, rows) <
              grey_at(picture, columns - 1 - notch_x, notch_y, rows),
          "the notch is on the left of the picture, west");
    expect_heights(picture, levels, "single file");
    expect_png_renders_as_tga(dir, {"ramp.dem"}, columns, rows, "single file");
}

// Two files side by side: the first, a ramp with its notch, on the left;
// the second, a high plain, on the right. Both lose their first
// (southernmost) elevation, which is given a value seen nowhere else.
void check_stitched_pair()
{
    const int west_columns = 10, east_columns = 6, rows = 12;
    Levels west = ramp_with_notch(west_columns, rows + 1);
    Levels east(east_columns, std::vector<int>(rows + 1, 220));
    for (auto& profile : west)
        profile[0] = 250;
    for (auto& profile : east)
        profile[0] = 3;
    TempDir dir;
    testsupport::write_file(dir / "west.dem", testsupport::dem_from_columns(west, 0.0, 254.0));
    testsupport::write_file(dir / "east.dem", testsupport::dem_from_columns(
                                                  east, 0.0, 254.0, testsupport::tile_east_of({})));

    Levels stitched;
    for (const auto* part : {&west, &east})
        for (const auto& profile : *part)
            stitched.emplace_back(profile.begin() + 1, profile.end());
    const int columns = static_cast<int>(stitched.size());
    const Picture picture = convert_and_render(
        dir, testsupport::mode2_input("west.dem", "east.dem", "terrain.tga"), columns, rows);
    if (picture.grey.empty())
        return;
    for (int x = 2; x + 1 < west_columns; ++x)
        check(grey_at(picture, x, 1, rows) > grey_at(picture, x - 1, 1, rows),
              "the left part is the first file's ramp, at profile " + std::to_string(x));
    for (int x = west_columns + 1; x + 1 < columns; ++x)
        check(grey_at(picture, x, 1, rows) > grey_at(picture, west_columns - 2, 1, rows),
              "the right part is the second file's plain, at profile " + std::to_string(x));
    expect_heights(picture, stitched, "stitched pair");
    expect_png_renders_as_tga(dir, {"west.dem", "east.dem"}, columns, rows, "stitched pair");
}

}  // namespace

int main()
{
    if (!testsupport::on_path("povray")) {
        std::puts(testsupport::in_ci() ? "povray is not on the PATH, and CI runs every cross-check"
                                       : "povray is not on the PATH: not checked");
        return testsupport::missing_tool_status();
    }
    check_single_file();
    check_stitched_pair();
    if (failures == 0)
        std::puts("POV-Ray reads the height fields as the terrain they were made from");
    return failures == 0 ? 0 : 1;
}
