#include "dem_file_fixture.h"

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

}  // namespace
