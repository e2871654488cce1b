#include "support/dem_writer.h"
#include "support/height_field.h"
#include "grid/full_heights.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using testsupport::DemHeader;
using testsupport::DemProfile;
using testsupport::RunResult;
using testsupport::RunSetup;
using testsupport::TempDir;
using Columns = std::vector<std::vector<int>>;
using Codes = std::vector<std::vector<int>>;  // image rows, bottom row first

constexpr int void_marker = -32767;

struct Image {
    int width = 0;
    int height = 0;
    Codes codes;        // red x 256 + green of every pixel
    bool blue = true;   // every blue byte 255
};

Image decode(const std::string& bytes)
{
    const testsupport::TgaHeights field = testsupport::read_tga_heights(bytes);
    EXPECT_TRUE(field.whole);
    return {field.width, field.height, field.rows, field.blue};
}

// One DEM: its profiles and the header they are written under.
struct Dem {
    DemHeader header;
    std::vector<DemProfile> profiles;
};

Dem dem_of(const Columns& columns, double min_elevation, double max_elevation,
           double z_resolution = 1.0, double datum = 0.0)
{
    Dem dem;
    dem.header.min_elevation = min_elevation;
    dem.header.max_elevation = max_elevation;
    dem.header.resolution[2] = z_resolution;
    for (std::size_t p = 0; p < columns.size(); ++p) {
        DemProfile profile;
        profile.elevations = columns[p];
        profile.x = dem.header.corners[0].first + 30.0 * static_cast<double>(p);
        profile.y = dem.header.corners[0].second;
        profile.datum = datum;
        dem.profiles.push_back(profile);
    }
    return dem;
}

// The elevation of a stored integer as the DEM standard means it, when
// the header's range is in true elevations; the header's minimum and
// maximum tell which: the reading that puts more elevations within them.
struct Elevations {
    const Dem& dem;
    bool true_ones;

    explicit Elevations(const Dem& d) : dem(d), true_ones(false)
    {
        long long stored_within = 0;
        long long true_within = 0;
        const double lo = static_cast<int>(dem.header.min_elevation);
        const double hi = static_cast<int>(dem.header.max_elevation);
        for (const DemProfile& p : dem.profiles)
            for (const int e : p.elevations) {
                if (e == void_marker)
                    continue;
                stored_within += e >= lo && e <= hi;
                const long double t = scaled(p, e);
                true_within += t >= lo && t <= hi;
            }
        true_ones = true_within > stored_within;
    }
    long double scaled(const DemProfile& p, int e) const
    {
        return static_cast<long double>(p.datum) +
               e * static_cast<long double>(dem.header.resolution[2]);
    }
    long double of(std::size_t profile, int e) const
    {
        return true_ones ? scaled(dem.profiles[profile], e) : e;
    }
    // Voids: the marker, and -9999 below the header's minimum.
    bool is_void(std::size_t profile, int e) const
    {
        return e == void_marker || (of(profile, e) == -9999.0L && -9999.0L < dem.header.min_elevation);
    }
};

// The image the test works out itself: image row i holds elevation
// first + i of every profile (0-based), the range over exactly those
// cells, voids and cells beyond a profile's end code 0.
struct Part {
    const Dem* dem;
    int first;  // 0 in mode 1; 1 in a stitch, whose first row goes
};

Codes expected_codes(const std::vector<Part>& parts, int height)
{
    full_heights::ElevationRange range;
    for (const Part& part : parts) {
        const Elevations elevations(*part.dem);
        for (std::size_t p = 0; p < part.dem->profiles.size(); ++p) {
            const std::vector<int>& column = part.dem->profiles[p].elevations;
            for (int i = 0; i < height; ++i) {
                const std::size_t k = static_cast<std::size_t>(part.first + i);
                if (k < column.size() && !elevations.is_void(p, column[k]))
                    range.add(elevations.of(p, column[k]));
            }
        }
    }
    Codes codes(static_cast<std::size_t>(height));
    for (const Part& part : parts) {
        const Elevations elevations(*part.dem);
        for (int i = 0; i < height; ++i)
            for (std::size_t p = 0; p < part.dem->profiles.size(); ++p) {
                const std::vector<int>& column = part.dem->profiles[p].elevations;
                const std::size_t k = static_cast<std::size_t>(part.first + i);
                const bool held = k < column.size() && !elevations.is_void(p, column[k]);
                codes[static_cast<std::size_t>(i)].push_back(
                    held ? full_heights::code_of(elevations.of(p, column[k]), range)
                         : full_heights::no_data_code);
            }
    }
    return codes;
}

std::size_t longest(const Dem& dem)
{
    std::size_t n = 0;
    for (const DemProfile& p : dem.profiles)
        n = std::max(n, p.elevations.size());
    return n;
}

