#include "support/dem_writer.h"
#include "support/run_program.h"
#include "support/transcript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::mode1_input;
using testsupport::read_file;
using testsupport::run_quelltar;
using testsupport::TempDir;
using testsupport::write_file;

// Profiles west to east, each its elevations south to north.
using Columns = std::vector<std::vector<int>>;

// The no-data value of a grid cell, and the height of its white pixel.
constexpr int no_data = 255;
constexpr int no_data_height = 65535;

// With the header range 0 to 254 the quantization is the identity: slope 1,
// intercept 0, so every elevation from 0 to 254 is its own level.
std::string identity_dem(const Columns& columns)
{
    return testsupport::dem_from_columns(columns, 0.0, 254.0);
}

// The height a reader forms from a pixel, red x 256 + green, for a level.
int height_of_level(int level)
{
    if (level == no_data)
        return no_data_height;
    return std::max(level, 1) * 255;
}

// A decoded height field: `height(x, y)` with x from the left and y from
// the bottom row of the image.
struct Image {
    int width = 0;
    int height_rows = 0;
    std::vector<int> heights;
    int height(int x, int y) const { return heights[static_cast<std::size_t>(y) * width + x]; }
};

int byte_at(const std::string& file, std::size_t offset)
{
    return static_cast<unsigned char>(file[offset]);
}

// Decodes a type 2, 24-bit file with its origin at the bottom left, as a
// height-field reader does. Fails the test on any other layout.
Image decode(const std::string& file)
{
    Image image;
    EXPECT_GE(file.size(), 18u);
    if (file.size() < 18)
        return image;
    EXPECT_EQ(byte_at(file, 2), 2) << "image type";
    EXPECT_EQ(byte_at(file, 16), 24) << "bits per pixel";
    EXPECT_EQ(byte_at(file, 17), 0) << "image descriptor";
    image.width = byte_at(file, 12) + 256 * byte_at(file, 13);
    image.height_rows = byte_at(file, 14) + 256 * byte_at(file, 15);
    const std::size_t pixels = static_cast<std::size_t>(image.width) * image.height_rows;
    EXPECT_EQ(file.size(), 18 + 3 * pixels);
    if (file.size() != 18 + 3 * pixels)
        return image;
    for (std::size_t p = 0; p < pixels; ++p) {
        EXPECT_EQ(byte_at(file, 18 + 3 * p), 255) << "blue of pixel " << p;
        image.heights.push_back(byte_at(file, 20 + 3 * p) * 256 + byte_at(file, 19 + 3 * p));
    }
    return image;
}

// Checks every pixel against the profiles: profile j makes image column j,
// its elevation i (from the south) image row i from the bottom, and the
// cells above a short profile's end are white.
void expect_image_of(const std::string& file, const Columns& columns)
{
    std::size_t longest = 0;
    for (const auto& column : columns)
        longest = std::max(longest, column.size());
    const Image image = decode(file);
    ASSERT_EQ(image.width, static_cast<int>(columns.size()));
    ASSERT_EQ(image.height_rows, static_cast<int>(longest));
    ASSERT_EQ(file.size(), 18 + 3 * columns.size() * longest);
    int wrong = 0;
    for (std::size_t x = 0; x < columns.size(); ++x)
        for (std::size_t y = 0; y < longest; ++y) {
            const int level = y < columns[x].size() ? columns[x][y] : no_data;
            const int got = image.height(static_cast<int>(x), static_cast<int>(y));
            if (got != height_of_level(level) && ++wrong <= 10)
                ADD_FAILURE() << "pixel at column " << x << ", row " << y
                              << " from the bottom has height " << got << ", expected "
                              << height_of_level(level);
        }
    EXPECT_EQ(wrong, 0) << "pixels with the wrong height";
}

struct Converted {
    testsupport::RunResult run;
    std::string tga;
};

Converted convert(const TempDir& dir, const std::string& dem)
{
    write_file(dir / "in.dem", dem);
    Converted converted{run_quelltar(mode1_input("in.dem", "out.tga"), dir.path()), {}};
    converted.tga = read_file(dir / "out.tga");
    return converted;
}

void expect_clean_run(const testsupport::RunResult& run, const std::string& diagnostics = "")
{
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.signal, 0);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.err, diagnostics);
}

