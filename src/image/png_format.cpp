#include "image/png_format.h"

#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

// libpng reports an error by a longjmp to the setjmp of the call that
// reached it. Every call into libpng is made from a function below whose
// frame, and the frames of the callbacks it can reach, hold no object with
// a destructor, so the jump skips no destructor.

namespace {

// Sub filtering at zlib level 4 on terrain codes: smaller than the default
// adaptive filtering at level 6, at a fraction of its time (the figures are
// in the commit that chose them).
constexpr int compression_level = 4;
constexpr int row_filter = PNG_FILTER_SUB;
// The pictures of the terrain are for looking at, and their time counts
// against the whole run's: zlib's fastest level, run-length matches only.
constexpr int picture_level = 1;
constexpr int picture_strategy = Z_RLE;

PngEncoder& encoder_of(png_structp png)
{
    return *static_cast<PngEncoder*>(png_get_error_ptr(png));
}

[[noreturn]] void on_error(png_structp png, png_const_charp message)
{
    encoder_of(png).record_library_error(message);
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp)
{
}

png_voidp on_allocate(png_structp png, png_alloc_size_t size)
{
    png_voidp memory = std::malloc(size);
    if (memory == nullptr)
        static_cast<PngEncoder*>(png_get_mem_ptr(png))->record_allocation_failure();
    return memory;
}

void on_free(png_structp, png_voidp memory)
{
    std::free(memory);
}

void on_write(png_structp png, png_bytep bytes, png_size_t count)
{
    if (!static_cast<PngEncoder*>(png_get_io_ptr(png))->put(bytes, count))
        png_error(png, "write failed");
}

void on_flush(png_structp png)
{
    if (!static_cast<PngEncoder*>(png_get_io_ptr(png))->flush())
        png_error(png, "write failed");
}

}  // namespace

PngEncoder::PngEncoder(std::streambuf& sink, int width, int height, Pixels pixels)
    : sink_(sink), width_(width), height_(height), pixels_(pixels)
{
}

PngEncoder::~PngEncoder()
{
    if (png_ != nullptr)
        png_destroy_write_struct(&png_, &info_);
}

void PngEncoder::record_library_error(const char* message)
{
    std::strncpy(library_message_, message, sizeof library_message_ - 1);
}

// errno is cleared first, so that a sink that fails without the system
// (no errno) is told from one that failed with it.
bool PngEncoder::put(const unsigned char* bytes, std::size_t count)
{
    errno = 0;
    const auto length = static_cast<std::streamsize>(count);
    if (sink_.sputn(reinterpret_cast<const char*>(bytes), length) == length)
        return true;
    write_errno_ = errno != 0 ? errno : EIO;
    write_failed_ = true;
    return false;
}

bool PngEncoder::flush()
{
    errno = 0;
    if (sink_.pubsync() == 0)
        return true;
    write_errno_ = errno != 0 ? errno : EIO;
    write_failed_ = true;
    return false;
}

// The error of a call that libpng ended by its longjmp.
unsigned PngEncoder::failed()
{
    if (write_failed_)
        return error_ = image_format::write_failed;
    if (allocation_failed_)
        return error_ = image_format::out_of_memory;
    return error_ = image_format::png_library;
}

unsigned PngEncoder::begin()
{
    if (!image_format::has_pixels(width_, height_))
        return error_ = image_format::no_pixels;
    png_ = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, this, on_error, on_warning, this,
                                     on_allocate, on_free);
    if (png_ == nullptr)
        return error_ = image_format::out_of_memory;
    if (setjmp(png_jmpbuf(png_)))
        return failed();
    info_ = png_create_info_struct(png_);
    if (info_ == nullptr)
        return error_ = image_format::out_of_memory;
    png_set_write_fn(png_, this, on_write, on_flush);
    png_set_IHDR(png_, info_, static_cast<png_uint_32>(width_), static_cast<png_uint_32>(height_),
                 pixels_ == Pixels::grey16 ? 16 : 8,
                 pixels_ == Pixels::rgba8 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    const bool picture = pixels_ != Pixels::grey16;
    png_set_filter(png_, PNG_FILTER_TYPE_BASE, row_filter);
    png_set_compression_level(png_, picture ? picture_level : compression_level);
    if (picture)
        png_set_compression_strategy(png_, picture_strategy);
    png_write_info(png_, info_);
    return image_format::ok;
}

unsigned PngEncoder::write_rows(const unsigned char* rows, int count)
{
    if (error_ != image_format::ok)
        return error_;
    if (png_ == nullptr)
        return error_ = image_format::rows_missing;
    if (count > height_ - rows_written_)
        return error_ = image_format::rows_past_height;
    if (setjmp(png_jmpbuf(png_)))
        return failed();
    const std::size_t row_length = pixels_ == Pixels::grey16 ? image_format::row_bytes(width_)
                                   : pixels_ == Pixels::grey8 ? static_cast<std::size_t>(width_)
                                                              : 4 * static_cast<std::size_t>(width_);
    for (int k = 0; k < count; ++k, ++rows_written_)
        png_write_row(png_, const_cast<png_bytep>(rows) + k * row_length);
    return image_format::ok;
}

unsigned PngEncoder::finish()
{
    if (error_ != image_format::ok)
        return error_;
    if (png_ == nullptr || rows_written_ != height_)
        return error_ = image_format::rows_missing;
    if (setjmp(png_jmpbuf(png_)))
        return failed();
    png_write_end(png_, nullptr);
    if (!flush())
        return error_ = image_format::write_failed;
    return image_format::ok;
}
