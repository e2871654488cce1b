#include "support/compressed.h"
#include "dem_file_fixture.h"

#include <ostream>
#include <string>
#include <vector>

namespace {

using testsupport::DemHeader;
using testsupport::DemProfile;

// A file whose header reader looks ahead and steps back: a blank zone
// field (the 19-token skip steps back before the units code), the newer
// layout's fields with its first profile at byte 1025, and profiles
// longer than one record, so that the readers seek back and forth across
// the blocks the file is read in.
std::string file_read_by_seeks()
{
    DemHeader header;
    header.newer_layout = true;
    std::vector<DemProfile> profiles;
    for (int p = 0; p < 3; ++p) {
        DemProfile profile;
        for (int k = 0; k < 200 + 37 * p; ++k)
            profile.elevations.push_back((k * 7 + p * 31) % 255);
        profiles.push_back(profile);
    }
    std::string file = testsupport::dem_file(header, profiles, {"\r\n"});
    file.replace(162, 6, "      ");
    return file;
}

class SmallBlocks : public DemFileTest, public ::testing::WithParamInterface<int> {};

// Read in blocks of a few bytes, the file gives the report, the warnings
// and the grid that it gives read in one block.
TEST_P(SmallBlocks, ReadLikeOneBlock)
{
    const std::string file = file_read_by_seeks();
    ReadBothPasses(file);
    const std::string whole_report = report;
    const std::string whole_warnings = warnings;
    const auto whole_grid = RawGrid();

    std::vector<char> storage(static_cast<std::size_t>(GetParam()), ' ');
    dem.infile1.rdbuf()->pubsetbuf(storage.data(), GetParam());
    ReadBothPasses(file);
    EXPECT_EQ(report, whole_report);
    EXPECT_EQ(warnings, whole_warnings);
    EXPECT_EQ(RawGrid(), whole_grid);
    EXPECT_EQ(whole_grid.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SmallBlocks, ::testing::Values(1, 7, 64, 500, 1023, 1025, 4096));

// The same file gzip-compressed: each step back restarts the inflation and
// each step forward inflates past what it skips, so that the readers see
// the decompressed bytes at every place they seek to, in blocks of any size.
TEST_P(SmallBlocks, CompressedReadLikePlain)
{
    const std::string file = file_read_by_seeks();
    ReadBothPasses(file);
    const std::string plain_report = report;
    const std::string plain_warnings = warnings;
    const auto plain_grid = RawGrid();

    std::vector<char> storage(static_cast<std::size_t>(GetParam()), ' ');
    dem.infile1.rdbuf()->pubsetbuf(storage.data(), GetParam());
    ReadBothPasses(testsupport::gzipped(file));
    EXPECT_TRUE(dem.infile1.rdbuf()->compressed());
    EXPECT_EQ(report, plain_report);
    EXPECT_EQ(warnings, plain_warnings);
    EXPECT_EQ(RawGrid(), plain_grid);
}

// A gzip stream cut short or with a corrupt byte ends the read with its
// reason, wherever the damage lies.
struct Damage {
    const char* name;
    std::string (*damage)(std::string);
};

void PrintTo(const Damage& value, std::ostream* os)
{
    *os << value.name;
}

std::string cut_in_gzip_header(std::string bytes)
{
    return bytes.substr(0, 6);
}
std::string cut_in_the_middle(std::string bytes)
{
    return bytes.substr(0, bytes.size() / 2);
}
std::string cut_in_the_trailer(std::string bytes)
{
    return bytes.substr(0, bytes.size() - 3);
}
std::string corrupt_checksum(std::string bytes)
{
    bytes[bytes.size() - 6] ^= 0x5a;
    return bytes;
}
std::string corrupt_block_type(std::string bytes)
{
    // The first deflate block's header follows the 10-byte gzip header:
    // block type 3 is reserved.
    bytes[10] = static_cast<char>(bytes[10] | 0x06);
    return bytes;
}

class DamagedStream : public DemFileTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedStream, ReadEndsWithCompressedDataDamaged)
{
    const std::string file = file_read_by_seeks();
    try {
        ReadBothPasses(GetParam().damage(testsupport::gzipped(file)));
        FAIL() << "the read went through";
    } catch (const quelltar::Failure& failure) {
        EXPECT_STREQ(failure.what(), "cannot read quirk.dem: compressed data are damaged");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Damages, DamagedStream,
    ::testing::Values(Damage{"CutInGzipHeader", cut_in_gzip_header},
                      Damage{"CutInTheMiddle", cut_in_the_middle},
                      Damage{"CutInTheTrailer", cut_in_the_trailer},
                      Damage{"CorruptChecksum", corrupt_checksum},
                      Damage{"CorruptBlockType", corrupt_block_type}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
