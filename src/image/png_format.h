#pragma once

#include "image/format_errors.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <streambuf>
#include <vector>

struct png_struct_def;
struct png_info_def;
class ThreadPool;

// A PNG written to a byte sink: by default 16-bit greyscale height codes,
// one channel; also the 8-bit greyscale and RGBA pictures of the terrain.
// libpng writes the signature, the header and the end; the rows are
// deflated by our own zlib calls in blocks of a fixed number of rows, on
// the pool's threads where one is given. Each block is primed with the
// last 32 KiB of the block before and ends with a sync flush, so the
// blocks join into one zlib stream whose bytes are the same whatever the
// number of threads. Begin, the rows north first, finish. Each call
// returns an image_format::Error; after write_failed, write_errno() is the
// system's reason; after any error nothing more is written. The library's
// own text for a png_library error is library_message().
class PngEncoder {
public:
    enum class Pixels { grey16, grey8, rgba8 };

    PngEncoder(std::streambuf& sink, int width, int height, Pixels pixels = Pixels::grey16,
               ThreadPool* pool = nullptr);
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

    // The image rows of one deflate block for an image `width` wide.
    static int block_rows(int width, Pixels pixels = Pixels::grey16);

    // libpng's callbacks, which reach the encoder through libpng's pointers.
    void record_library_error(const char* message);
    bool put(const unsigned char* bytes, std::size_t count);
    bool flush();
    void record_allocation_failure() { allocation_failed_ = true; }

    // One block of filtered rows and what deflating it gave.
    struct Block {
        std::vector<unsigned char> filtered;
        std::vector<unsigned char> dictionary;  // the tail of the block before
        bool last = false;
        std::vector<unsigned char> deflated;
        std::uint32_t adler = 1;
        std::size_t length = 0;  // the filtered bytes deflated
        int zlib_error = 0;  // a zlib return code, 0 for none
    };

private:
    unsigned failed();
    unsigned send_block();
    unsigned write_oldest();
    unsigned write_chunk(const unsigned char* name, const unsigned char* bytes, std::size_t count);

    std::streambuf& sink_;
    int width_;
    int height_;
    Pixels pixels_;
    ThreadPool* pool_;
    int rows_written_ = 0;
    png_struct_def* png_ = nullptr;
    png_info_def* info_ = nullptr;
    unsigned error_ = image_format::ok;
    int write_errno_ = 0;
    bool write_failed_ = false;
    bool allocation_failed_ = false;
    char library_message_[128] = "";

    // The block being filled, the tail it will hand on, and the blocks
    // being deflated, oldest first, which go to the file in that order.
    std::unique_ptr<Block> filling_;
    std::vector<unsigned char> tail_;
    std::deque<std::pair<std::unique_ptr<Block>, std::future<void>>> in_flight_;
    std::uint32_t adler_ = 1;
    bool stream_started_ = false;
    bool memory_short_ = false;  // the blocks go one at a time since memory ran short
};
