#include "quelltar.h"

#include <cerrno>
#include <cstring>
#include <string>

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

constexpr BYTE no_data = 255;

// Blue is 255 in every pixel; red and green carry the height.
constexpr BYTE blue = 255;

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

// Each level v becomes the height v x 255 in red (high byte) and green (low
// byte); levels 0 and 1 both give 255, and no-data gives a white pixel,
// above every elevation.
void quelltar::Write_to_File(std::ofstream& outfile1, int16_t array_limit3, int16_t rows3,
                             unsigned char** some_array)
{
    std::streambuf& file = *outfile1.rdbuf();
    const auto put = [&](BYTE b) {
        if (file.sputc(static_cast<char>(b)) == std::streambuf::traits_type::eof())
            Output_Failed();
    };
    for (int i = 1; i <= array_limit3; ++i) {
        for (int j = 1; j <= rows3; ++j) {
            const BYTE v = some_array[i][j];
            if (v == no_data) {
                put(255);
                put(255);
                put(255);
                continue;
            }
            uint16_t temp = static_cast<uint16_t>(v * 255);
            if (temp <= 255)
                temp = 255;
            put(blue);
            put(static_cast<BYTE>(temp & 0xFF));
            put(static_cast<BYTE>((temp & 0xFF00) >> 8));
        }
    }
    if (file.pubsync() != 0)
        Output_Failed();
}

void quelltar::Output_Failed()
{
    const int error = errno;
    outfile1.setstate(std::ios::badbit);
    throw Failure("cannot write " + std::string(outfileBuffer) + ": " + std::strerror(error));
}
