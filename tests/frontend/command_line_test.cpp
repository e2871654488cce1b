#include "dem_writer.h"
#include "run_program.h"
#include "transcript.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::RunResult;
using testsupport::TempDir;
using Arguments = std::vector<std::string>;

constexpr int run_limit_seconds = 30;

const std::string usage = "Usage: quelltar [-q] IN.dem OUT.tga\n"
                          "       quelltar [-q] WEST.dem EAST.dem OUT.tga\n"
                          "       quelltar --help | --version\n";

// Names of 60 characters, longer than the dialogue's 39: two tiles and two
// outputs that differ only beyond the 39th character.
const std::string long_west = "n39w106_usgs_dem_1_degree_quadrangle_west_tile_of_strips.dem";
const std::string long_east = "n39w106_usgs_dem_1_degree_quadrangle_east_tile_of_strips.dem";
const std::string long_output_a = "n39w106_usgs_dem_1_degree_quadrangle_heightfield_new_00a.tga";
const std::string long_output_b = "n39w106_usgs_dem_1_degree_quadrangle_heightfield_new_00b.tga";
constexpr std::size_t long_length = 60;

std::string west_tile()
{
    return testsupport::dem_from_columns({{10, 20, 30, 40}, {50, 60, 70}, {80, 90, 100, 110}}, 0,
                                         254);
}

std::string east_tile()
{
    return testsupport::dem_from_columns({{5, 6, 7, 8}, {9, 10, 11, 12}}, 0, 100,
                                         testsupport::tile_east_of({}));
}

// The folder every case starts from: the two tiles under short and long
// names, a tile without profiles and a subfolder.
void write_tiles(const TempDir& dir)
{
    testsupport::write_file(dir / "west.dem", west_tile());
    testsupport::write_file(dir / "east.dem", east_tile());
    testsupport::write_file(dir / long_west, west_tile());
    testsupport::write_file(dir / long_east, east_tile());
    testsupport::write_file(dir / "empty.dem", "");
    fs::create_directory(dir / "sub");
}

// Every entry of the folder with its content (a folder's content is empty).
std::map<std::string, std::string> contents(const TempDir& dir)
{
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
        found[fs::relative(entry.path(), dir.path()).string()] =
            entry.is_regular_file() ? testsupport::read_file(entry.path()) : "";
    return found;
}

struct ConversionCase {
    const char* label;
    Arguments arguments;  // the output is always the last
    bool quiet;
};

void PrintTo(const ConversionCase& c, std::ostream* os)
{
    *os << c.label;
}

class CommandLineConversion : public ::testing::TestWithParam<ConversionCase> {};

// The same conversion through the dialogue, on the tiles' short names,
// gives the text the command line must write and the image it must make.
TEST_P(CommandLineConversion, WritesTheDialoguesConversionPartAndItsImage)
{
    const ConversionCase& c = GetParam();
    TempDir dir;
    write_tiles(dir);
    const int inputs = static_cast<int>(c.arguments.size()) - (c.quiet ? 2 : 1);
    const RunResult dialogue = testsupport::run_quelltar(
        inputs == 1 ? testsupport::mode1_input("west.dem", "dialogue.tga")
                    : testsupport::mode2_input("west.dem", "east.dem", "dialogue.tga"),
        dir.path(), run_limit_seconds);
    ASSERT_EQ(dialogue.status, 0) << dialogue.err;
    const std::string part = transcript::conversion_part(dialogue.out, inputs);
    ASSERT_FALSE(part.empty()) << dialogue.out;
    auto expected_files = contents(dir);

    const RunResult run = testsupport::run_quelltar_with(c.arguments, dir.path(), "",
                                                         run_limit_seconds);

    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, c.quiet ? "" : part);
    expected_files[c.arguments.back()] = expected_files["dialogue.tga"];
    EXPECT_EQ(contents(dir), expected_files) << "the image under its whole name and nothing else";
}

