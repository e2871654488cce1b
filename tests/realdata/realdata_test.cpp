// Cross-cutting: the real DEM files through the program, against GDAL's reading of them.
#include "gdal_oracle.h"
#include "support/run_program.h"
#include "support/tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path realdata_dir = QUELLTAR_REALDATA_DIR;

// The name under which each file is typed at the prompt: a link in the test's
// own folder, since most of the real names are longer than a prompt keeps.
constexpr const char* typed_name = "in.dem";

std::string out_of_range_warning(int count, int minimum, int maximum)
{
    return std::string("quelltar: ") + typed_name + ": " + std::to_string(count) +
           " elevations lie outside the header's range " + std::to_string(minimum) + " to " +
           std::to_string(maximum) + "; their levels wrap\n";
}

struct RealFileOutcome {
    const char* case_name;
    const char* file;
    int width;
    int height;
    std::string warnings;
};

// What each real file gives: the image size and the warnings its content
// calls for.
const RealFileOutcome outcomes[] = {
    // Lower-case exponents; the first profile starts three bytes before byte 1025.
    {"OneCdedProfileBeforeByte1025", "022gdeme_truncated", 1, 1201, ""},
    // Every elevation a void, each touching the next, the first touching the
    // profile's 22-character maximum.
    {"AllVoidProfile", "114p01_0100_deme_truncated.dem", 1, 1201, ""},
    // Newer layout, first profile at byte 1025, profiles of 77 and 148 elevations.
    {"ProfilesOfDifferentLengthAndStart", "39079G6_truncated.dem", 2, 148, ""},
    // A header of 892 bytes and a line feed, the profile count written
    // left-justified, elevations stored with a z resolution and a datum.
    {"HeaderOf892BytesAndLineFeed", "39109h1_truncated.dem", 2, 1411, ""},
    // A blank zone field; its voids are -32000, which lie below the range.
    {"BlankZoneField", "4619old_truncated.dem", 2, 1201, out_of_range_warning(800, 79, 160)},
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

// Ends the test, or its SetUp, as skipped where the shared real files are
// not here: a macro, since GTEST_SKIP returns only from the function it is
// written in, and a test calling a helper would run on without the files.
#define SKIP_WITHOUT_REALDATA()                                 \
    do {                                                        \
        if (!fs::is_directory(realdata_dir))                    \
            GTEST_SKIP() << realdata_dir << " is not here";     \
    } while (false)

class RealFile : public testing::TestWithParam<RealFileOutcome> {
protected:
    void SetUp() override { SKIP_WITHOUT_REALDATA(); }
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

// A header of 916 bytes and CR LF, then a first profile cut before its
// first elevation: not one elevation can be read, with levels or with
// height codes.
TEST(SharedRealdataCutProfile, HoldsNoElevationsAndLeavesNoImage)
{
    SKIP_WITHOUT_REALDATA();
    const fs::path dem = realdata_dir / "fema06-140cm_2995441b_truncated.dem";
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "--full" : "levels");
        testsupport::TempDir dir;
        fs::create_symlink(dem, dir / typed_name);
        testsupport::RunSetup setup;
        setup.arguments = {"-q", typed_name, "out.tga"};
        if (full)
            setup.arguments.insert(setup.arguments.begin(), "--full");
        const auto run = testsupport::run_quelltar_set_up(setup, "", dir.path());
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "quelltar: " + std::string(typed_name) + " holds no elevations\n");
        EXPECT_FALSE(fs::exists(dir / "out.tga"));
    }
}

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
};

