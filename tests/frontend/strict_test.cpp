// Cross-cutting: --strict, every warning of every part made an error of the run (console, conversion).
#include "frontend/command_line.h"
#include "frontend/quelltar.h"
#include "support/capture.h"
#include "support/dem_writer.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::DemHeader;
using testsupport::DemProfile;
using testsupport::RunResult;
using testsupport::TempDir;

constexpr int run_limit_seconds = 30;

// Where the second profile's record begins: one 1024-byte block of header
// and one of the first profile.
constexpr std::size_t second_profile_start = 2 * 1024;

std::string plain_tile()
{
    return testsupport::dem_from_columns({{10, 20, 30, 40}, {50, 60, 70}, {80, 90, 100, 110}}, 0,
                                         254);
}

std::string header_with_a_line_end()
{
    std::string bytes = plain_tile();
    // Overwrites a byte inside the 1024-byte header block instead of inserting one, so the
    // profiles keep their offsets.
    bytes[100] = '\n';
    return bytes;
}

std::string profiles_out_of_order()
{
    DemHeader header;
    // The second number jumps from 1 to 3, so the second record does not succeed the first; the
    // expected warning goes by position and calls it profile 2.
    return testsupport::dem_file(header, {DemProfile{1, 1, {10, 20, 30}},
                                          DemProfile{1, 3, {40, 50, 60}}});
}

std::string truncated_inside_a_profile()
{
    const std::vector<int> long_profile(20, 100);
    std::string bytes = testsupport::dem_from_columns({{10, 20}, long_profile, {30, 40}}, 0, 254);
    // Cuts at byte 2048 + 200 = 2248: the header and the first profile stay whole, and twenty
    // elevations make the second record long enough to be broken there.
    bytes.resize(second_profile_start + 200);
    return bytes;
}

std::string elevations_outside_the_range(const DemHeader& header = {})
{
    // 300 and 400 lie above 254, one in each profile, hence the count of 2 in the expected
    // warnings.
    return testsupport::dem_from_columns({{10, 20, 300}, {30, 400, 50}}, 0, 254, header);
}

