/*
 * Runs the quelltar program with chosen arguments, environment and standard input, and checks its
 * exit status, its output streams and the files it leaves. A test works in its own temporary
 * folder, often filled by write_tiles, and where nothing may change it takes a snapshot with
 * contents before the run and compares it afterwards. Plain conversions are measured against a
 * dialogue run on the same tiles, so neither report text nor image bytes are stored here. Larger
 * groups are tables: a case struct, a PrintTo for its label, an empty fixture, a TEST_P body and
 * an instantiation. The statuses expected are 0 for success, 1 for a failed run and 2 for a wrong
 * command line.
 */
#include "support/dem_writer.h"
#include "support/run_program.h"
#include "support/transcript.h"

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

// Handed to the helpers as the limit of a run, so that a program waiting for a key fails its test
// instead of hanging the suite. The two tests of the help's and the version's full text leave it
// to the helper's default.
constexpr int run_limit_seconds = 30;

// Serves twice: the help must begin with this text, and a usage error must end with it, byte for
// byte. A change to the program's synopsis has to be made here too.
const std::string usage = "Usage: quelltar [OPTION]... IN OUT\n"
                          "       quelltar [OPTION]... WEST EAST OUT\n"
                          "       quelltar --geo [OPTION]... IN... OUT\n"
                          "       quelltar\n";

// Names of 60 characters, longer than the dialogue's 39: two tiles and two
// outputs that differ only beyond the 39th character.
const std::string long_west = "n39w106_usgs_dem_1_degree_quadrangle_west_tile_of_strips.dem";
const std::string long_east = "n39w106_usgs_dem_1_degree_quadrangle_east_tile_of_strips.dem";
// The first 39 characters of both outputs are "n39w106_usgs_dem_1_degree_quadrangle_he"; the names
// part only at the 56th character, 'a' against 'b'.
const std::string long_output_a = "n39w106_usgs_dem_1_degree_quadrangle_heightfield_new_00a.tga";
const std::string long_output_b = "n39w106_usgs_dem_1_degree_quadrangle_heightfield_new_00b.tga";
// Checked against the four names in CommandLineNames, so that an edit that shortens one of them is
// noticed.
constexpr std::size_t long_length = 60;

// Three columns of 4, 3 and 4 elevations. The arguments are constants, so the files made from it
// under different names hold the same tile, and a run on one name can be compared with a run on
// another.
std::string west_tile()
{
    return testsupport::dem_from_columns({{10, 20, 30, 40}, {50, 60, 70}, {80, 90, 100, 110}}, 0,
                                         254);
}

// Two columns of four elevations, placed by tile_east_of, where west_tile gives no position. The
// elevations differ from the west tile's, which lets a test tell an image of one from an image of
// the other.
std::string east_tile()
{
    return testsupport::dem_from_columns({{5, 6, 7, 8}, {9, 10, 11, 12}}, 0, 100,
                                         testsupport::tile_east_of({}));
}

// The folder every case starts from: the two tiles under short and long
// names and under a name that begins with '-', a tile without profiles, a
// stitch's west tile of one elevation a profile, and
// two subfolders, one named like an image.
void write_tiles(const TempDir& dir)
{
    testsupport::write_file(dir / "west.dem", west_tile());
    testsupport::write_file(dir / "east.dem", east_tile());
    // The same tiles as under the short names: the long-name conversions are compared with a
    // dialogue that was given west.dem and east.dem.
    testsupport::write_file(dir / long_west, west_tile());
    testsupport::write_file(dir / long_east, east_tile());
    testsupport::write_file(dir / "-west.dem", west_tile());
    testsupport::write_file(dir / "empty.dem", "");
    // Three columns of a single elevation. Stitched with east.dem this gives an image without
    // pixels, which the PNG and PGM refusals need.
    testsupport::write_file(dir / "one_elevation.dem",
                            testsupport::dem_from_columns({{10}, {20}, {30}}, 0, 254));
    // Must exist for names such as sub/../east.dem to resolve; it also stands where a file is
    // expected, as input and as output.
    fs::create_directory(dir / "sub");
    // Its dot belongs to a folder: an image written to sub.png/out has no extension of its own and
    // must come out as TGA.
    fs::create_directory(dir / "sub.png");
}

// Every entry of the folder with its content (a folder's content is empty).
std::map<std::string, std::string> contents(const TempDir& dir)
{
    // Keyed by the path relative to the folder, so that one comparison of two maps shows a file
    // added, removed, renamed or changed. The iterator's order is unspecified; the map sorts it
    // away.
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
        found[fs::relative(entry.path(), dir.path()).string()] =
            entry.is_regular_file() ? testsupport::read_file(entry.path()) : "";
    return found;
}

