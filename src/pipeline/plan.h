#pragma once

#include "image/image_format.h"

#include <string>

// What a run does, decided once, from the command line or the dialogue's
// menu, before a file is read; the steps after it read it and none decides
// it again. The steps go in this order, each on what the one before gave:
// open the files; read every input into its tile, each tile checked as the
// mode needs; arrange the tiles on the image; make the heights; write the
// image to its temporary file; then the files take their names, the
// include before the image.
struct Plan {
    // How the tiles make the image: one alone; two side by side, the
    // western first, each profile's first elevation dropped and the row
    // ends repaired; or any number, each profile where its coordinates
    // put it.
    enum class Mode { single, stitch, placement };
    // What the image's cells hold: each tile's 8-bit levels of its own
    // header's range, or the 16-bit height codes of one range over the
    // whole image.
    enum class Heights { levels, codes };
    // How the DEM reader reads a file: once, keeping the levels as the
    // first pass reads them, wherever the second pass would read the same
    // tokens; or always in the two passes, which only tests ask for, to
    // hold the single scan to them.
    enum class Reading { once_where_it_serves, two_passes };

    Mode mode = Mode::single;
    Heights heights = Heights::levels;
    ImageFormat format = ImageFormat::tga;
    Reading reading = Reading::once_where_it_serves;
    // The POV-Ray include written beside the image; empty for none.
    std::string include;

    bool places() const { return mode == Mode::placement; }
    bool codes() const { return heights == Heights::codes; }
    // The cell of a tile's profiles that becomes the image's southern row:
    // the stitch drops each profile's first elevation.
    int first_kept_cell() const { return mode == Mode::stitch ? 2 : 1; }
};