INSTANTIATE_TEST_SUITE_P(
    Forms, CommandLineConversion,
    ::testing::Values(
        ConversionCase{"SingleFile", {"west.dem", "out.tga"}, false},
        ConversionCase{"SingleFileQuiet", {"-q", "west.dem", "out.tga"}, true},
        ConversionCase{"Stitch", {"west.dem", "east.dem", "out.tga"}, false},
        ConversionCase{"StitchQuiet", {"-q", "west.dem", "east.dem", "out.tga"}, true},
        ConversionCase{"SingleFileSixtyCharacterNames",
                       {long_west, long_output_a}, false},
        ConversionCase{"StitchSixtyCharacterNames",
                       {long_west, long_east, long_output_a}, false},
        ConversionCase{"NamesWithSpaces", {"-q", "./west.dem", " out put .tga"}, true}),
    [](const auto& info) { return std::string(info.param.label); });

// Names that agree in their first 39 characters make two images, not one
// image written twice.
TEST(CommandLineNames, OutputsThatDifferBeyondTheDialoguesLimitAreBothWritten)
{
    TempDir dir;
    write_tiles(dir);
    for (const std::string& name : {long_west, long_east, long_output_a, long_output_b})
        ASSERT_EQ(name.size(), long_length) << name;
    ASSERT_EQ(long_output_a.substr(0, 39), long_output_b.substr(0, 39));

    const RunResult first = testsupport::run_quelltar_with({"-q", "west.dem", long_output_a},
                                                           dir.path(), "", run_limit_seconds);
    const RunResult second = testsupport::run_quelltar_with({"-q", "east.dem", long_output_b},
                                                            dir.path(), "", run_limit_seconds);

    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_TRUE(fs::exists(dir / long_output_a));
    EXPECT_TRUE(fs::exists(dir / long_output_b));
    EXPECT_NE(testsupport::read_file(dir / long_output_a),
              testsupport::read_file(dir / long_output_b));
    EXPECT_FALSE(fs::exists(dir / long_output_a.substr(0, 39)));
}

struct AnswerCase {
    const char* label;
    Arguments arguments;
    int status;
    std::string out;  // standard output, or its beginning for the help
    std::string err;
};

void PrintTo(const AnswerCase& c, std::ostream* os)
{
    *os << c.label;
}

class CommandLineAnswer : public ::testing::TestWithParam<AnswerCase> {};

// Help, version and usage errors convert nothing and create nothing.
TEST_P(CommandLineAnswer, WritesItsAnswerAndTouchesNoFile)
{
    const AnswerCase& c = GetParam();
    TempDir dir;
    write_tiles(dir);
    const auto before = contents(dir);

    const RunResult run = testsupport::run_quelltar_with(c.arguments, dir.path(), "k1\n",
                                                         run_limit_seconds);

    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out.substr(0, c.out.size()), c.out);
    if (c.status != 0) {
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(contents(dir), before);
}

AnswerCase usage_error(const char* label, const Arguments& arguments, const std::string& message)
{
    return AnswerCase{label, arguments, 2, "", "quelltar: " + message + "\n" + usage};
}

INSTANTIATE_TEST_SUITE_P(
    Calls, CommandLineAnswer,
    ::testing::Values(
        AnswerCase{"Help", {"--help"}, 0, usage, ""},
        AnswerCase{"ShortHelp", {"-h"}, 0, usage, ""},
        AnswerCase{"HelpAfterNames", {"west.dem", "out.tga", "--help"}, 0, usage, ""},
        AnswerCase{"Version", {"--version"}, 0, "quelltar " QUELLTAR_VERSION "\n", ""},
        usage_error("UnknownOption", {"-x", "west.dem", "out.tga"}, "unknown option -x"),
        usage_error("UnknownLongOption", {"--quiet", "west.dem", "out.tga"},
                    "unknown option --quiet"),
        usage_error("QuietAfterAName", {"west.dem", "-q", "out.tga"},
                    "-q must come before the file names"),
        usage_error("NoNames", {"-q"}, "no file names given"),
        usage_error("OneName", {"west.dem"}, "1 file name given, 2 or 3 expected"),
        usage_error("FourNames", {"west.dem", "east.dem", "west.dem", "out.tga"},
                    "4 file names given, 2 or 3 expected")),
    [](const auto& info) { return std::string(info.param.label); });