// One call of the command line and the dialogue run it must equal. The arguments and inputs have
// to agree: a case that names two tiles needs inputs 2, or its report and image are compared with
// those of a single tile.
struct ConversionCase {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must be unique in its table. The same holds for the labels of the other case
    // structs.
    const char* label;
    Arguments arguments;
    int inputs;          // west.dem, then east.dem, as the dialogue converts them
    // Also the key under which the image is looked for in the folder's contents, so it is the bare
    // name, without a leading "./".
    std::string output;  // the name the image must have
    // Expects an empty standard output in place of the dialogue's conversion part; the image must
    // be the same either way.
    bool quiet;
    // Entries of the form NAME=value. The default lets a case leave the environment out.
    std::vector<std::string> environment = {};
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Without it a failure would print the case as raw bytes instead of its label.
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
    // The reference run comes first and writes under a name of its own, so that both images lie in
    // the folder at the end and can be compared. inputs picks the dialogue for one tile or for
    // two.
    const RunResult dialogue = testsupport::run_quelltar(
        c.inputs == 1 ? testsupport::mode1_input("west.dem", "dialogue.tga")
                      : testsupport::mode2_input("west.dem", "east.dem", "dialogue.tga"),
        dir.path(), run_limit_seconds);
    // Assertions that stop the test, since without a good reference the comparisons below would
    // mean nothing.
    ASSERT_EQ(dialogue.status, 0) << dialogue.err;
    const std::string part = transcript::conversion_part(dialogue.out, c.inputs);
    // An empty part would let a command line that prints nothing pass as if it had written its
    // report.
    ASSERT_FALSE(part.empty()) << dialogue.out;
    // Taken after the dialogue and before the run under test: it holds the tiles and dialogue.tga,
    // and the one entry still to be added is the new image.
    auto expected_files = contents(dir);

    testsupport::RunSetup setup;
    setup.arguments = c.arguments;
    setup.environment = c.environment;
    // Standard input is empty, so a run that asked for a name or a key would find the end of input
    // and could not give the expected result.
    const RunResult run = testsupport::run_quelltar_set_up(setup, "", dir.path(), run_limit_seconds);

    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, c.quiet ? "" : part);
    // Adds the image under the case's name with the dialogue's bytes. For SingleFile the folder
    // must then hold what it held before and out.tga equal to dialogue.tga. Inserting into a map
    // leaves references to other entries valid, so both lookups may stand in one statement.
    expected_files[c.output] = expected_files["dialogue.tga"];
    EXPECT_EQ(contents(dir), expected_files) << "the image under its whole name and nothing else";
}

// Options stand anywhere among the names, as getopt_long takes them, also
// where POSIXLY_CORRECT would have them end at the first name; "--" ends
// them, so that a name may begin with '-'.
INSTANTIATE_TEST_SUITE_P(
    Forms, CommandLineConversion,
    ::testing::Values(
        ConversionCase{"SingleFile", {"west.dem", "out.tga"}, 1, "out.tga", false},
        ConversionCase{"SingleFileQuiet", {"-q", "west.dem", "out.tga"}, 1, "out.tga", true},
        ConversionCase{"StitchOnThreeThreads", {"-j3", "west.dem", "east.dem", "out.tga"}, 2, "out.tga", false},
        ConversionCase{"OneThreadAfterTheNames", {"west.dem", "out.tga", "--jobs=1"}, 1, "out.tga", false},
        ConversionCase{"Stitch", {"west.dem", "east.dem", "out.tga"}, 2, "out.tga", false},
        ConversionCase{"StitchQuiet", {"-q", "west.dem", "east.dem", "out.tga"}, 2, "out.tga",
                       true},
        ConversionCase{"SingleFileSixtyCharacterNames", {long_west, long_output_a}, 1,
                       long_output_a, false},
        ConversionCase{"StitchSixtyCharacterNames", {long_west, long_east, long_output_a}, 2,
                       long_output_a, false},
        ConversionCase{"NamesWithSpaces", {"-q", "./west.dem", " out put .tga"}, 1,
                       " out put .tga", true},
        ConversionCase{"QuietBetweenTheNames", {"west.dem", "-q", "out.tga"}, 1, "out.tga", true},
        ConversionCase{"QuietAfterTheNames", {"west.dem", "east.dem", "out.tga", "--quiet"}, 2,
                       "out.tga", true},
        ConversionCase{"QuietAbbreviated", {"--qu", "west.dem", "out.tga"}, 1, "out.tga", true},
        ConversionCase{"OptionsGroupedBetweenTheNames", {"west.dem", "-qs", "east.dem", "out.tga"},
                       2, "out.tga", true},
        ConversionCase{"StrictWithoutAWarning", {"west.dem", "out.tga", "--strict"}, 1, "out.tga",
                       false},
        ConversionCase{"OptionsAfterTheNamesUnderPosixlyCorrect",
                       {"west.dem", "out.tga", "-q", "-s"}, 1, "out.tga", true,
                       {"POSIXLY_CORRECT=1"}},
        ConversionCase{"DashDashThenANameBeginningWithDash", {"-q", "--", "-west.dem", "out.tga"},
                       1, "out.tga", true},
        ConversionCase{"DashDashKeepsALaterDashQAName", {"west.dem", "--", "-q"}, 1, "-q", false}),
    [](const auto& info) { return std::string(info.param.label); });

