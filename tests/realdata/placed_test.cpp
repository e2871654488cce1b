// Cross-cutting: placement by coordinates (placed.cpp, the include) on real quads, against GDAL.
// Placement by coordinates against GDAL: every cell of a --geo image is
// GDAL's raster of the same file at the same ground coordinates, through
// the quantization, and GDAL holds no elevation outside the image; tiles
// placed together are each tile's raster where it covers the cell, the
// first named winning.

#include "gdal_oracle.h"
#include "profile_starts.h"
#include "support/dem_writer.h"
#include "support/run_program.h"
#include "support/tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path realdata_dir = QUELLTAR_REALDATA_DIR;

// Arc-seconds, units code 3, which GDAL gives in degrees.
constexpr int arc_seconds = 3;

constexpr int no_data_level = 255;

// The ground grid of the image that placing these files makes: the
// smallest start of a profile that holds an elevation, the first file's
// spacing, and the image's size from where the elevations reach.
realdata::GroundGrid placed_grid(const std::vector<realdata::DemGeometry>& files)
{
    realdata::GroundGrid grid;
    const auto& first = files.front();
    grid.dx = first.dx;
    grid.dy = first.dy;
    grid.gdal_per_ground = first.ground_units == arc_seconds ? 1.0 / 3600.0 : 1.0;
    bool any = false;
    for (const auto& file : files)
        for (const auto& p : file.profiles) {
            grid.x0 = any ? std::min(grid.x0, p.x) : p.x;
            grid.y0 = any ? std::min(grid.y0, p.y) : p.y;
            any = true;
        }
    for (const auto& file : files)
        for (const auto& p : file.profiles) {
            grid.columns = std::max(grid.columns, static_cast<int>(std::lround((p.x - grid.x0) / grid.dx)) + 1);
            grid.rows = std::max(grid.rows, static_cast<int>(std::lround((p.y - grid.y0) / grid.dy)) + p.length);
        }
    return grid;
}

struct Comparison {
    int matching = 0;
    int unlike = 0;
    int near_boundary = 0;  // within a rounding of a boundary: levels not compared, codes one apart
};

