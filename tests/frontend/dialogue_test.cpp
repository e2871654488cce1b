// Cross-cutting: the dialogue, the mode menu (run.cpp) and the file-name prompts (prompts.cpp), as a user types them.
#include "support/transcript.h"

#include "support/dem_writer.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using testsupport::TempDir;

// How long a run that reads only console input may take before the test
// stops it; such a run must end at once, this only keeps a hang bounded.
constexpr int run_limit_seconds = 20;

// A name of exactly 39 characters, the most a name buffer holds.
const std::string name39 = std::string(35, 'n') + ".dem";
// A name of 39 characters in a folder that does not exist.
const std::string missing_folder39 = "nodir/" + std::string(33, 'o');
// Characters after the 39 that the discard after a name takes at most.
const std::string discard100(100, 'd');

// Two profiles of three elevations: a DEM that opens and converts.
std::string tiny_dem()
{
    return testsupport::dem_from_columns({{10, 20, 30}, {40, 50, 60}}, 0, 254);
}

// One script for the menu and what it must lead to. The label also becomes the test's name, so it
// must be unique within the suite and hold only characters that GoogleTest accepts in a name.
struct MenuCase {
    const char* label;
    std::string menu_lines;  // typed at the menu
    // One message is expected for each character read before a 1 or 2, and the line end counts as
    // a character.
    int rejected;            // messages expected
    char mode;               // the mode that the menu selects
};

// GoogleTest finds this by the argument's type, so it must stay in the same namespace as the
// struct. Without it a failure would show the case as raw bytes instead of its label.
void PrintTo(const MenuCase& c, std::ostream* os)
{
    *os << c.label;
}

class MenuChoice : public ::testing::TestWithParam<MenuCase> {};

// After the menu, one input file that opens; the prompt that follows tells
// the modes apart (mode 1 asks for the output, mode 2 for a second input),
// and a stray character left by the menu would have spoiled the first name.
TEST_P(MenuChoice, RejectsEachOtherCharacterAndStartsTheChosenMode)
{
    const MenuCase& c = GetParam();
    TempDir dir;
    testsupport::write_file(dir / "a.dem", tiny_dem());

    // The leading k answers the key press at the banner. After a.dem the input is over, so the run
    // stops at the prompt that follows.
    const auto result =
        testsupport::run_quelltar("k" + c.menu_lines + "a.dem\n", dir.path(), run_limit_seconds);

    const std::string next = c.mode == '1' ? transcript::output_prompt() : transcript::input_prompt();
    // The comparison is exact, so one rejection too many or too few fails, as does a first name
    // that has to be asked for twice.
    EXPECT_EQ(result.out, transcript::screen_to_menu() + transcript::rejected(c.rejected) +
                              transcript::input_prompt() + next);
    EXPECT_EQ(result.err, transcript::input_ended());
    EXPECT_EQ(result.status, 1);
}

// In "x\n1\n" both the x and its line end are rejected, which gives 2; "abc\n1\n" gives 3 + 1 = 4,
// and "\r\n2\n" gives 2 because the carriage return counts too. In "12\n" the 1 is taken at once
// and the rest of the line is dropped without a message, so the count is 0. In "xy1 rest\n" only x
// and y are rejected.
INSTANTIATE_TEST_SUITE_P(
    Menu, MenuChoice,
    ::testing::Values(MenuCase{"OneAndEnter", "1\n", 0, '1'},
                      MenuCase{"TwoAndEnter", "2\n", 0, '2'},
                      MenuCase{"XAndEnterThenOne", "x\n1\n", 2, '1'},
                      MenuCase{"TwelveSelectsOneAndDiscardsTheTwo", "12\n", 0, '1'},
                      MenuCase{"EmptyLineThenTwo", "\n2\n", 1, '2'},
                      MenuCase{"SpaceThenTwo", " 2\n", 1, '2'},
                      MenuCase{"ThreeLettersThenOne", "abc\n1\n", 4, '1'},
                      MenuCase{"LettersBeforeOneOnTheSameLine", "xy1 rest\n", 2, '1'},
                      MenuCase{"CarriageReturnIsACharacter", "\r\n2\n", 2, '2'},
                      MenuCase{"ZeroAndThreeRejected", "0\n3\n1\n", 4, '1'}),
    [](const auto& info) { return std::string(info.param.label); });

enum class Prompt { input, output };
enum class Outcome { opened, cannot_open, input_ended };

// One showing of a prompt and what came of it. The members with defaults let an attempt that
// opens, or that meets the end of input, be written with its first two values alone.
struct Attempt {
    Prompt prompt;
    Outcome outcome;
    std::string name = "";    // the name as read, shown in a "**Cannot open" message
    std::string reason = "";  // why it cannot be opened, on standard error
    bool cut = false;         // read from a longer line, with the warning before the reason
};

// The console lines and the attempts describe the same run from its two sides, so a change to one
// usually needs a change to the other.
struct PromptCase {
    const char* label;
    char mode;
    std::vector<std::string> files;  // regular files made in the working folder
    std::string typed;               // the console lines after the menu
    // In the order the prompts appear; it must not be empty, and its last entry must be the one
    // that meets the end of input.
    std::vector<Attempt> attempts;
};

