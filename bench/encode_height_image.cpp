// Encodes the height codes of a TGA height field (red x 256 + green, rows
// turned north first) as the program's PNG or PGM, timing the encoding alone:
//
//   bench_encode_height_image IN.tga OUT.png|OUT.pgm
//
// Prints "MICROSECONDS BYTES": the encoding's time, from the first row to
// the flushed file, and the size of the file written.

#include "tga/pgm_format.h"
#include "tga/png_format.h"
#include "diagnostics.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Sample rows north first from a TGA whose first row is the bottom one.
std::vector<unsigned char> sample_rows(const std::string& tga, int& width, int& height)
{
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(tga[at]); };
    width = byte(12) | byte(13) << 8;
    height = byte(14) | byte(15) << 8;
    std::vector<unsigned char> rows(image_format::row_bytes(width) * height);
    for (int y = 0; y < height; ++y) {
        const std::size_t pixels = 18 + 3 * static_cast<std::size_t>(width) * (height - 1 - y);
        unsigned char* out = rows.data() + image_format::row_bytes(width) * y;
        for (int x = 0; x < width; ++x) {
            out[2 * x] = byte(pixels + 3 * x + 2);
            out[2 * x + 1] = byte(pixels + 3 * x + 1);
        }
    }
    return rows;
}

template <typename Encoder>
unsigned encode(std::streambuf& sink, int width, int height, const unsigned char* rows)
{
    Encoder encoder(sink, width, height);
    unsigned error = encoder.begin();
    if (error == image_format::ok)
        error = encoder.write_rows(rows, height);
    if (error == image_format::ok)
        error = encoder.finish();
    return error;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_encode_height_image IN.tga OUT.png|OUT.pgm\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string tga{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (tga.size() < 18) {
        std::fprintf(stderr, "bench_encode_height_image: %s is no TGA\n", argv[1]);
        return 1;
    }
    int width = 0, height = 0;
    const auto rows = sample_rows(tga, width, height);
    const std::string out = argv[2];
    const bool pgm = out.size() >= 4 && out.compare(out.size() - 4, 4, ".pgm") == 0;

    std::filebuf file;
    file.open(out, std::ios::out | std::ios::binary | std::ios::trunc);
    const auto start = std::chrono::steady_clock::now();
    const unsigned error = pgm ? encode<PgmEncoder>(file, width, height, rows.data())
                               : encode<PngEncoder>(file, width, height, rows.data());
    const auto end = std::chrono::steady_clock::now();
    if (error != image_format::ok || file.close() == nullptr) {
        std::fprintf(stderr, "bench_encode_height_image: %s\n",
                     diagnostics::image_not_encoded(argv[2], error, "").c_str());
        return 1;
    }
    std::ifstream written(out, std::ios::binary | std::ios::ate);
    std::printf("%lld %lld\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::microseconds>(end - start).count()),
                static_cast<long long>(written.tellg()));
    return 0;
}