TEST(SingleFile, WorkedExampleFromADemIsThirtySixBytes)
{
    TempDir dir;
    const auto converted = convert(dir, identity_dem({{0, 1, 254}, {2, 100}}));
    expect_clean_run(converted.run);
    const std::string expected{
        "\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00\x18\x00"
        "\xFF\xFF\x00\xFF\xFE\x01"
        "\xFF\xFF\x00\xFF\x9C\x63"
        "\xFF\x02\xFD\xFF\xFF\xFF",
        36};
    EXPECT_EQ(converted.tga, expected);
}

struct Terrain {
    const char* name;
    Columns columns;
};

// An "F" standing upright on the map, five profiles by seven elevations:
// its stem on the westernmost profile, its long arm along the north edge,
// its short arm half way up. A flip, a mirror or a transpose moves it.
Columns letter_f()
{
    constexpr int stroke = 200;
    Columns columns(5, std::vector<int>(7));
    for (int x = 0; x < 5; ++x)
        for (int y = 0; y < 7; ++y) {
            const bool on_f = x == 0 || y == 6 || (y == 3 && x < 3);
            columns[x][y] = on_f ? stroke : 10 + 3 * x + y;
        }
    return columns;
}

// Every profile the same length: no cell is padded.
Columns equal_lengths()
{
    Columns columns;
    for (int x = 0; x < 4; ++x) {
        std::vector<int> column;
        for (int y = 0; y < 6; ++y)
            column.push_back(2 + 40 * x + 5 * y);
        columns.push_back(column);
    }
    return columns;
}

void PrintTo(const Terrain& terrain, std::ostream* os)
{
    *os << terrain.name;
}

class SingleFileTerrain : public testing::TestWithParam<Terrain> {};

TEST_P(SingleFileTerrain, EveryPixelHoldsItsElevationNorthUpWestLeft)
{
    TempDir dir;
    const auto converted = convert(dir, identity_dem(GetParam().columns));
    expect_clean_run(converted.run);
    expect_image_of(converted.tga, GetParam().columns);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, SingleFileTerrain,
    testing::Values(
        Terrain{"LetterF", letter_f()},
        Terrain{"EqualLengthsHaveNoNoDataPixel", equal_lengths()},
        Terrain{"ShortMiddleProfileIsWhiteAboveItsEnd",
                {{10, 20, 30, 40, 50, 60}, {11, 21, 31}, {12, 22, 32, 42, 52, 62}}},
        Terrain{"ShortLastProfile", {{5, 6, 7, 8}, {9, 10, 11, 12}, {13}}},
        Terrain{"EmptyProfileIsAWhiteColumn", {{100, 101, 102}, {}, {103, 104, 105}}},
        Terrain{"SingleProfile", {{3, 2, 1, 0, 254}}},
        Terrain{"SingleElevationPerProfile", {{7}, {70}, {170}}},
        Terrain{"LineFeedAndCarriageReturnLevels", {{10, 13, 26}, {246, 243, 10}}}),
    [](const testing::TestParamInfo<Terrain>& info) { return std::string(info.param.name); });

// Profiles longer than the grids hold as designed get grids sized to fit.
TEST(SingleFile, ProfileOfTwoThousandElevationsIsConvertedWhole)
{
    const std::vector<int> lengths = {2000, 1500, 1, 1999};
    Columns columns;
    for (std::size_t x = 0; x < lengths.size(); ++x) {
        std::vector<int> column;
        for (int y = 0; y < lengths[x]; ++y)
            column.push_back((7 * y + 31 * static_cast<int>(x)) % 255);
        columns.push_back(column);
    }
    TempDir dir;
    const auto converted = convert(dir, identity_dem(columns));
    expect_clean_run(converted.run);
    EXPECT_NE(converted.run.out.find("columns is  :2000\n\n"), std::string::npos);
    expect_image_of(converted.tga, columns);
}

TEST(SingleFile, ExistingLongerOutputIsReplacedByTheImageAlone)
{
    TempDir dir;
    write_file(dir / "out.tga", std::string(5000, 'x'));
    const Columns columns = {{1, 2}, {3, 4}};
    const auto converted = convert(dir, identity_dem(columns));
    expect_clean_run(converted.run);
    expect_image_of(converted.tga, columns);
}

