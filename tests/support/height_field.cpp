/*
 * Decodes the size and the heights of a TGA image held in memory; one cut short yields its
 * complete rows.
 */
#include "height_field.h"

#include <cstddef>

namespace testsupport {

TgaHeights read_tga_heights(const std::string& bytes)
{
    constexpr std::size_t header_length = 18;
    TgaHeights field;
    if (bytes.size() < header_length)
        return field;
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    // The low byte comes first: 44 and then 1 make 44 + 256 = 300.
    field.width = byte(12) | byte(13) << 8;
    field.height = byte(14) | byte(15) << 8;
    const std::size_t row_bytes = 3u * static_cast<std::size_t>(field.width);
    field.whole = bytes.size() == header_length + row_bytes * field.height;
    std::size_t k = header_length;
    // A row that is not all there is left out, so the reads below stay inside the bytes.
    for (int row = 0; row < field.height && k + row_bytes <= bytes.size(); ++row) {
        field.rows.emplace_back();
        for (int column = 0; column < field.width; ++column, k += 3) {
            field.blue = field.blue && byte(k) == 255;
            field.rows.back().push_back(byte(k + 2) << 8 | byte(k + 1));
        }
    }
    return field;
}

}  // namespace testsupport
