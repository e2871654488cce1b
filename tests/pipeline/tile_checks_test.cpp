// The checks a run makes of each tile, whatever its format: placed tiles
// share one grid, an include needs the first file's spacing, and a file
// holds an elevation at all.

#include "support/dem_writer.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::DemHeader;
using testsupport::DemProfile;
using testsupport::TempDir;

// An SRTM tile of n x n samples, rows from the north, each from its place.
std::string srtm_tile(int n)
{
    std::string bytes;
    bytes.reserve(2u * n * n);
    for (int row = 0; row < n; ++row)
        for (int column = 0; column < n; ++column) {
            const int sample = 100 + (row * 7 + column * 3) % 900;
            bytes += static_cast<char>(sample >> 8);
            bytes += static_cast<char>(sample & 0xFF);
        }
    return bytes;
}

// Two profiles of a DEM under `header`, starting at (x, y) and one
// spacing east of it.
std::string two_profiles(const DemHeader& header, double x, double y)
{
    std::vector<DemProfile> profiles(2);
    for (int k = 0; k < 2; ++k) {
        profiles[k].elevations = {100, 110, 120};
        profiles[k].x = x + k * header.resolution[0];
        profiles[k].y = y;
    }
    return testsupport::dem_file(header, profiles);
}

// A DEM in arc-seconds on the geographic system at 3" spacing, as an SRTM
// tile of 1201 samples is; its profiles start east of N45W123.hgt, on that
// tile's grid.
std::string arc_second_dem()
{
    DemHeader header;
    header.reference_system = 0;
    header.zone = 0;
    header.ground_units = 3;
    header.resolution = {3.0, 3.0, 1.0};
    return two_profiles(header, -439200.0 + 3.0, 162000.0);
}

struct PlacedInputs {
    const char* label;
    std::vector<std::pair<std::string, std::function<std::string()>>> files;
    int status;
    std::string err;
};

void PrintTo(const PlacedInputs& c, std::ostream* os)
{
    *os << c.label;
}

class PlacedTiles : public testing::TestWithParam<PlacedInputs> {};

// Under --geo, .hgt tiles are checked as placed tiles, as DEMs are, never
// as a stitch's halves: whatever the formats, the tiles share the first
// one's units, reference system, zone and spacing, or cannot be placed.
// --strict makes any other warning the run's error.
TEST_P(PlacedTiles, AreCheckedAsAPlacementWhateverTheirFormat)
{
    TempDir dir;
    std::vector<std::string> arguments = {"--geo", "--strict", "-q"};
    for (const auto& [name, bytes] : GetParam().files) {
        testsupport::write_file(dir / name, bytes());
        arguments.push_back(name);
    }
    arguments.push_back("out.tga");
    const auto run = testsupport::run_quelltar_with(arguments, dir.path());
    EXPECT_EQ(run.status, GetParam().status);
    EXPECT_EQ(run.err, GetParam().err);
    EXPECT_EQ(fs::exists(dir / "out.tga"), GetParam().status == 0);
}

const auto tile_1201 = [] { return srtm_tile(1201); };
const auto tile_3601 = [] { return srtm_tile(3601); };
const auto utm_dem = [] { return two_profiles(DemHeader{}, 500000.0, 4400000.0); };
const std::string not_placed = " different units, zone or spacing\n";

INSTANTIATE_TEST_SUITE_P(
    Formats, PlacedTiles,
    testing::Values(
        PlacedInputs{"SrtmPairNamedNorthFirst",
                     {{"N46W123.hgt", tile_1201}, {"N45W123.hgt", tile_1201}}, 0, ""},
        PlacedInputs{"SrtmWithAnArcSecondDem",
                     {{"N45W123.hgt", tile_1201}, {"geo.dem", arc_second_dem}}, 0, ""},
        PlacedInputs{"UtmDemThenSrtm",
                     {{"utm.dem", utm_dem}, {"N45W123.hgt", tile_1201}}, 1,
                     "quelltar: N45W123.hgt cannot be placed with utm.dem:" + not_placed},
        PlacedInputs{"SrtmThenUtmDem",
                     {{"N45W123.hgt", tile_1201}, {"utm.dem", utm_dem}}, 1,
                     "quelltar: utm.dem cannot be placed with N45W123.hgt:" + not_placed},
        PlacedInputs{"ThreeArcSecondsWithOne",
                     {{"N45W123.hgt", tile_1201}, {"N45W122.hgt", tile_3601}}, 1,
                     "quelltar: N45W122.hgt cannot be placed with N45W123.hgt:" + not_placed}),
    [](const auto& info) { return std::string(info.param.label); });

// The header's x and y resolutions, bytes 817 to 828 and 829 to 840.
constexpr std::size_t x_resolution_at = 816;
constexpr std::size_t resolution_width = 12;

