/*
 * Writes a binary 16-bit PGM to a stream buffer: begin() puts the header, write_rows() appends
 * samples as they come, and finish() checks the row count and flushes. An error stays in error_,
 * and later calls of write_rows() and finish() return it without touching the sink.
 */
#include "image/pgm_format.h"

#include <cerrno>
#include <cstdio>

PgmEncoder::PgmEncoder(std::streambuf& sink, int width, int height)
    : sink_(sink), width_(width), height_(height)
{
}

unsigned PgmEncoder::begin()
{
    if (!image_format::has_pixels(width_, height_))
        return error_ = image_format::no_pixels;
    char header[64];
    const int length = std::snprintf(header, sizeof header, "P5\n%d %d\n65535\n", width_, height_);
    return put(header, length);
}

unsigned PgmEncoder::write_rows(const unsigned char* rows, int count)
{
    if (error_ != image_format::ok)
        return error_;
    // Held against the rows left, since a sum could overflow: at height 100 with 90 written, 11
    // more are refused before a byte goes out.
    if (count > height_ - rows_written_)
        return error_ = image_format::rows_past_height;
    rows_written_ += count;
    return put(reinterpret_cast<const char*>(rows),
               static_cast<std::streamsize>(image_format::row_bytes(width_)) * count);
}

unsigned PgmEncoder::finish()
{
    if (error_ != image_format::ok)
        return error_;
    if (rows_written_ != height_)
        return error_ = image_format::rows_missing;
    errno = 0;
    // The sink may still hold bytes it accepted, so a write can fail as late as here.
    if (sink_.pubsync() != 0) {
        write_errno_ = errno != 0 ? errno : EIO;
        return error_ = image_format::write_failed;
    }
    return image_format::ok;
}

// errno is cleared first, so that a sink that fails without the system
// (no errno) is told from one that failed with it.
unsigned PgmEncoder::put(const char* bytes, std::streamsize count)
{
    errno = 0;
    if (sink_.sputn(bytes, count) != count) {
        write_errno_ = errno != 0 ? errno : EIO;
        return error_ = image_format::write_failed;
    }
    return image_format::ok;
}
