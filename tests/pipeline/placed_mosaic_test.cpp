// Cross-cutting: mosaics of many tiles through placed.cpp, the run's threads and png_format.cpp's deflate blocks.
#include "support/dem_writer.h"
#include "support/run_program.h"
#include "support/srtm_writer.h"
#include "support/tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

constexpr int srtm_side = 1201;
constexpr int run_limit_seconds = 120;

// A mosaic's inputs, made in a folder: their names in the order given.
struct Mosaic {
    const char* label;
    std::function<std::vector<std::string>(const fs::path&)> make;
    std::vector<std::string> options;
    const char* output;
};

void PrintTo(const Mosaic& mosaic, std::ostream* out)
{
    *out << mosaic.label;
}

// The example generator's four UTM quads of one terrain.
std::vector<std::string> utm_quads(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const std::string quad : {"utm-sw", "utm-se", "utm-nw", "utm-ne"}) {
        const std::string command = std::string("'") + QUELLTAR_EXAMPLE_DEM + "' '" + (dir / (quad + ".dem")).string() + "' " + quad;
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        names.push_back(quad + ".dem");
    }
    return names;
}

// Two SRTM tiles and, overlapping the eastern one and reaching beyond it,
// a DEM of the same spacing in arc-seconds: its profiles start at many
// latitudes, and it is named first, so its elevations win where both are;
// its voids are marked by `void_marker`, its elevations stored as
// `per_metre` integers a metre (a z resolution of 1 / per_metre).
std::vector<std::string> dem_marked_and_srtm(const fs::path& dir, int void_marker, int per_metre = 1)
{
    testsupport::DemHeader header;
    header.reference_system = 0;
    header.zone = 0;
    header.ground_units = 3;
    header.resolution = {3.0, 3.0, 1.0 / per_metre};
    header.min_elevation = -20;
    header.max_elevation = 3000;
    std::vector<testsupport::DemProfile> profiles;
    for (int p = 0; p < 300; ++p) {
        testsupport::DemProfile profile;
        profile.x = -122 * 3600.0 + 1800.0 + 3.0 * p;
        profile.y = 45 * 3600.0 + 900.0 + 3.0 * (p % 37);
        for (int k = 0; k < 400 + p % 50; ++k)
            profile.elevations.push_back(k % 97 == 5 ? void_marker : per_metre * (10 * ((p * 3 + k * 5) % 290) - 20));
        profiles.push_back(profile);
    }
    testsupport::write_file(dir / "arc.dem", testsupport::dem_file(header, profiles));
    std::vector<std::string> names = {"arc.dem"};
    for (const std::string& tile : testsupport::write_srtm_block(dir, srtm_side, 2, 1))
        names.push_back(tile);
    return names;
}

std::vector<std::string> dem_and_srtm(const fs::path& dir)
{
    return dem_marked_and_srtm(dir, -32767);
}

// The DEM's voids as the fill value -9999, below its header's minimum:
// the SRTM tile's elevations show through them.
std::vector<std::string> dem_fill_values_and_srtm(const fs::path& dir)
{
    return dem_marked_and_srtm(dir, -9999);
}

// The DEM's elevations stored in half metres, most of them beyond its
// header's range as integers: true elevations.
std::vector<std::string> dem_half_metres_and_srtm(const fs::path& dir)
{
    return dem_marked_and_srtm(dir, -32767, 2);
}

std::vector<std::string> srtm_block(const fs::path& dir)
{
    return testsupport::write_srtm_block(dir, srtm_side, 6, 6);
}

const Mosaic mosaics[] = {
    {"SrtmBlock6x6FullPng", srtm_block, {"-f"}, "out.png"},
    {"SrtmBlock6x6LevelsTga", srtm_block, {}, "out.tga"},
    {"UtmQuadsFullPng", utm_quads, {"-f"}, "out.png"},
    {"DemAndSrtmFullPng", dem_and_srtm, {"-f"}, "out.png"},
    {"DemAndSrtmLevelsPgm", dem_and_srtm, {}, "out.pgm"},
};

