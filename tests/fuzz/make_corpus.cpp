// Writes the fuzzers' seed corpus: small DEM files in the standard layout
// and its common variants, made by the tests' DEM writer.
//   make_fuzz_corpus <corpus folder>
// writes <folder>/single/*.dem (one file each), <folder>/stitch/*.dem
// (two files behind a two-byte length of the first, low byte first) and
// <folder>/command_line/* (a command line's text behind a byte of its
// length, then two files as for a stitch), <folder>/srtm/* (the
// description of a tile that fuzz_srtm.cpp reads) and <folder>/gzip/* (a
// byte naming the file as a DEM or a tile, then the compressed file).

#include "support/compressed.h"
#include "support/dem_writer.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using testsupport::DemHeader;
using testsupport::DemLayout;
using testsupport::DemProfile;

// Each inner vector becomes one profile's elevations, in order, and the profile's other fields
// keep their defaults. The vectors may differ in length, which is how the seeds get profiles of
// uneven height.
std::vector<DemProfile> profiles_of(const std::vector<std::vector<int>>& columns)
{
    std::vector<DemProfile> profiles;
    for (const auto& column : columns) {
        DemProfile profile;
        profile.elevations = column;
        profiles.push_back(profile);
    }
    return profiles;
}

// The range goes into the header as given and is not worked out from the columns, so a seed can
// state a range that its elevations leave.
std::string dem(const std::vector<std::vector<int>>& columns, double low, double high,
                const DemLayout& layout = {}, bool newer_layout = false)
{
    DemHeader header;
    header.min_elevation = low;
    header.max_elevation = high;
    header.newer_layout = newer_layout;
    return testsupport::dem_file(header, profiles_of(columns), layout);
}

// The length holds 16 bits, so the first file must stay under 65536 bytes for the target to split
// the pair where it was joined. A first file of 3072 bytes (0x0C00) is preceded by the bytes 00
// 0C.
std::string stitch_pair(const std::string& first, const std::string& second)
{
    std::string pair;
    pair += static_cast<char>(first.size() & 0xFF);
    pair += static_cast<char>((first.size() >> 8) & 0xFF);
    return pair + first + second;
}

// The length is a single byte, so the text may have at most 255 characters. The files must come
// from stitch_pair even when both are empty, as the target expects the two split bytes after the
// text.
std::string command_line(const std::string& text, const std::string& files)
{
    return static_cast<char>(text.size()) + text + files;
}

// Shape and conversion bits, length change, name and samples, as
// fuzz_srtm.cpp reads them.
namespace srtm {
// The first two are values of the low three bits and exclude each other; the rest are single bits
// that can be added to either. For instance, two_by_one | compressed is 22, whose low three bits
// give 6 again.
constexpr char two_by_one = 6, side_3601 = 7, full = 8, compressed = 16, placed = 32;
// A high nibble other than 0 switches the change on, and the low nibble less 8 is its amount: 9 -
// 8 = +1 byte.
constexpr char one_byte_longer = 0x19;
}  // namespace srtm

// The braces build a string of exactly three characters, so a choice or length change of 0 is kept
// as a byte. The target uses no more than 24 characters of the name.
std::string tile_description(char choices, char length_change, const std::string& name,
                             const std::string& samples)
{
    return std::string{choices, length_change, static_cast<char>(name.size())} + name + samples;
}

// SRTM samples are 16-bit two's complement, high byte first: 8848 becomes 22 90, -5 becomes FF FB
// and -32768 becomes 80 00.
std::string big_endian(const std::vector<int>& samples)
{
    std::string bytes;
    for (const int sample : samples) {
        bytes += static_cast<char>(sample >> 8 & 0xFF);
        bytes += static_cast<char>(sample & 0xFF);
    }
    return bytes;
}

// Overwrites the last four bytes, where a gzip member keeps its uncompressed length, so the string
// must hold at least four. The value 2884802 (0x2C04C2) is stored as C2 04 2C 00.
std::string with_little_endian_at_end(std::string bytes, uint32_t value)
{
    for (int k = 0; k < 4; ++k)
        bytes[bytes.size() - 4 + k] = static_cast<char>(value >> (8 * k) & 0xFF);
    return bytes;
}

// A gzip member's trailer: its check value, then its length.
std::string with_check_value_flipped(std::string bytes)
{
    // The trailer is eight bytes long, so this is the first byte of the check value; the
    // compressed data and the length stay as they were.
    bytes[bytes.size() - 8] = static_cast<char>(~bytes[bytes.size() - 8]);
    return bytes;
}

