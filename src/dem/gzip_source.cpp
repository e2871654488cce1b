#include "dem/gzip_source.h"

#include "frontend/diagnostics.h"

#include <cerrno>
#include <ios>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

// zlib's window bits for the largest window, plus 16: a gzip wrapper only.
constexpr int gzip_window_bits = 15 + 16;

// Compressed bytes read from the file at a time.
constexpr std::size_t input_bytes = 64 * 1024;

class DamagedCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "gzip"; }
    std::string message(int) const override { return diagnostics::compressed_data_damaged; }
};

[[noreturn]] void damaged()
{
    throw std::ios_base::failure("inflate", compressed_data_damaged());
}

[[noreturn]] void read_failed()
{
    throw std::ios_base::failure("read", std::error_code(errno, std::generic_category()));
}

}  // namespace

std::error_code compressed_data_damaged()
{
    static const DamagedCategory category;
    return std::error_code(1, category);
}

struct GzipSource::Inflation {
    z_stream stream{};
    std::vector<unsigned char> input = std::vector<unsigned char>(input_bytes);
    bool in_member = true;     // a gzip member has begun and not yet ended
    bool ended = false;        // the last member ended at the file's end

    Inflation()
    {
        if (inflateInit2(&stream, gzip_window_bits) != Z_OK)
            throw std::bad_alloc();
    }
    ~Inflation() { inflateEnd(&stream); }
};

GzipSource::GzipSource(int descriptor)
    : descriptor_(descriptor), inflation_(std::make_unique<Inflation>())
{
}

GzipSource::~GzipSource() = default;

bool GzipSource::starts_gzip(const unsigned char* bytes, std::size_t count)
{
    return count >= 2 && bytes[0] == 0x1f && bytes[1] == 0x8b;
}

long long GzipSource::size_up_to(long long limit,
                                 const std::function<void(const unsigned char*, std::size_t)>& each)
{
    restart();
    char inflated[16 * 1024];
    while (position_ <= limit) {
        const std::size_t count = inflate_into(inflated, sizeof inflated);
        if (count == 0)
            break;
        each(reinterpret_cast<const unsigned char*>(inflated), count);
    }
    return position_;
}

std::size_t GzipSource::read_at(long long offset, char* into, std::size_t size)
{
    if (offset < position_)
        restart();
    skip_to(offset);
    return inflate_into(into, size);
}

// The second pass and every step back read the file again from its first
// byte: a gzip stream cannot be entered in its middle.
void GzipSource::restart()
{
    if (lseek(descriptor_, 0, SEEK_SET) < 0)
        read_failed();
    inflation_ = std::make_unique<Inflation>();
    position_ = 0;
}

void GzipSource::skip_to(long long offset)
{
    char discarded[16 * 1024];
    while (position_ < offset) {
        const long long wanted = offset - position_;
        const std::size_t size =
            wanted < static_cast<long long>(sizeof discarded) ? static_cast<std::size_t>(wanted)
                                                              : sizeof discarded;
        if (inflate_into(discarded, size) == 0)
            return;
    }
}

// More compressed bytes into the input; false at the file's end.
bool GzipSource::read_compressed()
{
    z_stream& stream = inflation_->stream;
    ssize_t count;
    do
        count = read(descriptor_, inflation_->input.data(), inflation_->input.size());
    while (count < 0 && errno == EINTR);
    if (count < 0)
        read_failed();
    stream.next_in = inflation_->input.data();
    stream.avail_in = static_cast<uInt>(count);
    return count > 0;
}

// Members follow one another, as `cat a.gz b.gz` makes them, and their
// bytes are one file; a file that ends inside a member is damaged.
std::size_t GzipSource::inflate_into(char* into, std::size_t size)
{
    Inflation& inflation = *inflation_;
    z_stream& stream = inflation.stream;
    stream.next_out = reinterpret_cast<Bytef*>(into);
    stream.avail_out = static_cast<uInt>(size);
    while (stream.avail_out > 0 && !inflation.ended) {
        if (stream.avail_in == 0 && !read_compressed()) {
            if (inflation.in_member)
                damaged();
            inflation.ended = true;
            break;
        }
        if (!inflation.in_member) {
            if (inflateReset(&stream) != Z_OK)
                damaged();
            inflation.in_member = true;
        }
        const int status = inflate(&stream, Z_NO_FLUSH);
        if (status == Z_STREAM_END)
            inflation.in_member = false;
        else if (status == Z_MEM_ERROR)
            throw std::bad_alloc();
        else if (status != Z_OK && status != Z_BUF_ERROR)
            damaged();
    }
    const std::size_t count = size - stream.avail_out;
    position_ += static_cast<long long>(count);
    return count;
}