// The version alone, and nothing after it.
TEST(CommandLineAnswer, VersionIsOneLine)
{
    TempDir dir;
    const RunResult run = testsupport::run_quelltar_with({"--version"}, dir.path());
    EXPECT_EQ(run.out, "quelltar " QUELLTAR_VERSION "\n");
}

struct RefusalCase {
    const char* label;
    Arguments arguments;
    std::string err;
};

void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.label;
}

class CommandLineRefusal : public ::testing::TestWithParam<RefusalCase> {};

// Where the dialogue would ask again, the run ends with the reason: no
// prompt, no file created or emptied, under any name.
TEST_P(CommandLineRefusal, EndsWithTheReasonAndLeavesTheFolderAsItWas)
{
    const RefusalCase& c = GetParam();
    TempDir dir;
    write_tiles(dir);
    const auto before = contents(dir);

    const RunResult run = testsupport::run_quelltar_with(c.arguments, dir.path(), "k1\nout.tga\nk",
                                                         run_limit_seconds);

    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(contents(dir), before);
}

INSTANTIATE_TEST_SUITE_P(
    Files, CommandLineRefusal,
    ::testing::Values(
        RefusalCase{"MissingInput",
                    {"missing.dem", "out.tga"},
                    "quelltar: cannot open missing.dem: No such file or directory\n"},
        RefusalCase{"MissingInputQuiet",
                    {"-q", "missing.dem", "out.tga"},
                    "quelltar: cannot open missing.dem: No such file or directory\n"},
        RefusalCase{"MissingSecondInput",
                    {"west.dem", "missing.dem", "out.tga"},
                    "quelltar: cannot open missing.dem: No such file or directory\n"},
        RefusalCase{"MissingSixtyCharacterInput",
                    {"sub/" + long_west, "out.tga"},
                    "quelltar: cannot open sub/" + long_west + ": No such file or directory\n"},
        RefusalCase{"DashIsAName",
                    {"-", "out.tga"},
                    "quelltar: cannot open -: No such file or directory\n"},
        RefusalCase{"InputIsAFolder", {"sub", "out.tga"}, "quelltar: cannot open sub: not a regular file\n"},
        RefusalCase{"OutputInAMissingFolder",
                    {"west.dem", "nowhere/out.tga"},
                    "quelltar: cannot open nowhere/out.tga: No such file or directory\n"},
        RefusalCase{"OutputIsAFolder",
                    {"west.dem", "sub"},
                    "quelltar: cannot open sub: Is a directory\n"},
        RefusalCase{"OutputIsTheInput",
                    {"west.dem", "./west.dem"},
                    "quelltar: ./west.dem is an input file\n"},
        RefusalCase{"OutputIsTheSecondInput",
                    {"west.dem", "east.dem", "sub/../east.dem"},
                    "quelltar: sub/../east.dem is an input file\n"},
        RefusalCase{"OutputIsASixtyCharacterInput",
                    {long_west, long_west},
                    "quelltar: " + long_west + " is an input file\n"}),
    [](const auto& info) { return std::string(info.param.label); });

// An error after the output was opened removes the partial image, found by
// its whole name.
TEST(CommandLineRefusal, ErrorRunRemovesThePartialImageByItsWholeName)
{
    TempDir dir;
    write_tiles(dir);
    const auto before = contents(dir);

    const RunResult run = testsupport::run_quelltar_with({"empty.dem", long_output_a}, dir.path(),
                                                         "", run_limit_seconds);

    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "quelltar: empty.dem has no profiles (profile count 0)\n");
    EXPECT_EQ(run.out.find("Press any key"), std::string::npos);
    EXPECT_EQ(contents(dir), before);
}

// A script that reads a list of tiles from its standard input and converts
// each keeps the rest of its list: the command line reads no key and no
// name from standard input.
TEST(CommandLineInput, LeavesStandardInputToTheScript)
{
    TempDir dir;
    write_tiles(dir);

    const RunResult run = testsupport::run_shell_script(
        "\"$0\" \"$@\"; status=$?; cat; exit $status", {"-q", "west.dem", "out.tga"},
        "east.dem\nmore.dem\n", dir.path(), run_limit_seconds);

    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "east.dem\nmore.dem\n");
    EXPECT_TRUE(fs::exists(dir / "out.tga"));
}

}  // namespace
