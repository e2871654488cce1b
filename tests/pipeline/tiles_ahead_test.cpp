#include "support/dem_writer.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

constexpr int tile_count = 8;
constexpr int profiles_per_tile = 60;
constexpr int elevations_per_profile = 80;
constexpr double spacing = 3.0;  // arc-seconds
constexpr int run_limit_seconds = 60;

// What is wrong with a tile of the row, if anything.
enum class Quirk { none, profile_out_of_order, cut_inside_profiles, no_elevations, other_zone };

std::string quad_name(int k)
{
    return "TILE " + std::to_string(k + 1);
}

// Tile k of a row of geographic tiles in arc-seconds, each west of the
// next, its name field "TILE k + 1".
std::string row_tile(int k, Quirk quirk)
{
    testsupport::DemHeader header;
    header.name = quad_name(k);
    header.reference_system = quirk == Quirk::other_zone ? 1 : 0;
    header.zone = quirk == Quirk::other_zone ? 17 : 0;
    header.ground_units = 3;
    header.resolution = {spacing, spacing, 1.0};
    header.min_elevation = 0;
    header.max_elevation = 900;
    const double west = -100 * 3600.0 + k * profiles_per_tile * spacing;
    const double south = 40 * 3600.0;
    std::vector<testsupport::DemProfile> profiles;
    for (int p = 0; p < profiles_per_tile; ++p) {
        testsupport::DemProfile profile;
        profile.x = west + spacing * p;
        profile.y = south;
        if (quirk == Quirk::profile_out_of_order && p == 20)
            profile.column = 40;
        const int length = quirk == Quirk::no_elevations ? 0 : elevations_per_profile;
        for (int e = 0; e < length; ++e)
            profile.elevations.push_back((k * 97 + p * 13 + e * 7) % 900);
        profiles.push_back(profile);
    }
    std::string file = testsupport::dem_file(header, profiles);
    if (quirk == Quirk::cut_inside_profiles)
        file.resize(file.size() * 2 / 3);
    return file;
}

// The row written into `dir`, tile k with quirks[k]; the tiles' names.
std::vector<std::string> write_row(const fs::path& dir, const std::vector<Quirk>& quirks)
{
    std::vector<std::string> names;
    for (int k = 0; k < tile_count; ++k) {
        names.push_back("t" + std::to_string(k + 1) + ".dem");
        testsupport::write_file(dir / names.back(), row_tile(k, quirks[static_cast<std::size_t>(k)]));
    }
    return names;
}

// A run on the row, standard error into standard output as with 2>&1.
testsupport::RunResult run_row(const fs::path& dir, const std::vector<std::string>& names,
                               const std::vector<std::string>& options, bool two_passes = false)
{
    testsupport::RunSetup setup;
    setup.arguments = {"--geo", "-f"};
    setup.arguments.insert(setup.arguments.end(), options.begin(), options.end());
    setup.arguments.insert(setup.arguments.end(), names.begin(), names.end());
    setup.arguments.push_back("out.png");
    setup.error_into_output = true;
    setup.two_passes = two_passes;
    return testsupport::run_quelltar_set_up(setup, "", dir, run_limit_seconds);
}

// Where tile k's report begins in the output: its name field's line.
std::size_t report_of(const std::string& out, int k)
{
    return out.find("Quad name field: " + quad_name(k) + "\n");
}

const std::vector<std::string> thread_counts[] = {{"-j", "1"}, {"--jobs=3"}, {}};

// The tiles are read ahead on the run's threads, yet every tile's report
// and warnings come in its turn, as one thread gives them: the warning of
// the tile whose profiles are out of order after its own report and before
// the next tile's, the cut tile's likewise; the same bytes whatever the
// threads, the two-pass reading included.
TEST(TilesAhead, ReportsAndWarningsComeInTheTurnOfTheirTile)
{
    TempDir dir;
    std::vector<Quirk> quirks(tile_count, Quirk::none);
    quirks[2] = Quirk::profile_out_of_order;
    quirks[5] = Quirk::cut_inside_profiles;
    const std::vector<std::string> names = write_row(dir.path(), quirks);
    std::vector<std::string> outputs;
    for (const std::vector<std::string>& jobs : thread_counts) {
        const auto run = run_row(dir.path(), names, jobs);
        ASSERT_EQ(run.status, 0) << run.out;
        outputs.push_back(run.out);
    }
    const std::string& out = outputs[0];
    for (int k = 0; k + 1 < tile_count; ++k)
        ASSERT_LT(report_of(out, k), report_of(out, k + 1)) << out;
    const std::size_t out_of_order = out.find("quelltar: " + names[2]);
    const std::size_t cut = out.find("quelltar: " + names[5]);
    EXPECT_GT(out_of_order, report_of(out, 2)) << out;
    EXPECT_LT(out_of_order, report_of(out, 3)) << out;
    EXPECT_GT(cut, report_of(out, 5)) << out;
    EXPECT_LT(cut, report_of(out, 6)) << out;
    EXPECT_EQ(outputs[1], out);
    EXPECT_EQ(outputs[2], out);
    EXPECT_EQ(run_row(dir.path(), names, {}, true).out, out) << "the two-pass reading";
}

// A tile that ends the run ends it in its turn, whatever the threads: after
// the reports of the tiles before it and as much of its own as one thread
// gives, with no report of the tiles after it and no image. A tile without
// elevations reports its header and its profiles first; one that cannot be
// placed with the first, its header alone; a warning under --strict, the
// tile's report up to it.
TEST(TilesAhead, TileThatEndsTheRunEndsItInItsTurn)
{
    struct Case {
        const char* label;
        Quirk quirk;
        std::vector<std::string> options;
        const char* last_line;  // the output's last line but the error
    };
    const Case cases[] = {
        {"no elevations", Quirk::no_elevations, {}, "columns is  :0"},
        {"another zone", Quirk::other_zone, {}, "rows is:  60"},
        {"strict warning", Quirk::profile_out_of_order, {"--strict"}, "Processing...."},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::vector<Quirk> quirks(tile_count, Quirk::none);
        quirks[4] = c.quirk;
        const std::vector<std::string> names = write_row(dir.path(), quirks);
        std::vector<std::string> outputs;
        for (const std::vector<std::string>& jobs : thread_counts) {
            std::vector<std::string> options = c.options;
            options.insert(options.end(), jobs.begin(), jobs.end());
            const auto run = run_row(dir.path(), names, options);
            EXPECT_EQ(run.status, 1) << c.label;
            EXPECT_FALSE(fs::exists(dir.path() / "out.png")) << c.label;
            outputs.push_back(run.out);
        }
        const std::string& out = outputs[0];
        EXPECT_NE(report_of(out, 3), std::string::npos) << c.label << "\n" << out;
        EXPECT_NE(report_of(out, 4), std::string::npos) << c.label << "\n" << out;
        EXPECT_EQ(report_of(out, 5), std::string::npos) << c.label << "\n" << out;
        const std::size_t error = out.rfind("quelltar: ");
        ASSERT_NE(error, std::string::npos) << c.label << "\n" << out;
        EXPECT_NE(out.find(names[4], error), std::string::npos) << c.label << "\n" << out;
        const std::string before_error = out.substr(0, out.find_last_not_of('\n', error - 1) + 1);
        EXPECT_EQ(before_error.substr(before_error.rfind('\n') + 1), c.last_line) << c.label << "\n" << out;
        EXPECT_EQ(outputs[1], out) << c.label;
        EXPECT_EQ(outputs[2], out) << c.label;
    }
}

}  // namespace