// Each pixel of the image against the level of the first sample set that
// holds an elevation there, with that file's quantization; white where
// none does.
Comparison compare(const realdata::HeightField& image, const std::vector<realdata::GroundSamples>& samples,
                   const std::vector<realdata::Quantization>& quantizations)
{
    constexpr int reported = 5;
    Comparison result;
    for (int row = 0; row < image.height; ++row)
        for (int column = 0; column < image.width; ++column) {
            int level = no_data_level;
            bool near = false;
            double elevation = 0.0;
            for (std::size_t k = 0; k < samples.size(); ++k)
                if (!samples[k].is_void(column, row)) {
                    elevation = samples[k].value(column, row);
                    level = realdata::level_of(elevation, quantizations[k]);
                    near = samples[k].floating && realdata::near_level_boundary(elevation, quantizations[k]);
                    break;
                }
            if (near) {
                ++result.near_boundary;
                continue;
            }
            const auto expected = realdata::level_pixel(level);
            const auto& got = image.pixels[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
            if (got == expected) {
                ++result.matching;
            } else if (++result.unlike <= reported) {
                ADD_FAILURE() << "column " << column << ", row " << row << " from the south: "
                              << realdata::hex(got) << ", expected " << realdata::hex(expected)
                              << " for elevation " << elevation;
            }
        }
    return result;
}

// The elevation GDAL gives a cell of the image: the first sample set's
// that holds one there.
const realdata::GroundSamples* winner(const std::vector<realdata::GroundSamples>& samples, int column, int row)
{
    for (const auto& s : samples)
        if (!s.is_void(column, row))
            return &s;
    return nullptr;
}

// The codes of a --full image against GDAL's elevations put through
// 1 + round((e - lo) x 65534 / (hi - lo)), lo and hi over the image's
// cells; 0 where GDAL has none. Where GDAL rounds to single precision, a
// cell within those roundings of a code boundary may be the code beside
// (counted as near a boundary).
Comparison compare_codes(const realdata::HeightField& image, const std::vector<realdata::GroundSamples>& samples)
{
    constexpr int reported = 5;
    long double lo = INFINITY, hi = -INFINITY;
    for (int row = 0; row < image.height; ++row)
        for (int column = 0; column < image.width; ++column)
            if (const auto* s = winner(samples, column, row)) {
                lo = std::min<long double>(lo, s->value(column, row));
                hi = std::max<long double>(hi, s->value(column, row));
            }
    const auto ulp = [](long double v) {
        const float f = static_cast<float>(std::fabs(v));
        return static_cast<long double>(std::nextafter(f, INFINITY) - f);
    };
    Comparison result;
    for (int row = 0; row < image.height; ++row)
        for (int column = 0; column < image.width; ++column) {
            const auto* s = winner(samples, column, row);
            int expected = 0;
            bool near = false;
            if (s) {
                const long double e = s->value(column, row);
                const long double v = hi == lo ? 0.0L : (e - lo) * 65534 / (hi - lo);
                expected = 1 + static_cast<int>(std::round(v));
                const long double slack = hi == lo ? 0.0L : (ulp(e) + ulp(lo) + ulp(hi)) * 65534 / (hi - lo);
                near = s->floating && std::fabs(v - std::floor(v) - 0.5L) <= slack;
            }
            const auto& pixel = image.pixels[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
            const int got = pixel[2] << 8 | pixel[1];
            if (got == expected && pixel[0] == 0xFF)
                ++result.matching;
            else if (near && std::abs(got - expected) == 1 && pixel[0] == 0xFF)
                ++result.near_boundary;
            else if (++result.unlike <= reported)
                ADD_FAILURE() << "column " << column << ", row " << row << " from the south: code " << got
                              << ", expected " << expected;
        }
    return result;
}

class PlacedByCoordinates : public testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_TOOL(realdata::gdal_translate_available(), "gdal_translate");
    }

    // Whether GDAL reads the whole raster of the file.
    bool gdal_reads(const fs::path& dem)
    {
        return realdata::gdal_translate({"-q", "-of", "AAIGrid", dem.string(), (dir / "probe.asc").string()},
                                        dir / "probe.log") == 0;
    }

    // Places the files with --geo and compares the image with GDAL's
    // rasters. `by_order`: the file's profiles all claim one x, where GDAL
    // puts them by their order from its corners; the image's column is
    // then compared with GDAL's first column, the first profile's.
    Comparison place_and_compare(const std::vector<fs::path>& dems, bool by_order = false, bool full = false)
    {
        const std::string out = "out.tga";
        std::vector<std::string> arguments{"-q", "--geo"};
        if (full)
            arguments.push_back("--full");
        std::vector<realdata::DemGeometry> geometries;
        for (const auto& dem : dems) {
            arguments.push_back(dem.string());
            geometries.push_back(realdata::dem_geometry(dem));
        }
        arguments.push_back(out);
        gdal_size = image_size = "-";
        const auto run = testsupport::run_quelltar_with(arguments, dir.path());
        EXPECT_EQ(run.status, 0) << run.err;
        auto grid = placed_grid(geometries);
        const auto first_gdal = realdata::gdal_elevations(dems.front(), dir.path());
        if (by_order) {
            EXPECT_EQ(grid.columns, 1);
            grid.x0 = (first_gdal.west_edge + first_gdal.column_spacing / 2) / grid.gdal_per_ground;
        }
        const auto image = realdata::read_height_field(dir / out);
        EXPECT_EQ(image.width, grid.columns);
        EXPECT_EQ(image.height, grid.rows);
        if (image.width != grid.columns || image.height != grid.rows)
            return {};
        std::vector<realdata::GroundSamples> samples;
        std::vector<realdata::Quantization> quantizations;
        for (const auto& dem : dems) {
            samples.push_back(realdata::gdal_at_ground(realdata::gdal_elevations(dem, dir.path()), grid));
            if (!by_order) {
                EXPECT_EQ(samples.back().unsampled_elevations, 0)
                    << dem << ": GDAL cells with an elevation outside the image";
            }
            quantizations.push_back(realdata::header_quantization(dem));
        }
        gdal_size = std::to_string(first_gdal.columns) + " x " + std::to_string(first_gdal.rows);
        image_size = std::to_string(image.width) + " x " + std::to_string(image.height);
        return full ? compare_codes(image, samples) : compare(image, samples, quantizations);
    }

    // Both roads: the levels, and full heights.
    std::array<Comparison, 2> place_both_ways(const std::vector<fs::path>& dems, bool by_order = false)
    {
        return {place_and_compare(dems, by_order), place_and_compare(dems, by_order, true)};
    }

    std::string generate(const std::string& quad)
    {
        const auto path = dir / (quad + ".dem");
        const std::string command = std::string("'") + QUELLTAR_EXAMPLE_DEM + "' '" + path.string() + "' " + quad;
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return path.string();
    }

    testsupport::TempDir dir;
    std::string gdal_size;
    std::string image_size;
};

// The real file whose profiles say they stand at one x, 72003 arc-seconds,
// where its corners and GDAL put them 3 apart from 68400: placed by their
// coordinates, the first profile takes the one column.
constexpr const char* profiles_at_one_x = "4619old_truncated.dem";

