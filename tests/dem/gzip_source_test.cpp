// Cross-cutting: the gzip source with the input's kind (input_kind.cpp) and the SRTM reader, through the whole program.
#include "support/compressed.h"
#include "support/dem_writer.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <zlib.h>

// A compressed tile is judged by its decompressed bytes, never by a
// trailer: members that follow one another are one file, and a stream is
// read to its end, every member's check value and length verified.

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

constexpr long long four_gibibytes = 1LL << 32;

// An SRTM tile of n x n samples from their places, big-endian.
std::string srtm_tile(int n)
{
    std::string bytes;
    bytes.reserve(2u * n * n);
    for (int k = 0; k < n * n; ++k) {
        const int sample = 200 + (k * 7 + k / n * 13) % 1500;
        bytes += static_cast<char>(sample >> 8);
        bytes += static_cast<char>(sample & 0xff);
    }
    return bytes;
}

std::string little_endian(uint32_t value)
{
    std::string bytes;
    for (int k = 0; k < 4; ++k)
        bytes += static_cast<char>(value >> (8 * k) & 0xff);
    return bytes;
}

// Raw deflate output of `bytes`; after a full flush it ends byte-aligned,
// and nothing of the data before it stays in the window.
std::string deflated(z_stream& stream, const std::string& bytes, int flush)
{
    std::string out(deflateBound(&stream, bytes.size()) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, flush);
    out.resize(out.size() - stream.avail_out);
    return out;
}

// One gzip member of `tile` followed by 4 GiB of zeros, as gzip would
// write it, in a few megabytes and seconds: after a full flush, a mebibyte
// of zeros deflates to the same bytes every time, so those bytes repeat.
// Its trailer's length is the tile's, modulo 2^32 as gzip keeps it.
std::string tile_then_four_gibibytes_of_zeros(const std::string& tile)
{
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    const std::string zeros(1 << 20, '\0');
    std::string member("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10);
    member += deflated(stream, tile, Z_FULL_FLUSH);
    const std::string chunk = deflated(stream, zeros, Z_FULL_FLUSH);
    EXPECT_EQ(deflated(stream, zeros, Z_FULL_FLUSH), chunk) << "the zeros deflate differently";
    member.reserve(member.size() + chunk.size() * (four_gibibytes >> 20) + 32);
    for (long long k = 0; k < four_gibibytes >> 20; ++k)
        member += chunk;
    member += deflated(stream, "", Z_FINISH);
    deflateEnd(&stream);
    uLong zeros_check = crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), zeros.size());
    for (long long length = zeros.size(); length < four_gibibytes; length *= 2)
        zeros_check = crc32_combine(zeros_check, zeros_check, length);
    const uLong tile_check = crc32(0, reinterpret_cast<const Bytef*>(tile.data()), tile.size());
    member += little_endian(static_cast<uint32_t>(crc32_combine(tile_check, zeros_check, four_gibibytes)));
    member += little_endian(static_cast<uint32_t>(tile.size() + four_gibibytes));
    return member;
}

// The tile gzipped, its trailer's length forged to that of another size.
std::string trailer_forged(const std::string& tile, uint32_t length)
{
    std::string member = testsupport::gzipped(tile);
    return member.replace(member.size() - 4, 4, little_endian(length));
}

// The tile as two members, the last one `last_bytes` long.
std::string two_members(const std::string& tile, std::size_t last_bytes)
{
    const std::size_t first = tile.size() - last_bytes;
    return testsupport::gzipped(tile.substr(0, first)) + testsupport::gzipped(tile.substr(first));
}

struct Compressed {
    const char* case_name;
    int side;  // of the tile inside
    std::string (*file)(const std::string& tile);
    const char* error;  // "" where it converts as the tile itself
};

void PrintTo(const Compressed& value, std::ostream* os)
{
    *os << value.case_name;
}

constexpr uint32_t small_tile_bytes = 2u * 1201 * 1201;

const Compressed compressed_tiles[] = {
    {"ZerosAfterTheTileWrapToItsLength", 1201, tile_then_four_gibibytes_of_zeros,
     "quelltar: N45W123.hgt.gz is not a DEM text file\n"},
    {"TrailerForgedToASmallerTile", 3601,
     [](const std::string& tile) { return trailer_forged(tile, small_tile_bytes); },
     "quelltar: cannot read N45W123.hgt.gz: compressed data are damaged\n"},
    {"TwoMembers", 1201, [](const std::string& tile) { return two_members(tile, tile.size() / 3); },
     ""},
    {"LastMemberTheLengthOfASmallerTile", 3601,
     [](const std::string& tile) { return two_members(tile, small_tile_bytes); }, ""},
};

class CompressedTile : public testing::TestWithParam<Compressed> {};

// Both files are named N45W123.hgt.gz, the plain one read as it is, so that
// the report and the image are the same byte for byte.
TEST_P(CompressedTile, IsJudgedByItsWholeStream)
{
    const std::string tile = srtm_tile(GetParam().side);
    TempDir plain_dir;
    testsupport::write_file(plain_dir / "N45W123.hgt.gz", tile);
    const auto plain = testsupport::run_quelltar_with({"N45W123.hgt.gz", "out.tga"}, plain_dir.path());
    ASSERT_EQ(plain.status, 0) << plain.err;

    TempDir dir;
    testsupport::write_file(dir / "N45W123.hgt.gz", GetParam().file(tile));
    const auto run = testsupport::run_quelltar_with({"N45W123.hgt.gz", "out.tga"}, dir.path());
    const std::string error = GetParam().error;
    EXPECT_EQ(run.err, error);
    if (!error.empty()) {
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(fs::exists(dir / "out.tga"));
        return;
    }
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, plain.out);
    EXPECT_TRUE(testsupport::read_file(dir / "out.tga") == testsupport::read_file(plain_dir / "out.tga"))
        << "the images differ";
}

INSTANTIATE_TEST_SUITE_P(Streams, CompressedTile, testing::ValuesIn(compressed_tiles),
                         [](const auto& info) { return std::string(info.param.case_name); });

}  // namespace
