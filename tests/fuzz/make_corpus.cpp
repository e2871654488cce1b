// Writes the fuzzers' seed corpus: small DEM files in the standard layout
// and its common variants, made by the tests' DEM writer.
//   make_fuzz_corpus <corpus folder>
// writes <folder>/single/*.dem (one file each), <folder>/stitch/*.dem
// (two files behind a two-byte length of the first, low byte first) and
// <folder>/command_line/* (a command line's text behind a byte of its
// length, then two files as for a stitch).

#include "support/dem_writer.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using testsupport::DemHeader;
using testsupport::DemLayout;
using testsupport::DemProfile;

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

std::string dem(const std::vector<std::vector<int>>& columns, double low, double high,
                const DemLayout& layout = {}, bool newer_layout = false)
{
    DemHeader header;
    header.min_elevation = low;
    header.max_elevation = high;
    header.newer_layout = newer_layout;
    return testsupport::dem_file(header, profiles_of(columns), layout);
}

std::string stitch_pair(const std::string& first, const std::string& second)
{
    std::string pair;
    pair += static_cast<char>(first.size() & 0xFF);
    pair += static_cast<char>((first.size() >> 8) & 0xFF);
    return pair + first + second;
}

std::string command_line(const std::string& text, const std::string& files)
{
    return static_cast<char>(text.size()) + text + files;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_corpus <corpus folder>\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder / "single");
    std::filesystem::create_directories(folder / "stitch");
    std::filesystem::create_directories(folder / "command_line");

    const std::string uneven = dem({{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5, 6, 7}, {6, 5, 4, 3, 2, 1}}, 0, 254);
    const std::string wraps = dem({{1000, 1500, 2000}, {999, 990, 2004, 2010}}, 1000, 2000);
    const std::string voids = dem({{-32767, 12, 40}, {7, -32767}}, 0, 100);
    const std::string flat = dem({{50, 50}, {50, 50}}, 50, 50);
    const std::string crlf = dem({{3, 1, 4}, {1, 5, 9}}, 0, 10, {"\r\n"});
    const std::string newer = dem({{10, 20, 30}, {40, 50, 60}}, 0, 60, {"\n"}, true);
    const std::string single_profile = dem({{100, 200, 300, 400}}, 100, 400);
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
    return 0;
}