struct WarningCase {
    const char* label;
    std::vector<std::string> arguments;  // without --strict
    std::string warning;                 // the line the run writes on standard error
    bool two_passes = false;             // read by the program that reads in two passes
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// WarningCase.
void PrintTo(const WarningCase& c, std::ostream* os)
{
    *os << c.label;
}

// One tile for each warning of a command-line run, and a plain tile beside.
void write_tiles(const TempDir& dir)
{
    testsupport::write_file(dir / "plain.dem", plain_tile());
    testsupport::write_file(dir / "line_end.dem", header_with_a_line_end());
    testsupport::write_file(dir / "order.dem", profiles_out_of_order());
    testsupport::write_file(dir / "truncated.dem", truncated_inside_a_profile());
    testsupport::write_file(dir / "range.dem", elevations_outside_the_range());
    // Lies east of the default tile so that it adjoins plain.dem in the stitch, leaving the range
    // warning as the only line expected.
    testsupport::write_file(dir / "range_east.dem",
                            elevations_outside_the_range(testsupport::tile_east_of({})));
}

// Maps each file name to its bytes, so comparing two maps reveals a file added, removed or
// altered.
std::map<std::string, std::string> contents(const TempDir& dir)
{
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        found[entry.path().filename().string()] = testsupport::read_file(entry.path());
    return found;
}

RunResult run(const TempDir& dir, const std::vector<std::string>& arguments, bool two_passes)
{
    testsupport::RunSetup setup;
    setup.arguments = arguments;
    setup.two_passes = two_passes;
    return testsupport::run_quelltar_set_up(setup, "", dir.path(), run_limit_seconds);
}

class StrictRun : public ::testing::TestWithParam<WarningCase> {};

// Without --strict the warning lets the image through; with it, wherever it
// comes in the passes, the warning is the run's error and no image is left.
TEST_P(StrictRun, MakesTheWarningTheErrorThatLeavesNoImage)
{
    const WarningCase& c = GetParam();
    TempDir dir;
    write_tiles(dir);
    const auto before = contents(dir);

    const RunResult lenient = run(dir, c.arguments, c.two_passes);
    EXPECT_EQ(lenient.status, 0);
    // An exact match: a second warning or any other text on standard error fails the case too.
    EXPECT_EQ(lenient.err, c.warning + "\n");
    EXPECT_TRUE(fs::is_regular_file(dir / "out.tga"));
    EXPECT_GT(fs::file_size(dir / "out.tga"), 18u);
    // A leftover out.tga would differ from the snapshot and fail the comparison below even if the
    // strict run wrote nothing.
    fs::remove(dir / "out.tga");

    for (const char* option : {"--strict", "-s"}) {
        std::vector<std::string> strict = c.arguments;
        // Only "-s" has 's' at index 1, so it goes before the file names and "--strict" after
        // them: "-s order.dem out.tga", then "order.dem out.tga --strict". Both positions are
        // covered this way.
        strict.insert(option[1] == 's' ? strict.begin() : strict.end(), option);
        const RunResult stopped = run(dir, strict, c.two_passes);
        EXPECT_EQ(stopped.status, 1) << option;
        EXPECT_EQ(stopped.err, c.warning + "\n") << option;
        EXPECT_EQ(contents(dir), before) << option << ": no image and nothing else";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Warnings, StrictRun,
    ::testing::Values(
        WarningCase{"HeaderNotInTheFixedLayout",
                    {"line_end.dem", "out.tga"},
                    "quelltar: line_end.dem: header is not in the standard fixed layout; profile "
                    "count and data may be misread"},
        WarningCase{"ProfileOutOfOrder",
                    {"order.dem", "out.tga"},
                    "quelltar: order.dem: profile 2 does not follow profile 1; the data may be "
                    "misread"},
        WarningCase{"EndsInsideAProfile",
                    {"truncated.dem", "out.tga"},
                    "quelltar: truncated.dem ends inside profile 2 of 3"},
        WarningCase{"EndsInsideAProfileReadInTwoPasses",
                    {"truncated.dem", "out.tga"},
                    "quelltar: truncated.dem ends inside profile 2 of 3",
                    true},
        WarningCase{"ElevationsOutsideTheRange",
                    {"range.dem", "out.tga"},
                    "quelltar: range.dem: 2 elevations lie outside the header's range 0 to 254; "
                    "their levels wrap"},
        WarningCase{"SecondFileOfAStitchWarns",
                    {"plain.dem", "range_east.dem", "out.tga"},
                    "quelltar: range_east.dem: 2 elevations lie outside the header's range 0 to 254; "
                    "their levels wrap"},
        WarningCase{"TilesThatDoNotAdjoin",
                    {"plain.dem", "plain.dem", "out.tga"},
                    "quelltar: plain.dem does not adjoin the east edge of plain.dem"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace

namespace {

// Converts `dem` to `image` in this process, as a batch of conversions or
// the command line's fuzz target does; whether the run ended by an error.
bool failed_in_process(const std::filesystem::path& dem, const std::filesystem::path& image,
                       bool strict)
{
    quelltar converter{quelltar::unattended};
    quelltar::Conversion conversion;
    conversion.inputs = {dem.string()};
    conversion.output = image.string();
    conversion.strict = strict;
    converter.Take_Conversion(conversion);
    try {
        converter.Convert();
    } catch (const quelltar::Failure&) {
        return true;
    }
    return false;
}

// Reads a file's header and profiles in this process, as the fuzz targets
// measure a file before they convert it; whether a warning ended it.
bool reading_failed(const std::filesystem::path& dem)
{
    quelltar reader{quelltar::unattended};
    reader.tiles[0].file_name = dem.string();
    reader.infile1.open(dem.string());
    try {
        reader.Common_Functions(reader.infile1, reader.rows);
        reader.FindMaxColumn(reader.infile1, reader.rows);
    } catch (const quelltar::Failure&) {
        return true;
    }
    return false;
}

// A usage error's message, written as the command line's fuzz target
// answers a call; the exit status.
int answer_to_a_wrong_call()
{
    std::vector<std::string> words = {"quelltar", "--format=bmp", "in.dem", "out.bmp"};
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    return command_line::answer(command_line::parse(static_cast<int>(words.size()), argv.data()));
}

// A strict run's state ends with it: what the same process does next
// warns, or answers a wrong call, and goes on.
TEST(StrictRunInAProcess, LeavesWhatComesNextItsWarningsAsWarnings)
{
    TempDir dir;
    testsupport::write_file(dir / "wrap.dem", testsupport::dem_from_columns({{10, 300, 30}}, 0, 254));
    testsupport::Capture out(stdout);
    testsupport::Capture err(stderr);
    EXPECT_TRUE(failed_in_process(dir / "wrap.dem", dir / "strict.tga", true));
    EXPECT_EQ(answer_to_a_wrong_call(), 2);
    EXPECT_FALSE(reading_failed(dir / "wrap.dem"));
    EXPECT_FALSE(failed_in_process(dir / "wrap.dem", dir / "plain.tga", false));
    out.text();
    const std::string warnings = err.text();
    const std::string warning = "elevations lie outside the header's range";
    EXPECT_NE(warnings.find(warning), warnings.rfind(warning)) << warnings;
    EXPECT_FALSE(fs::exists(dir / "strict.tga"));
    EXPECT_TRUE(fs::exists(dir / "plain.tga"));
}

}  // namespace
