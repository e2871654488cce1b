#include "quelltar.h"

#include "diagnostics.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using BYTE = quelltar::BYTE;

// Uncompressed true-colour, 24 bits per pixel, first row at the bottom.
constexpr quelltar::TGAHEADER header_template = {
    0,           // no image ID
    0, 2,        // no colour map; uncompressed true-colour
    0, 0, 0, 0,  // colour-map start and length
    0,           // colour-map entry size
    0, 0, 0, 0,  // X and Y origin
    0, 0, 0, 0,  // width and height, set per image
    24,          // bits per pixel
    0,           // bottom-left origin, no attribute bits
};
static_assert(sizeof(quelltar::TGAHEADER) == 18);

// Blue is 255 in every pixel; red and green carry the height.
constexpr BYTE blue = 255;

// The three bytes, blue, green and red, of the pixel of each cell value:
// the level v becomes the height v x 255 in red (high byte) and green (low
// byte); levels 0 and 1 both give 255, and no-data gives a white pixel,
// above every elevation. A fourth byte, blue again, is the first byte of
// any pixel that follows, so a pixel can be stored as one 4-byte word.
struct PixelTable {
    BYTE bytes[256][4];
    constexpr PixelTable() : bytes()
    {
        for (int v = 0; v < 256; ++v) {
            uint16_t temp = static_cast<uint16_t>(v * 255);
            if (temp <= 255)
                temp = 255;
            const bool empty = v == quelltar::no_data;
            bytes[v][0] = blue;
            bytes[v][1] = empty ? 255 : static_cast<BYTE>(temp & 0xFF);
            bytes[v][2] = empty ? 255 : static_cast<BYTE>((temp & 0xFF00) >> 8);
            bytes[v][3] = blue;
        }
    }
};
constexpr PixelTable pixel_table;

}  // namespace

void quelltar::WriteHeaderData(std::ofstream& outfile1, int16_t r, int16_t c)
{
    TGAHEADER Header = header_template;
    Header.WidthByte1 = static_cast<BYTE>(c & 0xFF);
    Header.WidthByte2 = static_cast<BYTE>((c & 0xFF00) >> 8);
    Header.HeightByte1 = static_cast<BYTE>(r & 0xFF);
    Header.HeightByte2 = static_cast<BYTE>((r & 0xFF00) >> 8);
    if (outfile1.rdbuf()->sputn(reinterpret_cast<const char*>(&Header), sizeof Header) !=
        sizeof Header)
        Output_Failed();
}

namespace {

// Image rows go to the file in blocks of about this many bytes; a row at a
// time would be a write call each.
constexpr std::size_t image_block_bytes = 256 * 1024;

// Image rows 1 to `rows` of `row_bytes` bytes each, in blocks of whole
// bands of `band` rows: fill(first, count, out) puts rows first to
// first + count - 1 at out, one after the other. The block has a byte to
// spare after its rows for the last pixel's 4-byte word. Whether every
// block was written.
template <typename Fill>
bool write_in_blocks(std::streambuf& file, int rows, std::size_t row_bytes, Fill fill, int band = 1)
{
    if (row_bytes == 0)
        return true;
    const int bands_per_block =
        static_cast<int>(std::max<std::size_t>(1, image_block_bytes / (band * row_bytes)));
    const int rows_per_block = band * bands_per_block;
    const std::size_t block_rows = static_cast<std::size_t>(std::min(rows, rows_per_block));
    std::vector<char> block(row_bytes * block_rows + 1);
    for (int first = 1; first <= rows; first += rows_per_block) {
        const int count = std::min(rows_per_block, rows - first + 1);
        fill(first, count, block.data());
        const auto bytes = static_cast<std::streamsize>(row_bytes) * count;
        if (file.sputn(block.data(), bytes) != bytes)
            return false;
    }
    return true;
}

// The pixels of cells 1 to `count` of a grid row, one after the other,
// each stored as its 4-byte word, one store in place of three.
void put_pixels(const unsigned char* row, int count, char* out)
{
    for (int j = 1; j <= count; ++j, out += 3)
        std::memcpy(out, pixel_table.bytes[row[j]], 4);
}

}  // namespace

