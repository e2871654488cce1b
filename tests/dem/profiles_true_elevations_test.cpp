#include "dem_file_fixture.h"

#include <functional>
#include <ostream>

// Elevations are stored as integers, to be multiplied by the header's z
// resolution and added to each profile's local datum. The header's range is
// in true elevations in most files and in stored integers in some; the
// levels come from whichever reading puts strictly more elevations in it.
namespace {

using testsupport::DemHeader;
using testsupport::DemProfile;

struct Profile {
    double datum;
    std::vector<int> stored;
};

struct ReadingCase {
    const char* name;
    double z_resolution;
    double min_elevation;
    double max_elevation;
    std::vector<Profile> profiles;
    std::vector<std::vector<int>> levels;
    std::string warnings;  // each line after "quelltar: quirk.dem"
    std::function<void(std::string&)> edit = [](std::string&) {};
};

std::ostream& operator<<(std::ostream& out, const ReadingCase& c)
{
    return out << c.name;
}

std::string file_of(const ReadingCase& c)
{
    DemHeader header;
    header.resolution[2] = c.z_resolution;
    header.min_elevation = c.min_elevation;
    header.max_elevation = c.max_elevation;
    std::vector<DemProfile> profiles;
    for (const auto& p : c.profiles) {
        DemProfile profile;
        profile.datum = p.datum;
        profile.elevations = p.stored;
        profiles.push_back(profile);
    }
    std::string file = testsupport::dem_file(header, profiles);
    c.edit(file);
    return file;
}

std::string outside(int count, int minimum, int maximum)
{
    return ": " + std::to_string(count) + " elevations lie outside the header's range " +
           std::to_string(minimum) + " to " + std::to_string(maximum) + "; their levels wrap";
}

class ElevationReading : public DemFileTest, public ::testing::WithParamInterface<ReadingCase> {};

TEST_P(ElevationReading, QuantizesTheReadingThatFitsTheHeadersRange)
{
    ReadBothPasses(file_of(GetParam()));
    EXPECT_EQ(RawGrid(), GetParam().levels);
    std::string expected;
    std::istringstream lines(GetParam().warnings);
    for (std::string line; std::getline(lines, line);)
        expected += std::string("quelltar: ") + short_name + line + "\n";
    EXPECT_EQ(warnings, expected);
}

const std::string header_warning =
    ": header is not in the standard fixed layout; profile count and data may be misread";

// The z resolution field, bytes 841 to 852, written as given.
std::function<void(std::string&)> z_field(const std::string& text)
{
    return [text](std::string& f) { f.replace(840, 12, text); };
}

// With a range of 0 to 254 the slope is 1 and the intercept 0: a true
// elevation's level is its integer part. With 1000 to 1254 the intercept is
// -1000, and with 1000 to 2000 the slope is 0.254 and the intercept -254.
const ReadingCase reading_cases[] = {
    // As GDAL writes floating-point data: centimetres, a D exponent.
    {"z_resolution_of_centimetres_and_range_in_metres", 0.01, 0.0, 254.0,
     {{0.0, {100, 12750, 25399}}, {0.0, {29, void_elevation, 20000}}},
     {{1, 127, 253}, {0, no_data, 200}}, "", z_field("1.000000D-02")},
    {"local_datum_of_each_profile", 1.0, 1000.0, 1254.0,
     {{1000.0, {0, 127, 254}}, {1100.5, {0, 100, 153}}},
     {{0, 127, 254}, {100, 200, 253}}, ""},
    {"range_in_stored_units_keeps_the_stored_reading", 0.1, 1000.0, 2000.0,
     {{0.0, {1000, 1500, 2000, 2004, void_elevation}}},
     {{0, 127, 254, 255, no_data}}, outside(1, 1000, 2000)},
    // 0, 50 and 127 true, all within the range as the stored ones are.
    {"equal_counts_keep_the_stored_reading", 0.5, 0.0, 254.0, {{0.0, {0, 100, 254}}},
     {{0, 100, 254}}, ""},
    // 1, 127.5, 260 and 300 true: two within the range, against one stored.
    {"true_elevations_outside_the_range_wrap", 0.01, 0.0, 254.0,
     {{0.0, {100, 12750, 26000, 30000}}}, {{1, 127, 260 - 256, 300 - 256}},
     outside(2, 0, 254)},
    // 0, 50, 254 and 254.5 true: the last lies just above the range, its
    // stored neighbour at its top; three within against two stored.
    {"true_elevation_just_above_the_maximum_lies_outside", 0.5, 0.0, 254.0,
     {{0.0, {0, 100, 508, 509}}}, {{0, 50, 254, 254}}, outside(1, 0, 254)},
    // Taken as 0, the z resolution would put every elevation at the datum.
    {"z_resolution_of_zero_counts_as_one", 0.0, 1000.0, 1254.0, {{1000.0, {0, 127, 254}}},
     {{0, 127, 254}}, ""},
    {"negative_z_resolution_counts_as_one", 1.0, 1000.0, 1254.0, {{1000.0, {0, 127, 254}}},
     {{0, 127, 254}}, "", z_field("-0.10000E-01")},
    {"z_resolution_that_is_no_number_counts_as_one", 1.0, 1000.0, 1254.0,
     {{1000.0, {0, 127, 254}}}, {{0, 127, 254}}, "", z_field("         nan")},
    // A line end in the name field: the z resolution is not where the
    // reader would look for it, so it counts as 1 and both readings agree.
    {"header_not_in_the_standard_layout_counts_it_as_one", 0.01, 0.0, 254.0,
     {{0.0, {100, 12750}}}, {{100, 12750 & 0xFF}},
     header_warning + "\n" + outside(1, 0, 254), [](std::string& f) { f[100] = '\n'; }},
};

INSTANTIATE_TEST_SUITE_P(Cases, ElevationReading, ::testing::ValuesIn(reading_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The true elevation is the datum's double value plus the stored integer
// times the z resolution, in extended precision: here 1522.599975585937500
// + 2615 x 0.07305, as in a real file, against the level computed directly.
// The header's range, 1522 to 2253 once truncated, holds all four.
TEST_F(DemFileTest, TrueElevationsUseTheUnroundedDatumInExtendedPrecision)
{
    const double datum = 1522.599975585937500;
    const double z = 0.07305;
    ReadingCase c{"", z, 1522.6, 2253.1, {{datum, {2615, 5000, 9990, 0}}}, {}, ""};
    ReadBothPasses(file_of(c));
    ASSERT_EQ(dem.array_limit, 4);
    for (int j = 1; j <= 4; ++j) {
        const int e = c.profiles[0].stored[j - 1];
        const long double t = static_cast<long double>(datum) + e * static_cast<long double>(z);
        const long double v = t * static_cast<long double>(dem.colormap_slope) +
                              static_cast<long double>(dem.colormap_intercept);
        EXPECT_EQ(dem.raw_array[1][j], static_cast<long long>(v) & 0xFF) << "elevation " << e;
    }
    EXPECT_EQ(warnings, "");
}

// Two signs of a misread, a header out of its columns and a profile out of
// step, give the warning of the first alone.
TEST_F(DemFileTest, OneMisreadWarningWhereBothSignsArePresent)
{
    std::vector<DemProfile> profiles(3);
    for (int p = 0; p < 3; ++p) {
        profiles[p].column = 1 + 4 * p;
        profiles[p].elevations = {7, 8};
    }
    std::string file = testsupport::dem_file(DemHeader{}, profiles);
    file[168] = '\n';
    ReadBothPasses(file);
    EXPECT_EQ(warnings, std::string("quelltar: ") + short_name + header_warning + "\n");
}

}  // namespace