class ThreadCounts : public ::testing::TestWithParam<Mosaic> {};

// The image with -j 1 is the image of 3 threads and of the default, byte
// for byte, and so is the report.
TEST_P(ThreadCounts, GiveTheSameImageByteForByte)
{
    const Mosaic& mosaic = GetParam();
    TempDir dir;
    const std::vector<std::string> inputs = mosaic.make(dir.path());
    std::vector<std::string> images;
    std::vector<std::string> reports;
    for (const std::vector<std::string>& jobs : {std::vector<std::string>{"-j", "1"},
                                                std::vector<std::string>{"--jobs=3"},
                                                std::vector<std::string>{}}) {
        std::vector<std::string> arguments = {"--geo"};
        arguments.insert(arguments.end(), jobs.begin(), jobs.end());
        arguments.insert(arguments.end(), mosaic.options.begin(), mosaic.options.end());
        arguments.insert(arguments.end(), inputs.begin(), inputs.end());
        arguments.push_back(mosaic.output);
        const auto run = testsupport::run_quelltar_with(arguments, dir.path(), "", run_limit_seconds);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        images.push_back(testsupport::read_file(dir / mosaic.output));
        reports.push_back(run.out);
    }
    ASSERT_GT(images[0].size(), 1000u);
    EXPECT_TRUE(images[1] == images[0]) << "-j 3 differs from -j 1";
    EXPECT_TRUE(images[2] == images[0]) << "the default differs from -j 1";
    EXPECT_EQ(reports[1], reports[0]);
    EXPECT_EQ(reports[2], reports[0]);
}

INSTANTIATE_TEST_SUITE_P(Mosaics, ThreadCounts, ::testing::ValuesIn(mosaics),
                         [](const auto& info) { return std::string(info.param.label); });

// The UTM quads, the last one cut off inside its profiles: its warning
// comes once, in its turn.
std::vector<std::string> utm_quads_one_truncated(const fs::path& dir)
{
    const std::vector<std::string> names = utm_quads(dir);
    const fs::path last = dir / names.back();
    fs::resize_file(last, fs::file_size(last) / 2);
    return names;
}

// A mosaic of several tiles under height codes holds one tile's cells at
// a time and reads them again once the grid is laid out; a crop that
// keeps every cell takes the road that holds every tile's cells until the
// grid is known. Both give the same image, byte for byte, and the same
// report and warnings.
TEST(PlacedMosaic, TileByTileGivesTheImageOfEveryTileHeld)
{
    const struct {
        const char* label;
        std::vector<std::string> (*make)(const fs::path&);
        const char* everything;
    } cases[] = {
        {"UTM quads", utm_quads, "--crop=-1e9,-1e9,1e9,1e9"},
        {"DEM and SRTM", dem_and_srtm, "--crop=-180,-90,180,90"},
        {"UTM quads, one truncated", utm_quads_one_truncated, "--crop=-1e9,-1e9,1e9,1e9"},
        {"DEM with fill values and SRTM", dem_fill_values_and_srtm, "--crop=-180,-90,180,90"},
        {"DEM in half metres and SRTM", dem_half_metres_and_srtm, "--crop=-180,-90,180,90"},
    };
    for (const auto& mosaic : cases) {
        SCOPED_TRACE(mosaic.label);
        TempDir dir;
        const std::vector<std::string> inputs = mosaic.make(dir.path());
        std::vector<std::string> images;
        std::vector<std::string> reports;
        std::vector<std::string> warnings;
        for (const char* crop : {"", mosaic.everything}) {
            std::vector<std::string> arguments = {"--geo", "-f"};
            if (*crop)
                arguments.push_back(crop);
            arguments.insert(arguments.end(), inputs.begin(), inputs.end());
            arguments.push_back("out.png");
            const auto run = testsupport::run_quelltar_with(arguments, dir.path(), "", run_limit_seconds);
            ASSERT_EQ(run.status, 0) << run.err;
            images.push_back(testsupport::read_file(dir / "out.png"));
            reports.push_back(run.out);
            warnings.push_back(run.err);
        }
        ASSERT_GT(images[0].size(), 1000u);
        EXPECT_TRUE(images[0] == images[1]) << "the image differs from the one of every tile held";
        EXPECT_EQ(reports[0], reports[1]);
        EXPECT_EQ(warnings[0], warnings[1]);
    }
}