// These are chars, so that adding one to a string puts a single byte before it; the target looks
// at its lowest bit.
constexpr char named_as_dem = 0, named_as_tile = 1;
// Two bytes for each of 1201 x 1201 samples: 2884802 bytes.
constexpr std::size_t small_tile_bytes = 2u * 1201 * 1201;

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_corpus <corpus folder>\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    // The corpus folder itself is made along the way, and folders that already exist are accepted,
    // so the program can be run again over an old corpus.
    std::filesystem::create_directories(folder / "single");
    std::filesystem::create_directories(folder / "stitch");
    std::filesystem::create_directories(folder / "command_line");
    std::filesystem::create_directories(folder / "srtm");
    std::filesystem::create_directories(folder / "gzip");

    const std::string uneven = dem({{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5, 6, 7}, {6, 5, 4, 3, 2, 1}}, 0, 254);
    // 999 and 990 lie below the stated minimum, 2004 and 2010 above the stated maximum.
    const std::string wraps = dem({{1000, 1500, 2000}, {999, 990, 2004, 2010}}, 1000, 2000);
    const std::string voids = dem({{-32767, 12, 40}, {7, -32767}}, 0, 100);
    // The stated minimum equals the maximum, which gives an elevation range of zero.
    const std::string flat = dem({{50, 50}, {50, 50}}, 50, 50);
    const std::string crlf = dem({{3, 1, 4}, {1, 5, 9}}, 0, 10, {"\r\n"});
    const std::string newer = dem({{10, 20, 30}, {40, 50, 60}}, 0, 60, {"\n"}, true);
    const std::string single_profile = dem({{100, 200, 300, 400}}, 100, 400);
    // Cuts the file 200 bytes after its first 1024, the length of a DEM's header record.
    const std::string truncated = uneven.substr(0, 1024 + 200);

    const struct {
        const char* name;
        const std::string& bytes;
    } singles[] = {
        {"uneven_profiles.dem", uneven}, {"levels_that_wrap.dem", wraps},
        {"void_elevations.dem", voids},  {"flat_range.dem", flat},
        {"crlf_blocks.dem", crlf},       {"newer_header_layout.dem", newer},
        {"single_profile.dem", single_profile}, {"ends_inside_profile.dem", truncated},
    };
    for (const auto& seed : singles)
        testsupport::write_file(folder / "single" / seed.name, seed.bytes);

    // The profile counts decide the widths: 2 beside 2, 1 beside 3, 2 beside 3 (whose longest
    // profile has 7 elevations against 2), and 2 beside 2.
    const struct {
        const char* name;
        std::string bytes;
    } pairs[] = {
        {"equal_widths.dem", stitch_pair(crlf, wraps)},
        {"second_wider.dem", stitch_pair(single_profile, uneven)},
        {"second_longer.dem", stitch_pair(flat, uneven)},
        {"voids_beside_newer_layout.dem", stitch_pair(voids, newer)},
    };
    for (const auto& seed : pairs)
        testsupport::write_file(folder / "stitch" / seed.name, seed.bytes);

    // The target turns a last name of "o" into o.tga but leaves "a" alone, so "a\nb\na" asks for
    // output over the first input.
    const struct {
        const char* name;
        std::string bytes;
    } calls[] = {
        {"one_file", command_line("a\no", stitch_pair(uneven, ""))},
        {"quiet_stitch", command_line("-q\na\nb\no", stitch_pair(crlf, wraps))},
        {"output_is_an_input", command_line("a\nb\na", stitch_pair(voids, newer))},
        {"help", command_line("--help", stitch_pair("", ""))},
    };
    for (const auto& seed : calls)
        testsupport::write_file(folder / "command_line" / seed.name, seed.bytes);

    // Eleven samples do not divide a row of 1201 evenly, so when they are repeated each row starts
    // two samples further into the list and the rows differ.
    const std::string ridges = big_endian({1000, 1010, 1025, 990, -5, 2400, 1200, 8848, 0, 77, 300});
    // Three sample bytes against two-byte samples shift the pairing at each repeat, giving 0102,
    // 0301, 0203 and so on. The tile that is one byte longer comes to 2884803 bytes.
    const struct {
        const char* name;
        std::string bytes;
    } tiles[] = {
        {"tile_1201", tile_description(0, 0, "N45W123", ridges)},
        {"compressed_two_by_one_tile", tile_description(srtm::two_by_one | srtm::compressed, 0, "N60E010", ridges)},
        {"full_heights_3601", tile_description(srtm::side_3601 | srtm::full, 0, "S13W077", ridges)},
        {"voids_only", tile_description(0, 0, "N10E020", big_endian({-32768}))},
        {"one_byte_longer", tile_description(0, srtm::one_byte_longer, "N45W123", ridges)},
        {"two_placed_tiles", tile_description(srtm::placed | srtm::full, 0, "n01e001", ridges)},
        {"name_without_coordinates", tile_description(0, 0, "tile", ridges)},
        {"name_outside_the_globe", tile_description(0, 0, "N95E200", ridges)},
        {"odd_sample_bytes", tile_description(0, 0, "S01W001", "\x01\x02\x03")},
    };
    for (const auto& seed : tiles)
        testsupport::write_file(folder / "srtm" / seed.name, seed.bytes);

    const std::string zeros_tile(small_tile_bytes, '\0');
    const std::string half_uneven = uneven.substr(0, uneven.size() / 2);
    // Gzip members put end to end unpack to their joined contents, but the final trailer counts
    // just the last member: 2883802 bytes for the tile split after 1000. The last seed does the
    // reverse, claiming a tile's length for a small DEM.
    const struct {
        const char* name;
        std::string bytes;
    } streams[] = {
        {"dem", named_as_dem + testsupport::gzipped(uneven)},
        {"dem_in_two_members", named_as_dem + testsupport::gzipped(half_uneven) +
                                   testsupport::gzipped(uneven.substr(half_uneven.size()))},
        {"damaged_check_value", named_as_dem + with_check_value_flipped(testsupport::gzipped(uneven))},
        {"tile_of_zeros", named_as_tile + testsupport::gzipped(zeros_tile)},
        {"tile_in_two_members", named_as_tile + testsupport::gzipped(zeros_tile.substr(0, 1000)) +
                                    testsupport::gzipped(zeros_tile.substr(1000))},
        {"trailer_length_of_a_tile",
         named_as_tile + with_little_endian_at_end(testsupport::gzipped(voids), small_tile_bytes)},
    };
    for (const auto& seed : streams)
        testsupport::write_file(folder / "gzip" / seed.name, seed.bytes);
    return 0;
}
