#pragma once

#include <string>
#include <vector>

// A 24-bit TGA height field read back for the checks.
namespace testsupport {

struct TgaHeights {
    int width = 0;
    int height = 0;
    // Each pixel's 16-bit height, red x 256 + green, in the file's order:
    // rows from the south, each from the west.
    std::vector<std::vector<int>> rows;
    bool whole = false;  // a header and exactly width x height pixels
    bool blue = true;    // every blue byte 255
};

// The heights of a TGA file's bytes; only the pixels that are there when
// the file is not whole.
TgaHeights read_tga_heights(const std::string& bytes);

}  // namespace testsupport