// Names that agree in their first 39 characters make two images, not one
// image written twice.
TEST(CommandLineNames, OutputsThatDifferBeyondTheDialoguesLimitAreBothWritten)
{
    TempDir dir;
    write_tiles(dir);
    // Checks the premises first: if the names were short, or differed within the first 39
    // characters, the test would pass without showing anything.
    for (const std::string& name : {long_west, long_east, long_output_a, long_output_b})
        ASSERT_EQ(name.size(), long_length) << name;
    ASSERT_EQ(long_output_a.substr(0, 39), long_output_b.substr(0, 39));

    // The two runs take different tiles. Were the names cut to 39 characters, both would write one
    // file and the second image would replace the first.
    const RunResult first = testsupport::run_quelltar_with({"-q", "west.dem", long_output_a},
                                                           dir.path(), "", run_limit_seconds);
    const RunResult second = testsupport::run_quelltar_with({"-q", "east.dem", long_output_b},
                                                            dir.path(), "", run_limit_seconds);

    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_TRUE(fs::exists(dir / long_output_a));
    EXPECT_TRUE(fs::exists(dir / long_output_b));
    // Different bytes show that each name got the image of its own tile.
    EXPECT_NE(testsupport::read_file(dir / long_output_a),
              testsupport::read_file(dir / long_output_b));
    // Nor may an image appear under the cut name.
    EXPECT_FALSE(fs::exists(dir / long_output_a.substr(0, 39)));
}

// A call that ends without converting. With status 0, out is the beginning of what must be
// printed; with another status nothing may be read back from standard output, and err is compared
// whole in both cases.
struct AnswerCase {
    const char* label;
    Arguments arguments;
    int status;
    std::string out;  // standard output, or its beginning for the help
    std::string err;
    // A device such as /dev/full, or testsupport::broken_pipe. What is written there does not come
    // back, so these cases leave out empty and are judged by status and message.
    std::string output_to = "";  // where standard output goes, if not read back
};

void PrintTo(const AnswerCase& c, std::ostream* os)
{
    *os << c.label;
}

// The parameterised tests run under the prefix Calls/. The plain TESTs that use the same suite
// name further down derive from testing::Test, not from this class, and take no parameter.
class CommandLineAnswer : public ::testing::TestWithParam<AnswerCase> {};

// Help, version and usage errors convert nothing and create nothing.
TEST_P(CommandLineAnswer, WritesItsAnswerAndTouchesNoFile)
{
    const AnswerCase& c = GetParam();
    TempDir dir;
    write_tiles(dir);
    const auto before = contents(dir);

    testsupport::RunSetup setup;
    setup.arguments = c.arguments;
    setup.output_to = c.output_to;
    // Gives the run something to read, so that one that fell into the dialogue could go on and
    // would betray itself by its output or its files.
    const RunResult run = testsupport::run_quelltar_set_up(setup, "k1\n", dir.path(),
                                                           run_limit_seconds);

    // Checked apart from the status: a write into a closed pipe must end in an ordinary exit, not
    // in death by SIGPIPE.
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, c.status);
    // Compares only as many characters as the case gives, because the help goes on after the usage
    // lines. Output shorter than that fails, since substr then returns less than was asked for.
    EXPECT_EQ(run.out.substr(0, c.out.size()), c.out);
    // An empty out would match anything in the comparison above, so for failures the emptiness is
    // checked by itself.
    if (c.status != 0) {
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(contents(dir), before);
}

// Builds a case of status 2. For NoNames the expected error text is "quelltar: no file names
// given", a line end, and then the four usage lines; the caller passes the message without prefix
// or line end.
AnswerCase usage_error(const char* label, const Arguments& arguments, const std::string& message)
{
    return AnswerCase{label, arguments, 2, "", "quelltar: " + message + "\n" + usage};
}

// QUELLTAR_VERSION must be a macro that gives a string literal, as it is joined with its
// neighbours at compile time. The expected version thus follows the build of the tests.
const std::string version = "quelltar " QUELLTAR_VERSION "\n";
// The ends of this text and the next are the system's messages for ENOSPC and EPIPE, so they hold
// for a run with untranslated messages.
const std::string full = "quelltar: cannot write standard output: No space left on device\n";
const std::string broken = "quelltar: cannot write standard output: Broken pipe\n";

