// Cross-cutting: the newer type A layout, where the header reader (header.cpp) and the profile reader (profiles.cpp) start the profiles.
#include "dem_file_fixture.h"

#include <ostream>

namespace {

using testsupport::DemHeader;
using testsupport::DemProfile;

// Three profiles of different lengths; with a header range of 0 to 254
// every elevation is its own level.
const std::vector<std::vector<int>> columns = {{11, 12, 13}, {21, 22, 23, 24, 25}, {31, 32, 33, 34}};
const std::vector<std::vector<int>> expected_grid = {
    {11, 12, 13, no_data, no_data}, {21, 22, 23, 24, 25}, {31, 32, 33, 34, no_data}};

std::vector<DemProfile> profiles()
{
    std::vector<DemProfile> result;
    for (const auto& column : columns) {
        DemProfile profile;
        profile.elevations = column;
        result.push_back(profile);
    }
    return result;
}

DemHeader header(bool newer_layout)
{
    DemHeader h;
    h.min_elevation = 0.0;
    h.max_elevation = 254.0;
    h.newer_layout = newer_layout;
    return h;
}

// The type B records of the profiles, one after the other.
std::string profile_records()
{
    std::string records;
    const auto all = profiles();
    for (std::size_t k = 0; k < all.size(); ++k)
        records += testsupport::type_b_record(all[k], static_cast<int>(k + 1));
    return records;
}

struct LayoutCase {
    const char* name;
    std::string file;
    long long first_record;  // byte offset of the first type B record
};

std::ostream& operator<<(std::ostream& out, const LayoutCase& c)
{
    return out << c.name;
}

// Bytes of a type B record before its profile length: the row and column
// identifiers, then the blank that ends the column identifier's token.
constexpr long long before_profile_length = 13;

const LayoutCase layout_cases[] = {
    {"blank_bytes_893_to_1024", testsupport::dem_file(header(false), profiles()), 1024},
    {"newer_fields_record_at_byte_1025", testsupport::dem_file(header(true), profiles()), 1024},
    {"newer_fields_record_after_lf", testsupport::dem_file(header(true), profiles(), {"\n"}), 1025},
    {"newer_fields_record_after_crlf", testsupport::dem_file(header(true), profiles(), {"\r\n"}), 1026},
    {"blank_bytes_893_to_1024_record_after_crlf",
     testsupport::dem_file(header(false), profiles(), {"\r\n"}), 1026},
    {"header_of_892_bytes_and_lf_then_profiles",
     testsupport::type_a_record(header(false), 3).substr(0, 892) + "\n" + profile_records(), 893},
    {"header_of_892_bytes_and_crlf_then_profiles",
     testsupport::type_a_record(header(false), 3).substr(0, 892) + "\r\n" + profile_records(), 894},
};

class TypeALayout : public DemFileTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(TypeALayout, BothPassesStartAtTheFirstProfile)
{
    ReadBothPasses(GetParam().file);
    EXPECT_EQ(dem.rows, 3);
    EXPECT_EQ(dem.array_limit, 5);
    EXPECT_EQ(report.substr(report.size() - 16), "columns is  :5\n\n");
    EXPECT_EQ(RawGrid(), expected_grid);
    EXPECT_EQ(warnings, "");
}

TEST_P(TypeALayout, HeaderReadStandsBeforeTheFirstProfileLength)
{
    Open(GetParam().file);
    ReadHeaderQuietly();
    EXPECT_EQ(Offset(), GetParam().first_record + before_profile_length);
    EXPECT_FALSE(dem.infile1.fail());
}

TEST_P(TypeALayout, SecondPassSkipStandsBeforeTheFirstProfileLength)
{
    Open(GetParam().file);
    dem.Find_Position(dem.infile1);
    EXPECT_EQ(Offset(), GetParam().first_record + before_profile_length);
    EXPECT_FALSE(dem.infile1.fail());
}

INSTANTIATE_TEST_SUITE_P(Cases, TypeALayout, ::testing::ValuesIn(layout_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The fixed route counts bytes: 73 and 27 around the profile count, then
// two tokens from byte 893 on; the second pass skips 896 bytes before its
// two tokens. With a token in bytes 893 to 896 and the first profile right
// after it (no record at byte 1025) the header read takes that token and
// the row identifier, the second pass the row and column identifiers.
TEST_F(DemFileTest, FixedRouteCountsBytesExactly)
{
    const std::string file =
        testsupport::type_a_record(header(false), 3).substr(0, 892) + "  77" + profile_records();
    Open(file);
    ReadHeaderQuietly();
    EXPECT_EQ(dem.rows, 3);
    EXPECT_EQ(dem.next_integer(dem.infile1), 1);
    EXPECT_EQ(dem.next_integer(dem.infile1), 3);
    Reopen();
    dem.Find_Position(dem.infile1);
    EXPECT_EQ(dem.next_integer(dem.infile1), 3);
}

// A token in bytes 893 to 1024 and a type B record at byte 1025: both
// passes take the record, whatever the token.
TEST_F(DemFileTest, TokenBeforeARecordAtByte1025TakesTheNewerRoute)
{
    std::string file = testsupport::dem_file(header(false), profiles());
    file.replace(892, 4, "   9");
    ReadBothPasses(file);
    EXPECT_EQ(RawGrid(), expected_grid);
}

// Fields after byte 892 but no type B record where the newer layout puts
// one: the fixed route reads on from byte 893 as written.
TEST_F(DemFileTest, NewerFieldsWithoutRecordAtByte1025KeepTheFixedRoute)
{
    const std::string file =
        testsupport::type_a_record(header(true), 3).substr(0, 916) + "\r\n" + profile_records();
    Open(file);
    ReadHeaderQuietly();
    // Bytes 893 onward hold the newer fields, the second and third of which
    // come next; the profile record is not reached.
    EXPECT_LT(Offset(), 916);
}

}  // namespace
