#include "conversion_driver.h"

#include "support/compressed.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

// The input describes SRTM tiles, which are far larger than a fuzzer's
// inputs. Its first byte chooses the shape (bits 0-2: 1201 x 1201 mostly,
// else 1801 columns of 3601 rows or 3601 x 3601), full heights (bit 3), a
// gzip-compressed file (bit 4) and two tiles placed by their coordinates
// (bit 5); its second byte, a change of the file's length (-8 to +7 bytes,
// low nibble; 0 in the high nibble leaves the length alone). Then a byte
// of the name's length and the name (its [NS]dd[EW]ddd part, say; ".hgt"
// or ".hgt.gz" is put after it), and the rest are samples, repeated to
// fill the tile. Two tiles are the same samples under the name and the
// name with "_2" before it, which places them on the same ground.

namespace {

struct Shape {
    int columns;
    int rows;
};

Shape shape_of(uint8_t choice)
{
    switch (choice & 7) {
    case 6:
        return {1801, 3601};
    case 7:
        return {3601, 3601};
    default:
        return {1201, 1201};
    }
}

std::string tile_name(const uint8_t* name, std::size_t length, bool compressed)
{
    std::string text;
    for (std::size_t k = 0; k < length; ++k)
        text += name[k] == '/' || name[k] == '\0' ? '_' : static_cast<char>(name[k]);
    return text + (compressed ? ".hgt.gz" : ".hgt");
}

std::string tile_bytes(const uint8_t* samples, std::size_t count, long long length)
{
    std::string bytes(static_cast<std::size_t>(std::max(0LL, length)), '\0');
    for (std::size_t k = 0; count > 0 && k < bytes.size(); ++k)
        bytes[k] = static_cast<char>(samples[k % count]);
    return bytes;
}

// A single tile of its shape's length makes an image of that shape.
void check_shape(const std::string& tga, const Shape& shape)
{
    unsigned char header[18];
    FILE* file = std::fopen(tga.c_str(), "rb");
    if (!file || std::fread(header, 1, sizeof header, file) != sizeof header)
        std::abort();
    std::fclose(file);
    if ((header[12] | header[13] << 8) != shape.columns || (header[14] | header[15] << 8) != shape.rows) {
        std::fprintf(stderr, "fuzzing: the image is not %d x %d\n", shape.columns, shape.rows);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::prepare_working_folder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 3 || size < 3u + data[2])
        return 0;
    const Shape shape = shape_of(data[0]);
    const bool full = data[0] & 8;
    const bool compressed = data[0] & 16;
    const bool placed = data[0] & 32;
    const int change = data[1] >> 4 == 0 ? 0 : (data[1] & 15) - 8;
    const std::string name = tile_name(data + 3, std::min<std::size_t>(data[2], 24), compressed);
    const uint8_t* samples = data + 3 + data[2];
    std::string bytes = tile_bytes(samples, size - 3 - data[2], 2LL * shape.columns * shape.rows + change);
    if (compressed)
        bytes = testsupport::gzipped(bytes);

    quelltar::Conversion conversion;
    conversion.quiet = true;
    conversion.full = full;
    conversion.geo = placed;
    conversion.inputs = {fuzzing::in_folder(name.c_str())};
    if (placed)
        conversion.inputs.push_back(fuzzing::in_folder(("_2" + name).c_str()));
    for (const std::string& input : conversion.inputs)
        fuzzing::write_bytes(input, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    conversion.output = fuzzing::in_folder("o.tga");
    // A file of another length is no tile, and may be read as DEM text.
    if (change != 0 && !fuzzing::within_budget(conversion.inputs))
        return 0;
    if (!fuzzing::convert_named(conversion))
        return 0;
    if (!full)
        fuzzing::check_height_field(conversion.output);
    if (!placed && change == 0)
        check_shape(conversion.output, shape);
    return 0;
}
