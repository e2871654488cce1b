/*
 * Runs the program and checks the banner at the top of its console output. One helper captures a
 * fresh run's output and splits it into lines. Two tests index into those lines, first checking
 * how many there are; the third examines the program's own banner lines held by the transcript
 * support code.
 */
#include "support/transcript.h"

#include "support/run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The banner's lines 12 to 14, counted from 1, begin with eight spaces.
constexpr std::size_t first_spaced_line = 12;
constexpr std::size_t last_spaced_line = 14;
constexpr std::size_t banner_lines = 18;

std::vector<std::string> screen_lines()
{
    testsupport::TempDir dir;
    std::istringstream out(testsupport::run_quelltar("", dir.path(), 20).out);
    std::vector<std::string> lines;
    // getline drops the line ends and still yields a last line that has none, so a prompt left
    // waiting on its line is kept.
    for (std::string line; std::getline(out, line);)
        lines.push_back(line);
    return lines;
}

TEST(Banner, EveryLineIsItsIndentAndA49CharacterFrame)
{
    const auto lines = screen_lines();
    ASSERT_GE(lines.size(), banner_lines);
    for (std::size_t number = 1; number <= banner_lines; ++number) {
        SCOPED_TRACE("banner line " + std::to_string(number));
        const std::string& line = lines[number - 1];
        const bool spaced = number >= first_spaced_line && number <= last_spaced_line;
        const std::string indent = spaced ? "        " : "\t";
        // On a line shorter than the indent, substr returns what there is and the comparison
        // fails, so the next substr cannot start past the end.
        ASSERT_EQ(line.substr(0, indent.size()), indent);
        const std::string frame = line.substr(indent.size());
        // Stops the test before front, back and size() - 2 could meet an empty frame.
        ASSERT_EQ(frame.size(), transcript::frame_width);
        EXPECT_EQ(frame.front(), '*');
        EXPECT_EQ(frame.back(), '*');
        const bool border = number == 1 || number == banner_lines;
        const std::string inside = frame.substr(1, frame.size() - 2);
        if (border)
            EXPECT_EQ(inside, std::string(inside.size(), '*'));
        else
            EXPECT_TRUE(std::all_of(inside.begin(), inside.end(),
                                    [](char c) { return c >= ' ' && c <= '~' && c != '*'; }))
                << frame;
    }
}

TEST(Banner, OwnLinesAreFramedText)
{
    const auto& own = transcript::program_own_lines();
    for (const std::string& line : own) {
        SCOPED_TRACE(line);
        ASSERT_EQ(line.size(), 1 + transcript::frame_width);
        EXPECT_EQ(line[0], '\t');
        // The search starts at 1 to pass over the tab.
        EXPECT_NE(line.find_first_not_of(" *", 1), std::string::npos) << "no text";
    }
    EXPECT_NE(own[0], own[1]);
    EXPECT_NE(own[1], own[2]);
}

TEST(Banner, IsFollowedByAnEmptyLineAndTheKeyPrompt)
{
    const auto lines = screen_lines();
    ASSERT_GE(lines.size(), banner_lines + 2);
    EXPECT_EQ(lines[banner_lines], "");
    EXPECT_EQ(lines[banner_lines + 1], "  Press any key to continue");
}

}  // namespace
