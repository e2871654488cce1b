#include "dem_file_fixture.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>

// Real DEM files, read where the shared folder of them exists. Only what
// the DEM reader itself must get right is checked here: where the profiles
// start, how many there are and how long, which warnings come, and that
// each cell holds the level of the elevation written at its place.
namespace {

std::filesystem::path real_file(const std::string& name)
{
    return std::filesystem::path(QUELLTAR_REALDATA_DIR) / name;
}

// The whitespace-separated fields of a file from the given byte on, split
// without the token reader (these files have a blank between all fields).
std::vector<std::string> fields_from(const std::string& bytes, std::size_t start)
{
    std::vector<std::string> fields;
    std::string field;
    for (std::size_t k = start; k < bytes.size(); ++k) {
        const unsigned char c = bytes[k];
        if (c == ' ' || (c >= '\t' && c <= '\r')) {
            if (!field.empty())
                fields.push_back(field);
            field.clear();
        } else {
            field += static_cast<char>(c);
        }
    }
    if (!field.empty())
        fields.push_back(field);
    return fields;
}

// The elevations of each profile, from the type B records at `start`.
std::vector<std::vector<int>> profiles_from(const std::string& bytes, std::size_t start, int count)
{
    const auto fields = fields_from(bytes, start);
    std::vector<std::vector<int>> profiles;
    std::size_t k = 0;
    for (int p = 0; p < count && k + 9 <= fields.size(); ++p) {
        const int length = std::stoi(fields[k + 2]);
        k += 9;
        std::vector<int> elevations;
        for (int j = 0; j < length && k < fields.size(); ++j)
            elevations.push_back(std::stoi(fields[k++]));
        profiles.push_back(elevations);
    }
    return profiles;
}

struct RealCase {
    const char* name;
    const char* file;
    std::size_t first_record;  // byte offset of the first type B record
    int16_t rows;     // for a file read right; -1 where it is misread
    int16_t longest;
    const char* warning;  // after "quelltar: quirk.dem", or "" for none
};

std::ostream& operator<<(std::ostream& out, const RealCase& c)
{
    return out << c.name;
}

class RealDemFile : public DemFileTest, public ::testing::WithParamInterface<RealCase> {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(real_file(GetParam().file)))
            GTEST_SKIP() << "no shared real DEM files here";
        bytes = testsupport::read_file(real_file(GetParam().file));
        ReadBothPasses(bytes);
    }
    std::string bytes;
};

TEST_P(RealDemFile, ReadsTheProfilesOrWarns)
{
    if (GetParam().rows >= 0) {
        EXPECT_EQ(dem.rows, GetParam().rows);
        EXPECT_EQ(dem.array_limit, GetParam().longest);
    }
    const std::string warning = *GetParam().warning
                                    ? std::string("quelltar: ") + short_name + GetParam().warning + "\n"
                                    : "";
    EXPECT_EQ(warnings, warning);
}

// Each cell holds the level of the elevation written at its place: voids
// are no-data, equal elevations share a level, and higher elevations within
// the header's range never get a lower level.
class RealDemFileReadRight : public RealDemFile {};

TEST_P(RealDemFileReadRight, CellsFollowTheWrittenElevations)
{
    const auto profiles = profiles_from(bytes, GetParam().first_record, dem.rows);
    ASSERT_EQ(profiles.size(), static_cast<std::size_t>(dem.rows));
    std::map<int, int> level_of;
    for (int i = 1; i <= dem.rows; ++i) {
        const auto& elevations = profiles[i - 1];
        for (std::size_t j = 1; j <= elevations.size(); ++j) {
            const int e = elevations[j - 1];
            const int cell = dem.raw_array[i][j];
            if (e == void_elevation) {
                ASSERT_EQ(cell, no_data) << "profile " << i << " elevation " << j;
                continue;
            }
            const auto [place, fresh] = level_of.emplace(e, cell);
            ASSERT_EQ(place->second, cell) << "profile " << i << " elevation " << j << ": " << e;
        }
        for (int j = static_cast<int>(elevations.size()) + 1; j <= dem.array_limit; ++j)
            ASSERT_EQ(dem.raw_array[i][j], no_data) << "profile " << i << " cell " << j;
    }
    int previous = -1;
    for (const auto& [e, level] : level_of) {
        if (e < dem.maxelev - dem.elevrange || e > dem.maxelev)
            continue;
        EXPECT_GE(level, previous) << "elevation " << e;
        previous = level;
    }
}

const RealCase read_right_cases[] = {
    {"newer_layout_records_end_with_lf", "record_1025_ending_with_linefeed.dem", 1025, 1024, 2, ""},
    {"newer_layout_records_end_with_crlf", "record_1026_ending_with_crlf.dem", 1026, 1024, 2, ""},
    {"lower_case_exponents_record_before_byte_1025", "022gdeme_truncated", 1021, 1, 1201, ""},
    {"blank_bytes_after_864", "usgsdem_with_spaces_after_byte_864.dem", 1024, 1, 8, ""},
};

// Files whose header the fixed route reads from the wrong place.
const RealCase misread_cases[] = {
    {"header_of_892_bytes_and_lf_with_fields_to_byte_892", "39109h1_truncated.dem", 893, -1, -1,
     ": profile 2 does not follow profile 1; the data may be misread"},
    {"blank_zone_field", "4619old_truncated.dem", 1024, -1, -1,
     ": header is not in the standard fixed layout; profile count and data may be misread"},
};

INSTANTIATE_TEST_SUITE_P(SharedRealdata, RealDemFileReadRight, ::testing::ValuesIn(read_right_cases),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(SharedRealdata, RealDemFile, ::testing::ValuesIn(read_right_cases),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(SharedRealdataMisread, RealDemFile, ::testing::ValuesIn(misread_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A profile of voids written full width, each touching the one before:
// every void after the first is its own token and becomes no-data. The
// first touches the profile's 22-character maximum and loses its sign.
TEST_F(DemFileTest, TouchingVoidsOfARealFileAreNoData)
{
    const auto path = real_file("114p01_0100_deme_truncated.dem");
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "no shared real DEM files here";
    ReadBothPasses(testsupport::read_file(path));
    ASSERT_EQ(dem.rows, 1);
    ASSERT_EQ(dem.array_limit, 1201);
    for (int j = 2; j <= dem.array_limit; ++j)
        ASSERT_EQ(dem.raw_array[1][j], no_data) << "cell " << j;
    EXPECT_NE(dem.raw_array[1][1], no_data);
    EXPECT_EQ(warnings, "");
}

}  // namespace
