#include "support/dem_writer.h"
#include "support/run_program.h"
#include "support/transcript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testsupport::RunResult;
using testsupport::TempDir;
using Columns = std::vector<std::vector<int>>;
using Image = std::vector<std::vector<int>>;  // image rows, bottom row first

constexpr int N = 255;  // a no-data pixel, FF FF FF

// The 18-byte TGA header, then three bytes per pixel.
constexpr std::size_t tga_header_length = 18;

struct Tga {
    int width = 0;
    int height = 0;
    Image levels;  // the level each pixel codes, N for white
};

// Reads a height field back into levels: blue 255, green the low and red
// the high byte of level x 255; white is no-data.
Tga decode(const std::string& bytes)
{
    Tga tga;
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes.at(k)); };
    tga.width = byte(12) | byte(13) << 8;
    tga.height = byte(14) | byte(15) << 8;
    std::size_t k = tga_header_length;
    for (int i = 0; i < tga.height; ++i) {
        std::vector<int> row;
        for (int j = 0; j < tga.width; ++j, k += 3) {
            const int height = byte(k + 1) | byte(k + 2) << 8;
            if (byte(k) == 255 && height == 0xFFFF)
                row.push_back(N);
            else if (byte(k) == 255 && height % 255 == 0)
                row.push_back(height / 255);
            else
                row.push_back(-1);
        }
        tga.levels.push_back(row);
    }
    return tga;
}

// The numbers the stitch prints after "rows is: ", "array_limit is: " (both
// times) and "scratch1 is: ", in order.
std::vector<std::string> stitch_lines(const std::string& out)
{
    std::vector<std::string> found;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        for (const char* key : {"rows is: ", "array_limit is: ", "scratch1 is: "})
            if (line.rfind(key, 0) == 0 && line.rfind("rows is:  ", 0) != 0)
                found.push_back(line);
    return found;
}

// The expected image of two files whose profiles hold elevations only (no
// voids), each header with a range of 254 so that a level is elevation
// less minimum: the first elevation row goes, the first file's profiles
// fill the left and the second's the right; the height is the first
// file's, and rows the second file does not reach are white.
Image expected_stitch(const Columns& first, int first_min, const Columns& second, int second_min)
{
    const auto longest = [](const Columns& c) {
        std::size_t n = 0;
        for (const auto& p : c)
            n = std::max(n, p.size());
        return n;
    };
    const std::size_t height = longest(first) > 0 ? longest(first) - 1 : 0;
    Image image(height);
    for (std::size_t i = 0; i < height; ++i) {
        for (const auto& p : first)
            image[i].push_back(p.at(i + 1) - first_min);
        for (const auto& p : second)
            image[i].push_back(i + 1 < p.size() ? p[i + 1] - second_min : N);
    }
    return image;
}

// Profiles of a given count and length whose elevations depend on both
// indices, differently for each seed, within 2 to 252 of the minimum.
Columns terrain(int profiles, int length, int seed, int minimum = 0)
{
    Columns columns(profiles);
    for (int p = 0; p < profiles; ++p)
        for (int k = 0; k < length; ++k)
            columns[p].push_back(minimum + 2 + (p * (7 + seed) + k * (13 + 2 * seed) + 31 * seed) % 250);
    return columns;
}

struct Pair {
    const char* name;
    Columns first;
    int first_min;
    Columns second;
    int second_min;
};

void PrintTo(const Pair& pair, std::ostream* os) { *os << pair.name; }

// The second file is the tile east of the first.
const testsupport::DemHeader east_header = testsupport::tile_east_of({});

RunResult stitch(const TempDir& dir, const Pair& pair)
{
    testsupport::write_file(dir / "west.dem",
                            testsupport::dem_from_columns(pair.first, pair.first_min,
                                                          pair.first_min + 254));
    testsupport::write_file(dir / "east.dem",
                            testsupport::dem_from_columns(pair.second, pair.second_min,
                                                          pair.second_min + 254, east_header));
    return testsupport::run_quelltar(testsupport::mode2_input("west.dem", "east.dem", "out.tga"),
                                     dir.path());
}

class StitchedPair : public testing::TestWithParam<Pair> {};

