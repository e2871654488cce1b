#pragma once

#include "dem_writer.h"

#include <array>
#include <string>
#include <vector>

// The texts of the console dialogue, put together the way the program must
// write them, so that a test spells out only the part of a run that is its
// own and compares the whole standard output.
namespace transcript {

// The banner's frame is 49 characters wide, text lines are '*', 47
// characters and '*'.
constexpr std::size_t frame_width = 49;

// Lines 5 to 7 of the banner are the program's own description; the other
// fifteen lines are fixed.
using OwnLines = std::array<std::string, 3>;

// The 18 banner lines and their line ends, with the three own lines given.
std::string banner(const OwnLines& own);

// Lines 5 to 7 of a run's standard output, without their line ends: as many
// of the three as end in a line end.
std::vector<std::string> own_lines_in(const std::string& out);

// The three own lines as the built program writes them, read once from a run
// whose console input is empty.
const OwnLines& program_own_lines();

// Everything up to the menu's first read: banner, key prompt, the empty line
// after the key and the two menu lines; the banner with the built program's
// own lines, or with the ones given.
std::string screen_to_menu();
std::string screen_to_menu(const OwnLines& own);

// One message per rejected menu character.
std::string rejected(int count);

// The prompts, each starting with its two line ends.
std::string input_prompt();
std::string output_prompt();

// After a failed open: the message, "Please try again." and an empty line.
std::string cannot_open(const std::string& name);
// After an output name that names one of this run's input files.
std::string is_input_file(const std::string& name);

// The header report of a file with the DEM writer's default header, or the
// one given, but for its elevation range: the minimum and maximum, the
// colormap slope and intercept as the report prints them, and the number of
// profiles. The header's name must be one that the report prints whole.
std::string header_report(int minimum, int maximum, const std::string& slope,
                          const std::string& intercept, int rows,
                          const testsupport::DemHeader& header = {});

// The part of a completed dialogue's standard output between its last
// prompt and its teardown, the header reports and what follows them: what
// a conversion from the command line writes alone. `inputs` is the number
// of input prompts (1, or 2 for a stitch); empty when the output is not
// such a dialogue.
std::string conversion_part(const std::string& dialogue_out, int inputs);

// The teardown of a completed run.
std::string teardown();

// The diagnostic lines on standard error.
std::string input_ended();
std::string name_cut(const std::string& cut_name);
// Why a name typed at a prompt could not be opened: the system's reason or
// "not a regular file".
std::string cannot_open_line(const std::string& name, const std::string& reason);

// The same text as a terminal shows it: every line end becomes CR LF.
std::string on_terminal(const std::string& text);

}  // namespace transcript