// Each grid row becomes one image row; grid row 1 is the bottom row of the
// image.
void quelltar::Write_to_File(std::ofstream& outfile1, int16_t array_limit3, int16_t rows3,
                             unsigned char** some_array)
{
    std::streambuf& file = *outfile1.rdbuf();
    const std::size_t row_bytes = rows3 > 0 ? 3 * static_cast<std::size_t>(rows3) : 0;
    const bool written =
        write_in_blocks(file, array_limit3, row_bytes, [&](int first, int count, char* out) {
            for (int i = first; i < first + count; ++i, out += row_bytes)
                put_pixels(some_array[i], rows3, out);
        });
    if (!written || file.pubsync() != 0)
        Output_Failed();
}

void quelltar::Write_Bands_to_File(std::ofstream& outfile1, int16_t array_limit3, int16_t rows3,
                                   unsigned char** band, int band_rows,
                                   const std::function<void(int, int)>& make_band)
{
    std::streambuf& file = *outfile1.rdbuf();
    const std::size_t row_bytes = rows3 > 0 ? 3 * static_cast<std::size_t>(rows3) : 0;
    const bool written =
        write_in_blocks(file, array_limit3, row_bytes, [&](int first, int count, char* out) {
            for (int top = first; top < first + count; top += band_rows) {
                const int height = std::min(band_rows, first + count - top);
                make_band(top, height);
                for (int k = 1; k <= height; ++k, out += row_bytes)
                    put_pixels(band[k], rows3, out);
            }
        });
    if (!written || file.pubsync() != 0)
        Output_Failed();
}

// Image rows in bands of this many, each band written in tiles of this
// many raw rows: a tile's cells are a cache line or two of each of its raw
// rows, its pixels short runs in the band's image rows, so that neither the
// raw rows nor the image rows are walked whole for a few cells.
constexpr int band_rows = 64;
constexpr int tile_profiles = 16;

void quelltar::Write_Columns_to_File(std::ofstream& outfile1, int16_t array_limit3, int16_t rows3,
                                     unsigned char** raw_array)
{
    std::streambuf& file = *outfile1.rdbuf();
    const std::size_t row_bytes = rows3 > 0 ? 3 * static_cast<std::size_t>(rows3) : 0;
    // Image rows band to band + height - 1 at out.
    const auto fill_band = [&](int band, int height, char* out) {
        for (int first = 1; first <= rows3; first += tile_profiles) {
            const int width = std::min(tile_profiles, rows3 - first + 1);
            const unsigned char* cells[tile_profiles];
            for (int t = 0; t < width; ++t)
                cells[t] = raw_array[first + t] + band;
            // The next tile's cells are fetched while this one is written.
            for (int j = first + tile_profiles; j < first + 2 * tile_profiles && j <= rows3; ++j) {
                __builtin_prefetch(raw_array[j] + band);
                __builtin_prefetch(raw_array[j] + band + height - 1);
            }
            char* run = out + 3 * static_cast<std::size_t>(first - 1);
            for (int k = 0; k < height; ++k, run += row_bytes)
                for (int t = 0; t < width; ++t)
                    std::memcpy(run + 3 * t, pixel_table.bytes[cells[t][k]], 4);
        }
    };
    const bool written = write_in_blocks(
        file, array_limit3, row_bytes,
        [&](int first, int count, char* out) {
            for (int band = first; band < first + count; band += band_rows)
                fill_band(band, std::min(band_rows, first + count - band),
                          out + static_cast<std::size_t>(band - first) * row_bytes);
        },
        band_rows);
    if (!written || file.pubsync() != 0)
        Output_Failed();
}

void quelltar::Output_Failed()
{
    const int error = errno;
    outfile1.setstate(std::ios::badbit);
    throw Failure(diagnostics::cannot_write(outfileName, std::strerror(error)));
}

// The image is complete once its file is closed: file systems that report
// write errors late (network and FUSE ones) report them here.
void quelltar::Close_Output()
{
    outfile1.close();
    if (outfile1.fail())
        Output_Failed();
    Release_Output();
}
