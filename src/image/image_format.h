#pragma once

// The formats an image is written in: the dialogue's 24-bit TGA, the
// 16-bit greyscale PNG or PGM of the same height codes, or those codes as
// bare 16-bit little-endian RAW, as terrain engines import them.
enum class ImageFormat { tga, png, pgm, raw };

// The format's name as --format takes it and the JSON sidecar gives it;
// messages write it in capitals.
constexpr const char* format_name(ImageFormat format)
{
    switch (format) {
    case ImageFormat::png:
        return "png";
    case ImageFormat::pgm:
        return "pgm";
    case ImageFormat::raw:
        return "raw";
    default:
        return "tga";
    }
}

// The longest side an image has where its sizes are 16-bit counts: a TGA,
// a single file's or a stitch's image.
inline constexpr int largest_image_side = 32767;

// The longest side of a placed image in each format: TGA's 16-bit count;
// PNG's as libpng reads it by default, so that GDAL and POV-Ray read what
// is written; PGM's and RAW's as the 20-bit limits of their readers have
// it.
constexpr int largest_side(ImageFormat format)
{
    switch (format) {
    case ImageFormat::png:
        return 1000000;
    case ImageFormat::pgm:
    case ImageFormat::raw:
        return 1048575;
    default:
        return largest_image_side;
    }
}

// Every format, in the order of their largest sides, for the message of
// an image too large.
inline constexpr ImageFormat formats_by_side[] = {ImageFormat::tga, ImageFormat::png,
                                                  ImageFormat::pgm, ImageFormat::raw};
