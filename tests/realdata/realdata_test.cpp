#include "gdal_oracle.h"
#include "run_program.h"
#include "tools.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path realdata_dir = QUELLTAR_REALDATA_DIR;

// The name under which each file is typed at the prompt: a link in the test's
// own folder, since most of the real names are longer than a prompt keeps.
constexpr const char* typed_name = "in.dem";

const std::string header_warning = std::string("quelltar: ") + typed_name +
                                   ": header is not in the standard fixed layout; profile "
                                   "count and data may be misread\n";
const std::string second_profile_warning = std::string("quelltar: ") + typed_name +
                                           ": profile 2 does not follow profile 1; the data "
                                           "may be misread\n";

struct RealFileOutcome {
    const char* case_name;
    const char* file;
    int width;
    int height;
    std::string warnings;
};

// What each real file gives: the image size the token route reaches and the
// warnings its content calls for.
const RealFileOutcome outcomes[] = {
    // Lower-case exponents; the first profile starts three bytes before byte 1025.
    {"OneCdedProfileBeforeByte1025", "022gdeme_truncated", 1, 1201, ""},
    // Every elevation a void, each touching the next.
    {"AllVoidProfile", "114p01_0100_deme_truncated.dem", 1, 1201, ""},
    // Newer layout, first profile at byte 1025, profiles of 77 and 148 elevations.
    {"ProfilesOfDifferentLengthAndStart", "39079G6_truncated.dem", 2, 148, ""},
    // The profile count sits at byte 861, so the skip after it ends three bytes
    // early and the horizontal datum code is read as the first row identifier:
    // every profile token shifts by one and the column identifier 1 becomes
    // the profile length.
    {"HeaderOf892BytesAndLineFeed", "39109h1_truncated.dem", 2, 1, second_profile_warning},
    // The blank zone field shifts the header by one token: the first profile's
    // row identifier is read as the profile count and no profile length follows.
    {"BlankZoneField", "4619old_truncated.dem", 1, 0, header_warning},
    // Header of 916 bytes and CR LF, then a cut first profile: the newer fields
    // at byte 893 are read as the first profile's identifiers.
    {"HeaderOf916BytesAndCrLf", "fema06-140cm_2995441b_truncated.dem", 2129, 1,
     second_profile_warning + "quelltar: " + typed_name + " ends inside profile 1 of 2129\n"},
    {"RecordsEndingInLineFeed", "record_1025_ending_with_linefeed.dem", 1024, 2, ""},
    {"RecordsEndingInCrLf", "record_1026_ending_with_crlf.dem", 1024, 2, ""},
    // Values after the last profile's declared count are never read as elevations.
    {"ValuesAfterTheLastProfile", "usgsdem_with_extra_values_at_end_of_profile.dem", 3, 256, ""},
    {"BlankBytesAfterByte864", "usgsdem_with_spaces_after_byte_864.dem", 1, 8, ""},
};

void PrintTo(const RealFileOutcome& outcome, std::ostream* os)
{
    *os << outcome.file;
}

struct Converted {
    testsupport::RunResult run;
    realdata::HeightField image;
};

// Converts a real file in `dir` through a link to it; the file stays in place.
Converted convert(const fs::path& dem, const testsupport::TempDir& dir)
{
    fs::create_symlink(dem, dir / typed_name);
    Converted result;
    result.run = testsupport::run_quelltar(testsupport::mode1_input(typed_name, "out.tga"),
                                           dir.path());
    if (fs::exists(dir / "out.tga"))
        result.image = realdata::read_height_field(dir / "out.tga");
    return result;
}

void skip_without_realdata()
{
    if (!fs::is_directory(realdata_dir))
        GTEST_SKIP() << realdata_dir << " is not here";
}

class RealFile : public testing::TestWithParam<RealFileOutcome> {
protected:
    void SetUp() override { skip_without_realdata(); }
};

TEST_P(RealFile, ConvertsWithTheWarningsItsContentCallsFor)
{
    const auto& outcome = GetParam();
    testsupport::TempDir dir;
    const auto converted = convert(realdata_dir / outcome.file, dir);
    EXPECT_EQ(converted.run.status, 0) << converted.run.err;
    EXPECT_EQ(converted.run.err, outcome.warnings);
    EXPECT_TRUE(converted.run.out.ends_with("Press any key to continue\nDone\n"));
    EXPECT_EQ(converted.image.width, outcome.width);
    EXPECT_EQ(converted.image.height, outcome.height);
}