// A tile of three profiles whose x or y resolution field reads `text`,
// right-justified in it.
std::string with_resolution(int axis, const std::string& text)
{
    DemHeader header;
    std::vector<DemProfile> profiles(3);
    for (int k = 0; k < 3; ++k) {
        profiles[k].elevations = {10 + k, 20 + k, 30 + k};
        profiles[k].x = 500000.0 + 30 * k;
        profiles[k].y = 4400000.0;
    }
    std::string bytes = testsupport::dem_file(header, profiles);
    std::string field(resolution_width - text.size(), ' ');
    field += text;
    bytes.replace(x_resolution_at + axis * resolution_width, resolution_width, field);
    return bytes;
}

struct SpacingCase {
    const char* label;
    int axis;  // 0 x, 1 y
    const char* field;
};

void PrintTo(const SpacingCase& c, std::ostream* os)
{
    *os << c.label;
}

class NoSpacing : public testing::TestWithParam<SpacingCase> {};

// An include measures the image by the first file's spacing: a header
// without one that is a positive number of finite extent gives no include
// and no image, in mode 1 and in a stitch, as under --geo. Without the
// include the file converts.
TEST_P(NoSpacing, IsTheIncludesErrorWithoutGeo)
{
    TempDir dir;
    testsupport::write_file(dir / "in.dem", with_resolution(GetParam().axis, GetParam().field));
    testsupport::write_file(dir / "east.dem", with_resolution(0, "0.300000D+02"));
    const std::string error = "quelltar: in.dem gives no spacing of its elevations to place them by\n";
    for (const bool stitch : {false, true}) {
        SCOPED_TRACE(stitch ? "stitch" : "mode 1");
        std::vector<std::string> names = {"in.dem"};
        if (stitch)
            names.push_back("east.dem");
        names.push_back("out.tga");
        std::vector<std::string> arguments = {"-q", "--full", "--inc", "out.inc"};
        arguments.insert(arguments.end(), names.begin(), names.end());
        const auto run = testsupport::run_quelltar_with(arguments, dir.path());
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, error);
        EXPECT_FALSE(fs::exists(dir / "out.tga"));
        EXPECT_FALSE(fs::exists(dir / "out.inc"));
    }
    const auto plain = testsupport::run_quelltar_with({"-q", "in.dem", "plain.tga"}, dir.path());
    EXPECT_EQ(plain.status, 0) << plain.err;
}

INSTANTIATE_TEST_SUITE_P(
    Resolutions, NoSpacing,
    testing::Values(SpacingCase{"BeyondAnyExtent", 0, "1.7E308"}, SpacingCase{"Zero", 0, "0.0"},
                    SpacingCase{"Negative", 0, "-30.0"}, SpacingCase{"NotANumber", 0, "NaN"},
                    SpacingCase{"Blank", 0, ""}, SpacingCase{"ZeroNorthSouth", 1, "0.0"}),
    [](const auto& info) { return std::string(info.param.label); });

// The first type B record's bytes before its elevations: four integers
// of six characters and five reals of 24.
constexpr std::size_t first_record_at = 1024;
constexpr std::size_t profile_fields_bytes = 4 * 6 + 5 * 24;

struct CutCase {
    const char* label;
    std::size_t kept;  // bytes of the first record kept
    bool holds_elevations;
};

void PrintTo(const CutCase& c, std::ostream* os)
{
    *os << c.label;
}

class CutProfile : public testing::TestWithParam<CutCase> {};

// A file of one profile cut short: where not one elevation is whole
// before the end, it holds none, with levels and with height codes alike:
// the error, and no image.
TEST_P(CutProfile, HoldsElevationsOnlyWhereOneIsWhole)
{
    TempDir dir;
    std::vector<DemProfile> profiles(1);
    profiles[0].elevations = {1234, 1240, 1250};
    DemHeader header;
    header.min_elevation = 1000;
    header.max_elevation = 1300;
    const std::string whole = testsupport::dem_file(header, profiles);
    testsupport::write_file(dir / "cut.dem", whole.substr(0, first_record_at + GetParam().kept));
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "--full" : "levels");
        std::vector<std::string> arguments = {"-q", "cut.dem", "out.tga"};
        if (full)
            arguments.insert(arguments.begin(), "--full");
        const auto run = testsupport::run_quelltar_with(arguments, dir.path());
        if (GetParam().holds_elevations) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_TRUE(fs::exists(dir / "out.tga"));
            fs::remove(dir / "out.tga");
            continue;
        }
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "quelltar: cut.dem holds no elevations\n");
        EXPECT_FALSE(fs::exists(dir / "out.tga"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, CutProfile,
    testing::Values(CutCase{"InsideTheProfilesLastReal", profile_fields_bytes - 10, false},
                    CutCase{"InsideTheFirstElevation", profile_fields_bytes + 4, false},
                    CutCase{"AfterTheFirstElevation", profile_fields_bytes + 7, true}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