RunResult convert(const TempDir& dir, const std::vector<const Dem*>& dems, bool full,
                  bool two_passes)
{
    RunSetup setup;
    if (full)
        setup.arguments.push_back("--full");
    for (std::size_t k = 0; k < dems.size(); ++k) {
        const std::string name = "in" + std::to_string(k) + ".dem";
        testsupport::write_file(dir / name, testsupport::dem_file(dems[k]->header, dems[k]->profiles));
        setup.arguments.push_back(name);
    }
    setup.arguments.push_back("out.tga");
    setup.two_passes = two_passes;
    return testsupport::run_quelltar_set_up(setup, "", dir.path());
}

struct FullCase {
    const char* what;
    Dem dem;
};

std::vector<FullCase> single_cases()
{
    const Columns relief{{100, 350, 1600, 40}, {7, 1234, 999, 1601}, {1000, 1000, 2, 5}};
    std::vector<FullCase> cases{
        {"relief under the header's range", dem_of(relief, 0, 1700)},
        {"relief beyond the header's range", dem_of(relief, 500, 600)},
        {"a flat tile", dem_of({{250, 250}, {250, 250}}, 250, 250)},
        {"voids and short profiles",
         dem_of({{10, void_marker, 30}, {void_marker}, {40, 50}, {60, 70, 80}}, 0, 100)},
        {"every cell void", dem_of({{void_marker, void_marker}, {void_marker}}, 0, 100)},
        {"fill values below the minimum",
         dem_of({{-9999, 20, 30}, {40, -9999, -9998}}, -50, 100)},
        {"-9999 at the minimum is an elevation", dem_of({{-9999, 20}, {40, -9000}}, -9999, 100)},
    };
    // True elevations: the header's range is in metres, the stored integers
    // in tenths, from a datum of each profile's own, so that no one scale
    // of the stored integers gives their codes.
    Dem tenths = dem_of({{0, 5, 123}, {77, 9, 1000}, {void_marker, 333, 1}}, 100, 250, 0.1, 100.0);
    tenths.profiles[1].datum = 130.0;
    tenths.profiles[2].datum = 115.5;
    cases.push_back({"true elevations at z resolution 0.1", tenths});
    // A fill value that only the true elevations make: stored 0 at datum -9999.
    Dem true_fill = dem_of({{10, 20}, {30, 40}}, -9998, -9900, 0.5, -9999.0);
    true_fill.profiles[1].elevations = {0, 150};
    cases.push_back({"a fill value that the datum makes", true_fill});
    return cases;
}

class FullHeightsOneFile : public testing::TestWithParam<FullCase> {};