void PrintTo(const PromptCase& c, std::ostream* os)
{
    *os << c.label;
}

// Each attempt adds its prompt, and only a failed open adds more. The end of input leaves nothing
// here because its message goes to standard error.
std::string expected_dialogue(const std::vector<Attempt>& attempts)
{
    std::string text = transcript::screen_to_menu();
    for (const Attempt& attempt : attempts) {
        text += attempt.prompt == Prompt::input ? transcript::input_prompt()
                                                : transcript::output_prompt();
        if (attempt.outcome == Outcome::cannot_open)
            text += transcript::cannot_open(attempt.name);
    }
    return text;
}

// The warning about a cut name comes before the reason the open failed, and a cut name that opens
// gives the warning alone. The input-ended message is added once after the loop, whatever the list
// holds, which is why the list has to end with that outcome.
std::string expected_diagnostics(const std::vector<Attempt>& attempts)
{
    std::string text;
    for (const Attempt& attempt : attempts) {
        if (attempt.cut)
            text += transcript::name_cut(attempt.name);
        if (attempt.outcome == Outcome::cannot_open)
            text += transcript::cannot_open_line(attempt.name, attempt.reason);
    }
    return text + transcript::input_ended();
}

class FileNamePrompt : public ::testing::TestWithParam<PromptCase> {};

// Every case lets console input end at a prompt, before any conversion, so
// the whole dialogue is known text.
TEST_P(FileNamePrompt, ReadsTheNameAndAsksAgainUntilItOpens)
{
    const PromptCase& c = GetParam();
    // Guards the table itself: a case that ends otherwise would be compared with diagnostics that
    // do not describe it. It stops the test before the program is started.
    ASSERT_EQ(c.attempts.back().outcome, Outcome::input_ended);
    TempDir dir;
    for (const std::string& file : c.files)
        testsupport::write_file(dir / file, tiny_dem());

    // The first operand must be a std::string, since adding a char to a literal would move the
    // pointer instead of joining text.
    const auto result = testsupport::run_quelltar(std::string("k") + c.mode + "\n" + c.typed,
                                                  dir.path(), run_limit_seconds);

    EXPECT_EQ(result.out, expected_dialogue(c.attempts));
    EXPECT_EQ(result.err, expected_diagnostics(c.attempts));
    EXPECT_EQ(result.status, 1);
}

const Attempt input_opens{Prompt::input, Outcome::opened};
const Attempt input_ends{Prompt::input, Outcome::input_ended};
const Attempt output_ends{Prompt::output, Outcome::input_ended};
// The system's own wording for a missing file or folder, which the diagnostics are expected to
// repeat.
const std::string no_such_file = "No such file or directory";

Attempt input_fails(const std::string& name, const std::string& reason = no_such_file)
{
    return {Prompt::input, Outcome::cannot_open, name, reason};
}

Attempt output_fails(const std::string& name, const std::string& reason = no_such_file)
{
    return {Prompt::output, Outcome::cannot_open, name, reason};
}

// The attempt is taken by value, so the shared constants such as input_opens stay as they are. The
// name is set even when the file opens, because the warning shows the name as cut.
Attempt cut_to(const std::string& name, Attempt attempt)
{
    attempt.name = name;
    attempt.cut = true;
    return attempt;
}

