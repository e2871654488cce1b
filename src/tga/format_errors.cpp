/*
 * Turns an error code into the words that end a message, by using it as a table index.
 */
#include "format_errors.h"

namespace image_format {

const char* error_text(unsigned error)
{
    // In the order of image_format::Error: 4, write_failed, gives "could not be written".
    static const char* const texts[] = {
        "",
        "would have no pixels",
        "was given more rows than its height",
        "was finished before its last row",
        "could not be written",
        "needs more memory than there is for its PNG encoder",
        "was refused by the PNG library",
    };
    return error < sizeof texts / sizeof texts[0] ? texts[error] : "failed for an unknown reason";
}

}  // namespace image_format