TEST_P(FullHeightsOneFile, CodesFollowTheFormulaOverTheImagesElevations)
{
    const Dem& dem = GetParam().dem;
    const Codes expected = expected_codes({{&dem, 0}}, static_cast<int>(longest(dem)));
    for (const bool two_passes : {false, true}) {
        SCOPED_TRACE(two_passes ? "two passes" : "one scan");
        TempDir dir;
        const RunResult run = convert(dir, {&dem}, true, two_passes);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err.find("outside the header's range"), std::string::npos) << run.err;
        const Image image = decode(testsupport::read_file(dir / "out.tga"));
        EXPECT_TRUE(image.blue);
        EXPECT_EQ(image.width, static_cast<int>(dem.profiles.size()));
        EXPECT_EQ(image.codes, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Tiles, FullHeightsOneFile, testing::ValuesIn(single_cases()),
                         [](const auto& info) {
                             std::string name;
                             for (const char* c = info.param.what; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// Elevations a truncated file lacks are no-data, outside the range: a
// file of three profiles of 300 elevations from 682 m up, cut inside the
// second block of the last profile, 156 of its elevations whole. The
// include's lo is the data's lowest elevation, never the 0 the end reads.
TEST(FullHeightsTruncated, ElevationsTheFileLacksAreNoData)
{
    constexpr int length = 300;
    constexpr int whole_in_last = 156;
    // Each profile takes two 1024-byte blocks after the header; the last
    // one's first block holds 146 elevations, its second 170 fields of six
    // characters, of which ten are kept with the blank after them.
    constexpr std::size_t cut = 1024 + 2 * 2048 + 1024 + 10 * 6 + 1;
    Columns columns(3);
    for (int p = 0; p < 3; ++p)
        for (int k = 0; k < length; ++k)
            columns[p].push_back(682 + (p * 37 + k * 11) % 500);
    const Dem dem = dem_of(columns, 682, 1181);
    Dem kept = dem;
    kept.profiles[2].elevations.resize(whole_in_last);
    const Codes expected = expected_codes({{&kept, 0}}, length);
    for (const bool two_passes : {false, true}) {
        SCOPED_TRACE(two_passes ? "two passes" : "one scan");
        TempDir dir;
        const std::string bytes = testsupport::dem_file(dem.header, dem.profiles);
        ASSERT_GT(bytes.size(), cut);
        testsupport::write_file(dir / "cut.dem", bytes.substr(0, cut));
        RunSetup setup;
        setup.arguments = {"-q", "--full", "--inc", "out.inc", "cut.dem", "out.tga"};
        setup.two_passes = two_passes;
        const RunResult run = testsupport::run_quelltar_set_up(setup, "", dir.path());
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "quelltar: cut.dem ends inside profile 3 of 3\n");
        EXPECT_EQ(decode(testsupport::read_file(dir / "out.tga")).codes, expected);
        const std::string include = testsupport::read_file(dir / "out.inc");
        EXPECT_NE(include.find("#declare Quelltar_Min_Elevation = 682;"), std::string::npos)
            << include;
    }
}

// The report and the other lines of standard output are those of the run
// without --full.
TEST(FullHeightsReport, StandardOutputIsTheRunsWithoutFull)
{
    const Dem dem = dem_of({{100, 350, 1600}, {7, 1234}}, 0, 1000);
    TempDir dir;
    const RunResult levels = convert(dir, {&dem}, false, false);
    const RunResult full = convert(dir, {&dem}, true, false);
    ASSERT_EQ(levels.status, 0);
    ASSERT_EQ(full.status, 0);
    EXPECT_EQ(full.out, levels.out);
    EXPECT_NE(levels.err.find("outside the header's range"), std::string::npos);
    EXPECT_EQ(full.err, "");
}

// A stitch under --full: one range over both files (not each header's),
// the first row of each dropped and not counted, the second file's cells
// beyond the image's height not counted.
TEST(FullHeightsStitch, OneRangeOverBothFilesWithoutTheDroppedRow)
{
    // The west file's first row holds the lowest and the east file's rows
    // above the image's height the highest elevations: neither counts.
    const Dem west = dem_of({{-500, 100, 150, 200}, {-400, 120, 170, 220}}, -500, 300);
    const Dem east = dem_of({{-600, 300, 310, 320, 9000}, {-700, 330, 340, 350, 9999}}, 0, 100);
    const Codes expected = expected_codes({{&west, 1}, {&east, 1}}, 3);
    for (const bool two_passes : {false, true}) {
        SCOPED_TRACE(two_passes ? "two passes" : "one scan");
        TempDir dir;
        const RunResult run = convert(dir, {&west, &east}, true, two_passes);
        ASSERT_EQ(run.status, 0) << run.err;
        const Image image = decode(testsupport::read_file(dir / "out.tga"));
        EXPECT_EQ(image.codes, expected);
        EXPECT_EQ(image.codes.at(0).at(0), 1);      // 100, the lowest counted
        EXPECT_EQ(image.codes.at(2).at(3), 65535);  // 350, the highest counted
    }
}

// Where rows end in no-data (and where the second file is shorter than
// the first) the stitch repairs them on codes as it does on levels: with headers of a range of 254 a level is the elevation less
// the header's minimum, so the levels image says from which elevation
// every pixel of the --full image must come, and white becomes code 0.
TEST(FullHeightsStitch, RepairsRowEndsOnCodesAsOnLevels)
{
    const Dem west = dem_of({{10, 11, 12, 13, 14, 15},
                             {20, 21, 22},
                             {30, 31, 32, 33, 34, 35},
                             {40, 41, 42, 43},
                             {50, 51, 52, 53, 54, 55}},
                            0, 254);
    const Dem east = dem_of({{110, 111, 112},
                             {120, 121, 122, 123, 124},
                             {130, void_marker, 132, 133, 134},
                             {140, 141, 142, 143, 144}},
                            100, 354);
    TempDir dir;
    const RunResult levels_run = convert(dir, {&west, &east}, false, false);
    ASSERT_EQ(levels_run.status, 0) << levels_run.err;
    const Image levels = decode(testsupport::read_file(dir / "out.tga"));
    const RunResult full_run = convert(dir, {&west, &east}, true, false);
    ASSERT_EQ(full_run.status, 0) << full_run.err;
    EXPECT_EQ(full_run.out, levels_run.out);
    const Image full = decode(testsupport::read_file(dir / "out.tga"));
    ASSERT_EQ(full.width, levels.width);
    ASSERT_EQ(full.height, levels.height);

    // lo and hi over the cells that the image holds before the repair.
    full_heights::ElevationRange range;
    for (const Dem* dem : {&west, &east})
        for (const DemProfile& p : dem->profiles)
            for (std::size_t k = 1; k < p.elevations.size() && k <= 5; ++k)
                if (p.elevations[k] != void_marker)
                    range.add(p.elevations[k]);
    int repaired = 0;
    for (int i = 0; i < levels.height; ++i)
        for (int j = 0; j < levels.width; ++j) {
            const int height = levels.codes[i][j];
            const int minimum = j < 5 ? 0 : 100;
            const int code = height == 0xFFFF ? full_heights::no_data_code
                                              : full_heights::code_of(height / 255 + minimum, range);
            EXPECT_EQ(full.codes[i][j], code) << "row " << i << " column " << j;
            repaired += i >= 2 && height != 0xFFFF;
        }
    EXPECT_GT(repaired, 0);
}

}  // namespace