INSTANTIATE_TEST_SUITE_P(SharedRealdata, RealFile, testing::ValuesIn(outcomes),
                         [](const auto& info) { return std::string(info.param.case_name); });

struct GdalComparison {
    const char* case_name;
    const char* file;
    // The file GDAL reads for the elevations, when it cannot read `file`.
    const char* gdal_reads;
    // GDAL places each profile by the northing of its first elevation; this is
    // the row of GDAL's grid, counted from its south edge, that holds it (one
    // entry when every profile starts there). The program puts that elevation
    // in the bottom image row, whatever the profile's northing.
    std::vector<int> first_rows;
    std::vector<realdata::ReadAs> read_as;
};

const GdalComparison comparisons[] = {
    {"OneCdedProfileBeforeByte1025", "022gdeme_truncated", nullptr, {0}, {}},
    // The maximum-elevation field "-3.276700000000000e+04" is 22 characters
    // long, so the byte after it, the first elevation's sign, is lost: that
    // void reads as 32767 and takes the level of a flat header.
    {"AllVoidProfile", "114p01_0100_deme_truncated.dem", nullptr, {0}, {{0, 0, 32767}}},
    // The first profile starts at N 4412130, 71 rows north of the second
    // (N 4410000), but both start at the bottom of the image.
    {"ProfilesOfDifferentLengthAndStart", "39079G6_truncated.dem", nullptr, {387, 316}, {}},
    {"RecordsEndingInLineFeed", "record_1025_ending_with_linefeed.dem", nullptr, {1}, {}},
    {"RecordsEndingInCrLf", "record_1026_ending_with_crlf.dem",
     "record_1025_ending_with_linefeed.dem", {1}, {}},
    // Starts at N 19530, 15810 and 12090: each column is drawn 124 rows lower
    // than the terrain puts it, relative to the one before.
    {"ValuesAfterTheLastProfile", "usgsdem_with_extra_values_at_end_of_profile.dem", nullptr,
     {456, 332, 208}, {}},
    {"BlankBytesAfterByte864", "usgsdem_with_spaces_after_byte_864.dem", nullptr, {456}, {}},
};

void PrintTo(const GdalComparison& comparison, std::ostream* os)
{
    *os << comparison.file;
}

class RealFileAgainstGdal : public testing::TestWithParam<GdalComparison> {
protected:
    void SetUp() override
    {
        skip_without_realdata();
        testsupport::require_tool(realdata::gdal_translate_available(), "gdal_translate");
    }
};

int first_row(const GdalComparison& comparison, int column)
{
    const auto& rows = comparison.first_rows;
    return rows.size() == 1 ? rows.front() : rows.at(static_cast<std::size_t>(column));
}

// The table's first rows must be where GDAL has the profile start: an
// elevation there (unless the whole column is void) and a void below it.
void expect_profile_starts(const realdata::AsciiGrid& gdal, const GdalComparison& comparison)
{
    for (int column = 0; column < gdal.columns; ++column) {
        const int start = first_row(comparison, column);
        bool all_void = true;
        for (int row = 0; row < gdal.rows; ++row)
            all_void = all_void && gdal.is_void(row, column);
        if (!all_void) {
            EXPECT_FALSE(gdal.is_void(start, column)) << "column " << column;
        }
        if (start > 0) {
            EXPECT_TRUE(gdal.is_void(start - 1, column)) << "column " << column;
        }
    }
}

TEST_P(RealFileAgainstGdal, ImageHoldsTheLevelsOfGdalsElevations)
{
    const auto& comparison = GetParam();
    testsupport::TempDir dir;
    const auto converted = convert(realdata_dir / comparison.file, dir);
    const auto gdal = realdata::gdal_elevations(
        realdata_dir / (comparison.gdal_reads ? comparison.gdal_reads : comparison.file),
        dir.path());
    ASSERT_EQ(converted.image.width, gdal.columns);
    expect_profile_starts(gdal, comparison);

    EXPECT_EQ(realdata::count_pixels_unlike_gdal(
                  converted.image, gdal, realdata::header_quantization(realdata_dir / comparison.file),
                  [&](int column) { return first_row(comparison, column); }, comparison.read_as),
              0);
}

INSTANTIATE_TEST_SUITE_P(SharedRealdata, RealFileAgainstGdal, testing::ValuesIn(comparisons),
                         [](const auto& info) { return std::string(info.param.case_name); });

}  // namespace
