#pragma once

#include "frontend/quelltar.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Drives whole conversions of the converter inside a fuzzing process: the
// DEM files and the console answers are files in a private working folder,
// the dialogue goes to /dev/null, and the image made is checked afterwards.
namespace fuzzing {

// Makes the private working folder (under /tmp, so that every path stays
// short enough to be typed at a prompt) and silences the dialogue.
void prepare_working_folder();

// The path of a file in the working folder.
std::string in_folder(const char* name);

void write_bytes(const std::string& path, const uint8_t* data, std::size_t size);

// Runs Main_Body1 (mode '1') or Main_Body2 (mode '2') with the given console
// input (file names being paths in the working folder); true when the conversion completed, false when it ended by a
// quelltar::Failure.
bool convert(char mode, const std::string& console_input);

// Runs the conversion that a command line asks for, as the program does
// from its command line up to the end of a failed run: true when the
// conversion completed, false when it ended by a quelltar::Failure.
bool convert_named(const quelltar::Conversion& conversion);

// The size of the grids that the named DEM file asks for: its profile count
// and the height its grids get (the longest profile, at least 1500), as the
// program's own header reader and first pass find them.
struct GridSize {
    long profiles = 0;
    long height = 0;
    long cells() const { return profiles * height; }
};
GridSize grid_size(const std::string& dem_path);

// A header can ask, legally, for grids of 32767 x 32767 cells, a gigabyte
// each: such a file converts, but takes a minute and gigabytes, and tests
// nothing that a smaller grid does not. Inputs whose grids exceed this
// many cells are left out of fuzzing.
constexpr long fuzzing_cell_budget = 8L << 20;

// Whether the grids of a conversion of these DEM files (one, or two to
// stitch) stay within the budget.
bool within_budget(const std::vector<std::string>& dem_paths);

// Aborts unless the named file is a whole 24-bit height field: the TGA
// header of the format, the size that its width and height give, and every
// pixel blue 255 with a height code of a level or of no-data.
void check_height_field(const std::string& path);

}  // namespace fuzzing
