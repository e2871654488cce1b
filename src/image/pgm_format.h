#pragma once

#include "image/format_errors.h"

#include <streambuf>

// A binary PGM ("P5", maxval 65535) of 16-bit height codes, written to a
// byte sink: begin, the rows north first, finish. Each call returns an
// image_format::Error; after write_failed, write_errno() is the system's
// reason and nothing more is written.
class PgmEncoder {
public:
    PgmEncoder(std::streambuf& sink, int width, int height);

    unsigned begin();
    // `count` sample rows (image_format::row_bytes(width) bytes each), one
    // after the other.
    unsigned write_rows(const unsigned char* rows, int count);
    // Flushes the sink, so that a failure it held back is reported here.
    unsigned finish();

    int write_errno() const { return write_errno_; }

private:
    unsigned put(const char* bytes, std::streamsize count);

    std::streambuf& sink_;
    int width_;
    int height_;
    int rows_written_ = 0;
    unsigned error_ = image_format::ok;
    int write_errno_ = 0;
};
