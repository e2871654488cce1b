// Tests src/frontend/output_file.cpp through whole runs of the command line:
// where an image and its include go when their names are links, which
// names are the same file, which files are not overwritten, and the modes
// the new files get.
#include "support/dem_writer.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

constexpr int run_limit_seconds = 30;

std::string tiny_dem()
{
    return testsupport::dem_from_columns({{10, 20, 30}, {40, 50, 60}}, 0, 254);
}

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