// The little-endian 16-bit samples of a raster GDAL reads, as the type given.
std::vector<int32_t> gdal_samples(const fs::path& dir, const std::string& raster, const char* type,
                                  std::string& size)
{
    const auto raw = dir / "gdal.raw";
    const auto run = testsupport::run_shell_script(
        "gdalinfo \"$1\" | grep '^Size is' && exec gdal_translate -q -of ENVI -ot \"$2\" \"$1\" \"$3\"",
        {raster, type, raw.string()}, "", dir, run_limit_seconds);
    EXPECT_EQ(run.status, 0) << run.err;
    size = run.out;
    const std::string bytes = testsupport::read_file(raw);
    std::vector<int32_t> samples(bytes.size() / 2);
    for (std::size_t k = 0; k < samples.size(); ++k) {
        const auto value = static_cast<uint16_t>(static_cast<unsigned char>(bytes[2 * k]) |
                                                 static_cast<unsigned char>(bytes[2 * k + 1]) << 8);
        samples[k] = std::string(type) == "Int16" ? static_cast<int16_t>(value) : value;
    }
    fs::remove(raw);
    return samples;
}

// A row of 28 tiles is 33601 cells wide: more than TGA holds, which is
// refused with the size and the formats that take it; as PNG, every cell
// GDAL reads back is the code of the elevation GDAL's own mosaic of the
// tiles has there (code 0 where it has a void).
TEST(PlacedMosaic, RowWiderThanTgaHoldsIsPngThatGdalReadsBackCellForCell)
{
    REQUIRE_TOOL(testsupport::on_path("gdalbuildvrt"), "gdalbuildvrt");
    TempDir dir;
    std::vector<std::string> arguments = {"--geo", "-fq"};
    for (const std::string& tile : testsupport::write_srtm_block(dir.path(), srtm_side, 28, 1))
        arguments.push_back(tile);
    arguments.push_back("row.tga");
    const auto tga = testsupport::run_quelltar_with(arguments, dir.path(), "", run_limit_seconds);
    EXPECT_EQ(tga.status, 1);
    EXPECT_EQ(tga.err, "quelltar: the tiles placed by their coordinates make an image of 33601 x 1201 cells, "
                       "more than TGA's 32767 a side; PNG takes up to 1000000, PGM takes up to 1048575 and RAW takes up to 1048575\n");
    EXPECT_FALSE(fs::exists(dir / "row.tga"));
    arguments.back() = "row.png";
    const auto png = testsupport::run_quelltar_with(arguments, dir.path(), "", run_limit_seconds);
    ASSERT_EQ(png.status, 0) << png.err;

    const auto vrt = testsupport::run_shell_script("exec gdalbuildvrt -q mosaic.vrt *.hgt", {}, "", dir.path());
    ASSERT_EQ(vrt.status, 0) << vrt.err;
    std::string elevation_size;
    std::string code_size;
    const std::vector<int32_t> elevations = gdal_samples(dir.path(), "mosaic.vrt", "Int16", elevation_size);
    const std::vector<int32_t> codes = gdal_samples(dir.path(), "row.png", "UInt16", code_size);
    EXPECT_EQ(code_size, "Size is 33601, 1201\n");
    EXPECT_EQ(elevation_size, code_size);
    ASSERT_EQ(codes.size(), 33601u * 1201u);
    ASSERT_EQ(elevations.size(), codes.size());
    long double lo = 0;
    long double hi = 0;
    bool any = false;
    for (const int32_t e : elevations)
        if (e != -32768) {
            lo = any ? std::min<long double>(lo, e) : e;
            hi = any ? std::max<long double>(hi, e) : e;
            any = true;
        }
    ASSERT_LT(lo, hi);
    std::size_t unlike = 0;
    std::size_t voids = 0;
    std::size_t first_unlike = 0;
    for (std::size_t k = 0; k < codes.size(); ++k) {
        const int32_t e = elevations[k];
        voids += e == -32768;
        const int32_t expected = e == -32768 ? 0 : 1 + static_cast<int32_t>(std::roundl((e - lo) * 65534.0L / (hi - lo)));
        if (codes[k] != expected && unlike++ == 0)
            first_unlike = k;
    }
    EXPECT_GE(voids, 28u * 30u * 40u);
    EXPECT_EQ(unlike, 0u) << "first at row " << first_unlike / 33601 << ", column " << first_unlike % 33601;
}