// The texts about unknown, ambiguous or incomplete options are those of GNU getopt_long, which
// also accepts a long option cut short while it stays unique: --he is help, but --f fits three
// options. Thread counts are tried just outside the range, at 0 and 1025. An include is compared
// with the inputs and the output as a file, not as a spelling: sub/../east.dem is found to be
// east.dem, and ./sub/../new.tga to be new.tga before that file exists.
INSTANTIATE_TEST_SUITE_P(
    Calls, CommandLineAnswer,
    ::testing::Values(
        AnswerCase{"Help", {"--help"}, 0, usage, ""},
        AnswerCase{"ShortHelp", {"-h"}, 0, usage, ""},
        AnswerCase{"HelpAbbreviated", {"--he"}, 0, usage, ""},
        AnswerCase{"HelpAfterNames", {"west.dem", "out.tga", "--help"}, 0, usage, ""},
        AnswerCase{"HelpBetweenNames", {"west.dem", "-h", "out.tga"}, 0, usage, ""},
        AnswerCase{"Version", {"--version"}, 0, version, ""},
        AnswerCase{"VersionAbbreviated", {"--vers"}, 0, version, ""},
        AnswerCase{"HelpIntoAFullDisk", {"--help"}, 1, "", full, "/dev/full"},
        AnswerCase{"VersionIntoAFullDisk", {"--version"}, 1, "", full, "/dev/full"},
        AnswerCase{"HelpIntoAClosedPipe", {"--help"}, 1, "", broken, testsupport::broken_pipe},
        AnswerCase{"VersionIntoAClosedPipe", {"--version"}, 1, "", broken,
                   testsupport::broken_pipe},
        usage_error("UnknownOption", {"-x", "west.dem", "out.tga"}, "invalid option -- 'x'"),
        usage_error("UnknownOptionAfterTheNames", {"west.dem", "out.tga", "-x"},
                    "invalid option -- 'x'"),
        usage_error("UnknownLongOption", {"--loud", "west.dem", "out.tga"},
                    "unrecognized option '--loud'"),
        usage_error("ValueGivenToAFlag", {"--quiet=yes", "west.dem", "out.tga"},
                    "option '--quiet' doesn't allow an argument"),
        usage_error("UnknownFormat", {"--format", "jpg", "west.dem", "out.tga"},
                    "unknown image format 'jpg' (tga, png, pgm or raw)"),
        usage_error("FormatInCapitals", {"west.dem", "out.png", "--format=PNG"},
                    "unknown image format 'PNG' (tga, png, pgm or raw)"),
        usage_error("EmptyFormat", {"--format=", "west.dem", "out.tga"},
                    "unknown image format '' (tga, png, pgm or raw)"),
        usage_error("NoThreads", {"-j", "0", "west.dem", "out.tga"},
                    "--jobs takes a number of threads from 1 to 1024, not '0'"),
        usage_error("ThreadsNotANumber", {"--jobs=2x", "west.dem", "out.tga"},
                    "--jobs takes a number of threads from 1 to 1024, not '2x'"),
        usage_error("ThreadsSigned", {"-j+4", "west.dem", "out.tga"},
                    "--jobs takes a number of threads from 1 to 1024, not '+4'"),
        usage_error("TooManyThreads", {"--jobs", "1025", "west.dem", "out.tga"},
                    "--jobs takes a number of threads from 1 to 1024, not '1025'"),
        usage_error("ThreadsWithoutTheirValue", {"west.dem", "out.tga", "-j"},
                    "option requires an argument -- 'j'"),
        usage_error("AmbiguousAbbreviation", {"--f", "west.dem", "out.tga"},
                    "option '--f' is ambiguous; possibilities: '--full' '--format' '--fill'"),
        usage_error("FormatWithoutItsValue", {"west.dem", "out.tga", "--format"},
                    "option '--format' requires an argument"),
        usage_error("NoNames", {"-q"}, "no file names given"),
        usage_error("OnlyDashDash", {"--"}, "no file names given"),
        usage_error("OneName", {"west.dem"}, "1 file name given, 2 or 3 expected"),
        usage_error("OneNameAndOptions", {"-q", "west.dem", "--strict"},
                    "1 file name given, 2 or 3 expected"),
        usage_error("FourNames", {"west.dem", "east.dem", "west.dem", "out.tga"},
                    "4 file names given, 2 or 3 expected"),
        usage_error("IncludeWithoutItsName", {"west.dem", "out.tga", "--inc"},
                    "option '--inc' requires an argument"),
        usage_error("IncludeOfAnImageOnStandardOutput", {"--inc", "t.inc", "west.dem", "-"},
                    "--inc names the image, which standard output (OUT -) has no name for"),
        usage_error("IncludeIsTheInput", {"--full", "--inc", "west.dem", "west.dem", "out.tga"},
                    "--inc west.dem is the input west.dem"),
        usage_error("IncludeIsTheSecondInputByAnotherName",
                    {"--full", "west.dem", "east.dem", "out.tga", "--inc=sub/../east.dem"},
                    "--inc sub/../east.dem is the input east.dem"),
        usage_error("IncludeIsTheOutput", {"--inc", "out.tga", "west.dem", "out.tga"},
                    "--inc out.tga is the output out.tga"),
        usage_error("IncludeIsTheOutputNotYetMadeByAnotherName",
                    {"--inc", "./sub/../new.tga", "west.dem", "new.tga"},
                    "--inc ./sub/../new.tga is the output new.tga"),
        usage_error("IncludeOfTwoInputsWithoutFull", {"--inc", "t.inc", "west.dem", "east.dem", "out.tga"},
                    "--inc with 2 inputs needs --full: their levels have no one scale"),
        usage_error("PlacedWithOneName", {"--geo", "west.dem"}, "1 file name given, at least 2 expected"),
        usage_error("PlacedWithOneNameShort", {"west.dem", "-g"}, "1 file name given, at least 2 expected"),
        usage_error("PlacedWithNoNames", {"-g", "-q"}, "no file names given"),
        usage_error("PlacedGivenAValue", {"--geo=yes", "west.dem", "out.tga"},
                    "option '--geo' doesn't allow an argument")),
    [](const auto& info) { return std::string(info.param.label); });

