// Cross-cutting: the real DEM files through the token, header and profile readers together.
#include "dem_file_fixture.h"

#include <filesystem>
#include <map>
#include <ostream>

// Real DEM files, read where the shared folder of them exists. Only what
// the DEM reader itself must get right is checked here: where the profiles
// start, how many there are and how long, which reading of the elevations
// is taken, which warnings come, and that each cell holds the level of the
// elevation written at its place.
namespace {

std::filesystem::path real_file(const std::string& name)
{
    return std::filesystem::path(QUELLTAR_REALDATA_DIR) / name;
}

bool separates(unsigned char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The fields of a file from the given byte on, split without the token
// reader: at whitespace, and before a sign that follows a digit, where a
// full-width field touches the one before it.
std::vector<std::string> fields_from(const std::string& bytes, std::size_t start)
{
    std::vector<std::string> fields;
    std::string field;
    for (std::size_t k = start; k < bytes.size(); ++k) {
        const unsigned char c = bytes[k];
        const bool sign_after_digit = (c == '-' || c == '+') && !field.empty() &&
                                      field.back() >= '0' && field.back() <= '9';
        if (separates(c) || sign_after_digit) {
            if (!field.empty())
                fields.push_back(field);
            field.clear();
        }
        if (!separates(c))
            field += static_cast<char>(c);
    }
    if (!field.empty())
        fields.push_back(field);
    return fields;
}

double real_value(std::string field)
{
    for (auto& c : field)
        if (c == 'D')
            c = 'E';
    return std::stod(field);
}

struct WrittenProfile {
    double datum;
    std::vector<int> elevations;
};

// Each profile's datum and elevations, from the type B records at `start`.
std::vector<WrittenProfile> profiles_from(const std::string& bytes, std::size_t start, int count)
{
    constexpr std::size_t datum_field = 6;
    constexpr std::size_t profile_header_fields = 9;
    const auto fields = fields_from(bytes, start);
    std::vector<WrittenProfile> profiles;
    std::size_t k = 0;
    for (int p = 0; p < count && k + profile_header_fields <= fields.size(); ++p) {
        WrittenProfile profile{real_value(fields[k + datum_field]), {}};
        const int length = std::stoi(fields[k + 2]);
        k += profile_header_fields;
        for (int j = 0; j < length && k < fields.size(); ++j)
            profile.elevations.push_back(std::stoi(fields[k++]));
        profiles.push_back(profile);
    }
    return profiles;
}

struct RealCase {
    const char* name;
    const char* file;
    std::size_t first_record;  // byte offset of the first type B record
    int16_t rows;
    int16_t longest;
    double z_resolution;
    bool true_elevations;
    std::string warning;  // after "quelltar: quirk.dem", or "" for none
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

TEST_P(RealDemFile, ReadsTheProfilesAndTheirReading)
{
    EXPECT_EQ(dem.rows, GetParam().rows);
    EXPECT_EQ(dem.array_limit, GetParam().longest);
    EXPECT_DOUBLE_EQ(dem.tiles[0].z_factor, GetParam().z_resolution);
    EXPECT_EQ(dem.tiles[0].true_elevations, GetParam().true_elevations);
    const std::string warning = GetParam().warning.empty()
                                    ? ""
                                    : "quelltar: " + std::string(short_name) + GetParam().warning + "\n";
    EXPECT_EQ(warnings, warning);
}

// Each cell holds the level of the elevation written at its place: voids
// are no-data, equal elevations of a profile share a level, and higher
// elevations within the header's range never get a lower level.
class RealDemFileReadRight : public RealDemFile {};

TEST_P(RealDemFileReadRight, CellsFollowTheWrittenElevations)
{
    const auto profiles = profiles_from(bytes, GetParam().first_record, dem.rows);
    ASSERT_EQ(profiles.size(), static_cast<std::size_t>(dem.rows));
    const int minimum = dem.maxelev - dem.elevrange;
    std::map<long double, int> level_of;
    for (int i = 1; i <= dem.rows; ++i) {
        const auto& profile = profiles[i - 1];
        std::map<int, int> level_in_profile;
        for (std::size_t j = 1; j <= profile.elevations.size(); ++j) {
            const int e = profile.elevations[j - 1];
            const int cell = dem.raw_array[i][j];
            if (e == void_elevation) {
                ASSERT_EQ(cell, no_data) << "profile " << i << " elevation " << j;
                continue;
            }
            const auto [place, fresh] = level_in_profile.emplace(e, cell);
            ASSERT_EQ(place->second, cell) << "profile " << i << " elevation " << j << ": " << e;
            const long double value =
                GetParam().true_elevations
                    ? profile.datum + e * static_cast<long double>(GetParam().z_resolution)
                    : e;
            if (value >= minimum && value <= dem.maxelev)
                level_of.emplace(value, cell);
        }
        for (int j = static_cast<int>(profile.elevations.size()) + 1; j <= dem.array_limit; ++j)
            ASSERT_EQ(dem.raw_array[i][j], no_data) << "profile " << i << " cell " << j;
    }
    int previous = -1;
    for (const auto& [value, level] : level_of) {
        EXPECT_GE(level, previous) << "elevation " << static_cast<double>(value);
        previous = level;
    }
}

const RealCase read_right_cases[] = {
    {"newer_layout_records_end_with_lf", "record_1025_ending_with_linefeed.dem", 1025, 1024, 2,
     1.0, false, ""},
    {"newer_layout_records_end_with_crlf", "record_1026_ending_with_crlf.dem", 1026, 1024, 2, 1.0,
     false, ""},
    {"newer_layout_record_at_byte_1025", "39079G6_truncated.dem", 1024, 2, 148, 1.0, false, ""},
    {"lower_case_exponents_record_before_byte_1025", "022gdeme_truncated", 1021, 1, 1201, 1.0,
     false, ""},
    {"voids_touching_each_other_and_the_maximum", "114p01_0100_deme_truncated.dem", 1021, 1, 1201,
     1.0, false, ""},
    {"blank_bytes_after_864", "usgsdem_with_spaces_after_byte_864.dem", 1024, 1, 8, 1.0, false, ""},
    // The profile count written left-justified after a header of 892 bytes
    // and a line feed; elevations 1522.6 + stored x 0.07305.
    {"left_justified_count_z_resolution_and_datum", "39109h1_truncated.dem", 893, 2, 1411, 0.07305,
     true, ""},
    // A blank zone field; voids written as -32000 lie far below the range.
    {"blank_zone_field", "4619old_truncated.dem", 1024, 2, 1201, 1.0, false,
     ": 800 elevations lie outside the header's range 79 to 160; their levels wrap"},
};

// A header of 916 bytes and CR LF before a cut first profile: the fixed
// route reads the newer fields at byte 893 as the first profile's
// identifiers, and the profiles after the first start beyond the end. Its
// one elevation is a token the end cuts, which no elevation lies outside
// the range by.
const RealCase misread_cases[] = {
    {"header_of_916_bytes_and_crlf_then_a_cut_profile", "fema06-140cm_2995441b_truncated.dem",
     918, 2129, 1, 0.001844, false, " ends inside profile 1 of 2129"},
};

INSTANTIATE_TEST_SUITE_P(SharedRealdata, RealDemFileReadRight,
                         ::testing::ValuesIn(read_right_cases),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(SharedRealdata, RealDemFile, ::testing::ValuesIn(read_right_cases),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(SharedRealdataMisread, RealDemFile, ::testing::ValuesIn(misread_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A profile of voids written full width, each touching the one before, the
// first touching the profile's 22-character maximum: every one is no-data.
TEST_F(DemFileTest, TouchingVoidsOfARealFileAreNoData)
{
    const auto path = real_file("114p01_0100_deme_truncated.dem");
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "no shared real DEM files here";
    ReadBothPasses(testsupport::read_file(path));
    ASSERT_EQ(dem.rows, 1);
    ASSERT_EQ(dem.array_limit, 1201);
    for (int j = 1; j <= dem.array_limit; ++j)
        ASSERT_EQ(dem.raw_array[1][j], no_data) << "cell " << j;
    EXPECT_EQ(warnings, "");
}

}  // namespace
