/*
 * Checks what the header reader makes of a DEM's first record: the printed report, the values
 * stored in the converter, and the warning for fields out of their columns. The tests build a file
 * with the DEM writer, often overwrite bytes at fixed offsets, and read it with ReadHeader, or
 * with ReadBothPasses where the grid matters too. Both leave the captured output in report and
 * warnings, which the next read overwrites, so a test that compares two reads copies them in
 * between. Byte numbers in names and comments count from 1, string offsets from 0: byte 861 is
 * offset 860.
 */
#include "dem_file_fixture.h"

#include <functional>
#include <ostream>

namespace {

using testsupport::DemHeader;

// A file of one short profile after the given header.
std::string one_profile_file(const DemHeader& header)
{
    // The header's elevation range need not agree with these values, so tests set it freely. The
    // last test in the file relies on there being three of them.
    testsupport::DemProfile profile;
    profile.elevations = {1000, 1500, 2000};
    return testsupport::dem_file(header, {profile});
}

class HeaderReport : public DemFileTest {
protected:
    // Runs the header step alone, without the column pass or the grids, so a header may claim 9999
    // profiles over a file that holds one.
    void ReadHeader(const std::string& bytes)
    {
        Open(bytes);
        testsupport::Capture out(stdout);
        testsupport::Capture err(stderr);
        dem.Common_Functions(dem.infile1, dem.rows);
        report = out.text();
        warnings = err.text();
    }
};

TEST_F(HeaderReport, PrintsTheWholeReportOfAStandardHeader)
{
    DemHeader header;
    header.name = "MOUNT EXAMPLE";
    header.min_elevation = 1000.0;
    header.max_elevation = 2000.0;
    ReadHeader(one_profile_file(header));
    // The slope is 254 / 1000 = 0.254 and the intercept 254 - 2000 * 0.254 = -254, which takes the
    // minimum of 1000 to 0 and the maximum of 2000 to 254.
    EXPECT_EQ(report,
              "\nQuad name field: MOUNT EXAMPLE\n"
              "\nUnits code (ground planametric coordinates): 2\n"
              "Units code (elevation coordinates): 2\n"
              "Ground coordinates of 4 corners of DEM: (in arc-seconds) \n"
              "  4400000.0000  500000.0000\n"
              "  4410000.0000  500000.0000\n"
              "  4410000.0000  510000.0000\n"
              "  4400000.0000  510000.0000\n"
              "\nMinimum elevation: 1000\n"
              "Maximum elevation: 2000\n"
              "Elevation range: 1000\n"
              "Colormap slope value: 0.25400\n"
              "Colormap intercept value: -254.00000\n"
              "rows is:  1\n");
    EXPECT_EQ(warnings, "");
    EXPECT_EQ(dem.maxelev, 2000);
    EXPECT_EQ(dem.elevrange, 1000);
    EXPECT_EQ(dem.rows, 1);
    EXPECT_FLOAT_EQ(dem.colormap_slope, 0.254f);
    EXPECT_FLOAT_EQ(dem.colormap_intercept, -254.0f);
}

TEST_F(HeaderReport, ElevationsTruncateTowardZero)
{
    DemHeader header;
    header.min_elevation = -12.7;
    header.max_elevation = 1234.9;
    ReadHeader(one_profile_file(header));
    // The range is taken after truncation: 1234 - (-12) = 1246. The difference of the header's own
    // values, 1247.6, would give 1247, and rounding down would make the minimum -13.
    EXPECT_NE(report.find("\nMinimum elevation: -12\nMaximum elevation: 1234\nElevation range: 1246\n"),
              std::string::npos)
        << report;
    EXPECT_EQ(dem.maxelev, 1234);
    EXPECT_EQ(dem.elevrange, 1246);
}

TEST_F(HeaderReport, CornerPairPrintedYFirst)
{
    DemHeader header;
    // The pair is set x first. Its values differ in sign and size, so the report shows which one
    // was printed first.
    header.corners[0] = {-360000.0, 126000.0};
    ReadHeader(one_profile_file(header));
    EXPECT_NE(report.find("(in arc-seconds) \n  126000.0000  -360000.0000\n"), std::string::npos)
        << report;
}

TEST_F(HeaderReport, UnitsCodesPrintedAsFound)
{
    DemHeader header;
    // Two codes that differ from each other and from the default 2 and 2, so that a swapped or
    // fixed code shows. The arc-seconds heading is the same for either ground code.
    header.ground_units = 3;
    header.elevation_units = 1;
    ReadHeader(one_profile_file(header));
    EXPECT_NE(report.find("coordinates): 3\nUnits code (elevation coordinates): 1\n"
                          "Ground coordinates of 4 corners of DEM: (in arc-seconds) \n"),
              std::string::npos)
        << report;
}

TEST_F(HeaderReport, FlatHeaderGivesSlopeAndInterceptZero)
{
    DemHeader header;
    header.min_elevation = 500.0;
    header.max_elevation = 500.0;
    ReadHeader(one_profile_file(header));
    EXPECT_NE(report.find("Elevation range: 0\nColormap slope value: 0.00000\n"
                          "Colormap intercept value: 0.00000\n"),
              std::string::npos)
        << report;
    // With a range of 0 there is no quotient 254 / range, so both values must be exactly 0, not
    // infinite or NaN.
    EXPECT_EQ(dem.colormap_slope, 0.0f);
    EXPECT_EQ(dem.colormap_intercept, 0.0f);
}

// The intercept comes from the unrounded extended quotient: with a minimum
// of 0 it is 0 or a residue of either sign, which neither the stored slope
// nor double arithmetic reproduces. For a maximum of 7 it is negative.
TEST_F(HeaderReport, InterceptUsesTheUnroundedExtendedQuotient)
{
    constexpr int16_t maximum = 7;
    const long double quotient = 254.0L / maximum;
    const float expected = static_cast<float>(254.0L - maximum * quotient);
    // These three checks concern the chosen maximum, not the reader: if the residue came out the
    // same in double, or from the slope stored as float, the test could not tell which precision
    // was used. They need a long double wider than double.
    ASSERT_NE(expected, static_cast<float>(254.0 - maximum * (254.0 / maximum)));
    ASSERT_NE(expected, static_cast<float>(254.0 - maximum * double(float(quotient))));
    ASSERT_LT(expected, 0.0f);

    DemHeader header;
    header.min_elevation = 0.0;
    header.max_elevation = maximum;
    ReadHeader(one_profile_file(header));
    EXPECT_EQ(dem.colormap_intercept, expected);
    EXPECT_EQ(dem.colormap_slope, static_cast<float>(quotient));
    // The residue is too small for five decimals, so the printed intercept shows nothing of it but
    // the sign.
    EXPECT_NE(report.find("Colormap slope value: 36.28571\nColormap intercept value: -0.00000\n"),
              std::string::npos)
        << report;
}

struct NameCase {
    const char* name;
    std::string field;  // the 144 bytes of the name field
    std::string printed;
};

std::ostream& operator<<(std::ostream& out, const NameCase& c)
{
    return out << c.name;
}

class NameField : public HeaderReport, public ::testing::WithParamInterface<NameCase> {};

TEST_P(NameField, PrintsTheTrimmedField)
{
    // The cases turn on what stands in bytes 143 and 144, so a field of another length would test
    // something else.
    ASSERT_EQ(GetParam().field.size(), 144u);
    DemHeader header;
    header.name = GetParam().field;
    ReadHeader(one_profile_file(header));
    // The line ends after the name belong to the comparison, so one blank too many or too few
    // fails.
    const std::string line = "\nQuad name field: " + GetParam().printed + "\n\n";
    EXPECT_EQ(report.substr(0, line.size()), line);
}

// Has to stay above name_cases, which is built from it: objects at namespace scope in one file are
// initialised in the order of their definitions.
const std::string twenty_letters = "ABCDEFGHIJKLMNOPQRST";

// The end of the name is sought backwards from byte 143. A letter there keeps the whole field,
// byte 144 included; otherwise the cut falls behind the last byte that is not white space, and
// byte 144 is lost whatever it holds. A field of blanks still prints one.
const NameCase name_cases[] = {
    {"trailing_blanks_cut", twenty_letters + std::string(124, ' '), twenty_letters},
    {"letter_in_byte_143_keeps_all_144", std::string(142, 'N') + "E ", std::string(142, 'N') + "E "},
    {"blank_byte_143_drops_the_letter_in_144", "NAME" + std::string(139, ' ') + "Z", "NAME"},
    {"tabs_and_line_ends_cut_like_blanks", "NAME\t \r\n\v\f" + std::string(134, ' '), "NAME"},
    {"blank_field_keeps_its_first_byte", std::string(144, ' '), " "},
    {"inner_blanks_kept", "NORTH  PEAK" + std::string(133, ' '), "NORTH  PEAK"},
};

INSTANTIATE_TEST_SUITE_P(Cases, NameField, ::testing::ValuesIn(name_cases),
                         [](const auto& info) { return std::string(info.param.name); });

struct CountCase {
    int in_file;  // the value right-justified in bytes 859-864
    int16_t read;
};

void PrintTo(const CountCase& count, std::ostream* os)
{
    *os << count.in_file << " read as " << count.read;
}

class ProfileCount : public HeaderReport, public ::testing::WithParamInterface<CountCase> {};

TEST_P(ProfileCount, IsReadFromByte861)
{
    DemHeader header;
    header.profile_count = GetParam().in_file;
    ReadHeader(one_profile_file(header));
    EXPECT_EQ(dem.rows, GetParam().read);
    EXPECT_NE(report.find("rows is:  " + std::to_string(GetParam().read) + "\n"), std::string::npos)
        << report;
}

// Bytes 859 and 860 are passed over, so only the last four digits count: 12345 stands in bytes 860
// to 864 and reads as 2345, 123456 fills the field and reads as 3456.
INSTANTIATE_TEST_SUITE_P(Counts, ProfileCount,
                         ::testing::Values(CountCase{1201, 1201}, CountCase{9999, 9999},
                                           CountCase{12345, 2345}, CountCase{123456, 3456}),
                         [](const ::testing::TestParamInfo<CountCase>& info) {
                             return "Written" + std::to_string(info.param.in_file) + "Read" +
                                    std::to_string(info.param.read);
                         });

// A copy of a standard header with some bytes replaced.
using HeaderEdit = std::function<void(std::string&)>;

struct LayoutCase {
    const char* name;
    HeaderEdit edit;
    bool warned;
};

std::ostream& operator<<(std::ostream& out, const LayoutCase& c)
{
    return out << c.name;
}

class HeaderLayout : public HeaderReport, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(HeaderLayout, WarnsOnceWhenTheHeaderLeavesTheStandardColumns)
{
    std::string file = one_profile_file(DemHeader{});
    GetParam().edit(file);
    ReadHeader(file);
    // The whole of stderr is compared, so a second copy of the warning fails the case as surely as
    // a missing one.
    const std::string warning = std::string("quelltar: ") + short_name +
                                ": header is not in the standard fixed layout; profile count "
                                "and data may be misread\n";
    EXPECT_EQ(warnings, GetParam().warned ? warning : "");
}

// A line end within the first 892 bytes warns, one in byte 893 does not. A blank zone field is
// tolerated while the units code ends at byte 534, and warns once that code is moved to byte 529.
// The newer layout replaces the first 1024 bytes and keeps the profile from byte 1025 on.
const LayoutCase layout_cases[] = {
    {"standard_header", [](std::string&) {}, false},
    {"newer_layout_fields_after_byte_892",
     [](std::string& f) { f = testsupport::type_a_record([] { DemHeader h; h.newer_layout = true; return h; }(), 1) + f.substr(1024); },
     false},
    {"line_feed_inside_the_projection_fields", [](std::string& f) { f[168] = '\n'; }, true},
    {"carriage_return_line_feed_in_the_name_field", [](std::string& f) { f.replace(100, 2, "\r\n"); }, true},
    {"lone_carriage_return_in_the_name_field", [](std::string& f) { f[100] = '\r'; }, true},
    {"line_feed_in_byte_892", [](std::string& f) { f[891] = '\n'; }, true},
    {"line_feed_in_byte_893_is_standard", [](std::string& f) { f[892] = '\n'; }, false},
    {"blank_zone_field_before_the_units_code_at_byte_534",
     [](std::string& f) { f.replace(162, 6, "      "); }, false},
    {"blank_zone_field_and_units_code_left_justified",
     [](std::string& f) { f.replace(162, 6, "      "); f.replace(528, 6, "2     "); }, true},
    {"blank_polygon_sides_shifts_the_maximum_elevation", [](std::string& f) { f.replace(540, 6, "      "); }, true},
    {"line_end_and_shift_warn_once",
     [](std::string& f) { f[168] = '\n'; f.replace(162, 6, "      "); }, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, HeaderLayout, ::testing::ValuesIn(layout_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Twelve profiles of different lengths, whose header holds the horizontal
// and vertical datum codes in bytes 888 and 892, as some producers write
// them; with a header range of 0 to 254 every elevation is its own level.
std::string twelve_profile_file()
{
    DemHeader header;
    header.min_elevation = 0.0;
    header.max_elevation = 254.0;
    std::vector<testsupport::DemProfile> profiles;
    // The lengths run 4, 5, 6, 3 and repeat. As j stays below 10, the values 10 * p + j are all
    // different, from 11 to 123, so a cell in the wrong row or column shows in the grid.
    for (int p = 1; p <= 12; ++p) {
        testsupport::DemProfile profile;
        for (int j = 1; j <= 3 + p % 4; ++j)
            profile.elevations.push_back(10 * p + j);
        profiles.push_back(profile);
    }
    std::string file = testsupport::dem_file(header, profiles);
    // Exactly 28 bytes replace 28, which puts the 2 in byte 888 and the 1 in byte 892 and leaves
    // the profiles where they were.
    file.replace(864, 28, "                       2   1");
    return file;
}

struct QuirkCase {
    const char* name;
    HeaderEdit edit;
};

std::ostream& operator<<(std::ostream& out, const QuirkCase& c)
{
    return out << c.name;
}

// A header whose fields are not all where the standard puts them, read
// beside the same file in the standard layout: the same report, the same
// grid, no warning.
class HeaderQuirk : public DemFileTest, public ::testing::WithParamInterface<QuirkCase> {};

TEST_P(HeaderQuirk, ReadsLikeTheStandardLayout)
{
    const std::string standard = twelve_profile_file();
    ReadBothPasses(standard);
    // The baseline has to be right before anything is compared with it, or two equally wrong reads
    // would pass.
    ASSERT_EQ(warnings, "");
    ASSERT_EQ(dem.rows, 12);
    const std::string standard_report = report;
    const auto standard_grid = RawGrid();

    std::string quirky = standard;
    GetParam().edit(quirky);
    // An edit that changed nothing would make the comparison below pass without testing the quirk.
    ASSERT_NE(quirky, standard);
    ReadBothPasses(quirky);
    EXPECT_EQ(warnings, "");
    EXPECT_EQ(report, standard_report);
    EXPECT_EQ(RawGrid(), standard_grid);
}

// Most edits keep the length of the file. The one that ends the header at 892 bytes puts a single
// line feed in place of bytes 893 to 1024, so the first profile moves up to byte 894.
const QuirkCase quirk_cases[] = {
    {"blank_zone_code", [](std::string& f) { f.replace(162, 6, "      "); }},
    {"blank_level_and_zone_codes",
     [](std::string& f) { f.replace(144, 6, "      "); f.replace(162, 6, "      "); }},
    {"blank_last_projection_parameter",
     [](std::string& f) { f.replace(504, 24, std::string(24, ' ')); }},
    {"count_left_justified_from_byte_861", [](std::string& f) { f.replace(858, 6, "  12  "); }},
    {"count_and_header_of_892_bytes_and_lf",
     [](std::string& f) { f.replace(858, 6, "  12  "); f.replace(892, 132, "\n"); }},
    {"blank_zone_code_and_count_left_justified",
     [](std::string& f) { f.replace(162, 6, "      "); f.replace(858, 6, "  12  "); }},
};

INSTANTIATE_TEST_SUITE_P(Cases, HeaderQuirk, ::testing::ValuesIn(quirk_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A one-digit count from byte 861 ends three bytes early, and the skip
// after it grows by three bytes.
TEST_F(HeaderReport, OneDigitCountFromByte861LeavesTheStreamAtTheFirstProfile)
{
    std::string file = one_profile_file(DemHeader{});
    file.replace(858, 6, "  1   ");
    file.replace(864, 28, "                       2   1");
    ReadHeader(file);
    EXPECT_EQ(dem.rows, 1);
    EXPECT_EQ(dem.tiles[0].profiles.back().row_id, 1);
    EXPECT_EQ(dem.tiles[0].profiles.back().column_id, 1);
    // The profile opens with its row 1, its column 1 and its number of elevations, 3. The header
    // step takes the first two, so the 3 must be the next integer in the stream.
    EXPECT_EQ(dem.next_integer(dem.infile1), 3);
}

}  // namespace