// The help names every option on a line of its own, the exit statuses, and
// the manual page last.
TEST(CommandLineAnswer, HelpListsEveryOptionTheStatusesAndTheManualPage)
{
    TempDir dir;
    const RunResult run = testsupport::run_quelltar_with({"--help"}, dir.path());
    ASSERT_EQ(run.status, 0);
    // The leading line end ties each text to the start of a line, and the space after an option
    // keeps a longer option from matching.
    for (const char* line : {"\n  -q, --quiet ", "\n  -s, --strict ", "\n  -g, --geo ", "\n      --format=FORMAT ",
                             "\n  -h, --help ",
                             "\n      --version ", "\nExit status:\n", "\n  0  ", "\n  1  ",
                             "\n  2  "})
        EXPECT_NE(run.out.find(line), std::string::npos) << line;
    const std::string last = "\nSee quelltar(1).\n";
    // Stops the test on a shorter output; the subtraction below is unsigned and would wrap round,
    // and substr would throw.
    ASSERT_GE(run.out.size(), last.size());
    EXPECT_EQ(run.out.substr(run.out.size() - last.size()), last);
}

// The version alone, and nothing after it.
TEST(CommandLineAnswer, VersionIsOneLine)
{
    TempDir dir;
    const RunResult run = testsupport::run_quelltar_with({"--version"}, dir.path());
    // Compares the whole output, where the Version case above looks only at its beginning.
    EXPECT_EQ(run.out, "quelltar " QUELLTAR_VERSION "\n");
}

// A call that is well formed but cannot be carried out. Status 1 and an empty standard output are
// common to the table, so a case gives only its arguments and the exact error text.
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

    // The input holds text that a prompt could take as answers, among them a usable output name. A
    // run that asked again would have something to go on with, and would show it on standard
    // output or by a new file.
    const RunResult run = testsupport::run_quelltar_with(c.arguments, dir.path(), "k1\nout.tga\nk",
                                                         run_limit_seconds);

    // Not 2: these command lines are valid, and the error text therefore comes without the usage
    // lines.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(contents(dir), before);
}

// Names must appear in the message whole and as they were typed: sub/ and the long tile name make
// 64 characters, and ./west.dem is recognised as the input yet keeps its "./". After "--" a word
// such as --strict is a file name, while "-" still means standard input. /dev/full can be opened
// and fails on writing, so the last two cases reach the write error.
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
        RefusalCase{"InputIsStandardInput",
                    {"-", "out.tga"},
                    "quelltar: -: standard input cannot be read twice\n"},
        RefusalCase{"SecondInputIsStandardInput",
                    {"west.dem", "-", "out.tga"},
                    "quelltar: -: standard input cannot be read twice\n"},
        RefusalCase{"StandardInputAfterDashDash",
                    {"-q", "--", "-", "out.tga"},
                    "quelltar: -: standard input cannot be read twice\n"},
        RefusalCase{"OptionAfterDashDashIsAName",
                    {"west.dem", "--", "--strict", "out.tga"},
                    "quelltar: cannot open --strict: No such file or directory\n"},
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
                    "quelltar: " + long_west + " is an input file\n"},
        RefusalCase{"StitchWithoutPixelsAsPng",
                    {"-q", "one_elevation.dem", "east.dem", "out.png"},
                    "quelltar: out.png would have no pixels\n"},
        RefusalCase{"StitchWithoutPixelsAsPgm",
                    {"-q", "--format=pgm", "one_elevation.dem", "east.dem", "out.tga"},
                    "quelltar: out.tga would have no pixels\n"},
        RefusalCase{"StitchWithoutPixelsAsPngOnStandardOutput",
                    {"--format", "png", "one_elevation.dem", "east.dem", "-"},
                    "quelltar: - would have no pixels\n"},
        RefusalCase{"PngIntoAFullDevice",
                    {"-q", "--format", "png", "west.dem", "/dev/full"},
                    "quelltar: cannot write /dev/full: No space left on device\n"},
        RefusalCase{"PgmIntoAFullDevice",
                    {"-q", "--format", "pgm", "west.dem", "east.dem", "/dev/full"},
                    "quelltar: cannot write /dev/full: No space left on device\n"}),
    [](const auto& info) { return std::string(info.param.label); });