TEST(SingleFile, StandardOutputIsTheWholeDialogueByteForByte)
{
    // Three profiles of 5, 7 and 6 elevations between 1000 and 2000 metres.
    const Columns columns = {{1000, 1100, 1200, 1300, 1400},
                             {2000, 1900, 1800, 1700, 1600, 1500, 1400},
                             {1000, 1500, 2000, 1500, 1000, 1250}};
    TempDir dir;
    write_file(dir / "in.dem", testsupport::dem_from_columns(columns, 1000.0, 2000.0));
    const auto run =
        run_quelltar("k1\nmissing.dem\nin.dem\nout.tga\nk", dir.path());
    expect_clean_run(run, transcript::cannot_open_line("missing.dem", "No such file or directory"));

    // The banner's three lines about the program are taken from the run after
    // their frame is checked.
    const std::vector<std::string> own = transcript::own_lines_in(run.out);
    ASSERT_EQ(own.size(), 3u);
    for (const std::string& line : own) {
        EXPECT_EQ(line.size(), 50u) << line;
        EXPECT_EQ(line.substr(0, 2), "\t*") << line;
        EXPECT_EQ(line.back(), '*') << line;
    }
    const std::string expected =
        transcript::screen_to_menu({own[0], own[1], own[2]}) + transcript::input_prompt() +
        transcript::cannot_open("missing.dem") + transcript::input_prompt() +
        transcript::output_prompt() +
        transcript::header_report(1000, 2000, "0.25400", "-254.00000", 3) +
        "\nProcessing....\n\n" + "columns is  :7\n\n" + transcript::teardown();
    EXPECT_EQ(run.out, expected);

    // 1000 m is level 0, 1500 m level 127 and 2000 m level 254; between them
    // (elevation - 1000) x 0.254, truncated.
    const Columns levels = {{0, 25, 50, 76, 101},
                            {254, 228, 203, 177, 152, 127, 101},
                            {0, 127, 254, 127, 0, 63}};
    expect_image_of(read_file(dir / "out.tga"), levels);
}

struct ErrorRun {
    testsupport::RunResult run;
    fs::path output;
};

void expect_failed_run(const ErrorRun& failed, const std::string& message)
{
    EXPECT_EQ(failed.run.status, 1);
    EXPECT_EQ(failed.run.signal, 0);
    EXPECT_FALSE(failed.run.timed_out);
    // Warnings may come first; the error is the last line.
    const std::string last = "quelltar: " + message + "\n";
    const std::string& err = failed.run.err;
    EXPECT_TRUE(err.size() >= last.size() && err.compare(err.size() - last.size(), last.size(), last) == 0)
        << err;
    for (std::size_t start = 0; start < err.size(); start = err.find('\n', start) + 1)
        EXPECT_EQ(err.compare(start, 10, "quelltar: "), 0) << err;
    EXPECT_EQ(failed.run.out.find("Done"), std::string::npos) << "the teardown ran";
    EXPECT_FALSE(fs::exists(fs::symlink_status(failed.output)))
        << "a partial image is left behind";
}

// Bytes 859-864 of the type A record: the number of profiles.
constexpr std::size_t profile_count_field = 858;

struct ProfileCountCase {
    const char* name;
    int count;
};

void PrintTo(const ProfileCountCase& count, std::ostream* os)
{
    *os << count.count;
}

class SingleFileProfileCount : public testing::TestWithParam<ProfileCountCase> {};

TEST_P(SingleFileProfileCount, BelowOneIsRefusedNamingTheFile)
{
    testsupport::DemProfile profile;
    profile.elevations = {1, 2, 3};
    std::string dem = testsupport::dem_file(testsupport::DemHeader{}, {profile});
    dem.replace(profile_count_field, 6, testsupport::dem_integer(GetParam().count));
    TempDir dir;
    write_file(dir / "flat.dem", dem);
    const ErrorRun failed{run_quelltar(mode1_input("flat.dem", "out.tga"), dir.path()),
                          dir / "out.tga"};
    expect_failed_run(failed, "flat.dem has no profiles (profile count " +
                                  std::to_string(GetParam().count) + ")");
}

