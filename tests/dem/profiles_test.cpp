/*
 * Builds small elevation files in memory, runs them through the reader's two passes and compares
 * the grid and the warnings that come out. A test hands the file's bytes to ReadBothPasses, after
 * which array_limit holds the longest profile's count and raw_array one row of levels per profile,
 * both indices counted from 1. Cells past a profile's own count are expected to hold no_data. Most
 * files use a header range of 0 to 254, so that the expected grid can be written as the elevations
 * themselves. Two tests drive the passes step by step instead, to look at where the first one
 * stops and at what the second one writes.
 */
#include "dem_file_fixture.h"

#include <ostream>

namespace {

using testsupport::DemHeader;
using testsupport::DemProfile;

// With a header range of 0 to 254 the slope is 1 and the intercept 0, so
// every elevation in that range is its own level.
std::string identity_file(const std::vector<std::vector<int>>& columns)
{
    return testsupport::dem_from_columns(columns, 0.0, 254.0);
}

// An elevation and the level it must get: the quantized value's low byte, not the value held to
// the header's range.
struct LevelCase {
    int elevation;
    int level;
};

// GoogleTest finds this by argument type and prints the case with it when a test fails.
void PrintTo(const LevelCase& c, std::ostream* os)
{
    *os << "elevation " << c.elevation << ", level " << c.level;
}

// The fixture is already a GoogleTest class, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class LevelOfElevation : public DemFileTest, public ::testing::WithParamInterface<LevelCase> {};

// The elevation follows one of 1500, so that the profile's maximum is a
// positive 21-character field with a blank before the elevation.
TEST_P(LevelOfElevation, QuantizesWithoutClamping)
{
    // One profile of two elevations, so the case's own lands in raw_array[1][2], and the leading
    // 1500 must give 127 in every case.
    ReadBothPasses(testsupport::dem_from_columns({{1500, GetParam().elevation}}, 1000.0, 2000.0));
    ASSERT_EQ(dem.array_limit, 2);
    EXPECT_EQ(dem.raw_array[1][1], 127);
    EXPECT_EQ(dem.raw_array[1][2], GetParam().level);
}

INSTANTIATE_TEST_SUITE_P(MinimumThousandMaximumTwoThousand, LevelOfElevation,
                         ::testing::Values(LevelCase{1000, 0}, LevelCase{1500, 127},
                                           LevelCase{2000, 254}, LevelCase{999, 0},
                                           LevelCase{990, 254}, LevelCase{2004, 255},
                                           LevelCase{2010, 0}, LevelCase{void_elevation, 255},
                                           LevelCase{-32766, 128}, LevelCase{-32000, 66}),
                         [](const ::testing::TestParamInfo<LevelCase>& info) {
                             // Test names may hold only letters, digits and underscores, so a
                             // minus sign is spelt out as a word.
                             const int e = info.param.elevation;
                             return (e < 0 ? "ElevationMinus" : "Elevation") +
                                    std::to_string(e < 0 ? -e : e) + "Level" +
                                    std::to_string(info.param.level);
                         });

// Every 16-bit elevation, read through the second pass, against the level
// evaluated directly in extended precision, for headers whose constants
// are whole, inexact, negative and tiny residues.
class EveryElevation : public DemFileTest,
                       public ::testing::WithParamInterface<std::pair<double, double>> {};

TEST_P(EveryElevation, GetsTheExtendedPrecisionLevel)
{
    std::vector<std::vector<int>> columns(3);
    // The three profiles get 22768, 30000 and 12768 elevations, 65536 together, and the longest of
    // them sets the array limit of 30000. No count goes beyond what a signed 16-bit integer holds.
    for (int e = -32768; e <= 32767; ++e)
        columns[e < -10000 ? 0 : e < 20000 ? 1 : 2].push_back(e);
    ReadBothPasses(testsupport::dem_from_columns(columns, GetParam().first, GetParam().second));
    ASSERT_EQ(dem.array_limit, 30000);
    for (int i = 1; i <= 3; ++i) {
        for (std::size_t j = 1; j <= columns[i - 1].size(); ++j) {
            const int e = columns[i - 1][j - 1];
            // The slope and intercept are those the program worked out from the header, so this
            // checks the quantizing of each elevation and not how the two constants are found.
            const long double v = e * static_cast<long double>(dem.colormap_slope) +
                                  static_cast<long double>(dem.colormap_intercept);
            // The cast to a wide integer drops the fraction toward zero, and the mask then keeps
            // the low byte, so that -2 becomes 254. A void skips the arithmetic altogether.
            const int level = e == void_elevation ? no_data : static_cast<int>(static_cast<long long>(v) & 0xFF);
            ASSERT_EQ(dem.raw_array[i][j], level) << "elevation " << e;
        }
    }
}

// The last pair has its minimum above its maximum; its elevations are held to the same formula as
// the others.
INSTANTIATE_TEST_SUITE_P(Headers, EveryElevation,
                         ::testing::Values(std::pair{1000.0, 2000.0}, std::pair{0.0, 7.0},
                                           std::pair{0.0, 15.0}, std::pair{0.0, 13.0},
                                           std::pair{-12.7, 1234.9}, std::pair{0.0, 254.0},
                                           std::pair{-500.0, -20.0}, std::pair{3000.0, 100.0}));

TEST_F(DemFileTest, ThreeProfilesOfFiveSevenAndSixInBothPasses)
{
    const std::vector<std::vector<int>> columns = {
        {11, 12, 13, 14, 15}, {21, 22, 23, 24, 25, 26, 27}, {31, 32, 33, 34, 35, 36}};
    ReadBothPasses(identity_file(columns));
    // Two conditions in one: the report must have no line that starts with "Processing", and it
    // must hold the column count. If either fails, the left side is npos and the check fails.
    EXPECT_NE(report.find("\nProcessing") == std::string::npos ? report.find("columns is  :7\n\n")
                                                               : std::string::npos,
              std::string::npos);
    // The text compared is 16 characters long, line ends included, so nothing may follow the
    // column count in the report.
    EXPECT_EQ(report.substr(report.size() - 16), "columns is  :7\n\n");
    EXPECT_EQ(dem.array_limit, 7);
    const std::vector<std::vector<int>> expected = {{11, 12, 13, 14, 15, no_data, no_data},
                                                    {21, 22, 23, 24, 25, 26, 27},
                                                    {31, 32, 33, 34, 35, 36, no_data}};
    EXPECT_EQ(RawGrid(), expected);
    EXPECT_EQ(warnings, "");
}

// The first pass reads every profile's elevations, the last one's too, and
// stops right after them.
TEST_F(DemFileTest, FirstPassReadsTheLastProfilesElevationsToo)
{
    constexpr int16_t after_the_profiles = 4242;
    for (const auto& columns : {std::vector<std::vector<int>>{{11, 12, 13, 14, 15},
                                                              {21, 22, 23, 24, 25, 26, 27},
                                                              {31, 32, 33, 34, 35, 36}},
                                std::vector<std::vector<int>>{{41, 42, 43}}}) {
        // The number added at the end marks the place where the first pass must stop. Had the pass
        // left out the last profile's elevations, the next integer would be 31 or 41, and had it
        // read too far, 4242 would be gone. The file of one profile covers the case where the last
        // profile is also the first.
        Open(identity_file(columns) + "  " + std::to_string(after_the_profiles));
        ReadHeaderQuietly();
        EXPECT_EQ(FirstPassQuietly(), columns.size() == 1 ? 3 : 7);
        EXPECT_EQ(dem.next_integer(dem.infile1), after_the_profiles);
    }
}

TEST_F(DemFileTest, EmptyProfileIsAllNoDataAndDoesNotRaiseTheMaximum)
{
    // The 3 must still land in the third row: a count of zero takes no elevation from the profile
    // after it.
    ReadBothPasses(identity_file({{1, 2}, {}, {3}}));
    EXPECT_EQ(dem.array_limit, 2);
    const std::vector<std::vector<int>> expected = {{1, 2}, {no_data, no_data}, {3, no_data}};
    EXPECT_EQ(RawGrid(), expected);
}

TEST_F(DemFileTest, VoidsGetNoDataAndTheRestIsUnchanged)
{
    ReadBothPasses(identity_file({{10, void_elevation, 20}, {void_elevation, void_elevation, 30}}));
    const std::vector<std::vector<int>> expected = {{10, no_data, 20}, {no_data, no_data, 30}};
    EXPECT_EQ(RawGrid(), expected);
    // A void lies far below the header's minimum of 0, yet it is not counted among the elevations
    // outside the range.
    EXPECT_EQ(warnings, "");
}

// A type C record: statistics flags and counts after the last profile.
std::string type_c_record()
{
    // The fields are integers of the same width as a profile's, so they could pass for one more
    // profile if the reader went on beyond the header's count. Blanks fill the record up to 1024
    // bytes.
    std::string record = "     1     7     3     1     0     0     0     0     5     9     2";
    record.resize(1024, ' ');
    return record;
}

TEST_F(DemFileTest, TypeCRecordAfterTheLastProfileIsIgnored)
{
    const std::vector<std::vector<int>> columns = {{5, 6, 7}, {8, 9}};
    ReadBothPasses(identity_file(columns) + type_c_record());
    const std::vector<std::vector<int>> expected = {{5, 6, 7}, {8, 9, no_data}};
    EXPECT_EQ(RawGrid(), expected);
    EXPECT_EQ(warnings, "");
}

TEST_F(DemFileTest, ElevationsSplitByLineEndsReadLikeBlanks)
{
    std::string file = identity_file({{101, 102, 103, 104}});
    const auto at = file.find("   102");
    // Three bytes replace three, so everything after them keeps its place in the file and only the
    // kind of white space changes.
    file.replace(at, 3, "\r\n ");
    ReadBothPasses(file);
    const std::vector<std::vector<int>> expected = {{101, 102, 103, 104}};
    EXPECT_EQ(RawGrid(), expected);
}

// A negative maximum written full width is a 22-character field; the first
// elevation's sign right after it starts that elevation, so a void stays a
// void and a negative elevation keeps its sign.
TEST_F(DemFileTest, NegativeFullWidthMaximumLeavesTheFirstElevationItsSign)
{
    // The maxima of the first and third profiles are negative, -32767 and -3; the second's is 5.
    ReadBothPasses(identity_file({{-32767, -32767}, {-40, 5}, {-12000, -3}}));
    const std::vector<std::vector<int>> expected = {
        {no_data, no_data}, {(-40 & 0xFF), 5}, {(-12000 & 0xFF), (-3 & 0xFF)}};
    EXPECT_EQ(RawGrid(), expected);
    // The three are -40, -12000 and -3, whose levels wrap to 216, 32 and 253. The two voids are
    // not counted.
    EXPECT_EQ(warnings, std::string("quelltar: ") + short_name +
                            ": 3 elevations lie outside the header's range 0 to 254; their "
                            "levels wrap\n");
}

TEST_F(DemFileTest, FlatHeaderGivesLevelZeroEverywhere)
{
    // The range has no width to spread the levels over, so 500, -3000 and 9000 all get level 0,
    // and none of them wraps.
    ReadBothPasses(testsupport::dem_from_columns({{500, 500}, {-3000, 9000}}, 500.0, 500.0));
    const std::vector<std::vector<int>> expected = {{0, 0}, {0, 0}};
    EXPECT_EQ(RawGrid(), expected);
}

// Cuts the file right after the given elevation, which must be unique.
std::string cut_after(const std::string& file, const std::string& field, const std::string& tail)
{
    // The first match counts, from the start of the file, header included. A field that is absent
    // gives npos, and adding the field's length wraps around: a six-character field would then
    // leave five bytes of the file.
    return file.substr(0, file.find(field) + field.size()) + tail;
}

// A file cut short at a chosen elevation, with the profile in which the reader must find the end.
// The field is given with its leading blanks, six characters wide, so that "     6" cannot match
// the end of 16.
struct TruncationCase {
    const char* name;
    std::string cut_field;  // the last elevation field kept
    std::string tail;       // what follows the cut
    int profile;            // the profile the warning names, or 0 for none
};

std::ostream& operator<<(std::ostream& out, const TruncationCase& c)
{
    return out << c.name;
}

class Truncation : public DemFileTest, public ::testing::WithParamInterface<TruncationCase> {};

TEST_P(Truncation, WarnsWhereTheDataEnds)
{
    // Missing elevations read as 0, which lies inside the range of 0 to 254, so no warning about
    // the range joins the one about the end.
    const std::string file = identity_file({{1, 2, 3}, {4, 5, 6, 7, 8}, {9, 10}});
    ReadBothPasses(cut_after(file, GetParam().cut_field, GetParam().tail));
    // The profiles that start beyond the end have no identifiers to check.
    const std::string expected =
        GetParam().profile ? std::string("quelltar: ") + short_name + " ends inside profile " +
                                 std::to_string(GetParam().profile) + " of 3\n"
                           : "";
    EXPECT_EQ(warnings, expected);
}

// A profile is short when its count asks for more elevations than are left, whatever white space
// follows the cut. After the 8 the second profile has all five, so the end falls in profile 3
// though nothing of it is there. After the 10 nothing is lacking, with or without a line end.
const TruncationCase truncation_cases[] = {
    {"inside_a_middle_profile", "     6", "", 2},
    {"inside_a_middle_profile_at_a_line_end", "     6", "\n", 2},
    {"before_the_last_elevation_of_a_middle_profile", "     7", "\r\n", 2},
    {"after_the_last_elevation_of_a_middle_profile", "     8", "  ", 3},
    {"before_the_last_elevation_of_the_last_profile", "     9", "", 3},
    {"before_the_last_elevation_at_a_line_end", "     9", "\r\n", 3},
    {"before_the_last_elevation_at_blanks", "     9", "      ", 3},
    {"right_after_the_last_elevation", "    10", "", 0},
    {"line_end_after_the_last_elevation", "    10", "\n", 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, Truncation, ::testing::ValuesIn(truncation_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The elevations a truncated file lacks read as 0, which lies below this
// header's range, and count like any other.
TEST_F(DemFileTest, MissingElevationsCountAsZeroForTheRange)
{
    const std::string file =
        testsupport::dem_from_columns({{1000, 1500, 2000}, {1200, 1300, 1400, 1600}}, 1000.0, 2000.0);
    // The cut takes away 1400 and 1600, so two zeros are counted as outside. The warning about the
    // range comes before the one about the end.
    ReadBothPasses(cut_after(file, "  1300", "\n"));
    EXPECT_EQ(warnings, std::string("quelltar: ") + short_name +
                            ": 2 elevations lie outside the header's range 1000 to 2000; their "
                            "levels wrap\n" +
                            "quelltar: " + short_name + " ends inside profile 2 of 2\n");
}

TEST_F(DemFileTest, TruncatedProfileReadsZerosAndLaterProfilesNoData)
{
    const std::string file = identity_file({{1, 2, 3}, {4, 5, 6, 7, 8}, {9, 10}});
    ReadBothPasses(cut_after(file, "     6", "\n"));
    // The two kinds of gap differ. The second profile's count of 5 was read, so its two lost
    // elevations become level 0, while the third profile has no count left and its whole row stays
    // no_data. The width is still 5.
    const std::vector<std::vector<int>> expected = {
        {1, 2, 3, no_data, no_data}, {4, 5, 6, 0, 0}, {no_data, no_data, no_data, no_data, no_data}};
    EXPECT_EQ(RawGrid(), expected);
}

// The identifiers given to successive profiles, and the warning they must bring; an empty warning
// means that they are in step.
struct OrderCase {
    const char* name;
    std::vector<std::pair<int, int>> ids;  // row and column identifier of each profile
    std::string warning;                   // after "quelltar: quirk.dem: "
};

std::ostream& operator<<(std::ostream& out, const OrderCase& c)
{
    return out << c.name;
}

class ProfileOrder : public DemFileTest, public ::testing::WithParamInterface<OrderCase> {};

// In the cases below, profiles are in step when one identifier rises by exactly 1 and the other
// stays the same. Columns 1, 2, 5, 9 break this at the third profile and again at the fourth, but
// only the third is named.
TEST_P(ProfileOrder, WarnsOnceAtTheFirstProfileOutOfStep)
{
    std::vector<DemProfile> profiles;
    for (const auto& [row, column] : GetParam().ids) {
        DemProfile profile;
        profile.row = row;
        profile.column = column;
        // Each profile has the same elevations, so the identifiers alone decide whether there is a
        // warning.
        profile.elevations = {7, 8};
        profiles.push_back(profile);
    }
    DemHeader header;
    ReadBothPasses(testsupport::dem_file(header, profiles));
    EXPECT_EQ(warnings, GetParam().warning.empty()
                            ? ""
                            : std::string("quelltar: ") + short_name + ": " + GetParam().warning +
                                  "; the data may be misread\n");
}

// Column 0 is not a place the writer gives, so ids use 1 and up.
const OrderCase order_cases[] = {
    {"columns_in_step", {{1, 1}, {1, 2}, {1, 3}, {1, 4}}, ""},
    {"rows_in_step", {{1, 1}, {2, 1}, {3, 1}}, ""},
    {"gap_in_columns", {{1, 1}, {1, 2}, {1, 5}, {1, 9}}, "profile 3 does not follow profile 2"},
    {"both_increased", {{1, 1}, {2, 2}}, "profile 2 does not follow profile 1"},
    {"repeated_profile", {{1, 1}, {1, 2}, {1, 2}, {1, 2}}, "profile 3 does not follow profile 2"},
    {"column_decreased", {{1, 3}, {1, 2}}, "profile 2 does not follow profile 1"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ProfileOrder, ::testing::ValuesIn(order_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DemFileTest, ValuesAfterAProfilesCountWarnOnce)
{
    std::string file = identity_file({{1, 2}, {3, 4}, {5, 6}});
    // The first profile's last elevation, after its 144 bytes of fields.
    const auto at = file.find("     2", 1024 + 144);
    // Twelve bytes are overwritten right behind the six of the elevation, so the file keeps its
    // length. The first profile's count is still 2, which leaves the two zeros to be taken for the
    // next profile's row and column identifiers. Starting the search past the header and the
    // profile's leading fields keeps it from finding a 2 there.
    file.replace(at + 6, 12, "     0     0");
    ReadBothPasses(file);
    EXPECT_EQ(warnings, std::string("quelltar: ") + short_name +
                            ": profile 2 does not follow profile 1; the data may be misread\n");
}

TEST_F(DemFileTest, SecondPassProfileLongerThanTheLimitStoresOnlyCellsUpToIt)
{
    // The first pass is left out, as it would give a limit of 5, and a smaller one is set by hand.
    // The header must be read before the table is made, for the row count, slope and intercept
    // come from it.
    Open(identity_file({{1, 2, 3, 4, 5}, {6, 7}}));
    ReadHeaderQuietly();
    constexpr int16_t limit = 3;
    // One cell beyond the limit on each row, planted to see that it stays.
    constexpr unsigned char planted = 77;
    dem.raw_array = dem.New_Row_Table(dem.rows, limit + 1);
    dem.allocate(dem.raw_array, dem.rows, limit + 1);
    // 77 is neither an elevation in this file nor no_data, so a write to the extra cell, by a
    // stored level or by the filling of a short row, would show.
    for (int i = 1; i <= dem.rows; ++i)
        dem.raw_array[i][limit + 1] = planted;
    Reopen();
    dem.Find_Position(dem.infile1);
    dem.WriteImageData(dem.infile1, dem.rows, dem.colormap_slope, dem.colormap_intercept,
                       dem.raw_array, limit);
    EXPECT_EQ(dem.raw_array[1][1], 1);
    EXPECT_EQ(dem.raw_array[1][3], 3);
    EXPECT_EQ(dem.raw_array[1][limit + 1], planted);
    // Finding 6 here shows that the first profile's 4 and 5 were read and dropped; had they been
    // left in the stream, the second profile would start in the wrong place.
    EXPECT_EQ(dem.raw_array[2][1], 6);
    EXPECT_EQ(dem.raw_array[2][2], 7);
    // The filling of a short row reaches the limit, cell 3, and must stop there.
    EXPECT_EQ(dem.raw_array[2][3], no_data);
    EXPECT_EQ(dem.raw_array[2][limit + 1], planted);
}

}  // namespace
