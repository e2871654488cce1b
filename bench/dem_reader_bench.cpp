#include "dem_writer.h"
#include "quelltar.h"
#include "run_program.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A full-size 3-arc-second block: 1201 profiles of 1201 elevations.
constexpr int profile_count = 1201;
constexpr int profile_length = 1201;

// Elevations from sea level to this height, so that every field is six
// characters wide at most and levels cover the whole range.
constexpr int highest_elevation = 4000;

struct GeneratedDem {
    testsupport::TempDir dir;
    std::string path;

    GeneratedDem() : path((dir / "block.dem").string())
    {
        std::vector<std::vector<int>> columns(profile_count, std::vector<int>(profile_length));
        for (int c = 0; c < profile_count; ++c)
            for (int r = 0; r < profile_length; ++r)
                columns[c][r] = (c * 7 + r * 13) % (highest_elevation + 1);
        testsupport::write_file(path,
                                testsupport::dem_from_columns(columns, 0.0, highest_elevation));
    }
};

const GeneratedDem& generated_dem()
{
    static const GeneratedDem dem;
    return dem;
}

// The header report and the longest-profile line would fill the console
// once for every iteration; they go to /dev/null while the reader runs.
class QuietConsole {
public:
    QuietConsole() : saved_(dup(STDOUT_FILENO))
    {
        std::fflush(stdout);
        const int null_device = open("/dev/null", O_WRONLY);
        dup2(null_device, STDOUT_FILENO);
        close(null_device);
    }
    ~QuietConsole()
    {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }
    QuietConsole(const QuietConsole&) = delete;
    QuietConsole& operator=(const QuietConsole&) = delete;

private:
    int saved_;
};

// Both passes over the file, as a single-file conversion reads it: header
// and first pass on one stream, then the second pass on the reopened file
// into grids made beforehand.
void BM_BothPassesOverFullBlock(benchmark::State& state)
{
    const GeneratedDem& dem_file = generated_dem();
    quelltar dem{quelltar::unattended};
    dem.infileName = dem_file.path;
    dem.raw_array = dem.New_Row_Table(profile_count, quelltar::max_profile_length);
    dem.allocate(dem.raw_array, profile_count, quelltar::max_profile_length);
    dem.processed_array = dem.New_Row_Table(quelltar::max_profile_length, profile_count);
    dem.allocate2(dem.processed_array, quelltar::max_profile_length, profile_count);

    for (auto _ : state) {
        QuietConsole quiet;
        std::ifstream first(dem_file.path, std::ios::in | std::ios::binary);
        dem.Common_Functions(first, dem.rows);
        dem.array_limit = dem.FindMaxColumn(first, dem.rows);
        std::ifstream second(dem_file.path, std::ios::in | std::ios::binary);
        dem.More_Common_Functions(second, dem.rows, dem.array_limit);
        benchmark::DoNotOptimize(dem.processed_array[dem.array_limit][dem.rows]);
    }
    if (dem.rows != profile_count || dem.array_limit != profile_length)
        state.SkipWithError("the generated file was not read as 1201 by 1201");
    state.SetItemsProcessed(state.iterations() * int64_t{profile_count} * profile_length);
    state.SetLabel("items = elevations of the file, read through both passes");
}

}  // namespace

BENCHMARK(BM_BothPassesOverFullBlock)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