// SRTM tiles are read a few ahead of the one placed, on the run's threads:
// a tile whose read fails (a bad sector, by the fault shim, at the third
// opening: after the inputs' first opening and their shapes') ends the run
// with its error after the reports of the tiles before it and before its
// own, as one thread gives it, and no image.
TEST(PlacedMosaic, TileReadAheadThatFailsEndsTheRunInItsTurn)
{
    TempDir dir;
    const std::vector<std::string> tiles = testsupport::write_srtm_block(dir.path(), srtm_side, 3, 1);
    std::vector<std::string> outs;
    for (const char* jobs : {"-j1", "-j4"}) {
        testsupport::RunSetup setup;
        setup.environment = testsupport::with_fault("QUELLTAR_FAIL_READ=" + tiles[1] + ":3:1000000");
        setup.arguments = {"--geo", "-f", jobs, tiles[0], tiles[1], tiles[2], "out.png"};
        const auto run = testsupport::run_quelltar_set_up(setup, "", dir.path(), run_limit_seconds);
        EXPECT_EQ(run.status, 1) << jobs;
        EXPECT_EQ(run.err, "quelltar: cannot read " + tiles[1] + ": Input/output error\n") << jobs;
        EXPECT_NE(run.out.find("Quad name field: " + tiles[0]), std::string::npos) << jobs;
        EXPECT_EQ(run.out.find("Quad name field: " + tiles[1]), std::string::npos) << jobs;
        EXPECT_FALSE(fs::exists(dir / "out.png")) << jobs;
        outs.push_back(run.out);
    }
    EXPECT_EQ(outs[1], outs[0]);
}

// Two tiles 223 degrees apart make a grid of 268801 x 1201 cells, which an
// address space of 400 MB cannot hold: the run ends naming the grid, with
// no image and no signal.
TEST(PlacedMosaic, GridBeyondTheMemoryEndsTheRunNamingIt)
{
    if (std::getenv("QUELLTAR_SANITIZED"))
        GTEST_SKIP() << "address-space limits do not bind under AddressSanitizer";
    TempDir dir;
    testsupport::write_file(dir / "N45W123.hgt", testsupport::srtm_terrain_tile(srtm_side, 0, 0));
    testsupport::write_file(dir / "N45E100.hgt", testsupport::srtm_terrain_tile(srtm_side, 1, 0));
    testsupport::RunSetup setup;
    setup.shell_script = testsupport::then_exec("ulimit -v 400000");
    setup.arguments = {"-q", "--geo", "-f", "N45W123.hgt", "N45E100.hgt", "far.png"};
    const auto far = testsupport::run_quelltar_set_up(setup, "", dir.path(), run_limit_seconds);
    EXPECT_EQ(far.signal, 0);
    EXPECT_EQ(far.status, 1);
    EXPECT_EQ(far.err, "quelltar: not enough memory for a 1201 x 268801 grid\n");
    EXPECT_FALSE(fs::exists(dir / "far.png"));
}

}  // namespace
