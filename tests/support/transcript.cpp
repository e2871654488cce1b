/*
 * Builds the expected console texts piece by piece, so that a test can join them and compare a
 * whole run byte for byte. The banner's three own lines are not spelled out here: they are taken
 * once from a run of the built program and kept for the rest of the process. The opening screen
 * puts that banner before the key prompt and menu, and conversion_part uses the opening screen,
 * the prompts and the teardown as the frame to strip from a finished dialogue.
 */
#include "transcript.h"

#include "run_program.h"

#include <algorithm>
#include <cstdio>
#include <tuple>
#include <vector>

namespace transcript {
namespace {

const std::string border(frame_width, '*');
// One '*', 47 spaces and one '*' make the 49 characters of frame_width.
const std::string blank = std::string(1, '*').append(frame_width - 2, ' ').append(1, '*');
constexpr const char* tab = "\t";
// Some banner lines are indented with spaces instead of a tab; both may look alike on a screen,
// but the comparison is by bytes.
constexpr const char* eight_spaces = "        ";

// Banner lines 5 to 7 are lines 4 to 6 counted from 0.
constexpr std::size_t first_own_line = 4;

}  // namespace

std::string banner(const OwnLines& own)
{
    // The own lines get no indent here because own_lines_in keeps whatever indent the program
    // wrote.
    const std::vector<std::pair<const char*, std::string>> lines = {
        {tab, border},
        {tab, blank},
        {tab, "*           Welcome to QUELLTAR.                *"},
        {tab, blank},
        {"", own[0]},
        {"", own[1]},
        {"", own[2]},
        {tab, blank},
        {tab, "*   The program accepts as input both native    *"},
        {tab, "*   1:250,000 DEM files and files of arbitrary  *"},
        {tab, "*   size converted by VOSKRAND to produce       *"},
        {eight_spaces, "*   POV-Ray compatible TGA files.               *"},
        {eight_spaces, "*   The maximum allowable file size is          *"},
        {eight_spaces, "*   rows x 1500 pixels.                         *"},
        {tab, blank},
        {tab, "*   Follow the prompts to convert DEMS to TGAs  *"},
        {tab, blank},
        {tab, border},
    };
    std::string text;
    for (const auto& [indent, frame] : lines)
        text += indent + frame + "\n";
    return text;
}

std::vector<std::string> own_lines_in(const std::string& out)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Runs over seven lines, k from 0 to 6, and keeps those with k of 4, 5 and 6.
    for (std::size_t k = 0; k < first_own_line + std::tuple_size_v<OwnLines>; ++k) {
        const std::size_t end = out.find('\n', start);
        // A last line without its line end is dropped, so short output gives fewer than three
        // lines, or none.
        if (end == std::string::npos)
            break;
        if (k >= first_own_line)
            lines.push_back(out.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

const OwnLines& program_own_lines()
{
    // The static's initializer runs the program at the first call only; later calls return the
    // same lines.
    static const OwnLines own = [] {
        testsupport::TempDir dir;
        const std::vector<std::string> found =
            own_lines_in(testsupport::run_quelltar("", dir.path(), 20).out);
        OwnLines lines;
        // At most three lines were found, so the copy fits the array; any that the run did not
        // write stay empty strings.
        std::copy(found.begin(), found.end(), lines.begin());
        return lines;
    }();
    return own;
}

std::string screen_to_menu()
{
    return screen_to_menu(program_own_lines());
}

std::string screen_to_menu(const OwnLines& own)
{
    return banner(own) + "\n" + "  Press any key to continue\n" + "\n" +
           "If you wish to process a single file, enter '1'\n\n" +
           "If you wish to stitch two files together, enter '2'\n\n";
}

std::string rejected(int count)
{
    std::string text;
    for (int k = 0; k < count; ++k)
        text += "You must choose option 1 or 2.  Please try again\n";
    return text;
}

std::string input_prompt()
{
    return "\n\nInput the name of the input DEM file\n\n"
           "Please type in the complete file name including the directory path\n"
           "for example: a:\\infile.dem\n\n";
}

std::string output_prompt()
{
    return "\n\nInput the name of the output TGA file\n\n"
           "Please type in the complete file name including the directory path\n"
           "for example: a:\\outfile.tga\n\n";
}

std::string cannot_open(const std::string& name)
{
    return "**Cannot open" + name + "**\nPlease try again.\n\n";
}

std::string is_input_file(const std::string& name)
{
    return "**" + name + " is an input file**\nPlease try again.\n\n";
}

std::string header_report(int minimum, int maximum, const std::string& slope,
                          const std::string& intercept, int rows,
                          const testsupport::DemHeader& header)
{
    std::string corners;
    for (const auto& [x, y] : header.corners) {
        char line[96];
        // Each corner is held as x, y but printed with y first, to four decimals.
        std::snprintf(line, sizeof line, "  %.4f  %.4f\n", y, x);
        corners += line;
    }
    return "\nQuad name field: " + header.name + "\n" +
           "\nUnits code (ground planametric coordinates): " +
           std::to_string(header.ground_units) + "\n" +
           "Units code (elevation coordinates): " + std::to_string(header.elevation_units) +
           "\n" + "Ground coordinates of 4 corners of DEM: (in arc-seconds) \n" + corners +
           "\nMinimum elevation: " + std::to_string(minimum) + "\n" +
           "Maximum elevation: " + std::to_string(maximum) + "\n" +
           "Elevation range: " + std::to_string(maximum - minimum) + "\n" +
           "Colormap slope value: " + slope + "\n" +
           "Colormap intercept value: " + intercept + "\n" +
           "rows is:  " + std::to_string(rows) + "\n";
}

std::string conversion_part(const std::string& dialogue_out, int inputs)
{
    std::string prompts;
    for (int k = 0; k < inputs; ++k)
        prompts += input_prompt();
    // The first call here may start the program, since the screen needs its own lines.
    const std::string before = screen_to_menu() + prompts + output_prompt();
    const std::string after = teardown();
    // The size is checked first, so that the opening and the teardown cannot overlap and the
    // subtraction below cannot wrap around.
    if (dialogue_out.size() < before.size() + after.size() ||
        dialogue_out.compare(0, before.size(), before) != 0 ||
        dialogue_out.compare(dialogue_out.size() - after.size(), after.size(), after) != 0)
        return {};
    // With an opening of 800 characters, the teardown's 31 and an output of 1000, the middle 169
    // are returned.
    return dialogue_out.substr(before.size(), dialogue_out.size() - before.size() - after.size());
}

std::string teardown()
{
    return "Press any key to continue\nDone\n";
}

std::string input_ended()
{
    return "quelltar: console input ended\n";
}

std::string name_cut(const std::string& cut_name)
{
    return "quelltar: file name cut to 39 characters: " + cut_name + "\n";
}

std::string cannot_open_line(const std::string& name, const std::string& reason)
{
    return "quelltar: cannot open " + name + ": " + reason + "\n";
}

std::string on_terminal(const std::string& text)
{
    std::string shown;
    for (const char c : text) {
        // The carriage return goes in before the line end is copied, so "Done\n" becomes
        // "Done\r\n".
        if (c == '\n')
            shown += '\r';
        shown += c;
    }
    return shown;
}

}  // namespace transcript
