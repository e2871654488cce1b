#pragma once

#include "image/format_errors.h"

#include <streambuf>

struct png_struct_def;
struct png_info_def;

// A PNG written to a byte sink through libpng: by default 16-bit greyscale
// height codes, one channel; also the 8-bit greyscale and RGBA pictures
// of the terrain. Begin, the rows north first, finish. Each call
// returns an image_format::Error; after write_failed, write_errno() is the
// system's reason; after any error nothing more is written. libpng's own
// text for a png_library error is library_message().
class PngEncoder {
public:
    enum class Pixels { grey16, grey8, rgba8 };

    PngEncoder(std::streambuf& sink, int width, int height, Pixels pixels = Pixels::grey16);
    ~PngEncoder();
    PngEncoder(const PngEncoder&) = delete;
    PngEncoder& operator=(const PngEncoder&) = delete;

    unsigned begin();
    // `count` rows (image_format::row_bytes(width) bytes each for grey16,
    // width for grey8, 4 x width for rgba8), one after the other.
    unsigned write_rows(const unsigned char* rows, int count);
    // Ends the image and flushes the sink, so that a failure it held back is
    // reported here.
    unsigned finish();

    int write_errno() const { return write_errno_; }
    const char* library_message() const { return library_message_; }

    // libpng's callbacks, which reach the encoder through libpng's pointers.
    void record_library_error(const char* message);
    bool put(const unsigned char* bytes, std::size_t count);
    bool flush();
    void record_allocation_failure() { allocation_failed_ = true; }

private:
    unsigned failed();

    std::streambuf& sink_;
    int width_;
    int height_;
    Pixels pixels_;
    int rows_written_ = 0;
    png_struct_def* png_ = nullptr;
    png_info_def* info_ = nullptr;
    unsigned error_ = image_format::ok;
    int write_errno_ = 0;
    bool write_failed_ = false;
    bool allocation_failed_ = false;
    char library_message_[128] = "";
};