// The include goes beside the image, like it: an existing include is
// replaced whole (a hard link to the old one keeps it); one that cannot be
// made ends the run before the image takes its name, which keeps its file.
TEST(CommandLineInclude, IsWrittenAfterTheImageAndReplacesTheOldOneWhole)
{
    TempDir dir;
    write_tiles(dir);
    testsupport::write_file(dir / "t.inc", "old include");
    // A second name for the same file. Writing into t.inc in place would change old.inc too;
    // putting a new file under the name leaves the old content reachable here.
    fs::create_hard_link(dir / "t.inc", dir / "old.inc");
    // Two inputs with an include need --full; without it the call is a usage error.
    const RunResult stitched = testsupport::run_quelltar_with(
        {"-q", "--full", "--inc", "t.inc", "west.dem", "east.dem", "out.tga"}, dir.path(), "",
        run_limit_seconds);
    ASSERT_EQ(stitched.status, 0) << stitched.err;
    EXPECT_EQ(stitched.err, "");
    const std::string include = testsupport::read_file(dir / "t.inc");
    EXPECT_NE(include.find("  tga \"out.tga\"\n"), std::string::npos) << include;
    EXPECT_NE(include.find("water_level"), std::string::npos) << include;
    EXPECT_EQ(testsupport::read_file(dir / "old.inc"), "old include");

    // Runs over the include of the first call. Without --full the text has no water_level, so
    // finding the word would mean that something of the previous include was left.
    const RunResult levels = testsupport::run_quelltar_with(
        {"-q", "--inc", "t.inc", "west.dem", "out.tga"}, dir.path(), "", run_limit_seconds);
    ASSERT_EQ(levels.status, 0) << levels.err;
    EXPECT_EQ(testsupport::read_file(dir / "t.inc").find("water_level"), std::string::npos);

    // A known old image, so that the snapshot shows whether a refused run kept the file that
    // already had the output's name.
    testsupport::write_file(dir / "out.tga", "old image");
    const auto before = contents(dir);
    const RunResult nowhere = testsupport::run_quelltar_with(
        {"-q", "--inc", "nowhere/t.inc", "west.dem", "out.tga"}, dir.path(), "", run_limit_seconds);
    EXPECT_EQ(nowhere.status, 1);
    EXPECT_EQ(nowhere.err, "quelltar: cannot open nowhere/t.inc: No such file or directory\n");
    EXPECT_EQ(contents(dir), before);
    // east.dem is no input of this call, so the refusal rests on its name alone. That makes it a
    // failed run of status 1, where an include that is one of the inputs gives status 2.
    const RunResult tile = testsupport::run_quelltar_with(
        {"-q", "--inc", "east.dem", "west.dem", "out.tga"}, dir.path(), "", run_limit_seconds);
    EXPECT_EQ(tile.status, 1);
    EXPECT_EQ(tile.err, "quelltar: east.dem is named like a DEM file; not overwritten\n");
    EXPECT_EQ(contents(dir), before);
}

