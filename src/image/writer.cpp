#include "frontend/quelltar.h"

#include "frontend/console.h"
#include "frontend/diagnostics.h"
#include "image/image_frame.h"
#include "image/pgm_format.h"
#include "image/png_format.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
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
// Stored as one 4-byte word, blue, low, high and a spare byte that the
// next pixel takes.
struct TgaCodes {
    using Cell = uint16_t;
    static constexpr int pixel_bytes = 3;
    static constexpr int spare_bytes = 1;
    static constexpr bool north_first = false;
    static void put(char* out, Cell code)
    {
        const unsigned char bytes[4] = {blue, static_cast<unsigned char>(code & 0xFF),
                                        static_cast<unsigned char>(code >> 8), blue};
        std::memcpy(out, bytes, 4);
    }
};

// The 16-bit height code of a level, as the TGA's red x 256 + green.
constexpr uint16_t code_of_level(int level)
{
    return static_cast<uint16_t>(pixel_table.bytes[level][2] << 8 | pixel_table.bytes[level][1]);
}

// A sample of PNG and PGM: the pixel's height code, high byte first, in
// rows from the north.
struct SampleCodes {
    using Cell = uint16_t;
    static constexpr int pixel_bytes = 2;
    static constexpr int spare_bytes = 0;
    static constexpr bool north_first = true;
    static void put(char* out, Cell code)
    {
        out[0] = static_cast<char>(code >> 8);
        out[1] = static_cast<char>(code & 0xFF);
    }
};

// A level's sample is the code of its TGA pixel.
struct SampleLevels {
    using Cell = unsigned char;
    static constexpr int pixel_bytes = 2;
    static constexpr int spare_bytes = 0;
    static constexpr bool north_first = true;
    static void put(char* out, Cell level) { SampleCodes::put(out, level_codes[level]); }

    static constexpr auto level_codes = [] {
        std::array<uint16_t, 256> codes{};
        for (int v = 0; v < 256; ++v)
            codes[v] = code_of_level(v);
        return codes;
    }();
};

// A RAW sample, as terrain engines import 16-bit RAW: the height code,
// low byte first, rows from the north, no header.
struct RawCodes {
    using Cell = uint16_t;
    static constexpr int pixel_bytes = 2;
    static constexpr int spare_bytes = 0;
    static constexpr bool north_first = true;
    static void put(char* out, Cell code)
    {
        out[0] = static_cast<char>(code & 0xFF);
        out[1] = static_cast<char>(code >> 8);
    }
};

struct RawLevels {
    using Cell = unsigned char;
    static constexpr int pixel_bytes = 2;
    static constexpr int spare_bytes = 0;
    static constexpr bool north_first = true;
    static void put(char* out, Cell level) { RawCodes::put(out, SampleLevels::level_codes[level]); }
};

// The pictures' view of a cell: its 16-bit height as the image shows it,
// in the machine's order, rows from the north; the white pixel of a
// level's no-data stays the height 65535.
struct LevelHeights {
    using Cell = unsigned char;
    static constexpr int pixel_bytes = 2;
    static constexpr int spare_bytes = 0;
    static constexpr bool north_first = true;
    static void put(char* out, Cell level)
    {
        const uint16_t height = level == quelltar::no_data ? 65535 : SampleLevels::level_codes[level];
        std::memcpy(out, &height, 2);
    }
};
struct CodeHeights {
    using Cell = uint16_t;
    static constexpr int pixel_bytes = 2;
    static constexpr int spare_bytes = 0;
    static constexpr bool north_first = true;
    static void put(char* out, Cell code) { std::memcpy(out, &code, 2); }
};

// The formats of each kind of cell.
template <typename Cell>
struct Formats;
template <>
struct Formats<unsigned char> {
    using Tga = TgaLevels;
    using Samples = SampleLevels;
    using Raw = RawLevels;
    using Heights = LevelHeights;
};
template <>
struct Formats<uint16_t> {
    using Tga = TgaCodes;
    using Samples = SampleCodes;
    using Raw = RawCodes;
    using Heights = CodeHeights;
};