// Every real file that GDAL reads; the table of what each gives is printed.
TEST_F(PlacedByCoordinates, RealFilesAreGdalsRastersAtTheSameGroundCoordinates)
{
    if (!fs::exists(realdata_dir))
        GTEST_SKIP() << "no real data at " << realdata_dir;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(realdata_dir))
        if (entry.is_regular_file() && entry.path().extension() != ".md")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        if (!gdal_reads(file)) {
            std::printf("| %s | GDAL cannot read it |\n", file.filename().c_str());
            continue;
        }
        const auto both = place_both_ways({file}, file.filename() == profiles_at_one_x);
        for (const auto& compared : both) {
            std::printf("| %s | %s | %d matching | %d differing | %d near a boundary | %s | GDAL %s |\n",
                        file.filename().c_str(), &compared == &both[0] ? "--geo" : "--geo --full",
                        compared.matching, compared.unlike, compared.near_boundary, image_size.c_str(),
                        gdal_size.c_str());
            EXPECT_EQ(compared.unlike, 0);
            EXPECT_LE(compared.near_boundary * 100, compared.matching + compared.unlike);
        }
    }
}

// A source grid that GDAL writes as a DEM: in UTM or geographic, with
// voids, in whole metres or in centimetres (z resolution 0.01).
struct GdalFixture {
    const char* name;
    const char* srs;
    double west_edge;
    double south_edge;
    double spacing;
    const char* z_resolution;  // nullptr: whole metres
};

const GdalFixture gdal_fixtures[] = {
    {"utm, metres", "EPSG:32617", 500000.0, 4400000.0, 30.0, nullptr},
    {"utm, centimetres", "EPSG:32617", 500000.0, 4400000.0, 30.0, "0.01"},
    {"geographic, metres", "EPSG:4326", -120.0, 38.0, 3.0 / 3600.0, nullptr},
    {"geographic, centimetres", "EPSG:4326", -120.0, 38.0, 3.0 / 3600.0, "0.01"},
};

// Rows from the north: a relief with about one cell in nine a void, the
// voids at profile starts and ends among them.
std::vector<std::vector<double>> relief_with_voids(int columns, int rows)
{
    std::vector<std::vector<double>> grid(static_cast<std::size_t>(rows), std::vector<double>(static_cast<std::size_t>(columns)));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] =
                (r * 7 + c * 3) % 9 == 0 ? -32767 : 1000 + 37 * c + 11 * r + (r * c) % 17;
    return grid;
}

TEST_F(PlacedByCoordinates, GdalWrittenDemsAreGdalsRastersAtTheSameGroundCoordinates)
{
    for (const auto& fixture : gdal_fixtures) {
        SCOPED_TRACE(fixture.name);
        testsupport::write_file(dir / "source.asc",
                                realdata::ascii_grid_text(relief_with_voids(9, 40), fixture.west_edge,
                                                          fixture.south_edge, fixture.spacing, -32767));
        std::vector<std::string> arguments{"-q", "-a_srs", fixture.srs, "-of", "USGSDEM", "-co", "PRODUCT=DEFAULT"};
        if (fixture.z_resolution)
            arguments.insert(arguments.end(), {"-ot", "Float32", "-co", std::string("ZRESOLUTION=") + fixture.z_resolution});
        arguments.insert(arguments.end(), {(dir / "source.asc").string(), (dir / "gdal.dem").string()});
        ASSERT_EQ(realdata::gdal_translate(arguments, dir / "gdal.log"), 0) << testsupport::read_file(dir / "gdal.log");
        for (const auto& compared : place_both_ways({dir / "gdal.dem"})) {
            EXPECT_EQ(compared.unlike, 0);
            EXPECT_GT(compared.matching, 0);
            EXPECT_LE(compared.near_boundary * 100, compared.matching + compared.unlike);
        }
    }
}

// The generator's quads, whose profiles start at many northings beside
// void wedges, and its tiles in arc-seconds.
TEST_F(PlacedByCoordinates, GeneratedQuadsAreGdalsRastersAtTheSameGroundCoordinates)
{
    for (const std::string quad : {"utm-sw", "utm-se", "utm-nw", "utm-ne", "utm-block", "west", "east"}) {
        SCOPED_TRACE(quad);
        for (const auto& compared : place_both_ways({generate(quad)})) {
            EXPECT_EQ(compared.unlike, 0);
            EXPECT_GT(compared.matching, 0);
        }
    }
}

// Four quads placed together: at every cell the level of the first named
// quad that GDAL gives an elevation there, each with its own header's
// quantization, or the code of that elevation in one range over the
// image; the order named decides shared edges.
TEST_F(PlacedByCoordinates, FourQuadsTogetherAreEachQuadsRasterWhereItCovers)
{
    for (const std::vector<std::string>& order : {std::vector<std::string>{"utm-sw", "utm-se", "utm-nw", "utm-ne"},
                                                 std::vector<std::string>{"utm-ne", "utm-nw", "utm-se", "utm-sw"}}) {
        std::vector<fs::path> dems;
        for (const auto& quad : order)
            dems.push_back(generate(quad));
        for (const auto& compared : place_both_ways(dems)) {
            EXPECT_EQ(compared.unlike, 0);
            EXPECT_GT(compared.matching, 0);
        }
    }
}

}  // namespace
