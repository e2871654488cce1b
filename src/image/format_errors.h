#pragma once

#include <cstddef>

// What the 16-bit image formats (PNG, PGM) share: the row they take and the
// reasons an encoder stops (their texts are in the program's one table of
// messages, diagnostics::image_not_encoded).
namespace image_format {

// A sample row: the 16-bit height codes of one image row, west to east, two
// bytes each, high byte first, as PNG and PGM both store them; rows come
// north first.
constexpr std::size_t row_bytes(int width)
{
    return 2 * static_cast<std::size_t>(width);
}

// An image of no pixels cannot be written as PNG or PGM.
constexpr bool has_pixels(int width, int height)
{
    return width > 0 && height > 0;
}

enum Error : unsigned {
    ok = 0,
    no_pixels,        // width or height 0
    rows_past_height, // more rows offered than the image is high
    rows_missing,     // finished before the last row
    write_failed,     // the sink took fewer bytes; the encoder keeps the errno
    out_of_memory,    // the PNG library's state could not be allocated
    png_library,      // the PNG library refused the image
};

}  // namespace image_format
