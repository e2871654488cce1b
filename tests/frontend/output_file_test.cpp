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

// The folder's entries, and those of its subfolders, as paths from it.
std::vector<std::string> tree(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(fs::relative(entry.path(), folder).string());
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

}  // namespace
