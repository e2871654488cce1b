#include "support/dem_writer.h"
#include "plain_dem.h"
#include "frontend/quelltar.h"
#include "support/run_program.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

// The DEM reader's two passes over a full-size file, each against the plain
// reading of bench/plain_dem.h over the same bytes. Every iteration runs
// both, in turn first, so that they share the machine's state; the time
// shown is the reader's, and the counter reader/reference is the reader's
// total time over the reference's.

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

template <class Work>
double seconds_of(Work& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template <class Reader, class Reference>
void run_paired(benchmark::State& state, Reader reader, Reference reference)
{
    QuietConsole quiet;
    double reader_seconds = 0.0;
    double reference_seconds = 0.0;
    bool reader_first = true;
    for (auto _ : state) {
        double reader_time;
        if (reader_first) {
            reader_time = seconds_of(reader);
            reference_seconds += seconds_of(reference);
        } else {
            reference_seconds += seconds_of(reference);
            reader_time = seconds_of(reader);
        }
        reader_first = !reader_first;
        reader_seconds += reader_time;
        state.SetIterationTime(reader_time);
    }
    state.counters["reference_ms"] = 1000.0 * reference_seconds / state.iterations();
    state.counters["reader/reference"] = reader_seconds / reference_seconds;
    state.SetItemsProcessed(state.iterations() * int64_t{profile_count} * profile_length);
}

// A converter with the header read and the raw grid made, as a single-file
// conversion has them when its second pass begins.
struct ReaderAtSecondPass {
    quelltar dem{quelltar::unattended};

    explicit ReaderAtSecondPass(const std::string& path)
    {
        QuietConsole quiet;
        dem.tiles[0].file_name = path;
        DemStream first(path);
        dem.Common_Functions(first, dem.rows);
        dem.array_limit = dem.FindMaxColumn(first, dem.rows);
        dem.raw_array = dem.New_Row_Table(dem.rows, quelltar::max_profile_length);
        dem.allocate(dem.raw_array, dem.rows, quelltar::max_profile_length);
    }

    void second_pass(const std::string& path)
    {
        DemStream second(path);
        dem.Find_Position(second);
        dem.WriteImageData(second, dem.rows, dem.colormap_slope, dem.colormap_intercept,
                           dem.raw_array, dem.array_limit);
    }

    // Whether the raw grid holds, profile by profile, the reference's levels.
    bool holds(const std::vector<uint8_t>& levels) const
    {
        for (int p = 0; p < dem.rows; ++p)
            if (std::memcmp(dem.raw_array[p + 1] + 1, levels.data() + p * dem.array_limit,
                            dem.array_limit) != 0)
                return false;
        return true;
    }
};

void BM_HeaderAndFirstPass(benchmark::State& state)
{
    const std::string& path = generated_dem().path;
    quelltar dem{quelltar::unattended};
    dem.tiles[0].file_name = path;
    int reference_longest = 0;
    run_paired(
        state,
        [&] {
            DemStream first(path);
            dem.Common_Functions(first, dem.rows);
            dem.array_limit = dem.FindMaxColumn(first, dem.rows);
        },
        [&] {
            plain::DemFile first(path.c_str());
            const plain::Header header = plain::read_header(first);
            reference_longest = plain::longest_profile(first, header.profile_count);
        });
    if (dem.rows != profile_count || dem.array_limit != profile_length ||
        reference_longest != profile_length)
        state.SkipWithError("the generated file was not read as 1201 by 1201");
}

void BM_SecondPass(benchmark::State& state)
{
    const std::string& path = generated_dem().path;
    ReaderAtSecondPass reader(path);
    plain::Header header;
    header.profile_count = reader.dem.rows;
    header.slope = reader.dem.colormap_slope;
    header.intercept = reader.dem.colormap_intercept;
    std::vector<uint8_t> levels;
    run_paired(
        state, [&] { reader.second_pass(path); },
        [&] {
            plain::DemFile second(path.c_str());
            plain::skip_header(second);
            plain::read_levels(second, header, reader.dem.array_limit, levels);
        });
    if (!reader.holds(levels))
        state.SkipWithError("the reader's levels differ from the reference's");
}

void BM_BothPasses(benchmark::State& state)
{
    const std::string& path = generated_dem().path;
    ReaderAtSecondPass reader(path);
    std::vector<uint8_t> levels;
    run_paired(
        state,
        [&] {
            DemStream first(path);
            reader.dem.Common_Functions(first, reader.dem.rows);
            reader.dem.array_limit = reader.dem.FindMaxColumn(first, reader.dem.rows);
            reader.second_pass(path);
        },
        [&] {
            plain::DemFile first(path.c_str());
            const plain::Header header = plain::read_header(first);
            const int longest = plain::longest_profile(first, header.profile_count);
            plain::DemFile second(path.c_str());
            plain::skip_header(second);
            plain::read_levels(second, header, longest, levels);
        });
    if (!reader.holds(levels))
        state.SkipWithError("the reader's levels differ from the reference's");
}

}  // namespace

BENCHMARK(BM_HeaderAndFirstPass)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SecondPass)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BothPasses)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
