// Decodes a 16-bit greyscale PNG with libpng and writes its samples, rows
// from the first, each high byte first, as a PGM's body is:
//
//   bench_png_codes IN.png OUT.raw
//
// so that an image's codes compare with cmp against GDAL's reading.

#include <png.h>

#include <cstdio>
#include <vector>

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fputs("usage: bench_png_codes IN.png OUT.raw\n", stderr);
        return 2;
    }
    std::FILE* in = std::fopen(argv[1], "rb");
    std::FILE* out = std::fopen(argv[2], "wb");
    if (in == nullptr || out == nullptr) {
        std::perror("bench_png_codes");
        return 1;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        std::fputs("bench_png_codes: libpng refused the image\n", stderr);
        return 1;
    }
    png_init_io(png, in);
    png_read_info(png, info);
    if (png_get_bit_depth(png, info) != 16 || png_get_color_type(png, info) != PNG_COLOR_TYPE_GRAY) {
        std::fputs("bench_png_codes: not 16-bit greyscale\n", stderr);
        return 1;
    }
    std::vector<png_byte> row(png_get_rowbytes(png, info));
    for (png_uint_32 y = 0; y < png_get_image_height(png, info); ++y) {
        png_read_row(png, row.data(), nullptr);
        std::fwrite(row.data(), 1, row.size(), out);
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return std::fclose(out) == 0 ? 0 : 1;
}
