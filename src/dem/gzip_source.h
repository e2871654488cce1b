#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <system_error>

// The decompressed bytes of a gzip file, inflated from its descriptor as
// they are asked for, so that only zlib's window and one block of the
// compressed file are held. A read that fails throws std::ios_base::failure:
// with the system's reason, or with compressed_data_damaged() for a stream
// that is corrupt or ends early.
class GzipSource {
public:
    // Reads the descriptor from its current place; it stays the caller's.
    explicit GzipSource(int descriptor);
    ~GzipSource();
    GzipSource(const GzipSource&) = delete;
    GzipSource& operator=(const GzipSource&) = delete;

    // Up to `size` decompressed bytes from byte `offset` of the decompressed
    // file on; fewer only at its end. A place behind the one reached
    // starts the inflation again from the file's first byte.
    std::size_t read_at(long long offset, char* into, std::size_t size);

    // The decompressed size of the whole file, every member inflated to its
    // end and its check value and length verified, as no trailer can be
    // trusted to say it (one states its member's size modulo 2^32, and
    // only its own member's); any number above `limit` once the count
    // passes it. `each` is given the bytes as they are inflated. The next
    // read starts again from the first byte.
    long long size_up_to(long long limit,
                         const std::function<void(const unsigned char*, std::size_t)>& each);

    // Whether a file's first bytes are the gzip magic number, 1f 8b.
    static bool starts_gzip(const unsigned char* bytes, std::size_t count);

private:
    struct Inflation;

    std::size_t inflate_into(char* into, std::size_t size);
    void skip_to(long long offset);
    void restart();
    bool read_compressed();

    int descriptor_;
    std::unique_ptr<Inflation> inflation_;
    long long position_ = 0;  // the decompressed offset of the next byte inflated
};

// The reason a gzip stream could not be read.
std::error_code compressed_data_damaged();
