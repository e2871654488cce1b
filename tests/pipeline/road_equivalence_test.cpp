// Cross-cutting: the fast roads of the readers, the stitch and the writer held to the reference operations.
#include "support/capture.h"
#include "support/dem_writer.h"
#include "frontend/quelltar.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

// The profile reader reads a file once where the second pass would read the
// very tokens of the first, and twice otherwise. Both roads must give the
// same run: standard output, standard error, image and status, on every
// file the tests can reach.
namespace {

namespace fs = std::filesystem;
using testsupport::DemHeader;
using testsupport::DemProfile;

struct RoadCase {
    std::string name;
    std::vector<std::string> files;  // one to convert, or two to stitch
};

void PrintTo(const RoadCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string read_bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<DemProfile> ramp_profiles(int count, int length, double datum = 0.0)
{
    std::vector<DemProfile> profiles;
    for (int p = 0; p < count; ++p) {
        DemProfile profile;
        profile.datum = datum;
        for (int k = 0; k < length; ++k)
            profile.elevations.push_back((p * 37 + k * 11) % 255);
        profiles.push_back(profile);
    }
    return profiles;
}

std::string standard_file()
{
    return testsupport::dem_file(DemHeader{}, ramp_profiles(5, 9));
}

// Stored integers at a z resolution of 0.1 and a range in true elevations:
// the levels come from the true elevations, which only the whole file decides.
std::string true_elevations_file()
{
    DemHeader header;
    header.resolution[2] = 0.1;
    header.min_elevation = 100.0;
    header.max_elevation = 125.4;
    return testsupport::dem_file(header, ramp_profiles(4, 8, 100.0));
}

// A local datum that puts the true elevations outside the range: the stored
// integers win.
std::string stored_elevations_with_a_datum_file()
{
    return testsupport::dem_file(DemHeader{}, ramp_profiles(4, 8, 5000.0));
}

std::string truncated_file()
{
    const std::string whole = standard_file();
    return whole.substr(0, whole.size() - 1024 - 300);
}

// Longer than the grids hold as designed, so that they grow while read.
std::string long_profiles_file()
{
    std::vector<DemProfile> profiles = ramp_profiles(3, 1600);
    profiles[1].elevations.resize(1700, 7);
    return testsupport::dem_file(DemHeader{}, profiles);
}

std::string newer_layout_file()
{
    DemHeader header;
    header.newer_layout = true;
    return testsupport::dem_file(header, ramp_profiles(3, 6), {"\r\n"});
}

std::string misordered_file()
{
    std::vector<DemProfile> profiles = ramp_profiles(3, 5);
    profiles[2].column = 7;
    return testsupport::dem_file(DemHeader{}, profiles);
}

// Line ends inside the header's fixed fields move every byte count after them.
std::string line_ends_in_the_header_file()
{
    std::string file = standard_file();
    file[200] = '\n';
    return file;
}

// Profiles of the given lengths: short ones leave no-data runs at the row
// ends of a stitched half, which its repair stretches away.
std::string ragged_file(const std::vector<int>& lengths)
{
    std::vector<DemProfile> profiles = ramp_profiles(static_cast<int>(lengths.size()), 0);
    for (std::size_t p = 0; p < lengths.size(); ++p)
        for (int k = 0; k < lengths[p]; ++k)
            profiles[p].elevations.push_back((static_cast<int>(p) * 29 + k * 7) % 250);
    return testsupport::dem_file(DemHeader{}, profiles);
}

std::vector<RoadCase> cases()
{
    std::vector<RoadCase> all = {
        {"StandardLayout", {standard_file()}},
        {"TrueElevationsWin", {true_elevations_file()}},
        {"StoredElevationsWinBesideADatum", {stored_elevations_with_a_datum_file()}},
        {"EndsInsideAProfile", {truncated_file()}},
        {"ProfilesLongerThanTheGrids", {long_profiles_file()}},
        {"NewerLayoutRecord", {newer_layout_file()}},
        {"ProfileOutOfOrder", {misordered_file()}},
        {"LineEndInTheHeader", {line_ends_in_the_header_file()}},
        {"StitchOfTwoTiles",
         {standard_file(), testsupport::dem_file(testsupport::tile_east_of(DemHeader{}),
                                                 ramp_profiles(5, 9))}},
        {"StitchWithTrueElevationsEast", {standard_file(), true_elevations_file()}},
        {"StitchWithTrueElevationsWest", {true_elevations_file(), standard_file()}},
        // Rows beyond the east tile's end, over several bands of image rows.
        {"StitchEastShorterOverManyRows", {ragged_file({40, 40, 40, 40, 40, 40}),
                                           ragged_file({23, 23, 23, 23, 23})}},
        {"StitchEastLongerAndWider", {ragged_file({20, 20, 20, 20}),
                                      ragged_file({45, 45, 45, 45, 45, 45, 45})}},
        // West rows lead with no-data, east rows trail with runs longer than
        // half the row, whose stretch reads the cell before the row's first.
        {"StitchRaggedRowEnds", {ragged_file({10, 10, 10, 40, 40, 33}),
                                 ragged_file({30, 40, 10, 10, 10})}},
        {"StitchOfProfilesLongerThanTheGrids", {long_profiles_file(), long_profiles_file()}},
    };
    const auto add_folder = [&](const fs::path& folder, const std::string& prefix) {
        if (!fs::is_directory(folder))
            return;
        std::vector<fs::path> paths;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.is_regular_file() && entry.path().extension() != ".md")
                paths.push_back(entry.path());
        std::sort(paths.begin(), paths.end());
        for (const fs::path& path : paths) {
            std::string name = prefix;
            for (char c : path.filename().string())
                if (std::isalnum(static_cast<unsigned char>(c)))
                    name += c;
            all.push_back({name, {read_bytes(path)}});
        }
    };
    add_folder(fs::path(QUELLTAR_SOURCE_DIR) / "tests/fuzz/corpus/single", "Corpus");
    add_folder(QUELLTAR_REALDATA_DIR, "Real");
    return all;
}

struct RoadRun {
    testsupport::RunResult run;
    std::string image;
};

RoadRun run_road(const RoadCase& c, bool two_passes, bool error_into_output)
{
    testsupport::TempDir dir;
    const char* names[] = {"west.dem", "east.dem"};
    for (std::size_t k = 0; k < c.files.size(); ++k)
        testsupport::write_file(dir / names[k], c.files[k]);
    testsupport::RunSetup setup;
    setup.error_into_output = error_into_output;
    setup.two_passes = two_passes;
    const std::string input = c.files.size() == 1
                                  ? testsupport::mode1_input("west.dem", "out.tga")
                                  : testsupport::mode2_input("west.dem", "east.dem", "out.tga");
    RoadRun result{testsupport::run_quelltar_set_up(setup, input, dir.path()), ""};
    if (fs::exists(dir / "out.tga"))
        result.image = read_bytes(dir / "out.tga");
    return result;
}

class ProfileReaderRoads : public testing::TestWithParam<RoadCase> {};

void expect_same_run(const RoadRun& once, const RoadRun& twice)
{
    EXPECT_EQ(once.run.status, twice.run.status);
    EXPECT_EQ(once.run.signal, twice.run.signal);
    EXPECT_EQ(once.run.out, twice.run.out);
    EXPECT_EQ(once.run.err, twice.run.err);
    EXPECT_TRUE(once.image == twice.image) << "the images differ (" << once.image.size()
                                           << " and " << twice.image.size() << " bytes)";
}

// Once with standard error apart, once with it in standard output as with
// 2>&1, where the order of the warnings among the dialogue shows.
TEST_P(ProfileReaderRoads, OneScanAndTwoPassesGiveTheSameRun)
{
    for (const bool error_into_output : {false, true}) {
        SCOPED_TRACE(error_into_output ? "2>&1" : "standard error apart");
        const RoadRun once = run_road(GetParam(), false, error_into_output);
        const RoadRun twice = run_road(GetParam(), true, error_into_output);
        expect_same_run(once, twice);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ProfileReaderRoads, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<RoadCase>& info) {
                             return info.param.name;
                         });

// Profiles of `length` elevations, each cell its own level but for a few
// that repeat: a cell put in another's place shows.
std::string block_tile(int count, int length, int seed)
{
    std::vector<DemProfile> profiles;
    for (int p = 0; p < count; ++p) {
        DemProfile profile;
        for (int k = 0; k < length; ++k)
            profile.elevations.push_back((seed + p * 41 + k * 13 + p * k) % 254);
        profiles.push_back(profile);
    }
    return testsupport::dem_file(DemHeader{}, profiles);
}

// The image as the conversion's steps go one by one: both passes into the
// raw grid, its rotation and mirror image, and for a stitch each half's
// chop and repair and the combined grid, then the pixels row by row.
std::string reference_steps_image(const std::vector<fs::path>& files, const fs::path& image)
{
    quelltar dem{quelltar::unattended};
    testsupport::Capture out(stdout);
    testsupport::Capture err(stderr);
    dem.outfile1.open(image, std::ios::binary | std::ios::trunc);
    DemStream* const streams[] = {&dem.infile1, &dem.infile2};
    int16_t* const counts[] = {&dem.rows, &dem.rows2};
    int16_t* const limits[] = {&dem.array_limit, &dem.array_limit2};
    unsigned char*** const halves[] = {&dem.mirror_array, &dem.mirror_array2};
    const int16_t height = quelltar::max_profile_length;
    for (std::size_t k = 0; k < files.size(); ++k) {
        DemStream& in = *streams[k];
        dem.reading = k;
        dem.tiles[k].file_name = files[k].string();
        in.open(files[k].string());
        dem.Common_Functions(in, *counts[k]);
        const int16_t rows = *counts[k];
        if (!dem.raw_array) {
            dem.raw_array = dem.New_Row_Table(rows, height);
            dem.allocate(dem.raw_array, rows, height);
            dem.processed_array = dem.New_Row_Table(height, rows);
            dem.allocate2(dem.processed_array, height, rows);
        }
        *limits[k] = dem.FindMaxColumn(in, rows);
        in.close();
        in.open(files[k].string());
        dem.More_Common_Functions(in, rows, *limits[k]);
        if (files.size() == 1) {
            dem.mirror_array = dem.New_Row_Table(height, rows);
            dem.allocate2(dem.mirror_array, height, rows);
            dem.reflect_array(dem.processed_array, dem.mirror_array, dem.array_limit, rows);
            dem.WriteHeaderData(dem.outfile1, dem.array_limit, rows);
            dem.Write_to_File(dem.outfile1, dem.array_limit, rows, dem.mirror_array);
        } else {
            dem.Make_Stitch_Half(*halves[k], rows, *limits[k], height);
        }
    }
    if (files.size() == 2) {
        const int16_t scratch1 = static_cast<int16_t>(dem.rows + dem.rows2);
        dem.Combine_Halves(scratch1, height);
        dem.WriteHeaderData(dem.outfile1, dem.array_limit, scratch1);
        dem.Write_to_File(dem.outfile1, dem.array_limit, scratch1, dem.combined_array);
    }
    dem.outfile1.close();
    return read_bytes(image);
}

class ReferenceSteps : public testing::TestWithParam<RoadCase> {};

// Tiles of whole 16 x 16 blocks and a part of one at their edges, which
// the image is transposed in; the program's image on both roads is the
// image of the steps.
TEST_P(ReferenceSteps, GiveTheProgramsImage)
{
    testsupport::TempDir dir;
    const char* names[] = {"west.dem", "east.dem"};
    std::vector<fs::path> paths;
    for (std::size_t k = 0; k < GetParam().files.size(); ++k) {
        paths.push_back(dir / names[k]);
        testsupport::write_file(paths.back(), GetParam().files[k]);
    }
    const std::string expected = reference_steps_image(paths, dir / "steps.tga");
    ASSERT_GT(expected.size(), 18u);
    for (const bool two_passes : {false, true}) {
        SCOPED_TRACE(two_passes ? "two passes" : "one scan");
        const RoadRun road = run_road(GetParam(), two_passes, false);
        EXPECT_EQ(road.run.status, 0) << road.run.err;
        EXPECT_TRUE(road.image == expected) << "the images differ (" << road.image.size()
                                            << " and " << expected.size() << " bytes)";
    }
}

INSTANTIATE_TEST_SUITE_P(
    WholeBlocks, ReferenceSteps,
    testing::Values(RoadCase{"Single40By40", {block_tile(40, 40, 3)}},
                    RoadCase{"Single35By37", {block_tile(35, 37, 5)}},
                    RoadCase{"Stitch40By40Beside35By37",
                             {block_tile(40, 40, 3), block_tile(35, 37, 5)}},
                    // Image rows across two band boundaries and a part band.
                    RoadCase{"Stitch40By150Beside35By140",
                             {block_tile(40, 150, 3), block_tile(35, 140, 5)}},
                    RoadCase{"StitchRaggedRowEnds", {ragged_file({10, 10, 10, 40, 40, 33}),
                                                     ragged_file({30, 40, 10, 10, 10})}}),
    [](const testing::TestParamInfo<RoadCase>& info) { return info.param.name; });

}  // namespace