TEST_P(StitchedPair, ImageIsFirstFileLeftSecondRightLessFirstRow)
{
    const Pair& pair = GetParam();
    TempDir dir;
    const RunResult run = stitch(dir, pair);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    const Image expected = expected_stitch(pair.first, pair.first_min, pair.second, pair.second_min);
    const int width = static_cast<int>(pair.first.size() + pair.second.size());
    const std::string bytes = testsupport::read_file(dir / "out.tga");
    ASSERT_EQ(bytes.size(), tga_header_length + 3 * width * expected.size());
    const Tga tga = decode(bytes);
    EXPECT_EQ(tga.width, width);
    EXPECT_EQ(tga.height, static_cast<int>(expected.size()));
    ASSERT_EQ(tga.levels.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(tga.levels[i], expected[i]) << "image row " << i + 1 << " from the bottom";

    const std::vector<std::string> lines = {
        "rows is: " + std::to_string(pair.first.size()),
        "array_limit is: " + std::to_string(expected.size()),
        "array_limit is: " + std::to_string(expected.size()),
        "scratch1 is: " + std::to_string(width)};
    EXPECT_EQ(stitch_lines(run.out), lines);
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, StitchedPair,
    testing::Values(
        Pair{"ThreeByFourTwice", terrain(3, 4, 1), 0, terrain(3, 4, 2), 0},
        Pair{"EachHalfQuantizedByItsOwnHeader",
             {{300, 354, 110}, {200, 300, 250}, {354, 120, 300}}, 100,
             {{300, 454, 210}, {400, 300, 205}, {220, 333, 300}}, 200},
        Pair{"SecondFileLongerKeepsFirstHeight", terrain(3, 4, 3), 0, terrain(3, 6, 4), 0},
        Pair{"SecondFileShorterLeavesWhiteAbove", terrain(3, 6, 5), 0, terrain(3, 3, 6), 0},
        Pair{"SecondFileOfOneElevationIsWhite", terrain(3, 4, 21), 0, {{5}, {6}}, 0},
        Pair{"SecondFileHasMoreProfiles", terrain(3, 4, 7), 0, terrain(5, 4, 8), 0},
        Pair{"SecondFileMoreProfilesAndLonger", terrain(3, 4, 9), 0, terrain(5, 7, 10), 0},
        Pair{"SecondProfilesLongerThan1500", terrain(3, 5, 11), 0, terrain(2, 1700, 12), 0},
        Pair{"FirstProfilesLongerThan1500", terrain(2, 1601, 13), 0, terrain(3, 4, 14), 0},
        Pair{"Widths800And700Fill1500", terrain(800, 3, 15), 0, terrain(700, 3, 16), 0},
        Pair{"Widths900And800SizedToFit", terrain(900, 3, 17), 0, terrain(800, 3, 18), 0},
        Pair{"Widths700And800SizedToFit", terrain(700, 3, 19), 0, terrain(800, 4, 20), 0}),
    [](const testing::TestParamInfo<Pair>& info) { return std::string(info.param.name); });

// The header report the program prints for a file written with the
// default header of the DEM writer and an elevation range of 0 to 254.
std::string header_report(int profiles, const testsupport::DemHeader& header = {})
{
    return transcript::header_report(0, 254, "1.00000", "0.00000", profiles, header);
}

TEST(StitchDialogue, WholeStandardOutputOfThreeByFourPair)
{
    TempDir dir;
    const RunResult run = stitch(dir, Pair{"", terrain(3, 4, 1), 0, terrain(3, 4, 2), 0});
    ASSERT_EQ(run.status, 0) << run.err;

    // Three banner lines carry the program's own words; each is a tab and a
    // frame of "*", 47 characters, "*".
    const std::vector<std::string> own = transcript::own_lines_in(run.out);
    ASSERT_EQ(own.size(), 3u);
    for (const std::string& line : own) {
        EXPECT_EQ(line.size(), 1 + transcript::frame_width) << line;
        EXPECT_EQ(line.substr(0, 2), "\t*") << line;
        EXPECT_EQ(line.back(), '*') << line;
    }

    std::string expected = transcript::screen_to_menu({own[0], own[1], own[2]});
    expected += transcript::input_prompt() + transcript::input_prompt() +
                transcript::output_prompt();
    expected += header_report(3) +
                "\nProcessing....\n\n"
                "columns is  :4\n\n"
                "rows is: 3\n"
                "array_limit is: 3\n";
    expected += header_report(3, east_header) +
                "\nProcessing....\n\n"
                "columns is  :4\n\n"
                "array_limit is: 3\n"
                "scratch1 is: 6\n" +
                transcript::teardown();
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(testsupport::read_file(dir / "out.tga").size(), 72u);
}

// The ends of short profiles leave no-data runs in the rows; the repair
// stretches them away in each half. West: the first profile is short, so
// rows 2 and 3 lead with no-data; east: the last one is short, so they
// trail. Row i of an output grid holds elevation i + 1 of each profile.
TEST(StitchRepair, NoDataEndsOfRowsAreStretchedInEachHalf)
{
    TempDir dir;
    const Columns west = {{10, 11}, {20, 21, 22, 23}, {30, 31, 32, 33}};
    const Columns east = {{40, 41, 42, 43}, {50, 51, 52, 53}, {60, 61}};
    testsupport::write_file(dir / "west.dem", testsupport::dem_from_columns(west, 0, 254));
    testsupport::write_file(dir / "east.dem",
                            testsupport::dem_from_columns(east, 0, 254, east_header));
    const RunResult run = testsupport::run_quelltar(
        testsupport::mode2_input("west.dem", "east.dem", "out.tga"), dir.path());
    ASSERT_EQ(run.status, 0) << run.err;

    // West rows N 22 32 and N 23 33: lead 1 over three cells takes cells
    // 2 2 3. East rows 42 52 N and 43 53 N: lag 1 takes cells 1 2 2.
    const Image expected = {{11, 21, 31, 41, 51, 61},
                            {22, 22, 32, 42, 52, 52},
                            {23, 23, 33, 43, 53, 53}};
    const Tga tga = decode(testsupport::read_file(dir / "out.tga"));
    EXPECT_EQ(tga.width, 6);
    EXPECT_EQ(tga.levels, expected);
}

TEST(StitchRepair, SameFileTwiceGivesItsRepairedImageTwice)
{
    TempDir dir;
    const Columns west = {{10, 11, 12, 13}, {20, 21, 22, 23}, {30, 31}};
    testsupport::write_file(dir / "one.dem", testsupport::dem_from_columns(west, 0, 254));
    const RunResult run = testsupport::run_quelltar(
        testsupport::mode2_input("one.dem", "one.dem", "out.tga"), dir.path());
    ASSERT_EQ(run.status, 0) << run.err;

    // Rows 12 22 N and 13 23 N: lag 1 over three cells takes cells 1 2 2.
    const Image expected = {{11, 21, 31, 11, 21, 31},
                            {12, 22, 22, 12, 22, 22},
                            {13, 23, 23, 13, 23, 23}};
    const Tga tga = decode(testsupport::read_file(dir / "out.tga"));
    EXPECT_EQ(tga.width, 6);
    EXPECT_EQ(tga.levels, expected);
    EXPECT_EQ(stitch_lines(run.out),
              (std::vector<std::string>{"rows is: 3", "array_limit is: 3", "array_limit is: 3",
                                        "scratch1 is: 6"}));
}

class StitchHeight : public testing::TestWithParam<std::vector<int>> {};

// The first file's longest profile holds one elevation: after the first row
// goes no row is left, so the image is its header alone.
TEST_P(StitchHeight, FirstFileWithoutSecondElevationGivesHeaderOnly)
{
    TempDir dir;
    const std::vector<int>& profile = GetParam();
    const Pair pair{"", {profile, profile, profile}, 0, terrain(4, 4, 3), 0};
    const RunResult run = stitch(dir, pair);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string bytes = testsupport::read_file(dir / "out.tga");
    ASSERT_EQ(bytes.size(), tga_header_length);
    const Tga tga = decode(bytes);
    EXPECT_EQ(tga.width, 7);
    EXPECT_EQ(tga.height, 0);
    EXPECT_EQ(stitch_lines(run.out),
              (std::vector<std::string>{"rows is: 3", "array_limit is: 0", "array_limit is: 0",
                                        "scratch1 is: 7"}));
}

INSTANTIATE_TEST_SUITE_P(ShortFirstFile, StitchHeight,
                         testing::Values(std::vector<int>{10}),
                         [](const testing::TestParamInfo<std::vector<int>>&) {
                             return std::string("OneElevation");
                         });

class StitchOfEmptyProfiles : public testing::TestWithParam<Pair> {};

// A file whose every profile is empty gives no image, whichever side it is.
TEST_P(StitchOfEmptyProfiles, EndsWithTheErrorNamingThatFile)
{
    TempDir dir;
    const RunResult run = stitch(dir, GetParam());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, std::string("quelltar: ") + GetParam().name + ".dem holds no elevations\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "out.tga"));
}

INSTANTIATE_TEST_SUITE_P(EitherFile, StitchOfEmptyProfiles,
                         testing::Values(Pair{"west", {{}, {}, {}}, 0, terrain(4, 4, 3), 0},
                                         Pair{"east", terrain(4, 4, 3), 0, {{}, {}}, 0}),
                         [](const testing::TestParamInfo<Pair>& info) {
                             return std::string(info.param.name);
                         });

struct Widths {
    const char* name;
    int first;   // profile counts the headers declare
    int second;
    bool refused;
};

void PrintTo(const Widths& w, std::ostream* os) { *os << w.name; }

class StitchWidth : public testing::TestWithParam<Widths> {};

// The profile count is read from byte 861 on, so a standard record keeps
// only its last four digits; a five-digit count is read whole when it is
// written one place right of its column, from byte 861. The headers here
// declare more profiles than the files hold; the missing ones read as
// empty, which is enough to size the image.
std::string declaring(int profile_count)
{
    testsupport::DemHeader header;
    std::vector<testsupport::DemProfile> profiles(3);
    for (int p = 0; p < 3; ++p)
        profiles[p].elevations = {10 + p, 20 + p, 30 + p, 40 + p};
    std::string file = testsupport::dem_file(header, profiles);
    file.replace(859 - 1, 8, "  " + testsupport::dem_integer(profile_count, -6));
    return file;
}

TEST_P(StitchWidth, WidthsBeyond32767AreRefusedWithoutOutput)
{
    const Widths& w = GetParam();
    TempDir dir;
    testsupport::write_file(dir / "west.dem", declaring(w.first));
    testsupport::write_file(dir / "east.dem", declaring(w.second));
    const RunResult run = testsupport::run_quelltar(
        testsupport::mode2_input("west.dem", "east.dem", "out.tga"), dir.path());
    ASSERT_NE(run.out.find("rows is:  " + std::to_string(w.second) + "\n"), std::string::npos)
        << "the second header must declare its count whole";

    const std::string sum = std::to_string(w.first + w.second);
    if (w.refused) {
        EXPECT_EQ(run.status, 1);
        const std::string last = run.err.substr(run.err.rfind('\n', run.err.size() - 2) + 1);
        EXPECT_EQ(last.rfind("quelltar: ", 0), 0u) << run.err;
        EXPECT_NE(last.find(sum), std::string::npos) << last;
        EXPECT_FALSE(std::filesystem::exists(dir / "out.tga"));
        EXPECT_EQ(run.out.find("scratch1 is:"), std::string::npos);
        EXPECT_EQ(run.out.find("Done"), std::string::npos);
    } else {
        ASSERT_EQ(run.status, 0) << run.err;
        const Tga tga = decode(testsupport::read_file(dir / "out.tga"));
        EXPECT_EQ(tga.width, w.first + w.second);
        EXPECT_EQ(tga.height, 3);
        EXPECT_NE(run.out.find("scratch1 is: " + sum + "\n"), std::string::npos);
        // Image row 1 holds elevation 2 of the three profiles, 20 21 22,
        // then no-data; the lag stretch ends each half on the last of them.
        EXPECT_EQ(tga.levels.at(0).at(w.first - 1), 22);
        EXPECT_EQ(tga.levels.at(0).at(w.first + w.second - 1), 22);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Limits, StitchWidth,
    testing::Values(Widths{"Widths32767Accepted", 16000, 16767, false},
                    Widths{"Widths32768Refused", 16000, 16768, true},
                    Widths{"SecondAlone32767Refused", 2, 32767, true}),
    [](const testing::TestParamInfo<Widths>& info) { return std::string(info.param.name); });

}  // namespace