const char* library_message(const PngEncoder& encoder)
{
    return encoder.library_message();
}

const char* library_message(const PgmEncoder&)
{
    return "";
}

}  // namespace

// The header of the TGA image: the template with the image's width
// and height, each low byte first.
// PNG and PGM write their headers with their rows, where their encoders
// refuse an image of no pixels before a byte of it.
void quelltar::WriteHeaderData(std::ofstream& outfile1, int r, int c)
{
    if (plan.format != Image_Format::tga)
        return;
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
[[gnu::noinline]] void quelltar::Write_Image_Rows(std::ofstream& outfile1, int height, int width, Fill fill,
                                int band)
{
    std::streambuf& file = *outfile1.rdbuf();
    const auto row_length = static_cast<std::streamsize>(Format::pixel_bytes) * width;
    int rows_done = 0;
    const bool written = image_frame::write_rows<Format>(
        height, width, fill,
        [&](const char* bytes, std::streamsize count) {
            rows_done += static_cast<int>(count / row_length);
            console::progress("writing row %d of %d", rows_done, height);
            return file.sputn(bytes, count) == count;
        },
        band);
    if (!written || file.pubsync() != 0)
        Output_Failed();
}

// The rows of an image as the 16-bit format's encoder takes them: whole
// sample rows north first, in the frame's blocks.
template <typename Encoder, typename Format, typename Fill>
[[gnu::noinline]] void quelltar::Encode_Image_Rows(std::ofstream& outfile1, int height, int width, Fill fill,
                                 int band)
{
    std::optional<Encoder> made;
    if constexpr (std::is_same_v<Encoder, PngEncoder>)
        made.emplace(*outfile1.rdbuf(), width, height, PngEncoder::Pixels::grey16, &Pool());
    else
        made.emplace(*outfile1.rdbuf(), width, height);
    Encoder& encoder = *made;
    unsigned error = encoder.begin();
    const auto row_length = static_cast<std::streamsize>(image_format::row_bytes(width));
    if (error == image_format::ok)
        image_frame::write_rows<Format>(
            height, width, fill,
            [&, rows_done = 0](const char* bytes, std::streamsize count) mutable {
                rows_done += static_cast<int>(count / row_length);
                console::progress("writing row %d of %d", rows_done, height);
                error = encoder.write_rows(reinterpret_cast<const unsigned char*>(bytes),
                                           static_cast<int>(count / row_length));
                return error == image_format::ok;
            },
            band);
    if (error == image_format::ok)
        error = encoder.finish();
    if (error == image_format::write_failed) {
        errno = encoder.write_errno();
        Output_Failed();
    }
    if (error != image_format::ok)
        throw Failure(diagnostics::image_not_encoded(Image_Name(), error, library_message(encoder)));
}

// An image in the run's format: fill_for.template operator()<Format>()
// gives the frame's rows of the grid in that format's pixels.
template <typename Cell, typename Fill_For>
void quelltar::Write_Image(std::ofstream& outfile1, int height, int width,
                           Fill_For fill_for, int band)
{
    using Tga = typename Formats<Cell>::Tga;
    using Samples = typename Formats<Cell>::Samples;
    using Raw = typename Formats<Cell>::Raw;
    using Heights = typename Formats<Cell>::Heights;
    Refuse_Too_Small(width, height);
    if (!pictures_of_the_tiles)
        Write_Image_As<Tga, Samples, Raw>(outfile1, height, width, fill_for, band);
    // A tile is a part of the image, whose pictures are made once all are.
    if (!tile_being_written.empty())
        return;
    // The grid that gave the image gives its heights again, for the pictures.
    std::vector<uint16_t> row(static_cast<std::size_t>(width));
    Make_Pictures(width, height, [&](const terrain_pictures::Row_Visitor& visit) {
        image_frame::write_rows<Heights>(
            height, width, fill_for.template operator()<Heights>(),
            [&](const char* bytes, std::streamsize count) {
                const auto row_bytes = static_cast<std::streamsize>(Heights::pixel_bytes) * width;
                for (std::streamsize at = 0; at < count; at += row_bytes) {
                    std::memcpy(row.data(), bytes + at, static_cast<std::size_t>(row_bytes));
                    visit(row.data());
                }
                return true;
            },
            band);
    });
}

template <typename Tga, typename Samples, typename Raw, typename Fill_For>
void quelltar::Write_Image_As(std::ofstream& outfile1, int height, int width,
                              Fill_For fill_for, int band)
{
    switch (plan.format) {
    case Image_Format::tga:
        Write_Image_Rows<Tga>(outfile1, height, width, fill_for.template operator()<Tga>(), band);
        return;
    case Image_Format::png:
        Encode_Image_Rows<PngEncoder, Samples>(outfile1, height, width,
                                               fill_for.template operator()<Samples>(), band);
        return;
    case Image_Format::pgm:
        Encode_Image_Rows<PgmEncoder, Samples>(outfile1, height, width,
                                               fill_for.template operator()<Samples>(), band);
        return;
    case Image_Format::raw:
        if (!image_format::has_pixels(width, height))
            throw Failure(diagnostics::no_pixels(Image_Name()));
        Write_Image_Rows<Raw>(outfile1, height, width, fill_for.template operator()<Raw>(), band);
        return;
    }
}

void quelltar::Write_Columns_to_File(std::ofstream& outfile1, int array_limit3, int rows3,
                                     unsigned char** raw_array)
{
    Write_Image<unsigned char>(
        outfile1, array_limit3, rows3,
        [&]<typename Format>() { return image_frame::raw_grid_columns<Format>(raw_array, rows3); },
        image_frame::column_band_rows);
}

void quelltar::Write_Columns_to_File(std::ofstream& outfile1, int array_limit3, int rows3,
                                     uint16_t** raw_array)
{
    Write_Image<uint16_t>(
        outfile1, array_limit3, rows3,
        [&]<typename Format>() { return image_frame::raw_grid_columns<Format>(raw_array, rows3); },
        image_frame::column_band_rows);
}

void quelltar::Write_Bands_to_File(std::ofstream& outfile1, int array_limit3, int rows3,
                                   unsigned char** band, int band_rows,
                                   const std::function<void(int, int)>& make_band)
{
    Write_Image<unsigned char>(
        outfile1, array_limit3, rows3,
        [&]<typename Format>() { return image_frame::made_bands<Format>(band, band_rows, rows3, make_band); },
        band_rows);
}

void quelltar::Write_Bands_to_File(std::ofstream& outfile1, int array_limit3, int rows3,
                                   uint16_t** band, int band_rows,
                                   const std::function<void(int, int)>& make_band)
{
    Write_Image<uint16_t>(
        outfile1, array_limit3, rows3,
        [&]<typename Format>() { return image_frame::made_bands<Format>(band, band_rows, rows3, make_band); },
        band_rows);
}

void quelltar::Output_Failed()
{
    const int error = errno;
    outfile1.setstate(std::ios::badbit);
    throw Failure(diagnostics::cannot_write(Image_Name(), std::strerror(error)));
}

// The image is complete once its file is closed: file systems that report
// write errors late (network and FUSE ones) report them here. Only then
// may it take the output's name.
void quelltar::Close_Output()
{
    const auto require = [this](const std::string& refusal) {
        if (!refusal.empty())
            throw Failure(diagnostics::cannot_write(outfileName, refusal));
    };
    if (outfile1.rdbuf()->pubsync() != 0)
        Output_Failed();
    require(output.keep_reachable());
    outfile1.close();
    if (outfile1.fail())
        Output_Failed();
}