const GdalComparison comparisons[] = {
    {"OneCdedProfileBeforeByte1025", "022gdeme_truncated", nullptr, {0}},
    {"AllVoidProfile", "114p01_0100_deme_truncated.dem", nullptr, {0}},
    // The first profile starts at N 4412130, 71 rows north of the second
    // (N 4410000), but both start at the bottom of the image.
    {"ProfilesOfDifferentLengthAndStart", "39079G6_truncated.dem", nullptr, {387, 316}},
    // Elevations 1522.6 + stored x 0.07305, which GDAL gives in single precision.
    {"HeaderOf892BytesAndLineFeed", "39109h1_truncated.dem", nullptr, {0}},
    // GDAL too gives the -32000 voids as elevations.
    {"BlankZoneField", "4619old_truncated.dem", nullptr, {0}},
    {"RecordsEndingInLineFeed", "record_1025_ending_with_linefeed.dem", nullptr, {1}},
    {"RecordsEndingInCrLf", "record_1026_ending_with_crlf.dem",
     "record_1025_ending_with_linefeed.dem", {1}},
    // Starts at N 19530, 15810 and 12090: each column is drawn 124 rows lower
    // than the terrain puts it, relative to the one before.
    {"ValuesAfterTheLastProfile", "usgsdem_with_extra_values_at_end_of_profile.dem", nullptr,
     {456, 332, 208}},
    {"BlankBytesAfterByte864", "usgsdem_with_spaces_after_byte_864.dem", nullptr, {456}},
};

// The one file that GDAL cannot read either: its only profile is cut.
constexpr const char* unreadable_for_gdal = "fema06-140cm_2995441b_truncated.dem";

void PrintTo(const GdalComparison& comparison, std::ostream* os)
{
    *os << comparison.file;
}

class RealFileAgainstGdal : public testing::TestWithParam<GdalComparison> {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_REALDATA();
        REQUIRE_TOOL(realdata::gdal_translate_available(), "gdal_translate");
    }
};

int first_row(const GdalComparison& comparison, int column)
{
    const auto& rows = comparison.first_rows;
    return rows.size() == 1 ? rows.front() : rows.at(static_cast<std::size_t>(column));
}

// GDAL has no elevation south of where the table starts a profile, and
// one in the start row itself unless the profile starts with voids.
void expect_profile_starts(const realdata::AsciiGrid& gdal, const GdalComparison& comparison)
{
    for (int column = 0; column < gdal.columns; ++column) {
        const int start = first_row(comparison, column);
        for (int row = 0; row < start; ++row)
            EXPECT_TRUE(gdal.is_void(row, column)) << "column " << column << ", row " << row;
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

    const auto compared = realdata::compare_with_gdal(
        converted.image, gdal, realdata::header_quantization(realdata_dir / comparison.file),
        [&](int column) { return first_row(comparison, column); });
    EXPECT_EQ(compared.unlike, 0);
    // Single-precision rounding leaves only a few pixels undecided.
    EXPECT_LE(compared.near_boundary * 100, compared.compared) << compared.near_boundary;
}

INSTANTIATE_TEST_SUITE_P(SharedRealdata, RealFileAgainstGdal, testing::ValuesIn(comparisons),
                         [](const auto& info) { return std::string(info.param.case_name); });

// Every DEM file of the shared folder has its outcome above, and is
// compared with GDAL unless GDAL cannot read it; that one ends with a
// warning.
class SharedRealdataTables : public testing::Test {
protected:
    void SetUp() override { SKIP_WITHOUT_REALDATA(); }
};

TEST_F(SharedRealdataTables, CoverEveryFile)
{
    for (const auto& entry : fs::directory_iterator(realdata_dir)) {
        const std::string file = entry.path().filename().string();
        // The description, and statistics GDAL may have left beside a file.
        if (file.ends_with(".md") || file.ends_with(".aux.xml"))
            continue;
        const auto outcome = std::find_if(std::begin(outcomes), std::end(outcomes),
                                          [&](const auto& o) { return file == o.file; });
        const bool compared = std::any_of(std::begin(comparisons), std::end(comparisons),
                                          [&](const auto& c) { return file == c.file; });
        // The one file without an elevation has its own test, and no image.
        const bool unreadable = file == unreadable_for_gdal;
        EXPECT_EQ(outcome != std::end(outcomes), !unreadable) << file << " has no outcome";
        EXPECT_EQ(compared, !unreadable) << file;
    }
}

}  // namespace
