#include "quelltar.h"

#include "diagnostics.h"
#include "image_frame.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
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

// The three bytes, blue, green and red, of the pixel of each level: the
// level v becomes the height v x 255 in red (high byte) and green (low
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

// What a format makes of a grid's cells: the bytes of a pixel, and whether
// the file's rows run from the north (the grid's last row first) or, as in
// a TGA with its origin at the bottom left, from the south. A pixel may be
// stored with `spare_bytes` bytes more, which the pixel after it (or the
// block's spare end) takes.
struct TgaLevels {
    using Cell = unsigned char;
    static constexpr int pixel_bytes = 3;
    static constexpr int spare_bytes = 1;
    static constexpr bool north_first = false;
    static void put(char* out, Cell level) { std::memcpy(out, pixel_table.bytes[level], 4); }
};

// A 16-bit height code as the TGA carries it: blue 255, green its low
// byte, red its high byte.
struct TgaCodes {
    using Cell = uint16_t;
    static constexpr int pixel_bytes = 3;
    static constexpr int spare_bytes = 0;
    static constexpr bool north_first = false;
    static void put(char* out, Cell code)
    {
        out[0] = static_cast<char>(blue);
        out[1] = static_cast<char>(code & 0xFF);
        out[2] = static_cast<char>(code >> 8);
    }
};

}  // namespace

// The header of the specified image: the template with the image's width
// and height, each low byte first.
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

// The rows of an image, then the one checked flush that hands the file
// what its buffer still holds.
template <typename Format, typename Fill>
void quelltar::Write_Image_Rows(std::ofstream& outfile1, int16_t height, int16_t width, Fill fill,
                                int band)
{
    std::streambuf& file = *outfile1.rdbuf();
    const bool written = image_frame::write_rows<Format>(
        height, width, fill,
        [&](const char* bytes, std::streamsize count) { return file.sputn(bytes, count) == count; },
        band);
    if (!written || file.pubsync() != 0)
        Output_Failed();
}

void quelltar::Write_to_File(std::ofstream& outfile1, int16_t array_limit3, int16_t rows3,
                             unsigned char** some_array)
{
    Write_Image_Rows<TgaLevels>(outfile1, array_limit3, rows3,
                                image_frame::grid_rows<TgaLevels>(some_array, rows3));
}

void quelltar::Write_to_File(std::ofstream& outfile1, int16_t array_limit3, int16_t rows3,
                             uint16_t** some_array)
{
    Write_Image_Rows<TgaCodes>(outfile1, array_limit3, rows3, image_frame::grid_rows<TgaCodes>(some_array, rows3));
}

void quelltar::Write_Columns_to_File(std::ofstream& outfile1, int16_t array_limit3, int16_t rows3,
                                     unsigned char** raw_array)
{
    Write_Image_Rows<TgaLevels>(outfile1, array_limit3, rows3,
                                image_frame::raw_grid_columns<TgaLevels>(raw_array, rows3), image_frame::column_band_rows);
}

void quelltar::Write_Columns_to_File(std::ofstream& outfile1, int16_t array_limit3, int16_t rows3,
                                     uint16_t** raw_array)
{
    Write_Image_Rows<TgaCodes>(outfile1, array_limit3, rows3,
                               image_frame::raw_grid_columns<TgaCodes>(raw_array, rows3), image_frame::column_band_rows);
}

void quelltar::Write_Bands_to_File(std::ofstream& outfile1, int16_t array_limit3, int16_t rows3,
                                   unsigned char** band, int band_rows,
                                   const std::function<void(int, int)>& make_band)
{
    Write_Image_Rows<TgaLevels>(outfile1, array_limit3, rows3,
                                image_frame::made_bands<TgaLevels>(band, band_rows, rows3, make_band));
}

void quelltar::Write_Bands_to_File(std::ofstream& outfile1, int16_t array_limit3, int16_t rows3,
                                   uint16_t** band, int band_rows,
                                   const std::function<void(int, int)>& make_band)
{
    Write_Image_Rows<TgaCodes>(outfile1, array_limit3, rows3,
                               image_frame::made_bands<TgaCodes>(band, band_rows, rows3, make_band));
}

void quelltar::Output_Failed()
{
    const int error = errno;
    outfile1.setstate(std::ios::badbit);
    throw Failure(diagnostics::cannot_write(outfileName, std::strerror(error)));
}

// The image is complete once its file is closed: file systems that report
// write errors late (network and FUSE ones) report them here. Only then
// does it take the output's name.
void quelltar::Close_Output()
{
    const auto require = [this](const std::string& refusal) {
        if (!refusal.empty())
            throw Failure(diagnostics::cannot_write(outfileName, refusal));
    };
    if (outfile1.rdbuf()->pubsync() != 0)
        Output_Failed();
    require(output.name_temporary());
    outfile1.close();
    if (outfile1.fail())
        Output_Failed();
    require(output.commit());
    output.release();
}
