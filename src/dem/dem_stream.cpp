/*
 * Serves a file's bytes through a stream buffer whose get area holds one block, whether the file
 * is plain or gzip. The place in the file is the block's offset plus the distance read into it, so
 * seeks and storage changes only reset these, and the next underflow fetches the block. Whether
 * the file is gzip is found on first need, then selects between reading the descriptor directly
 * and inflating through GzipSource. Opening a new file first closes the old one and drops what was
 * learned of it.
 */
#include "dem/dem_stream.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

[[noreturn]] void read_failed()
{
    throw std::ios_base::failure("read", std::error_code(errno, std::generic_category()));
}

}  // namespace

void DemBuffer::open(int descriptor)
{
    close();
    descriptor_ = descriptor;
    // The descriptor must stand at its first byte, since a plain file's block at offset 0 is read
    // without a seek.
    file_offset_ = 0;
    empty_at(0);
}

// The magic number is read without moving the descriptor; a read that
// fails is the file's read error, never a file taken as uncompressed.
void DemBuffer::find_kind()
{
    if (kind_found_ || descriptor_ < 0)
        return;
    unsigned char magic[2];
    std::size_t count = 0;
    // pread may return fewer bytes than asked, so it repeats until both are in or the file ends; a
    // one-byte file leaves count at 1 and is taken as plain.
    while (count < sizeof magic) {
        const ssize_t taken = pread(descriptor_, magic + count, sizeof magic - count,
                                    static_cast<off_t>(count));
        if (taken < 0 && errno == EINTR)
            continue;
        if (taken < 0)
            read_failed();
        if (taken == 0)
            break;
        count += static_cast<std::size_t>(taken);
    }
    if (GzipSource::starts_gzip(magic, count))
        gzip_ = std::make_unique<GzipSource>(descriptor_);
    // Set last, so that a read that threw is tried again on the next call.
    kind_found_ = true;
}

bool DemBuffer::compressed()
{
    find_kind();
    return gzip_ != nullptr;
}

long long DemBuffer::size(long long limit)
{
    if (!compressed()) {
        struct stat status;
        if (fstat(descriptor_, &status) != 0)
            read_failed();
        return static_cast<long long>(status.st_size);
    }
    // The count stops early once it passes the limit, so it holds only for the limit it was made
    // with; a recount starts with a fresh range.
    if (size_ < 0 || limit != size_limit_) {
        counted_range_ = {};
        size_ = gzip_->size_up_to(limit, [this](const unsigned char* bytes, std::size_t count) {
            counted_range_.take(bytes, count);
        });
        size_limit_ = limit;
    }
    return size_;
}

bool DemBuffer::close()
{
    if (descriptor_ < 0)
        return false;
    gzip_.reset();
    kind_found_ = false;
    size_ = -1;
    const bool closed = ::close(descriptor_) == 0;
    descriptor_ = -1;
    empty_at(0);
    return closed;
}

void DemBuffer::empty_at(off_type offset)
{
    block_offset_ = offset;
    setg(storage_, storage_, storage_);
}

// The next block follows the get area; a seek elsewhere moved the
// descriptor first.
DemBuffer::int_type DemBuffer::underflow()
{
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    if (descriptor_ < 0)
        return traits_type::eof();
    if (!storage_) {
        own_storage_.resize(block_bytes);
        storage_ = own_storage_.data();
        storage_size_ = own_storage_.size();
    }
    // With the get area used up this is the offset just past it: a block at 0 of 262144 bytes
    // gives 262144.
    const off_type offset = position();
    const std::size_t count = read_block(offset);
    block_offset_ = offset;
    setg(storage_, storage_, storage_ + count);
    return count == 0 ? traits_type::eof() : traits_type::to_int_type(*gptr());
}

std::size_t DemBuffer::read_block(off_type offset)
{
    if (compressed())
        return gzip_->read_at(offset, storage_, storage_size_);
    // Blocks read in sequence need no seek; only a jump makes the two offsets differ.
    if (offset != file_offset_) {
        if (lseek(descriptor_, offset, SEEK_SET) < 0)
            read_failed();
        file_offset_ = offset;
    }
    ssize_t count;
    do
        count = read(descriptor_, storage_, storage_size_);
    while (count < 0 && errno == EINTR);
    if (count < 0)
        read_failed();
    file_offset_ += count;
    return static_cast<std::size_t>(count);
}

// A place is reached from the file's start or from the current one; the
// readers never ask for the end.
DemBuffer::pos_type DemBuffer::seekoff(off_type offset, std::ios_base::seekdir from,
                                       std::ios_base::openmode which)
{
    if (descriptor_ < 0 || from == std::ios_base::end)
        return pos_type(off_type(-1));
    return seekpos(from == std::ios_base::cur ? position() + offset : offset, which);
}

// A place within the get area is reached without a read.
DemBuffer::pos_type DemBuffer::seekpos(pos_type position, std::ios_base::openmode)
{
    const off_type offset = position;
    if (descriptor_ < 0 || offset < 0)
        return pos_type(off_type(-1));
    // The end itself counts as within: for 100 bytes at offset 262144, a seek to 262244 leaves
    // nothing to read, and the next underflow continues from there.
    if (offset >= block_offset_ && offset <= block_offset_ + (egptr() - eback()))
        setg(eback(), eback() + (offset - block_offset_), egptr());
    else
        empty_at(offset);
    return position;
}

std::streambuf* DemBuffer::setbuf(char* storage, std::streamsize size)
{
    if (size <= 0)
        return this;
    // Taken before the storage changes, as the get area still points into the old one; bytes
    // buffered but not consumed are read again from this offset.
    const off_type offset = position();
    if (storage) {
        own_storage_.clear();
        storage_ = storage;
    } else {
        own_storage_.assign(static_cast<std::size_t>(size), '\0');
        storage_ = own_storage_.data();
    }
    storage_size_ = static_cast<std::size_t>(size);
    empty_at(offset);
    return this;
}

void DemStream::open(const std::string& path)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        buffer_.close();
        setstate(std::ios_base::failbit);
        return;
    }
    open(descriptor);
}