// An image or a colour picture whose name POV-Ray would not open from a
// scene makes an include that cannot serve: a warning, which --strict makes
// the error that leaves no image, no picture and no include.
TEST(CommandLineInclude, ImageNamePovrayCannotOpenIsAWarning)
{
    // The options are added to the common ones, image is the output, and unreadable is the name
    // the warning must quote: the image itself in the first case, the colour picture in the
    // second. In the literals the hex escape ends at the 'g'; a letter from a to f in that place
    // would be read as part of it.
    struct Named {
        std::vector<std::string> options;
        std::string image;
        std::string unreadable;
    } const cases[] = {
        {{}, "h\xC3\xBCgel.tga", "h\xC3\xBCgel.tga"},
        {{"--colour", "h\xC3\xBCgel.png"}, "out.tga", "h\xC3\xBCgel.png"},
    };
    for (const Named& c : cases) {
        SCOPED_TRACE(c.unreadable);
        TempDir dir;
        write_tiles(dir);
        const std::string warning = "quelltar: POV-Ray cannot open " + c.unreadable +
                                    " from a scene: its name holds bytes outside printable ASCII\n";
        std::vector<std::string> arguments = {"-q", "--full", "--inc", "t.inc"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.insert(arguments.end(), {"west.dem", c.image});
        const auto before = contents(dir);
        std::vector<std::string> strict_arguments = arguments;
        // The two runs differ in this one option, so the change of outcome can be laid to
        // --strict.
        strict_arguments.insert(strict_arguments.begin(), "--strict");
        // The strict run goes first because it must leave the folder untouched; the files found
        // after the second run are then the second run's own.
        const RunResult strict =
            testsupport::run_quelltar_with(strict_arguments, dir.path(), "", run_limit_seconds);
        EXPECT_EQ(strict.status, 1);
        EXPECT_EQ(strict.err, warning);
        EXPECT_EQ(contents(dir), before);
        const RunResult warned =
            testsupport::run_quelltar_with(arguments, dir.path(), "", run_limit_seconds);
        EXPECT_EQ(warned.status, 0);
        // The text is the same as under --strict; only the status and the files tell a warning
        // from an error.
        EXPECT_EQ(warned.err, warning);
        EXPECT_TRUE(fs::exists(dir / "t.inc"));
        EXPECT_TRUE(fs::exists(dir / c.image));
        // In the first case this is the image again; in the second it is the picture that --colour
        // asked for.
        EXPECT_TRUE(fs::exists(dir / c.unreadable));
    }
}

// An error after the output was opened removes the partial image, found by
// its whole name.
TEST(CommandLineRefusal, ErrorRunRemovesThePartialImageByItsWholeName)
{
    TempDir dir;
    write_tiles(dir);
    const auto before = contents(dir);

    // The tile opens but has no profiles, so the run fails in the conversion and not when it opens
    // its input.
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

    // The script runs the program, lets cat print whatever is left of the shared standard input,
    // and ends with the program's status, which cat's would otherwise hide. The -q keeps the
    // report out of that output.
    const RunResult run = testsupport::run_shell_script(
        "\"$0\" \"$@\"; status=$?; cat; exit $status", {"-q", "west.dem", "out.tga"},
        "east.dem\nmore.dem\n", dir.path(), run_limit_seconds);

    EXPECT_EQ(run.status, 0) << run.err;
    // The first line must be there as well: a program that read even one buffer ahead would have
    // swallowed this short list.
    EXPECT_EQ(run.out, "east.dem\nmore.dem\n");
    EXPECT_TRUE(fs::exists(dir / "out.tga"));
}

// Only the way of naming standard output varies. The tile has to be west.dem, since the test
// compares with a fixed dialogue run on it.
struct PipedCase {
    const char* label;
    Arguments arguments;
};

void PrintTo(const PipedCase& c, std::ostream* os)
{
    *os << c.label;
}

class CommandLineImageOnStandardOutput : public ::testing::TestWithParam<PipedCase> {};

// The image written into a pipe is the dialogue's, alone on it: no report
// before it, and no file beside the tiles.
TEST_P(CommandLineImageOnStandardOutput, SendsTheImageAloneIntoThePipe)
{
    TempDir dir;
    write_tiles(dir);
    const RunResult dialogue = testsupport::run_quelltar(
        testsupport::mode1_input("west.dem", "dialogue.tga"), dir.path(), run_limit_seconds);
    ASSERT_EQ(dialogue.status, 0) << dialogue.err;
    auto expected_files = contents(dir);

    // A pipeline has the status of its last command, here cat, so the program's own status is
    // saved in a file. The braces send the program's output into the pipe while echo writes to
    // that file.
    const RunResult run = testsupport::run_shell_script(
        "{ \"$0\" \"$@\"; echo $? > status; } | cat > piped.tga", GetParam().arguments, "",
        dir.path(), run_limit_seconds);

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    // The script itself makes these two files, so they are added to the expected contents; the
    // line end comes from echo.
    expected_files["status"] = "0\n";
    expected_files["piped.tga"] = expected_files["dialogue.tga"];
    EXPECT_EQ(contents(dir), expected_files);
}

// The two cases with "-" go without -q and must still keep the report off the pipe; the one that
// names /dev/stdout as a file is quiet.
INSTANTIATE_TEST_SUITE_P(
    Outputs, CommandLineImageOnStandardOutput,
    ::testing::Values(PipedCase{"Dash", {"west.dem", "-"}},
                      PipedCase{"DashAfterDashDash", {"--", "west.dem", "-"}},
                      PipedCase{"DevStdoutWhenQuiet", {"-q", "west.dem", "/dev/stdout"}}),
    [](const auto& info) { return std::string(info.param.label); });

// PNG and PGM go into the pipe as they go into a file, and alone.
TEST(CommandLineImageOnStandardOutput, SendsThePngOrPgmOfTheFileIntoThePipe)
{
    TempDir dir;
    write_tiles(dir);
    for (const std::string format : {"png", "pgm"}) {
        // The file gets its format from the extension. The piped run below must name it with
        // --format, because "-" has no extension.
        const RunResult file = testsupport::run_quelltar_with(
            {"-q", "west.dem", "east.dem", "file." + format}, dir.path(), "", run_limit_seconds);
        ASSERT_EQ(file.status, 0) << file.err;
        // The shell empties piped before each pass, so the PGM is not mixed with the PNG before
        // it. The status is cat's; a failure of the program would show in err and in the bytes.
        const RunResult run = testsupport::run_shell_script(
            "\"$0\" \"$@\" | cat > piped", {"--format", format, "west.dem", "east.dem", "-"}, "",
            dir.path(), run_limit_seconds);
        EXPECT_EQ(run.status, 0) << format;
        EXPECT_EQ(run.out, "") << format;
        EXPECT_EQ(run.err, "") << format;
        EXPECT_EQ(testsupport::read_file(dir / "piped"),
                  testsupport::read_file(dir / ("file." + format)))
            << format;
    }
}

// The same refusal as PngIntoAFullDevice, reached through standard output: the message then names
// the output "-", as it was given.
TEST(CommandLineImageOnStandardOutput, PngIntoAFullDeviceIsAFailedWrite)
{
    TempDir dir;
    write_tiles(dir);
    testsupport::RunSetup setup;
    setup.arguments = {"--format", "png", "west.dem", "-"};
    setup.output_to = "/dev/full";
    const RunResult run = testsupport::run_quelltar_set_up(setup, "", dir.path(), run_limit_seconds);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "quelltar: cannot write -: No space left on device\n");
}