// The lengths turn on 39 characters kept and at most 100 discarded. With 99 extra characters (138
// in all) the discard also takes the line end, and the next prompt starts on a fresh line. With
// 100 extra (139 in all) the line end is left and reads as an empty output name, which fails. Text
// after those 100 becomes the next name instead; it points into a missing folder so that it shows
// up in the messages.
INSTANTIATE_TEST_SUITE_P(
    Prompts, FileNamePrompt,
    ::testing::Values(
        PromptCase{"EmptyNameAskedAgain", '1', {"a.dem"}, "\na.dem\n",
                   {input_fails(""), input_opens, output_ends}},
        PromptCase{"MissingInputAskedAgain", '1', {"a.dem"}, "missing.dem\na.dem\n",
                   {input_fails("missing.dem"), input_opens, output_ends}},
        PromptCase{"ThirtyNineCharactersUsedWhole", '1', {name39}, name39 + "\n",
                   {input_opens, output_ends}},
        PromptCase{"FortyCharactersCutToThirtyNine", '1', {name39}, name39 + "X\n",
                   {cut_to(name39, input_opens), output_ends}},
        PromptCase{"CutNameShownWhenItCannotOpen", '1', {"a.dem"}, name39 + "X\na.dem\n",
                   {cut_to(name39, input_fails(name39)), input_opens, output_ends}},
        PromptCase{"HundredThirtyEightCharactersDiscardedWithLineEnd", '1', {name39},
                   name39 + discard100.substr(1) + "\n",
                   {cut_to(name39, input_opens), output_ends}},
        PromptCase{"HundredThirtyNineCharactersLeaveTheLineEnd", '1', {name39},
                   name39 + discard100 + "\n",
                   {cut_to(name39, input_opens), output_fails(""), output_ends}},
        PromptCase{"RestAfterHundredThirtyNineIsTheNextName", '1', {name39},
                   name39 + discard100 + "nodir/x.tga\n",
                   {cut_to(name39, input_opens), output_fails("nodir/x.tga"), output_ends}},
        PromptCase{"LeadingSpacesKept", '1', {"  lead.dem"}, "  lead.dem\n",
                   {input_opens, output_ends}},
        PromptCase{"TrailingSpacesKept", '1', {"trail.dem  "}, "trail.dem  \n",
                   {input_opens, output_ends}},
        PromptCase{"SpacesNotTrimmed", '1', {"a.dem"}, " a.dem \na.dem\n",
                   {input_fails(" a.dem "), input_opens, output_ends}},
        PromptCase{"OutputInMissingFolderAskedAgain", '1', {"a.dem"}, "a.dem\nnodir/out.tga\n",
                   {input_opens, output_fails("nodir/out.tga"), output_ends}},
        PromptCase{"OutputOnAFolderAskedAgain", '1', {"a.dem"}, "a.dem\n.\n",
                   {input_opens, output_fails(".", "Is a directory"), output_ends}},
        PromptCase{"FolderAsInputAskedAgain", '1', {"a.dem"}, ".\na.dem\n",
                   {input_fails(".", "not a regular file"), input_opens, output_ends}},
        PromptCase{"InputThroughAFileAskedAgain", '1', {"a.dem"}, "a.dem/b.dem\na.dem\n",
                   {input_fails("a.dem/b.dem", "Not a directory"), input_opens, output_ends}},
        PromptCase{"OutputNameCutToThirtyNine", '1', {"a.dem"},
                   "a.dem\n" + missing_folder39 + "XYZ\n",
                   {input_opens, cut_to(missing_folder39, output_fails(missing_folder39)),
                    output_ends}},
        PromptCase{"EmptyOutputNameAskedAgain", '1', {"a.dem"}, "a.dem\n\n",
                   {input_opens, output_fails(""), output_ends}},
        PromptCase{"StitchAsksForEachInputInTurn", '2', {"a.dem", "b.dem"},
                   "a.dem\nmissing.dem\nb.dem\n",
                   {input_opens, input_fails("missing.dem"), input_opens, output_ends}},
        PromptCase{"NameWithoutLineEndBeforeInputEnds", '1', {}, "missing.dem",
                   {input_fails("missing.dem"), input_ends}}),
    [](const auto& info) { return std::string(info.param.label); });

// Unlike the prompt cases, the input here is the entire console input, with the banner key and the
// menu choice included, so that it can stop before either of them.
struct EndCase {
    const char* label;
    std::string input;
    std::string after_menu;  // what standard output holds after the menu lines
};

void PrintTo(const EndCase& c, std::ostream* os)
{
    *os << c.label;
}

class ConsoleInputEnds : public ::testing::TestWithParam<EndCase> {};

TEST_P(ConsoleInputEnds, StopsAtOnceWithOneMessageAndStatusOne)
{
    const EndCase& c = GetParam();
    TempDir dir;
    testsupport::write_file(dir / "a.dem", tiny_dem());

    const auto result = testsupport::run_quelltar(c.input, dir.path(), run_limit_seconds);

    // Checked first and fatally, so that a hang is reported as such and not as a mismatch of text.
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.out, transcript::screen_to_menu() + c.after_menu);
    EXPECT_EQ(result.err, transcript::input_ended());
    EXPECT_EQ(result.status, 1);
}

// Even with no input at all the screen is expected up to the menu, the same as after the banner
// key. "kx\n" gives two rejections and "kx" only one, as no line end follows. A choice without a
// line end still counts: "k1" goes on to the input prompt and ends there. The last case names
// a.dem for both inputs, which is accepted.
INSTANTIATE_TEST_SUITE_P(
    Ends, ConsoleInputEnds,
    ::testing::Values(
        EndCase{"BeforeTheBannerKey", "", ""},
        EndCase{"AtTheMenu", "k", ""},
        EndCase{"AtTheMenuAfterX", "kx\n", transcript::rejected(2)},
        EndCase{"AtTheMenuInsideALine", "kx", transcript::rejected(1)},
        EndCase{"AtTheInputPrompt", "k1\n", transcript::input_prompt()},
        EndCase{"AtTheInputPromptAfterChoiceWithoutLineEnd", "k1", transcript::input_prompt()},
        EndCase{"AtTheOutputPrompt", "k1\na.dem\n",
                transcript::input_prompt() + transcript::output_prompt()},
        EndCase{"AtTheSecondInputPrompt", "k2\na.dem\n",
                transcript::input_prompt() + transcript::input_prompt()},
        EndCase{"AtTheStitchOutputPrompt", "k2\na.dem\na.dem\n",
                transcript::input_prompt() + transcript::input_prompt() +
                    transcript::output_prompt()}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
