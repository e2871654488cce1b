// Tests src/frontend/output_file.cpp through whole runs, in the dialogue
// and on the command line: an output that is an input, an existing one and
// its other names, modes, links and the files they lead to, which names
// are the same file, runs at once on one name.
#include "support/transcript.h"

#include "support/dem_writer.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

constexpr int run_limit_seconds = 30;

// Bytes of a TGA file's header, before its pixels.
constexpr std::uintmax_t tga_header_size = 18;

std::string tiny_dem()
{
    return testsupport::dem_from_columns({{10, 20, 30}, {40, 50, 60}}, 0, 254);
}

// The tile east of tiny_dem's, so that the two stitch without a warning.
std::string other_tiny_dem()
{
    return testsupport::dem_from_columns({{5, 6}, {7, 8}, {9, 10}}, 0, 100,
                                         testsupport::tile_east_of({}));
}

bool starts_with(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool ends_with(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

struct InputNameCase {
    const char* label;
    char mode;
    std::string inputs;    // the input-file lines
    std::string spelling;  // the output name typed, naming one of the inputs
    std::uintmax_t image_size;  // of the image written to the name typed next
};

// a.dem alone: 2 profiles of 3 elevations. a.dem and b.dem stitched: 2 and
// 3 profiles side by side, 3 elevations less the first row.
constexpr std::uintmax_t single_image_size = tga_header_size + 3 * 2 * 3;
constexpr std::uintmax_t stitched_image_size = tga_header_size + 3 * 5 * 2;

void PrintTo(const InputNameCase& c, std::ostream* os)
{
    *os << c.label;
}

class OutputNamesAnInput : public ::testing::TestWithParam<InputNameCase> {};

// The folder holds a.dem and b.dem, a symbolic link and a hard link to a.dem,
// and a subfolder to spell a path through. The name typed after the refused
// one gets the image.
TEST_P(OutputNamesAnInput, IsRefusedAndTheInputSurvives)
{
    const InputNameCase& c = GetParam();
    TempDir dir;
    testsupport::write_file(dir / "a.dem", tiny_dem());
    testsupport::write_file(dir / "b.dem", other_tiny_dem());
    fs::create_symlink("a.dem", dir / "link.tga");
    fs::create_hard_link(dir / "a.dem", dir / "hard.tga");
    fs::create_directory(dir / "sub");

    const auto result = testsupport::run_quelltar(
        std::string("k") + c.mode + "\n" + c.inputs + c.spelling + "\nout.tga\nk", dir.path(),
        run_limit_seconds);

    std::string prompts = transcript::input_prompt();
    if (c.mode == '2')
        prompts += transcript::input_prompt();
    EXPECT_TRUE(starts_with(result.out, transcript::screen_to_menu() + prompts +
                                            transcript::output_prompt() +
                                            transcript::is_input_file(c.spelling) +
                                            transcript::output_prompt()))
        << result.out;
    EXPECT_TRUE(ends_with(result.out, std::string("\n").append(transcript::teardown())));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(testsupport::read_file(dir / "a.dem"), tiny_dem());
    EXPECT_EQ(testsupport::read_file(dir / "b.dem"), other_tiny_dem());
    ASSERT_TRUE(fs::exists(dir / "out.tga"));
    EXPECT_EQ(fs::file_size(dir / "out.tga"), c.image_size);
}

INSTANTIATE_TEST_SUITE_P(
    Files, OutputNamesAnInput,
    ::testing::Values(
        InputNameCase{"SameSpelling", '1', "a.dem\n", "a.dem", single_image_size},
        InputNameCase{"DotSlashSpelling", '1', "a.dem\n", "./a.dem", single_image_size},
        InputNameCase{"PathThroughASubfolder", '1', "a.dem\n", "sub/../a.dem", single_image_size},
        InputNameCase{"SymbolicLink", '1', "a.dem\n", "link.tga", single_image_size},
        InputNameCase{"HardLink", '1', "a.dem\n", "hard.tga", single_image_size},
        InputNameCase{"InputReachedThroughLink", '1', "link.tga\n", "a.dem", single_image_size},
        InputNameCase{"FirstInputOfAStitch", '2', "a.dem\nb.dem\n", "./a.dem",
                      stitched_image_size},
        InputNameCase{"SecondInputOfAStitch", '2', "a.dem\nb.dem\n", "b.dem",
                      stitched_image_size},
        InputNameCase{"SecondInputOfAStitchDotSlash", '2', "a.dem\nb.dem\n", "./b.dem",
                      stitched_image_size}),
    [](const auto& info) { return std::string(info.param.label); });

// The folder's entries, and those of its subfolders, as paths from it;
// links as "NAME -> TARGET".
std::vector<std::string> tree(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        std::string name = entry.path().lexically_relative(folder).string();
        if (entry.is_symlink())
            name += " -> " + fs::read_symlink(entry.path()).string();
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The output's second name, a hard link, keeps the old file's content: the
// image goes to a new file that takes the typed name, whole, or not at all.
TEST(ExistingOutput, KeepsItsContentUnderItsOtherNames)
{
    TempDir dir;
    testsupport::write_file(dir / "in.dem", tiny_dem());
    testsupport::write_file(dir / "out.tga", std::string(5000, 'x'));
    fs::create_hard_link(dir / "out.tga", dir / "second_name.tga");

    const auto result = testsupport::run_quelltar(testsupport::mode1_input("in.dem", "out.tga"),
                                                  dir.path(), run_limit_seconds);

    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(testsupport::read_file(dir / "second_name.tga"), std::string(5000, 'x'));
    EXPECT_EQ(fs::file_size(dir / "out.tga"), single_image_size);
    EXPECT_EQ(tree(dir.path()), (std::vector<std::string>{"in.dem", "out.tga", "second_name.tga"}));
}

// The new image of an existing output keeps that file's permission bits and,
// where the run may set them (as root), its owner and group.
TEST(ExistingOutput, HandsItsModeAndOwnerToTheNewImage)
{
    TempDir dir;
    testsupport::write_file(dir / "in.dem", tiny_dem());
    testsupport::write_file(dir / "out.tga", "old image");
    constexpr mode_t mode = 0640;
    constexpr uid_t other_user = 65534;
    constexpr gid_t other_group = 65534;
    ASSERT_EQ(chmod((dir / "out.tga").c_str(), mode), 0);
    const bool owner_settable = geteuid() == 0;
    if (owner_settable) {
        ASSERT_EQ(chown((dir / "out.tga").c_str(), other_user, other_group), 0);
    }

    const auto result = testsupport::run_quelltar(testsupport::mode1_input("in.dem", "out.tga"),
                                                  dir.path(), run_limit_seconds);

    ASSERT_EQ(result.status, 0) << result.err;
    struct stat image;
    ASSERT_EQ(stat((dir / "out.tga").c_str(), &image), 0);
    EXPECT_EQ(image.st_size, static_cast<off_t>(single_image_size));
    EXPECT_EQ(image.st_mode & 07777, mode);
    if (owner_settable) {
        EXPECT_EQ(image.st_uid, other_user);
        EXPECT_EQ(image.st_gid, other_group);
    }
}

struct UnchangedCase {
    const char* label;
    std::string typed;        // the output name
    std::string existing;     // a file there before the run, if any
    std::string link_target;  // when set, the typed name is a symbolic link to it
};

void PrintTo(const UnchangedCase& c, std::ostream* os)
{
    *os << c.label;
}

class OutputOfAFailedRun : public ::testing::TestWithParam<UnchangedCase> {};

// An empty DEM holds no profiles, which ends the run with an error after the
// output's name is accepted: the folder holds what it held before, each
// file as it was, and no temporary image.
TEST_P(OutputOfAFailedRun, LeavesEveryNameAsItWas)
{
    const UnchangedCase& c = GetParam();
    TempDir dir;
    testsupport::write_file(dir / "empty.dem", "");
    fs::create_directory(dir / "sub");
    if (!c.existing.empty())
        testsupport::write_file(dir / c.existing, "old image");
    if (!c.link_target.empty())
        fs::create_symlink(c.link_target, dir / c.typed);
    const std::vector<std::string> before = tree(dir.path());

    const auto result = testsupport::run_quelltar(testsupport::mode1_input("empty.dem", c.typed),
                                                  dir.path(), run_limit_seconds);

    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(tree(dir.path()), before);
    if (!c.existing.empty()) {
        EXPECT_EQ(testsupport::read_file(dir / c.existing), "old image");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, OutputOfAFailedRun,
    ::testing::Values(UnchangedCase{"NewFile", "out.tga", "", ""},
                      UnchangedCase{"ExistingFile", "out.tga", "out.tga", ""},
                      UnchangedCase{"FileInASubfolder", "sub/out.tga", "", ""},
                      UnchangedCase{"SymbolicLinkToAFile", "link.tga", "real.tga", "real.tga"},
                      UnchangedCase{"SymbolicLinkToANewFile", "link.tga", "", "sub/new.tga"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ErrorRun, WritesNoTeardownAndOneDiagnostic)
{
    TempDir dir;
    testsupport::write_file(dir / "empty.dem", "");

    const auto result = testsupport::run_quelltar(testsupport::mode1_input("empty.dem", "out.tga"),
                                                  dir.path(), run_limit_seconds);

    const std::string dialogue =
        transcript::screen_to_menu() + transcript::input_prompt() + transcript::output_prompt();
    ASSERT_TRUE(starts_with(result.out, dialogue));
    const std::string after_prompts = result.out.substr(dialogue.size());
    EXPECT_EQ(after_prompts.find("Press any key to continue"), std::string::npos);
    EXPECT_EQ(after_prompts.find("Done"), std::string::npos);
    EXPECT_TRUE(starts_with(result.err, "quelltar: ")) << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    EXPECT_EQ(result.status, 1);
}

struct CompletedCase {
    const char* label;
    std::string input;
    std::string prompts;  // the prompts that the run shows
};

void PrintTo(const CompletedCase& c, std::ostream* os)
{
    *os << c.label;
}

class CompletedRun : public ::testing::TestWithParam<CompletedCase> {};

TEST_P(CompletedRun, EndsWithTeardownAndStatusZero)
{
    const CompletedCase& c = GetParam();
    TempDir dir;
    testsupport::write_file(dir / "a.dem", tiny_dem());
    testsupport::write_file(dir / "b.dem",
                            testsupport::dem_from_columns({{10, 20, 30}, {40, 50, 60}}, 0, 254,
                                                          testsupport::tile_east_of({})));

    const auto result = testsupport::run_quelltar(c.input, dir.path(), run_limit_seconds);

    EXPECT_TRUE(starts_with(result.out, transcript::screen_to_menu() + c.prompts));
    EXPECT_TRUE(ends_with(result.out, std::string("\n").append(transcript::teardown()))) << result.out;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_GT(fs::file_size(dir / "out.tga"), tga_header_size);
}

INSTANTIATE_TEST_SUITE_P(
    Run, CompletedRun,
    ::testing::Values(
        CompletedCase{"SingleFile", testsupport::mode1_input("a.dem", "out.tga"),
                      transcript::input_prompt() + transcript::output_prompt()},
        CompletedCase{"SingleFileInputEndsAtTheFinalKey", "k1\na.dem\nout.tga\n",
                      transcript::input_prompt() + transcript::output_prompt()},
        CompletedCase{"Stitch", testsupport::mode2_input("a.dem", "b.dem", "out.tga"),
                      transcript::input_prompt() + transcript::input_prompt() +
                          transcript::output_prompt()}),
    [](const auto& info) { return std::string(info.param.label); });

struct Link {
    std::string name;
    std::string target;
};

struct NamesCase {
    const char* label;
    std::vector<Link> links;  // made before the run, beside in.dem, tile.dem and sub/
    std::vector<std::string> arguments;
    std::string diagnostic;  // the first line of standard error
    int status;
};

void PrintTo(const NamesCase& c, std::ostream* os)
{
    *os << c.label;
}

class OutputNames : public ::testing::TestWithParam<NamesCase> {};

// A call whose files would overwrite one another or a tile leaves the
// folder as it was.
TEST_P(OutputNames, RefusedCallLeavesTheFolderAsItWas)
{
    const NamesCase& c = GetParam();
    TempDir dir;
    testsupport::write_file(dir / "in.dem", tiny_dem());
    testsupport::write_file(dir / "tile.dem", tiny_dem());
    fs::create_directory(dir / "sub");
    for (const Link& link : c.links)
        fs::create_symlink(link.target, dir / link.name);
    const std::vector<std::string> before = tree(dir.path());

    const auto result = testsupport::run_quelltar_with(c.arguments, dir.path(), "", run_limit_seconds);

    EXPECT_EQ(result.err.substr(0, result.err.find('\n') + 1), "quelltar: " + c.diagnostic + "\n");
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(tree(dir.path()), before);
    EXPECT_EQ(testsupport::read_file(dir / "tile.dem"), tiny_dem());
}

INSTANTIATE_TEST_SUITE_P(
    Files, OutputNames,
    ::testing::Values(
        NamesCase{"IncludeADanglingLinkToTheImage", {{"L", "out.tga"}},
                  {"--full", "--inc", "L", "in.dem", "out.tga"}, "--inc L is the output out.tga", 2},
        NamesCase{"ImageADanglingLinkToTheInclude", {{"out.tga", "sub/../t.inc"}},
                  {"--full", "--inc", "t.inc", "in.dem", "out.tga"},
                  "--inc t.inc is the output out.tga", 2},
        NamesCase{"IncludeALinkInAFolderToTheImage", {{"sub/L", "../out.tga"}},
                  {"--full", "--inc", "sub/L", "in.dem", "out.tga"},
                  "--inc sub/L is the output out.tga", 2},
        NamesCase{"IncludeEmpty", {}, {"--inc", "", "in.dem", "out.tga"},
                  "--inc needs a file name", 2},
        NamesCase{"IncludeEmptyAfterTheSign", {}, {"--inc=", "in.dem", "out.tga"},
                  "--inc needs a file name", 2},
        NamesCase{"IncludeADash", {}, {"--inc", "-", "in.dem", "out.tga"},
                  "--inc -: standard input and output are not taken here; ./- names a file called -",
                  2},
        NamesCase{"HillshadeADashBesideStandardOutput", {}, {"--hillshade=-", "in.dem", "-"},
                  "--hillshade -: standard input and output are not taken here; ./- names a file "
                  "called -",
                  2},
        NamesCase{"ColourADash", {}, {"--colour", "-", "in.dem", "out.tga"},
                  "--colour -: standard input and output are not taken here; ./- names a file "
                  "called -",
                  2},
        NamesCase{"ColourTableADash", {}, {"--colour", "c.png", "--colour-table", "-", "in.dem", "out.tga"},
                  "--colour-table -: standard input and output are not taken here; ./- names a "
                  "file called -",
                  2},
        NamesCase{"JsonADash", {}, {"--json", "-", "in.dem", "out.tga"},
                  "--json -: standard input and output are not taken here; ./- names a file called -",
                  2},
        NamesCase{"ImageALinkToATile", {{"out.tga", "tile.dem"}}, {"in.dem", "out.tga"},
                  "out.tga leads to tile.dem, which is named like a DEM file; not overwritten", 1},
        NamesCase{"ImageALinkThroughALinkToATile", {{"out.tga", "sub/x"}, {"sub/x", "../tile.dem"}},
                  {"in.dem", "out.tga"},
                  "out.tga leads to sub/../tile.dem, which is named like a DEM file; not "
                  "overwritten",
                  1},
        NamesCase{"IncludeALinkToATile", {{"t.inc", "tile.dem"}},
                  {"--inc", "t.inc", "in.dem", "out.tga"},
                  "t.inc leads to tile.dem, which is named like a DEM file; not overwritten", 1}),
    [](const auto& info) { return std::string(info.param.label); });

struct TargetCase {
    const char* label;
    std::vector<Link> links;
    std::vector<std::string> arguments;
    std::vector<std::string> files;  // regular files written, besides in.dem
};

void PrintTo(const TargetCase& c, std::ostream* os)
{
    *os << c.label;
}

class OutputThroughALink : public ::testing::TestWithParam<TargetCase> {};

// A link to a file not yet there is followed from the link's own folder,
// as the system follows it.
TEST_P(OutputThroughALink, WritesTheFileTheLinkLeadsTo)
{
    const TargetCase& c = GetParam();
    TempDir dir;
    testsupport::write_file(dir / "in.dem", tiny_dem());
    fs::create_directory(dir / "sub");
    for (const Link& link : c.links)
        fs::create_symlink(link.target, dir / link.name);

    const auto result = testsupport::run_quelltar_with(c.arguments, dir.path(), "", run_limit_seconds);

    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<std::string> expected = c.files;
    expected.push_back("in.dem");
    expected.push_back("sub");
    for (const Link& link : c.links)
        expected.push_back(link.name + " -> " + link.target);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(tree(dir.path()), expected);
    for (const std::string& file : c.files)
        EXPECT_GT(fs::file_size(dir / file), 0u) << file;
}

INSTANTIATE_TEST_SUITE_P(
    Files, OutputThroughALink,
    ::testing::Values(
        TargetCase{"ImageRelativeLinkInAFolder", {{"sub/link.tga", "real.tga"}},
                   {"-q", "in.dem", "sub/link.tga"}, {"sub/real.tga"}},
        TargetCase{"IncludeRelativeLinkInAFolder", {{"sub/link.inc", "real.inc"}},
                   {"-q", "--inc", "sub/link.inc", "in.dem", "out.tga"}, {"out.tga", "sub/real.inc"}},
        TargetCase{"ImageLinkUpAndDown", {{"sub/link.tga", "../sub/real.tga"}},
                   {"-q", "in.dem", "sub/link.tga"}, {"sub/real.tga"}}),
    [](const auto& info) { return std::string(info.param.label); });

struct ModeCase {
    const char* label;
    const char* umask;
    int existing_mode;  // of the old image and include; -1 for none
    mode_t expected;
};

void PrintTo(const ModeCase& c, std::ostream* os)
{
    *os << c.label;
}

class NewFileMode : public ::testing::TestWithParam<ModeCase> {};

// A new file gets 0666 less the umask; an existing one hands its mode on,
// also where the umask would take bits away.
TEST_P(NewFileMode, IsTheOldFilesElseWhatTheUmaskLeaves)
{
    const ModeCase& c = GetParam();
    TempDir dir;
    testsupport::write_file(dir / "in.dem", tiny_dem());
    for (const char* name : {"out.tga", "t.inc"})
        if (c.existing_mode >= 0) {
            testsupport::write_file(dir / name, "old");
            ASSERT_EQ(chmod((dir / name).c_str(), static_cast<mode_t>(c.existing_mode)), 0);
        }

    const auto result = testsupport::run_shell_script(
        testsupport::then_exec(std::string("umask ") + c.umask),
        {"-q", "--inc", "t.inc", "in.dem", "out.tga"}, "", dir.path(), run_limit_seconds);

    ASSERT_EQ(result.status, 0) << result.err;
    for (const char* name : {"out.tga", "t.inc"}) {
        struct stat written;
        ASSERT_EQ(stat((dir / name).c_str(), &written), 0);
        EXPECT_NE(testsupport::read_file(dir / name), "old") << name;
        EXPECT_EQ(written.st_mode & 07777, c.expected) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, NewFileMode,
    ::testing::Values(ModeCase{"NewUnderUmask000", "000", -1, 0666},
                      ModeCase{"NewUnderUmask027", "027", -1, 0640},
                      ModeCase{"NewUnderUmask077", "077", -1, 0600},
                      ModeCase{"Existing0666UnderUmask022", "022", 0666, 0666},
                      ModeCase{"Existing0604UnderUmask077", "077", 0604, 0604}),
    [](const auto& info) { return std::string(info.param.label); });

// Runs at once on one output name each replace the name with their own
// whole image; none is refused, none leaves a temporary behind.
TEST(ConcurrentRuns, OnOneOutputNameAllSucceed)
{
    TempDir dir;
    testsupport::write_file(dir / "in.dem", tiny_dem());
    const std::string script =
        "failed=0\n"
        "for round in 1 2 3; do\n"
        "  runs=''\n"
        "  for run in $(seq 64); do \"$0\" -q in.dem out.tga 2>>errors & runs=\"$runs $!\"; done\n"
        "  for run in $runs; do wait $run || failed=$((failed + 1)); done\n"
        "done\n"
        "echo $failed\n";

    const auto result = testsupport::run_shell_script(script, {}, "", dir.path(), 120);

    EXPECT_EQ(result.out, "0\n");
    EXPECT_EQ(testsupport::read_file(dir / "errors"), "");
    EXPECT_EQ(tree(dir.path()), (std::vector<std::string>{"errors", "in.dem", "out.tga"}));
    EXPECT_EQ(fs::file_size(dir / "out.tga"), 18u + 3u * 2 * 3);
}

// A standard output closed when the run starts is no place for the image.
TEST(ImageOnStandardOutput, ClosedAtTheStartIsABadDescriptor)
{
    TempDir dir;
    testsupport::write_file(dir / "in.dem", tiny_dem());
    testsupport::RunSetup setup;
    setup.arguments = {"-q", "in.dem", "-"};
    setup.closed = {STDOUT_FILENO};

    const auto result = testsupport::run_quelltar_set_up(setup, "", dir.path(), run_limit_seconds);

    EXPECT_EQ(result.err, "quelltar: cannot write -: Bad file descriptor\n");
    EXPECT_EQ(result.status, 1);
}

}  // namespace