// The reader gone: what the pipe took stays, the run fails once, by its
// status, not by a signal.
TEST(CommandLineImageOnStandardOutput, ClosedPipeIsAFailedWrite)
{
    TempDir dir;
    write_tiles(dir);
    testsupport::RunSetup setup;
    setup.arguments = {"west.dem", "-"};
    setup.output_to = testsupport::broken_pipe;
    const auto before = contents(dir);

    const RunResult run = testsupport::run_quelltar_set_up(setup, "", dir.path(), run_limit_seconds);

    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 1);
    // The exact text also shows that the failure is reported once, though several writes could
    // meet the closed pipe.
    EXPECT_EQ(run.err, "quelltar: cannot write -: Broken pipe\n");
    EXPECT_EQ(contents(dir), before);
}

// The output is the file to read back, relative to the folder, and format is what format_of must
// find in it, whatever the name suggests.
struct FormatCase {
    const char* label;
    Arguments arguments;
    std::string output;
    std::string format;  // tga, png or pgm
};

void PrintTo(const FormatCase& c, std::ostream* os)
{
    *os << c.label;
}

// The first bytes that tell each format.
std::string format_of(const std::string& image)
{
    // compare stops at the end of a shorter string, so an empty or cut image matches nothing and
    // comes out as unknown instead of throwing.
    if (image.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0)
        return "png";
    if (image.compare(0, 3, "P5\n") == 0)
        return "pgm";
    // The length is given because the text begins with zero bytes; built from the literal alone,
    // the string would end at the first one and be empty.
    if (image.compare(0, 3, std::string("\0\0\x02", 3)) == 0)
        return "tga";
    // Equal to no format in the table, so an unrecognised image fails its case.
    return "unknown";
}

class CommandLineFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(CommandLineFormat, WritesTheFormatOfTheOptionElseOfTheExtension)
{
    const FormatCase& c = GetParam();
    TempDir dir;
    write_tiles(dir);
    const RunResult run = testsupport::run_quelltar_with(c.arguments, dir.path(), "",
                                                         run_limit_seconds);
    // Ends the test on a failed run, before the image is read.
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(format_of(testsupport::read_file(dir / c.output)), c.format);
}

// The option wins over the name, and the last of several options wins over the others. Without
// one, the part after the last dot of the file's own name decides, in capitals or not: out.Pgm is
// PGM, out.png.tga is TGA. A missing or other extension, as in outpng or out.jpg, gives TGA.
INSTANTIATE_TEST_SUITE_P(
    Names, CommandLineFormat,
    ::testing::Values(
        FormatCase{"PngExtension", {"west.dem", "out.png"}, "out.png", "png"},
        FormatCase{"PngExtensionInCapitals", {"west.dem", "OUT.PNG"}, "OUT.PNG", "png"},
        FormatCase{"PgmExtensionInMixedCase", {"west.dem", "east.dem", "out.Pgm"}, "out.Pgm",
                   "pgm"},
        FormatCase{"TgaExtension", {"west.dem", "out.tga"}, "out.tga", "tga"},
        FormatCase{"NoExtension", {"west.dem", "out"}, "out", "tga"},
        FormatCase{"OtherExtension", {"west.dem", "out.jpg"}, "out.jpg", "tga"},
        FormatCase{"PngWithoutTheDot", {"west.dem", "outpng"}, "outpng", "tga"},
        FormatCase{"PngBeforeTheLastExtension", {"west.dem", "out.png.tga"}, "out.png.tga", "tga"},
        FormatCase{"DotInTheFolderOnly", {"west.dem", "sub.png/out"}, "sub.png/out", "tga"},
        FormatCase{"TgaOptionOverPngName", {"--format", "tga", "west.dem", "out.png"}, "out.png",
                   "tga"},
        FormatCase{"PngOptionOverTgaName", {"--format=png", "west.dem", "out.tga"}, "out.tga",
                   "png"},
        FormatCase{"PgmOptionAfterTheNames", {"west.dem", "east.dem", "out", "--format", "pgm"},
                   "out", "pgm"},
        FormatCase{"OptionAbbreviated", {"--form", "pgm", "west.dem", "out.png"}, "out.png",
                   "pgm"},
        FormatCase{"LastOptionCounts", {"--format=png", "--format=tga", "west.dem", "out.pgm"},
                   "out.pgm", "tga"}),
    [](const auto& info) { return std::string(info.param.label); });

// The dialogue writes the TGA whatever the name.
TEST(DialogueFormat, WritesTgaUnderAPngName)
{
    TempDir dir;
    write_tiles(dir);
    // On the command line the same name, out.png, gives a PNG, as the PngExtension case shows;
    // here the extension must have no effect.
    const RunResult run = testsupport::run_quelltar(testsupport::mode1_input("west.dem", "out.png"),
                                                    dir.path(), run_limit_seconds);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(format_of(testsupport::read_file(dir / "out.png")), "tga");
}

}  // namespace
