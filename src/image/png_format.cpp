#include "image/png_format.h"

#include "threads/thread_pool.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

// libpng reports an error by a longjmp to the setjmp of the call that
// reached it. Every call into libpng is made from a function below whose
// frame, and the frames of the callbacks it can reach, hold no object with
// a destructor, so the jump skips no destructor.

namespace {

// Sub filtering at zlib level 4 on terrain codes: smaller than the default
// adaptive filtering at level 6, at a fraction of its time (the figures are
// in the commit that chose them). The strategy is the one libpng takes for
// filtered rows.
constexpr int compression_level = 4;
constexpr int compression_strategy = Z_FILTERED;
// The pictures of the terrain are for looking at, and their time counts
// against the whole run's: zlib's fastest level, run-length matches only.
constexpr int picture_level = 1;
constexpr int picture_strategy = Z_RLE;
constexpr int memory_level = 8;
constexpr unsigned char sub_filter = 1;

// The filtered bytes of a deflate block, about: large enough that the
// sync flush and the restart of the match search at each block cost the
// file little, small enough that every thread gets blocks of a mosaic's
// row bands (the figures are in the commit that chose it).
constexpr std::size_t block_bytes = 256 * 1024;

// The window deflate looks back over, which primes each block.
constexpr std::size_t window_bytes = 32 * 1024;

// The zlib stream's header: deflate with a 32 KiB window (CMF 0x78), and
// in FLG the level class of levels 2 to 5 with the check bits that make
// the pair a multiple of 31.
constexpr unsigned char zlib_header[2] = {0x78, 0x5E};
static_assert((zlib_header[0] * 256 + zlib_header[1]) % 31 == 0);

constexpr png_byte idat_name[5] = {'I', 'D', 'A', 'T', '\0'};
constexpr png_byte iend_name[5] = {'I', 'E', 'N', 'D', '\0'};

// Blocks deflated at once per thread: one being deflated, one waiting.
constexpr std::size_t blocks_per_thread = 2;

// The bytes of a pixel, which the Sub filter reaches back over.
std::size_t pixel_bytes(PngEncoder::Pixels pixels)
{
    switch (pixels) {
    case PngEncoder::Pixels::grey8:
        return 1;
    case PngEncoder::Pixels::rgba8:
        return 4;
    default:
        return 2;
    }
}

// A row as the Sub filter gives it: the filter's byte, then each byte less
// the byte of the pixel before, modulo 256.
void filter_row(const unsigned char* row, std::size_t row_length, std::size_t pixel,
                unsigned char* out)
{
    out[0] = sub_filter;
    const std::size_t head = std::min(pixel, row_length);
    std::memcpy(out + 1, row, head);
    for (std::size_t k = head; k < row_length; ++k)
        out[1 + k] = static_cast<unsigned char>(row[k] - row[k - pixel]);
}

// A block as raw deflate data: primed with the tail of the block before,
// ended by a sync flush (the last by the stream's end), so the blocks join.
void deflate_block(PngEncoder::Block& block, PngEncoder::Pixels pixels)
{
    const bool picture = pixels != PngEncoder::Pixels::grey16;
    z_stream stream{};
    int result = deflateInit2(&stream, picture ? picture_level : compression_level, Z_DEFLATED, -15,
                              memory_level, picture ? picture_strategy : compression_strategy);
    if (result != Z_OK) {
        block.zlib_error = result;
        return;
    }
    if (!block.dictionary.empty())
        result = deflateSetDictionary(&stream, block.dictionary.data(),
                                      static_cast<uInt>(block.dictionary.size()));
    const uLong bound = deflateBound(&stream, static_cast<uLong>(block.filtered.size()));
    try {
        // A sync flush adds its empty stored block beyond the bound.
        block.deflated.resize(bound + 16);
    } catch (const std::bad_alloc&) {
        result = Z_MEM_ERROR;
    }
    if (result == Z_OK) {
        stream.next_in = block.filtered.data();
        stream.avail_in = static_cast<uInt>(block.filtered.size());
        stream.next_out = block.deflated.data();
        stream.avail_out = static_cast<uInt>(block.deflated.size());
        result = deflate(&stream, block.last ? Z_FINISH : Z_SYNC_FLUSH);
        const bool whole = block.last ? result == Z_STREAM_END : result == Z_OK && stream.avail_in == 0;
        result = whole ? Z_OK : result == Z_OK ? Z_BUF_ERROR : result;
        block.deflated.resize(stream.total_out);
    }
    deflateEnd(&stream);
    block.adler = static_cast<std::uint32_t>(
        adler32(1, block.filtered.data(), static_cast<uInt>(block.filtered.size())));
    block.length = block.filtered.size();
    block.zlib_error = result == Z_OK ? 0 : result;
    // A block that failed keeps its rows, to be deflated again.
    if (result == Z_OK)
        std::vector<unsigned char>().swap(block.filtered);
}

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

PngEncoder::PngEncoder(std::streambuf& sink, int width, int height, Pixels pixels, ThreadPool* pool)
    : sink_(sink), width_(width), height_(height), pixels_(pixels), pool_(pool)
{
}

// The blocks still being deflated use this encoder's buffers: they end
// before it goes.
PngEncoder::~PngEncoder()
{
    for (auto& [block, done] : in_flight_)
        done.wait();
    if (png_ != nullptr)
        png_destroy_write_struct(&png_, &info_);
}

int PngEncoder::block_rows(int width, Pixels pixels)
{
    const std::size_t filtered_row = pixel_bytes(pixels) * static_cast<std::size_t>(width) + 1;
    return static_cast<int>(std::max<std::size_t>(1, block_bytes / filtered_row));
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
    png_write_info(png_, info_);
    return image_format::ok;
}

// Each row is filtered into the block being filled; a full block goes to
// be deflated.
unsigned PngEncoder::write_rows(const unsigned char* rows, int count)
{
    if (error_ != image_format::ok)
        return error_;
    if (png_ == nullptr)
        return error_ = image_format::rows_missing;
    if (count > height_ - rows_written_)
        return error_ = image_format::rows_past_height;
    const std::size_t pixel = pixel_bytes(pixels_);
    const std::size_t row_length = pixel * static_cast<std::size_t>(width_);
    const std::size_t block_length = static_cast<std::size_t>(block_rows(width_, pixels_)) * (row_length + 1);
    for (int k = 0; k < count; ++k, ++rows_written_) {
        try {
            if (!filling_) {
                filling_ = std::make_unique<Block>();
                filling_->filtered.reserve(block_length);
            }
            const std::size_t at = filling_->filtered.size();
            filling_->filtered.resize(at + row_length + 1);
            filter_row(rows + k * row_length, row_length, pixel, filling_->filtered.data() + at);
        } catch (const std::bad_alloc&) {
            return error_ = image_format::out_of_memory;
        }
        const bool full = filling_->filtered.size() >= block_length;
        if ((full || rows_written_ + 1 == height_) && send_block() != image_format::ok)
            return error_;
    }
    return image_format::ok;
}

// The block filled goes to a thread with the tail of the one before; the
// oldest blocks are written once as many wait as the threads can take.
unsigned PngEncoder::send_block()
{
    Block& block = *filling_;
    const bool last = block.last = rows_written_ + 1 == height_;
    block.dictionary.swap(tail_);
    const std::size_t keep = std::min(window_bytes, block.filtered.size());
    tail_.assign(block.filtered.end() - static_cast<std::ptrdiff_t>(keep), block.filtered.end());
    const bool threads_share = pool_ != nullptr && !memory_short_;
    const std::size_t threads = threads_share ? static_cast<std::size_t>(pool_->size()) : 1;
    const Pixels pixels = pixels_;
    const auto deflate = [&block, pixels] { deflate_block(block, pixels); };
    std::future<void> done = threads_share ? pool_->submit(deflate) : std::async(std::launch::deferred, deflate);
    in_flight_.emplace_back(std::move(filling_), std::move(done));
    while (in_flight_.size() >= blocks_per_thread * threads || (last && !in_flight_.empty()))
        if (write_oldest() != image_format::ok)
            return error_;
    return image_format::ok;
}

// The oldest block's deflate data as one IDAT chunk; the first starts the
// zlib stream, the last ends it with the checksum of every block's bytes.
unsigned PngEncoder::write_oldest()
{
    auto [block, done] = std::move(in_flight_.front());
    in_flight_.pop_front();
    done.wait();
    if (block->zlib_error == Z_MEM_ERROR && !memory_short_) {
        // Memory ran short with a block on every thread: once the others
        // are done, this one again alone, and the rest one at a time.
        memory_short_ = true;
        for (auto& [later, later_done] : in_flight_)
            later_done.wait();
        deflate_block(*block, pixels_);
    }
    if (block->zlib_error != 0) {
        if (block->zlib_error == Z_MEM_ERROR)
            return error_ = image_format::out_of_memory;
        record_library_error(zError(block->zlib_error));
        return error_ = image_format::png_library;
    }
    std::vector<unsigned char>& bytes = block->deflated;
    if (!stream_started_)
        bytes.insert(bytes.begin(), std::begin(zlib_header), std::end(zlib_header));
    stream_started_ = true;
    adler_ = static_cast<std::uint32_t>(adler32_combine(adler_, block->adler,
                                                         static_cast<z_off_t>(block->length)));
    if (block->last)
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<unsigned char>(adler_ >> shift));
    return write_chunk(idat_name, bytes.data(), bytes.size());
}

unsigned PngEncoder::write_chunk(const unsigned char* name, const unsigned char* bytes,
                                 std::size_t count)
{
    if (setjmp(png_jmpbuf(png_)))
        return failed();
    png_write_chunk(png_, name, bytes, count);
    return image_format::ok;
}

unsigned PngEncoder::finish()
{
    if (error_ != image_format::ok)
        return error_;
    if (png_ == nullptr || rows_written_ != height_ || !in_flight_.empty())
        return error_ = image_format::rows_missing;
    if (write_chunk(iend_name, nullptr, 0) != image_format::ok)
        return error_;
    if (!flush())
        return error_ = image_format::write_failed;
    return image_format::ok;
}
