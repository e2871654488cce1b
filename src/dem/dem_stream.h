#pragma once

#include "dem/gzip_source.h"
#include "dem/srtm_samples.h"

#include <cstddef>
#include <istream>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

// A DEM file's bytes, read from its descriptor a block at a time; those of
// a gzip file (whatever its name) are its decompressed bytes. The get area
// is open to the readers, which scan it with plain pointers and hand back
// how far they got. A read that fails throws std::ios_base::failure with
// the system's reason, or with compressed_data_damaged().
class DemBuffer : public std::streambuf {
public:
    // The bytes read at a time, unless setbuf gives other storage.
    static constexpr std::size_t block_bytes = 256 * 1024;

    DemBuffer() = default;
    ~DemBuffer() override { close(); }
    DemBuffer(const DemBuffer&) = delete;
    DemBuffer& operator=(const DemBuffer&) = delete;

    // Takes the descriptor, which the buffer closes; reading starts at the
    // file's first byte, and the first read tells whether it is compressed.
    void open(int descriptor);
    // Whether the file is gzip-compressed and read through zlib.
    bool compressed();
    // The file's size, decompressed where it is compressed (counted once,
    // see GzipSource::size_up_to); any number above `limit` for a
    // compressed file whose count passes it.
    long long size(long long limit);
    // The range of a compressed file's bytes read as an SRTM tile's
    // samples, taken while its size was counted, so that a tile is
    // inflated once less; none for a plain file or before the count.
    const srtm_samples::RangeScan* counted_range() const
    {
        return size_ >= 0 ? &counted_range_ : nullptr;
    }
    // Whether the descriptor closed without an error.
    bool close();
    bool is_open() const { return descriptor_ >= 0; }

    char* begin() const { return eback(); }
    char* next() const { return gptr(); }
    char* end() const { return egptr(); }
    // The readers took the bytes before `next`, which lies in the get area.
    void consume_to(char* next) { setg(eback(), next, egptr()); }

protected:
    int_type underflow() override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir from,
                     std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;
    std::streambuf* setbuf(char* storage, std::streamsize size) override;

private:
    off_type position() const { return block_offset_ + (gptr() - eback()); }
    // Leaves the get area empty, standing at `offset` of the file.
    void empty_at(off_type offset);
    // The file's bytes from `offset` on into the storage; how many.
    std::size_t read_block(off_type offset);
    // Reads the first two bytes for the gzip magic number, once.
    void find_kind();

    int descriptor_ = -1;
    bool kind_found_ = false;
    std::unique_ptr<GzipSource> gzip_;  // where the file is compressed
    long long size_ = -1;               // counted up to size_limit_, or -1
    long long size_limit_ = 0;
    srtm_samples::RangeScan counted_range_;
    std::vector<char> own_storage_;
    char* storage_ = nullptr;
    std::size_t storage_size_ = 0;
    off_type block_offset_ = 0;  // the file offset of the get area's first byte
    off_type file_offset_ = 0;   // where the descriptor stands
};

// A DEM file opened for reading strictly forward, with the stream's end and
// failure states that the token rules set.
class DemStream : public std::istream {
public:
    DemStream() : std::istream(nullptr) { std::istream::rdbuf(&buffer_); }
    explicit DemStream(const std::string& path) : DemStream() { open(path); }

    // Takes an open descriptor of the file.
    void open(int descriptor)
    {
        buffer_.open(descriptor);
        clear();
    }
    // Opens the file by its name; a name that cannot be opened leaves the
    // stream failed, reading as at the end of a file.
    void open(const std::string& path);
    void close()
    {
        if (!buffer_.close())
            setstate(std::ios_base::failbit);
    }
    bool is_open() const { return buffer_.is_open(); }
    DemBuffer* rdbuf() { return &buffer_; }

private:
    DemBuffer buffer_;
};