INSTANTIATE_TEST_SUITE_P(Counts, SingleFileProfileCount,
                         testing::Values(ProfileCountCase{"Zero", 0},
                                         ProfileCountCase{"MinusOne", -1},
                                         ProfileCountCase{"MinusThreeHundred", -300}),
                         [](const testing::TestParamInfo<ProfileCountCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(SingleFile, ProfileCountZeroInAnEmptyFileIsRefused)
{
    TempDir dir;
    write_file(dir / "none.dem", testsupport::dem_file(testsupport::DemHeader{}, {}));
    const ErrorRun failed{run_quelltar(mode1_input("none.dem", "out.tga"), dir.path()),
                          dir / "out.tga"};
    expect_failed_run(failed, "none.dem has no profiles (profile count 0)");
}

TEST(SingleFile, FailedWriteToDevFullEndsWithAnErrorAndLeavesTheDevice)
{
    TempDir dir;
    write_file(dir / "in.dem", identity_dem(equal_lengths()));
    const auto run = run_quelltar(mode1_input("in.dem", "/dev/full"), dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.err.rfind("quelltar: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("/dev/full"), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.out.find("Done"), std::string::npos);
    struct stat device;
    ASSERT_EQ(lstat("/dev/full", &device), 0);
    EXPECT_TRUE(S_ISCHR(device.st_mode)) << "/dev/full is no longer a character device";
}

// A type A record asking for 32767 profiles, the first of 32767 elevations:
// the count is written where the reader takes it, from byte 861 on.
std::string huge_dem()
{
    testsupport::DemHeader header;
    testsupport::DemProfile profile;
    profile.elevations = {1, 2, 3};
    std::string dem = testsupport::dem_file(header, {profile});
    dem.replace(profile_count_field, 7, "  32767");
    const std::size_t length_field = 1024 + 12;  // bytes 13-18 of the type B record
    dem.replace(length_field, 6, " 32767");
    return dem;
}

TEST(SingleFile, GridBeyondMemoryEndsWithAnErrorNotASignal)
{
    if (std::getenv("QUELLTAR_SANITIZED"))
        GTEST_SKIP() << "address-space limits do not bind under AddressSanitizer";
    TempDir dir;
    write_file(dir / "huge.dem", huge_dem());
    // Room for the program and the grids of 1500-elevation profiles, but not
    // for two grids of 32767 x 32767 cells.
    const ErrorRun failed{testsupport::run_quelltar_in_shell(
                              "ulimit -v 600000", mode1_input("huge.dem", "out.tga"), dir.path()),
                          dir / "out.tga"};
    EXPECT_NE(failed.run.out.find("rows is:  32767\n"), std::string::npos)
        << "the header did not ask for 32767 profiles";
    expect_failed_run(failed, "not enough memory for a 32767 x 32767 grid");
}

struct VanishingInput {
    const char* name;
    void (*replace)(const fs::path& input);
};

void PrintTo(const VanishingInput& change, std::ostream* os)
{
    *os << change.name;
}

class SingleFileSecondPass : public testing::TestWithParam<VanishingInput> {};

// The input is changed after it was opened at its prompt and before the
// output prompt is answered, so the first pass reads the file still open and
// only the opening for the second pass meets the change.
TEST_P(SingleFileSecondPass, InputThatCannotBeOpenedAgainEndsWithAnError)
{
    TempDir dir;
    write_file(dir / "in.dem", identity_dem(letter_f()));
    bool changed = false;
    const ErrorRun failed{
        testsupport::run_quelltar_pausing(
            "k1\nin.dem\n", "Input the name of the output TGA file",
            [&] {
                GetParam().replace(dir / "in.dem");
                changed = true;
            },
            // Read twice, as where one scan cannot serve.
            "out.tga\nk", dir.path(), 20, true),
        dir / "out.tga"};
    ASSERT_TRUE(changed) << "the output prompt never came";
    EXPECT_NE(failed.run.out.find("columns is  :7\n"), std::string::npos)
        << "the first pass did not read the file";
    expect_failed_run(failed, "cannot open in.dem again for the second pass");
}

INSTANTIATE_TEST_SUITE_P(
    Changes, SingleFileSecondPass,
    testing::Values(VanishingInput{"Removed", [](const fs::path& input) { fs::remove(input); }},
                    VanishingInput{"ReplacedByAFolder",
                                   [](const fs::path& input) {
                                       fs::remove(input);
                                       fs::create_directory(input);
                                   }},
                    VanishingInput{"ReplacedByAPipe",
                                   [](const fs::path& input) {
                                       fs::remove(input);
                                       mkfifo(input.c_str(), 0644);
                                   }}),
    [](const testing::TestParamInfo<VanishingInput>& info) { return std::string(info.param.name); });

}  // namespace
