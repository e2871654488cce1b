// Cross-cutting: the faults around a run (signals, failed writes, closed streams) through the whole program.
#include "support/transcript.h"

#include "support/dem_writer.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <ostream>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Faults around a run, each made to happen for real: a read that fails at
// one byte of the input and a close that fails (through the fault shim),
// signals sent while the image is being made, limits on file size and
// descriptors, pipes whose reader leaves, standard descriptors closed at the
// start, names retargeted and files replaced while the run holds them,
// other runs on the same output, a folder deeper than PATH_MAX, a run
// without /proc. Each row says what standard error holds, how the run ends
// and which files its folder holds afterwards: an output's name holds its
// old file or a whole new image, and no temporary image is left.

namespace {

namespace fs = std::filesystem;
using testsupport::RunResult;
using testsupport::RunSetup;

// Bounds a run that should end by itself, and a wait for a moment of a run.
constexpr int run_limit_seconds = 60;
constexpr std::chrono::seconds patience{30};

// A run that a signal ends has no exit status.
constexpr int no_status = -1;

// A real-time signal (SIGRTMIN + 3 under the GNU C library), which ends a
// program by default.
constexpr int real_time_signal = 34 + 3;

// A TGA file: an 18-byte header, then blue, green and red for each pixel;
// blue is 255 in every pixel of a height field.
constexpr std::size_t tga_header_length = 18;
constexpr std::size_t pixel_length = 3;

// Two profiles of three elevations.
std::string small_dem()
{
    return testsupport::dem_from_columns({{10, 20, 30}, {40, 50, 60}}, 0, 254);
}

// The first profile of small_dem: its type B record takes the 1024 bytes
// from byte 1024 (counted from 0) on, 144 bytes of counts and coordinates,
// three elevations of six bytes each and blanks to the end of the block.
// The sweep takes every byte of it and the first byte of the next profile.
constexpr int first_profile_offset = 1024;
constexpr int first_profile_bytes = 1024 + 1;

// `size` profiles of `size` elevations: an image of size x size pixels.
std::string square_dem(int size)
{
    std::vector<std::vector<int>> columns(static_cast<std::size_t>(size));
    for (int c = 0; c < size; ++c)
        for (int e = 0; e < size; ++e)
            columns[static_cast<std::size_t>(c)].push_back((c + e) % 255);
    return testsupport::dem_from_columns(columns, 0, 254);
}

// `size` profiles of `size` elevations, 30 m apart as the header's
// resolution says: a size x size grid where the profiles are placed.
std::string placed_square_dem(int size)
{
    std::vector<testsupport::DemProfile> profiles(static_cast<std::size_t>(size));
    for (int c = 0; c < size; ++c) {
        testsupport::DemProfile& profile = profiles[static_cast<std::size_t>(c)];
        profile.x = 500000.0 + 30.0 * c;
        profile.y = 4400000.0;
        for (int e = 0; e < size; ++e)
            profile.elevations.push_back((c + e) % 255);
    }
    return testsupport::dem_file({}, profiles);
}

// A DEM that takes the program a while to convert, which gives a test its
// moment: 3000 profiles of 1500 elevations, 27 MB, a 13.5 MB image.
constexpr int slow_profiles = 3000;
constexpr int slow_elevations = 1500;

// slow.dem read from a slow disk: each read of its 256 KiB waits this
// long, so that a run of it lasts a while however fast the machine.
RunSetup reading_slowly()
{
    RunSetup setup;
    setup.environment = testsupport::with_fault("QUELLTAR_SLOW_READ=slow.dem:3");
    return setup;
}

const std::string& slow_dem()
{
    static const std::string file = [] {
        testsupport::DemProfile profile;
        for (int e = 0; e < slow_elevations; ++e)
            profile.elevations.push_back(e % 255);
        const std::string first = testsupport::type_b_record(profile, 1);
        // The column identifier is the second six-byte field of a record.
        constexpr std::size_t column_field = 6;
        std::string dem = testsupport::type_a_record(testsupport::DemHeader{}, slow_profiles);
        for (int place = 1; place <= slow_profiles; ++place)
            dem += std::string(first).replace(column_field, 6, testsupport::dem_integer(place));
        return dem;
    }();
    return file;
}

// Three profiles in the standard layout, the second of which names column
// 5 instead of 2, cut inside the third: a file that converts with two
// warnings, one in each pass.
std::string warning_dem()
{
    std::vector<testsupport::DemProfile> profiles(3);
    profiles[0].elevations = {1, 2, 3, 4, 5};
    profiles[1].elevations = {7, 6, 5, 4, 3, 2, 1};
    profiles[1].column = 5;
    profiles[2].elevations = {9, 8, 7, 6, 5, 4};
    const std::string whole = testsupport::dem_file(testsupport::DemHeader{}, profiles);
    constexpr std::size_t record = 1024;
    return whole.substr(0, 3 * record + 144 + 2 * 6);
}

// One arrangement of a row: the files of its folder and how the program is
// run among them.
struct Scene {
    testsupport::TempDir dir;
    std::string label = "the run";           // names the variant in a failure
    std::map<std::string, std::string> kept;  // files the run must leave as they are
    bool dialogue_captured = true;
    std::function<RunResult()> run;
    std::string skip;                 // why the machine cannot make the row, if it cannot
    std::function<void()> check_after;  // what the row checks beyond the table's columns

    fs::path operator/(const std::string& name) const { return dir / name; }

    void write(const std::string& name, const std::string& bytes)
    {
        testsupport::write_file(dir / name, bytes);
        kept[name] = bytes;
    }

    void start(RunSetup setup, const std::string& input)
    {
        run = [this, setup, input] {
            return testsupport::run_quelltar_set_up(setup, input, dir.path(), run_limit_seconds);
        };
    }

    void start(const std::string& input) { start(RunSetup{}, input); }
};

// The files that the process holds open, as /proc names them.
std::vector<std::string> open_files(pid_t program)
{
    std::vector<std::string> targets;
    std::error_code ignored;
    const fs::path folder = "/proc/" + std::to_string(program) + "/fd";
    for (const auto& entry : fs::directory_iterator(folder, ignored)) {
        const fs::path target = fs::read_symlink(entry.path(), ignored);
        if (!ignored)
            targets.push_back(target.string());
    }
    return targets;
}

// Whether the name is one the run gives a temporary image: hidden, or none
// at all (an unnamed file shows as deleted).
bool is_temporary_image(const std::string& target)
{
    return target.find("/.quelltar-") != std::string::npos ||
           target.find(" (deleted)") != std::string::npos;
}

// Waits until the condition holds of the files the process holds open.
bool holds_open(pid_t program, const std::function<bool(const std::string&)>& wanted)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        const std::vector<std::string> targets = open_files(program);
        if (std::any_of(targets.begin(), targets.end(), wanted))
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Waits until the run writes its image: it has accepted the output's name,
// and the conversion follows at once. (A run that wrote into the output's
// own file would hold that open.)
bool writes_its_image(pid_t program)
{
    return holds_open(program, [](const std::string& target) {
        return is_temporary_image(target) || fs::path(target).extension() == ".tga";
    });
}

// Whether the process has not ended yet; it is left to be waited for.
bool still_running(pid_t program)
{
    siginfo_t ended{};
    return waitid(P_PID, static_cast<id_t>(program), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           ended.si_pid == 0;
}

void signal_while_converting(pid_t program, int signal_number)
{
    ASSERT_TRUE(writes_its_image(program)) << "the run never made its image";
    ASSERT_TRUE(still_running(program)) << "the run ended before the signal";
    kill(program, signal_number);
}

// Waits until the process has ended, leaving it to be waited for.
void wait_for_the_end(pid_t program)
{
    siginfo_t ended{};
    waitid(P_PID, static_cast<id_t>(program), &ended, WEXITED | WNOWAIT);
}

// The environment where the file system makes no unnamed files, so that the
// image is written under a hidden name.
constexpr const char* no_unnamed_files = "QUELLTAR_NO_TMPFILE=1";

// The old content of an output that must outlive a run that fails.
const std::string precious = "PRECIOUS";

void retarget(const fs::path& link, const std::string& target)
{
    fs::remove(link);
    fs::create_symlink(target, link);
}

// Reads a little of the pipe as its reader, then leaves.
void read_a_little(const fs::path& fifo)
{
    constexpr std::size_t taken = 100;
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::size_t got = 0;
    char bytes[taken];
    pollfd ready{reader, POLLIN, 0};
    while (got < taken && poll(&ready, 1, static_cast<int>(patience.count() * 1000)) == 1) {
        const ssize_t now = read(reader, bytes, taken - got);
        if (now <= 0)
            break;
        got += static_cast<std::size_t>(now);
    }
    close(reader);
    EXPECT_EQ(got, taken) << "the run wrote too little to its pipe";
}

void read_error_at(Scene& scene, int opening, int variant)
{
    const int offset = first_profile_offset + variant;
    scene.write("in.dem", small_dem());
    scene.label = "the read of byte " + std::to_string(offset) + " fails from opening " +
                  std::to_string(opening) + " of in.dem on";
    RunSetup setup;
    setup.environment = testsupport::with_fault("QUELLTAR_FAIL_READ=in.dem:" +
                                                std::to_string(opening) + ":" +
                                                std::to_string(offset));
    // A second opening happens only where the file is read twice.
    setup.two_passes = opening > 1;
    scene.start(setup, testsupport::mode1_input("in.dem", "out.tga"));
}

void read_error_in_the_first_pass(Scene& scene, int variant)
{
    read_error_at(scene, 1, variant);
}

void read_error_in_the_second_pass(Scene& scene, int variant)
{
    read_error_at(scene, 2, variant);
}

// Variant 1 writes the image under a hidden name, which the signal must
// remove.
template <int Signal>
void signal_during_the_conversion(Scene& scene, int variant)
{
    scene.write("slow.dem", slow_dem());
    scene.write("out.tga", precious);
    RunSetup setup = reading_slowly();
    if (variant == 1) {
        setup.environment.push_back(no_unnamed_files);
        scene.label = "the image under a hidden name";
    }
    setup.while_running = [](pid_t program) { signal_while_converting(program, Signal); };
    scene.start(setup, testsupport::mode1_input("slow.dem", "out.tga"));
}

// The limit is in blocks of 512 bytes (1024 in some shells): above the
// dialogue on standard output, below the image of 60 x 60 pixels.
void file_size_limit(Scene& scene, int)
{
    scene.write("in.dem", square_dem(60));
    RunSetup setup;
    setup.shell_script = testsupport::then_exec("ulimit -f 8");
    scene.start(setup, testsupport::mode1_input("in.dem", "out.tga"));
}

// The image (200 x 200 pixels, 120 kB) outgrows the pipe's buffer, so the
// run is still writing when its reader leaves.
void output_pipe_reader_leaves(Scene& scene, int)
{
    scene.write("in.dem", square_dem(200));
    ASSERT_EQ(mkfifo((scene / "out.fifo").c_str(), 0644), 0);
    RunSetup setup;
    setup.while_running = [&scene](pid_t) { read_a_little(scene / "out.fifo"); };
    scene.start(setup, testsupport::mode1_input("in.dem", "out.fifo"));
}

void standard_output_to(Scene& scene, const std::string& dem, const std::string& output)
{
    scene.write("in.dem", dem);
    scene.dialogue_captured = false;
    RunSetup setup;
    setup.output_to = output;
    scene.start(setup, testsupport::mode1_input("in.dem", "out.tga"));
}

void error_while_standard_output_is_a_closed_pipe(Scene& scene, int)
{
    standard_output_to(scene, "", testsupport::broken_pipe);
}

void standard_output_is_a_closed_pipe(Scene& scene, int)
{
    standard_output_to(scene, small_dem(), testsupport::broken_pipe);
}

void standard_output_is_full(Scene& scene, int)
{
    standard_output_to(scene, small_dem(), "/dev/full");
}

void close_reports_an_error(Scene& scene, int variant)
{
    scene.write("in.dem", small_dem());
    scene.write("out.tga", precious);
    RunSetup setup;
    setup.environment = testsupport::with_fault("QUELLTAR_FAIL_CLOSE_CREATED=1");
    if (variant == 1)
        setup.environment.push_back(no_unnamed_files);
    scene.start(setup, testsupport::mode1_input("in.dem", "out.tga"));
}

void input_is_a_pipe(Scene& scene, int)
{
    scene.write("in.dem", small_dem());
    ASSERT_EQ(mkfifo((scene / "in.fifo").c_str(), 0644), 0);
    scene.start("k1\nin.fifo\nin.dem\nout.tga\nk");
}

void input_is_a_device(Scene& scene, int)
{
    scene.write("in.dem", small_dem());
    scene.start("k1\n/dev/zero\nin.dem\nout.tga\nk");
}

void standard_output_and_error_closed(Scene& scene, int)
{
    scene.write("in.dem", warning_dem());
    scene.dialogue_captured = false;
    RunSetup setup;
    setup.closed = {STDOUT_FILENO, STDERR_FILENO};
    scene.start(setup, testsupport::mode1_input("in.dem", "out.tga"));
}

// The input is typed as a link to a.dem; while the output prompt waits the
// link is turned to b.dem, and a.dem is typed as the output. The second
// pass, which opens the input again by its name, then meets b.dem.
void input_link_retargeted_at_the_output_prompt(Scene& scene, int)
{
    scene.write("a.dem", small_dem());
    scene.write("b.dem", square_dem(3));
    fs::create_symlink("a.dem", scene / "link.dem");
    scene.run = [&scene] {
        return testsupport::run_quelltar_pausing(
            "k1\nlink.dem\n", "Input the name of the output TGA file",
            [&scene] { retarget(scene / "link.dem", "b.dem"); }, "a.dem\nout.tga\nk",
            scene.dir.path(), run_limit_seconds);
    };
}

// The output is typed as a link to real.tga; once the run has made that
// file, the link is turned to keep.dat, which must survive whatever ends
// the run.
void output_link_retargeted(Scene& scene, RunSetup setup, int signal_number)
{
    scene.write("slow.dem", slow_dem());
    const RunSetup slowly = reading_slowly();
    setup.environment.insert(setup.environment.end(), slowly.environment.begin(),
                             slowly.environment.end());
    scene.write("keep.dat", "nothing to lose");
    fs::create_symlink("real.tga", scene / "link.tga");
    setup.while_running = [&scene, signal_number](pid_t program) {
        ASSERT_TRUE(writes_its_image(program));
        retarget(scene / "link.tga", "keep.dat");
        if (signal_number)
            kill(program, signal_number);
    };
    scene.start(setup, testsupport::mode1_input("slow.dem", "link.tga"));
}

// The open of link.tga lasts a while, so that the link is turned before
// the run knows which file it made.
constexpr const char* slow_output_open = "QUELLTAR_SLOW_OPEN=link.tga:300";

void output_link_retargeted_before_an_error(Scene& scene, int)
{
    RunSetup setup;
    setup.shell_script = testsupport::then_exec("ulimit -f 2048");
    setup.environment.push_back(slow_output_open);
    output_link_retargeted(scene, setup, 0);
}

void output_link_retargeted_before_a_signal(Scene& scene, int)
{
    RunSetup setup;
    setup.environment.push_back(slow_output_open);
    output_link_retargeted(scene, setup, SIGTERM);
}

// A second run writes out.tga while the first one writes it; the run that
// the row checks is the second, which finishes first: the first run's
// image, finished last, has the name.
void second_run_on_the_same_output(Scene& scene, int)
{
    scene.write("slow.dem", slow_dem());
    scene.write("small.dem", small_dem());
    scene.run = [&scene] {
        RunResult second;
        RunSetup first = reading_slowly();
        first.while_running = [&](pid_t program) {
            ASSERT_TRUE(writes_its_image(program));
            second = testsupport::run_quelltar(testsupport::mode1_input("small.dem", "out.tga"),
                                               scene.dir.path(), run_limit_seconds);
            EXPECT_TRUE(still_running(program)) << "the first run ended before the second";
        };
        const RunResult first_run = testsupport::run_quelltar_set_up(
            first, testsupport::mode1_input("slow.dem", "out.tga"), scene.dir.path(),
            run_limit_seconds);
        EXPECT_EQ(first_run.status, 0) << "the first run: " << first_run.err;
        constexpr std::size_t width_byte = 12;
        EXPECT_EQ(static_cast<unsigned char>(testsupport::read_file(scene / "out.tga").at(width_byte)),
                  slow_profiles & 0xFF)
            << "out.tga is not the first run's image";
        return second;
    };
}

// A run that fails takes nothing from another run that had already opened
// the same output: the second run's open of out.tga lasts until the first
// run has failed on an empty DEM, and its image then takes the name.
void run_failing_beside_another_on_the_same_output(Scene& scene, int)
{
    scene.write("in.dem", small_dem());
    scene.write("empty.dem", "");
    testsupport::write_file(scene / "out.tga", precious);
    scene.run = [&scene] {
        RunSetup second;
        second.environment = testsupport::with_fault("QUELLTAR_SLOW_OPEN=out.tga:1000");
        second.while_running = [&](pid_t program) {
            ASSERT_TRUE(holds_open(program, [](const std::string& target) {
                return fs::path(target).filename() == "out.tga";
            }));
            const RunResult failing = testsupport::run_quelltar(
                testsupport::mode1_input("empty.dem", "out.tga"), scene.dir.path(),
                run_limit_seconds);
            EXPECT_EQ(failing.status, 1) << failing.err;
            EXPECT_TRUE(still_running(program)) << "the open ended before the other run";
        };
        return testsupport::run_quelltar_set_up(second, testsupport::mode1_input("in.dem", "out.tga"),
                                                scene.dir.path(), run_limit_seconds);
    };
}

// While the first pass reads slow.dem, the file changes under its name.
void input_changed_during_the_first_pass(Scene& scene, const std::function<void()>& change)
{
    scene.write("slow.dem", slow_dem());
    RunSetup setup = reading_slowly();
    setup.while_running = [change](pid_t program) {
        ASSERT_TRUE(writes_its_image(program));
        change();
    };
    scene.start(setup, testsupport::mode1_input("slow.dem", "out.tga"));
}

void input_replaced_during_the_first_pass(Scene& scene, int)
{
    input_changed_during_the_first_pass(scene, [&scene] {
        scene.write("other.dem", small_dem());
        fs::rename(scene / "other.dem", scene / "slow.dem");
        scene.kept.erase("other.dem");
        scene.kept["slow.dem"] = small_dem();
    });
}

void input_appended_to_during_the_first_pass(Scene& scene, int)
{
    input_changed_during_the_first_pass(scene, [&scene] {
        std::ofstream(scene / "slow.dem", std::ios::binary | std::ios::app) << '\n';
        scene.kept["slow.dem"] = slow_dem() + "\n";
    });
}

// Rewritten in place within the same second: only the nanoseconds of its
// modification time tell.
void input_rewritten_within_its_second_during_the_first_pass(Scene& scene, int)
{
    input_changed_during_the_first_pass(scene, [&scene] {
        const fs::path input = scene / "slow.dem";
        struct stat before;
        ASSERT_EQ(stat(input.c_str(), &before), 0);
        std::fstream(input, std::ios::binary | std::ios::in | std::ios::out) << slow_dem()[0];
        const timespec times[2] = {before.st_atim,
                                   {before.st_mtim.tv_sec, (before.st_mtim.tv_nsec + 1) % 1000000000}};
        ASSERT_EQ(utimensat(AT_FDCWD, input.c_str(), times, 0), 0);
    });
}

// An SRTM tile is read twice through one descriptor, never opened again:
// rewritten within its second while the first read goes on, only the
// look at the name after the second read tells.
void srtm_tile_rewritten_while_read(Scene& scene, int)
{
    constexpr int side = 3601;
    std::string tile(2u * side * side, '\0');
    for (std::size_t k = 1; k < tile.size(); k += 2)
        tile[k] = static_cast<char>(k % 251);
    scene.write("slow.hgt", tile);
    RunSetup setup;
    setup.environment = testsupport::with_fault("QUELLTAR_SLOW_READ=slow.hgt:3");
    setup.while_running = [&scene](pid_t program) {
        ASSERT_TRUE(writes_its_image(program));
        const fs::path input = scene / "slow.hgt";
        struct stat before;
        ASSERT_EQ(stat(input.c_str(), &before), 0);
        const timespec times[2] = {before.st_atim,
                                   {before.st_mtim.tv_sec, (before.st_mtim.tv_nsec + 1) % 1000000000}};
        ASSERT_EQ(utimensat(AT_FDCWD, input.c_str(), times, 0), 0);
    };
    scene.start(setup, testsupport::mode1_input("slow.hgt", "out.tga"));
}

void warnings_and_dialogue_on_one_file(Scene& scene, int)
{
    scene.write("in.dem", warning_dem());
    RunSetup setup;
    setup.error_into_output = true;
    scene.start(setup, testsupport::mode1_input("in.dem", "out.tga"));
}

void failed_opens(Scene& scene, int)
{
    scene.write("in.dem", small_dem());
    scene.start("k1\nnodir/a.dem\nin.dem/x\nin.dem\nout.tga\nk");
}

// -q keeps the report from standard output, but the descriptor stays as it
// is: /dev/stdout as OUT is the file the shell opened.
void quiet_run_into_standard_output(Scene& scene, int)
{
    scene.write("in.dem", small_dem());
    testsupport::write_file(scene / "so.tga", "");
    scene.dialogue_captured = false;
    RunSetup setup;
    setup.arguments = {"-q", "in.dem", "/dev/stdout"};
    setup.output_to = (scene / "so.tga").string();
    scene.start(setup, "");
}

// The report goes into the old file of the output's name, which the image
// then replaces.
void standard_output_into_the_output(Scene& scene, int)
{
    scene.write("in.dem", small_dem());
    testsupport::write_file(scene / "same.tga", "");
    scene.dialogue_captured = false;
    RunSetup setup;
    setup.arguments = {"in.dem", "same.tga"};
    setup.output_to = (scene / "same.tga").string();
    scene.start(setup, "");
}

// With five descriptors the temporary image cannot be made; with six it
// can, and a file-size limit fails the write. Descriptors that the test
// runner leaves open are closed first.
void few_descriptors(Scene& scene, const std::string& limits, const std::string& dem)
{
    if (std::getenv("QUELLTAR_SANITIZED")) {
        scene.skip = "the sanitizers' own checks need descriptors beyond the limit";
        return;
    }
    scene.write("in.dem", dem);
    scene.write("keep.tga", precious);
    RunSetup setup;
    setup.arguments = {"-q", "in.dem", "keep.tga"};
    setup.shell_script = testsupport::then_exec("exec 3>&- 4>&- 5>&-; " + limits);
    scene.start(setup, "");
}

void too_few_descriptors(Scene& scene, int)
{
    few_descriptors(scene, "ulimit -n 5", small_dem());
}

void few_descriptors_and_a_file_size_limit(Scene& scene, int)
{
    few_descriptors(scene, "ulimit -n 6; ulimit -f 8", square_dem(60));
}

// A chain of folders whose path is longer than PATH_MAX; the run works at
// its bottom, where an image of the output's name exists.
constexpr int deep_levels = 20;
const std::string deep_folder(250, 'd');

// The bottom folder of the chain, opened; -1 where a step fails.
int open_chain(const fs::path& top, bool make)
{
    int folder = open(top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; level < deep_levels && folder >= 0; ++level) {
        if (make)
            mkdirat(folder, deep_folder.c_str(), 0755);
        const int next = openat(folder, deep_folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        close(folder);
        folder = next;
    }
    return folder;
}

std::vector<std::string> deep_entries_and_remove(const fs::path& top)
{
    std::vector<std::string> names;
    const int bottom = open_chain(top, false);
    if (bottom < 0)
        return names;
    const int listing = openat(bottom, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(bottom);
    const fs::path listed = "/proc/self/fd/" + std::to_string(listing);
    for (const auto& entry : fs::directory_iterator(listed)) {
        names.push_back(entry.path().filename().string());
        if (names.back() == "out.tga") {
            EXPECT_TRUE(testsupport::read_file(entry.path()) == precious) << "out.tga changed";
        }
        unlinkat(listing, names.back().c_str(), 0);
    }
    close(listing);
    for (int level = deep_levels; level > 0; --level) {
        std::string path = top.string();
        int folder = open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        for (int k = 1; k < level && folder >= 0; ++k) {
            const int next = openat(folder, deep_folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            close(folder);
            folder = next;
        }
        if (folder >= 0)
            unlinkat(folder, deep_folder.c_str(), AT_REMOVEDIR);
        close(folder);
    }
    std::sort(names.begin(), names.end());
    return names;
}

void folder_deeper_than_path_max(Scene& scene, int)
{
    scene.write("in.dem", square_dem(60));
    const int bottom = open_chain(scene.dir.path(), true);
    ASSERT_GE(bottom, 0);
    const int old = openat(bottom, "out.tga", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_EQ(write(old, precious.data(), precious.size()), static_cast<ssize_t>(precious.size()));
    close(old);
    close(bottom);
    std::string up;
    for (int level = 0; level < deep_levels; ++level)
        up += "../";
    RunSetup setup;
    setup.arguments = {up + "in.dem", "out.tga"};
    setup.shell_script = "ulimit -f 8; exec perl -e 'for (1.." + std::to_string(deep_levels) +
                         ") { chdir \"" + deep_folder + "\" or exit 9 } exec @ARGV' \"$0\" \"$@\"";
    scene.start(setup, "");
    scene.check_after = [&scene] {
        EXPECT_EQ(deep_entries_and_remove(scene.dir.path()), std::vector<std::string>{"out.tga"});
    };
}

// A user without the rights to bypass a file's mode, whose umask leaves a
// new file read-only, writes the image as cp would: the new file is
// read-only, its descriptor writable.
void read_only_umask_for_a_user(Scene& scene, int)
{
    if (geteuid() != 0) {
        scene.skip = "the row changes to another user, which needs root";
        return;
    }
    scene.write("in.dem", small_dem());
    fs::permissions(scene.dir.path(), fs::perms::all);
    RunSetup setup;
    setup.shell_script =
        "umask 222; exec setpriv --reuid=65534 --regid=65534 --clear-groups \"$0\" \"$@\"";
    scene.start(setup, testsupport::mode1_input("in.dem", "out.tga"));
    scene.check_after = [&scene] {
        EXPECT_EQ(fs::status(scene / "out.tga").permissions(),
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    };
}

const std::string covered_proc =
    "exec unshare -rm sh -c 'mount -t tmpfs none /proc && exec \"$0\" \"$@\"' \"$0\" \"$@\"";

// /proc is covered by an empty file system in a mount namespace of the run's
// own: every file opens by its name, and a name that leads nowhere gets
// its true reason.
void without_proc(Scene& scene, int)
{
    if (std::system("unshare -rm true > /dev/null 2>&1") != 0) {
        scene.skip = "this machine makes no mount namespace";
        return;
    }
    if (std::getenv("QUELLTAR_SANITIZED")) {
        scene.skip = "the leak checker reads /proc";
        return;
    }
    scene.write("in.dem", small_dem());
    scene.write("out.tga", precious);
    scene.kept.erase("out.tga");
    RunSetup setup;
    setup.shell_script = covered_proc;
    scene.start(setup, "k1\nnothing.dem\nin.dem\nout.tga\nk");
}

// OUT "-" writes the image on standard output's own descriptor, which
// needs no /proc to be reached.
void standard_output_as_out_without_proc(Scene& scene, int variant)
{
    without_proc(scene, variant);
    if (!scene.skip.empty())
        return;
    scene.kept["out.tga"] = precious;
    testsupport::write_file(scene / "so.tga", "");
    scene.dialogue_captured = false;
    RunSetup setup;
    setup.arguments = {"in.dem", "-"};
    setup.output_to = (scene / "so.tga").string();
    setup.shell_script = covered_proc;
    scene.start(setup, "");
}

// A type A record and no profile after it; the stitch has it on either side.
void header_only(Scene& scene, int variant)
{
    const testsupport::DemHeader west{};
    const testsupport::DemHeader east = testsupport::tile_east_of(west);
    const bool header_west = variant != 2;
    scene.write("header.dem", testsupport::type_a_record(header_west ? west : east, 2));
    scene.write("small.dem", testsupport::dem_from_columns({{10, 20, 30}, {40, 50, 60}}, 0, 254,
                                                           header_west ? east : west));
    scene.write("out.tga", precious);
    const char* const labels[] = {"alone", "the west file of a stitch", "the east file of a stitch"};
    scene.label = labels[variant];
    scene.start(variant == 0   ? testsupport::mode1_input("header.dem", "out.tga")
                : header_west ? testsupport::mode2_input("header.dem", "small.dem", "out.tga")
                              : testsupport::mode2_input("small.dem", "header.dem", "out.tga"));
}

// Ctrl-C ends the wait for a pipe's reader: the run is in the output's
// open (its input already open) when the signal comes.
bool waits_in_open(pid_t program)
{
    constexpr const char* openat_call = "257 ";
    const std::string calls = "/proc/" + std::to_string(program) + "/syscall";
    if (!holds_open(program, [](const std::string& target) {
            return fs::path(target).filename() == "in.dem";
        }))
        return false;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < deadline) {
        if (testsupport::read_file(calls).rfind(openat_call, 0) == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (testsupport::read_file(calls).rfind(openat_call, 0) == 0)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

void interrupt_while_waiting_for_a_reader(Scene& scene, int)
{
    scene.write("in.dem", small_dem());
    ASSERT_EQ(mkfifo((scene / "out.fifo").c_str(), 0644), 0);
    RunSetup setup;
    setup.while_running = [](pid_t program) {
        ASSERT_TRUE(waits_in_open(program)) << "the run never waited in the output's open";
        kill(program, SIGINT);
    };
    scene.start(setup, testsupport::mode1_input("in.dem", "out.fifo"));
}

// Once a pipe's reader has come, signals end the run again.
void termination_while_writing_to_a_pipe(Scene& scene, int)
{
    scene.write("slow.dem", slow_dem());
    ASSERT_EQ(mkfifo((scene / "out.fifo").c_str(), 0644), 0);
    RunSetup setup = reading_slowly();
    setup.while_running = [&scene](pid_t program) {
        const int reader = open((scene / "out.fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        EXPECT_TRUE(holds_open(program, [](const std::string& target) {
            return fs::path(target).filename() == "out.fifo";
        }));
        kill(program, SIGTERM);
        char bytes[65536];
        pollfd ready{reader, POLLIN, 0};
        while (poll(&ready, 1, static_cast<int>(patience.count() * 1000)) == 1 &&
               read(reader, bytes, sizeof bytes) > 0) {
        }
        close(reader);
    };
    scene.start(setup, testsupport::mode1_input("slow.dem", "out.fifo"));
}

// A file renamed over the hidden name of the image while the run writes it
// is not the run's to remove when the run fails; it goes back to its name
// once the run has ended.
void file_renamed_over_the_hidden_image(Scene& scene, int)
{
    scene.write("slow.dem", slow_dem());
    scene.write("keep.dat", "nothing to lose");
    RunSetup setup = reading_slowly();
    setup.environment.push_back(no_unnamed_files);
    setup.shell_script = testsupport::then_exec("ulimit -f 2048");
    setup.while_running = [&scene](pid_t program) {
        std::string hidden;
        ASSERT_TRUE(holds_open(program, [&hidden](const std::string& target) {
            if (target.find("/.quelltar-") == std::string::npos)
                return false;
            hidden = target;
            return true;
        }));
        fs::rename(scene / "keep.dat", hidden);
        wait_for_the_end(program);
        std::error_code lost;
        fs::rename(hidden, scene / "keep.dat", lost);
        EXPECT_FALSE(lost) << "the run removed the file renamed over its image";
    };
    scene.start(setup, testsupport::mode1_input("slow.dem", "out.tga"));
}

// Output names where the image cannot be made: a folder that does not
// exist, and a folder itself.
void failed_output_opens(Scene& scene, int)
{
    scene.write("in.dem", small_dem());
    fs::create_directory(scene / "sub");
    scene.start("k1\nin.dem\nnodir/out.tga\nsub\nout.tga\nk");
}

// The folder's hidden temporaries, each a file of the run under a name of
// its own, as they stand now.
int hidden_names(const fs::path& folder)
{
    int count = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        count += entry.path().filename().string().rfind(".quelltar-", 0) == 0;
    return count;
}

// Waits until the condition holds of the folder.
bool comes_to_pass(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// An image and its include, both with old contents; the rename onto the
// name `slow_rename` waits two seconds, in which the test acts.
void image_and_include(Scene& scene, RunSetup& setup, const std::string& slow_rename)
{
    scene.write("in.dem", small_dem());
    scene.write("out.tga", precious);
    scene.write("t.inc", precious);
    setup.arguments = {"-q", "--inc", "t.inc", "in.dem", "out.tga"};
    setup.environment = testsupport::with_fault("QUELLTAR_SLOW_RENAME=" + slow_rename + ":2000");
}

// A name turned into a folder that holds a file, which no rename replaces.
void turn_into_a_folder(const fs::path& name)
{
    fs::remove(name);
    fs::create_directory(name);
    testsupport::write_file(name / "kept", "");
}

// The include has taken its name and the image waits for its rename when
// the signal comes: both take their names before the signal ends the run.
void termination_between_the_renames(Scene& scene, int)
{
    RunSetup setup;
    image_and_include(scene, setup, "out.tga");
    scene.kept.erase("out.tga");
    scene.kept.erase("t.inc");
    setup.while_running = [&scene](pid_t program) {
        ASSERT_TRUE(comes_to_pass([&] {
            return testsupport::read_file(scene / "t.inc") != precious;
        })) << "the include never took its name";
        kill(program, SIGTERM);
    };
    scene.start(setup, "");
    scene.check_after = [&scene] {
        EXPECT_NE(testsupport::read_file(scene / "t.inc").find("Quelltar_Terrain"), std::string::npos);
    };
}

// The include's name becomes a folder while the run waits to rename onto it.
void include_that_cannot_take_its_name(Scene& scene, int)
{
    RunSetup setup;
    image_and_include(scene, setup, "t.inc");
    scene.kept.erase("t.inc");
    setup.while_running = [&scene](pid_t) {
        ASSERT_TRUE(comes_to_pass([&] { return hidden_names(scene.dir.path()) == 2; }))
            << "the run never named its temporaries";
        turn_into_a_folder(scene / "t.inc");
    };
    scene.start(setup, "");
}

// The image's name becomes a folder once the include has taken its own.
void image_that_cannot_take_its_name_after_the_include(Scene& scene, int)
{
    RunSetup setup;
    image_and_include(scene, setup, "out.tga");
    scene.kept.erase("out.tga");
    scene.kept.erase("t.inc");
    setup.while_running = [&scene](pid_t) {
        ASSERT_TRUE(comes_to_pass([&] {
            return testsupport::read_file(scene / "t.inc") != precious;
        })) << "the include never took its name";
        turn_into_a_folder(scene / "out.tga");
    };
    scene.start(setup, "");
}

// The include's close, the last file made, reports a deferred error.
void include_close_reports_an_error(Scene& scene, int)
{
    RunSetup setup;
    image_and_include(scene, setup, "nothing");
    setup.environment = testsupport::with_fault("QUELLTAR_FAIL_CLOSE_CREATED=1");
    scene.start(setup, "");
}

// The image's close lasts (a network file system's) when SIGKILL comes.
void kill_while_the_image_closes(Scene& scene, int)
{
    scene.write("in.dem", small_dem());
    scene.write("out.tga", precious);
    RunSetup setup;
    setup.arguments = {"-q", "in.dem", "out.tga"};
    setup.environment = testsupport::with_fault("QUELLTAR_SLOW_CLOSE_CREATED=1000");
    setup.while_running = [](pid_t program) {
        const std::string calls = "/proc/" + std::to_string(program) + "/syscall";
        const auto sleeping = [&] {
            const std::string call = testsupport::read_file(calls);
            return call.rfind("35 ", 0) == 0 || call.rfind("230 ", 0) == 0;
        };
        ASSERT_TRUE(writes_its_image(program));
        ASSERT_TRUE(comes_to_pass(sleeping)) << "the run never closed its image";
        kill(program, SIGKILL);
    };
    scene.start(setup, "");
}

// A run cut into 64 tiles, each written under a hidden name of its own
// and closed slowly, so that the tiles join the run's files one by one
// while its signals are caught; the signal comes once as many hidden names
// as the variant's stand, the last with eight tiles still to write, time
// enough for the signal on a busy machine. The earlier run's tile is kept.
constexpr int tiles_standing_at_the_signal[] = {1, 6, 14, 30, 56};

void termination_while_tiles_join(Scene& scene, int variant)
{
    scene.write("in.dem", placed_square_dem(65));
    scene.write("out_x0_y0.tga", precious);
    const int standing = tiles_standing_at_the_signal[variant];
    scene.label = "the signal once " + std::to_string(standing) + " tiles stand under hidden names";
    RunSetup setup;
    setup.arguments = {"-q", "--tiles", "8x8", "in.dem", "out.tga"};
    setup.environment = testsupport::with_fault("QUELLTAR_SLOW_CLOSE_CREATED=50");
    setup.environment.push_back(no_unnamed_files);
    setup.while_running = [&scene, standing](pid_t program) {
        ASSERT_TRUE(comes_to_pass([&] { return hidden_names(scene.dir.path()) >= standing; }))
            << "the run never wrote " << standing << " tiles";
        kill(program, SIGTERM);
    };
    scene.start(setup, "");
}

// Another run replaces out.tga while this one's open of it lasts: a newer
// file of the same name, not a name turned elsewhere.
void run_finishing_while_another_opens_the_same_output(Scene& scene, int)
{
    scene.write("in.dem", square_dem(3));
    scene.write("small.dem", small_dem());
    testsupport::write_file(scene / "out.tga", precious);
    scene.run = [&scene] {
        RunSetup slow;
        slow.environment = testsupport::with_fault("QUELLTAR_SLOW_OPEN=out.tga:1000");
        slow.while_running = [&](pid_t program) {
            ASSERT_TRUE(holds_open(program, [](const std::string& target) {
                return fs::path(target).filename() == "out.tga";
            }));
            const RunResult other = testsupport::run_quelltar(
                testsupport::mode1_input("small.dem", "out.tga"), scene.dir.path(),
                run_limit_seconds);
            EXPECT_EQ(other.status, 0) << other.err;
            EXPECT_TRUE(still_running(program)) << "the open ended before the other run";
        };
        return testsupport::run_quelltar_set_up(slow, testsupport::mode1_input("in.dem", "out.tga"),
                                                scene.dir.path(), run_limit_seconds);
    };
    scene.check_after = [&scene] {
        constexpr std::size_t width_byte = 12;
        EXPECT_EQ(testsupport::read_file(scene / "out.tga").at(width_byte), 3)
            << "out.tga is not the image of the run that finished last";
    };
}

// The output link leads to an existing real.tga when the run opens it, and
// to keep.dat once the open returns.
void output_link_retargeted_during_its_open(Scene& scene, int)
{
    scene.write("in.dem", small_dem());
    scene.write("real.tga", precious);
    scene.write("keep.dat", "nothing to lose");
    fs::create_symlink("real.tga", scene / "link.tga");
    RunSetup setup;
    setup.environment = testsupport::with_fault("QUELLTAR_SLOW_OPEN=link.tga:1000");
    setup.while_running = [&scene](pid_t program) {
        ASSERT_TRUE(holds_open(program, [](const std::string& target) {
            return fs::path(target).filename() == "real.tga";
        }));
        retarget(scene / "link.tga", "keep.dat");
    };
    setup.arguments = {"-q", "in.dem", "link.tga"};
    scene.start(setup, "");
}

// A tile whose second profile starts half a cell off the grid, so that the
// placement warns after every report, while standard output cannot take
// the reports.
void warning_after_standard_output_fails(Scene& scene, const std::string& output)
{
    std::vector<testsupport::DemProfile> profiles(2);
    profiles[0].elevations = {1, 2, 3};
    profiles[1].elevations = {4, 5, 6};
    profiles[1].x = 45.0;
    scene.write("off.dem", testsupport::dem_file(testsupport::DemHeader{}, profiles));
    scene.dialogue_captured = false;
    RunSetup setup;
    setup.arguments = {"--geo", "off.dem", "out.tga"};
    setup.output_to = output;
    scene.start(setup, "");
}

void warning_while_standard_output_is_full(Scene& scene, int)
{
    warning_after_standard_output_fails(scene, "/dev/full");
}

void warning_while_standard_output_is_a_closed_pipe(Scene& scene, int)
{
    warning_after_standard_output_fails(scene, testsupport::broken_pipe);
}

// "ab" is a DEM, but the name typed is "ab", a NUL and "c.dem".
void name_typed_with_a_nul(Scene& scene, int)
{
    scene.write("ab", small_dem());
    scene.write("in.dem", small_dem());
    scene.start(std::string("k1\nab\0c.dem\nin.dem\nout.tga\nk", 26));
}

// "ab" exists, but the output name typed is "ab", a NUL and "c.tga".
void output_name_typed_with_a_nul(Scene& scene, int)
{
    scene.write("ab", precious);
    scene.write("in.dem", small_dem());
    scene.start(std::string("k1\nin.dem\nab\0c.tga\nout.tga\nk", 26));
}

struct Fault {
    const char* name;
    void (*arrange)(Scene&, int variant);
    std::string diagnostics;              // standard error, whole
    int status;                           // exit status, or no_status
    int signal;                           // the signal that ends the run, or 0
    std::vector<std::string> files_left;  // the folder's entries afterwards, sorted
    std::string dialogue = "";            // text that standard output holds
    int variants = 1;                     // runs of the row, one arrangement each
};

void PrintTo(const Fault& fault, std::ostream* os)
{
    *os << fault.name;
}

std::string line(const std::string& text)
{
    return "quelltar: " + text + "\n";
}

const std::string read_error = line("cannot read in.dem: Input/output error");

const Fault faults[] = {
    {"ReadErrorAcrossAProfileInTheFirstPass", read_error_in_the_first_pass, read_error, 1, 0,
     {"in.dem"}, "", first_profile_bytes},
    {"ReadErrorAcrossAProfileInTheSecondPass", read_error_in_the_second_pass, read_error, 1, 0,
     {"in.dem"}, "", first_profile_bytes},
    {"InterruptDuringTheConversion", signal_during_the_conversion<SIGINT>, "", no_status, SIGINT,
     {"out.tga", "slow.dem"}, "", 2},
    {"TerminationDuringTheConversion", signal_during_the_conversion<SIGTERM>, "", no_status,
     SIGTERM, {"out.tga", "slow.dem"}, "", 2},
    {"HangupDuringTheConversion", signal_during_the_conversion<SIGHUP>, "", no_status, SIGHUP,
     {"out.tga", "slow.dem"}, "", 2},
    {"QuitDuringTheConversion", signal_during_the_conversion<SIGQUIT>, "", no_status, SIGQUIT,
     {"out.tga", "slow.dem"}, "", 2},
    {"CpuTimeLimitDuringTheConversion", signal_during_the_conversion<SIGXCPU>, "", no_status,
     SIGXCPU, {"out.tga", "slow.dem"}, "", 2},
    {"AlarmDuringTheConversion", signal_during_the_conversion<SIGALRM>, "", no_status, SIGALRM,
     {"out.tga", "slow.dem"}, "", 2},
    {"UserSignalDuringTheConversion", signal_during_the_conversion<SIGUSR1>, "", no_status,
     SIGUSR1, {"out.tga", "slow.dem"}, "", 2},
    {"VirtualAlarmDuringTheConversion", signal_during_the_conversion<SIGVTALRM>, "", no_status,
     SIGVTALRM, {"out.tga", "slow.dem"}, "", 2},
    {"PowerFailureDuringTheConversion", signal_during_the_conversion<SIGPWR>, "", no_status,
     SIGPWR, {"out.tga", "slow.dem"}, "", 2},
    {"AbortDuringTheConversion", signal_during_the_conversion<SIGABRT>, "", no_status, SIGABRT,
     {"out.tga", "slow.dem"}, "", 2},
    {"RealTimeSignalDuringTheConversion", signal_during_the_conversion<real_time_signal>, "",
     no_status, real_time_signal, {"out.tga", "slow.dem"}, "", 2},
    {"KillDuringTheConversion", signal_during_the_conversion<SIGKILL>, "", no_status, SIGKILL,
     {"out.tga", "slow.dem"}},
    {"TerminationWhileTilesJoinTheRun", termination_while_tiles_join, "", no_status, SIGTERM,
     {"in.dem", "out_x0_y0.tga"}, "", static_cast<int>(std::size(tiles_standing_at_the_signal))},
    {"FileSizeLimit", file_size_limit, line("cannot write out.tga: File too large"), 1, 0,
     {"in.dem"}},
    {"OutputPipeWhoseReaderLeaves", output_pipe_reader_leaves,
     line("cannot write out.fifo: Broken pipe"), 1, 0, {"in.dem", "out.fifo"}},
    {"ErrorWhileStandardOutputIsAClosedPipe", error_while_standard_output_is_a_closed_pipe,
     line("in.dem has no profiles (profile count 0)") +
         line("cannot write standard output: Broken pipe"),
     1, 0, {"in.dem"}},
    {"StandardOutputIsAClosedPipe", standard_output_is_a_closed_pipe,
     line("cannot write standard output: Broken pipe"), 0, 0, {"in.dem", "out.tga"}},
    {"StandardOutputIsFull", standard_output_is_full,
     line("cannot write standard output: No space left on device"), 0, 0, {"in.dem", "out.tga"}},
    {"CloseReportsADeferredWriteError", close_reports_an_error,
     line("cannot write out.tga: Input/output error"), 1, 0, {"in.dem", "out.tga"}, "", 2},
    {"InputIsAPipe", input_is_a_pipe, line("cannot open in.fifo: not a regular file"), 0, 0,
     {"in.dem", "in.fifo", "out.tga"},
     transcript::cannot_open("in.fifo") + transcript::input_prompt()},
    {"InputIsADevice", input_is_a_device, line("cannot open /dev/zero: not a regular file"), 0, 0,
     {"in.dem", "out.tga"}, transcript::cannot_open("/dev/zero") + transcript::input_prompt()},
    {"StandardOutputAndErrorClosedAtTheStart", standard_output_and_error_closed, "", 0, 0,
     {"in.dem", "out.tga"}},
    {"InputLinkRetargetedAtTheOutputPrompt", input_link_retargeted_at_the_output_prompt,
     line("link.dem changed during the conversion"), 1, 0, {"a.dem", "b.dem", "link.dem"},
     transcript::is_input_file("a.dem") + transcript::output_prompt()},
    {"OutputLinkRetargetedBeforeAnError", output_link_retargeted_before_an_error,
     line("cannot write link.tga: File too large"), 1, 0, {"keep.dat", "link.tga", "slow.dem"}},
    {"OutputLinkRetargetedBeforeASignal", output_link_retargeted_before_a_signal, "", no_status,
     SIGTERM, {"keep.dat", "link.tga", "slow.dem"}},
    {"SecondRunOnTheSameOutput", second_run_on_the_same_output, "", 0, 0,
     {"out.tga", "slow.dem", "small.dem"}, transcript::output_prompt()},
    {"RunFailingBesideAnotherOnTheSameOutput", run_failing_beside_another_on_the_same_output, "",
     0, 0, {"empty.dem", "in.dem", "out.tga"}},
    {"QuietRunIntoStandardOutput", quiet_run_into_standard_output, "", 0, 0,
     {"in.dem", "so.tga"}},
    {"StandardOutputIntoTheOutput", standard_output_into_the_output, "", 0, 0,
     {"in.dem", "same.tga"}},
    {"TooFewDescriptors", too_few_descriptors, line("cannot open keep.tga: Too many open files"),
     1, 0, {"in.dem", "keep.tga"}},
    {"FewDescriptorsAndAFileSizeLimit", few_descriptors_and_a_file_size_limit,
     line("cannot write keep.tga: File too large"), 1, 0, {"in.dem", "keep.tga"}},
    {"FolderDeeperThanPathMax", folder_deeper_than_path_max,
     line("cannot write out.tga: File too large"), 1, 0, {deep_folder, "in.dem"}},
    {"ReadOnlyUmaskForAUser", read_only_umask_for_a_user, "", 0, 0, {"in.dem", "out.tga"}},
    {"WithoutProc", without_proc, line("cannot open nothing.dem: No such file or directory"), 0,
     0, {"in.dem", "out.tga"}, transcript::cannot_open("nothing.dem") + transcript::input_prompt()},
    {"StandardOutputAsOutWithoutProc", standard_output_as_out_without_proc, "", 0, 0,
     {"in.dem", "out.tga", "so.tga"}},
    {"HeaderOnly", header_only, line("header.dem holds no elevations"), 1, 0,
     {"header.dem", "out.tga", "small.dem"}, "", 3},
    {"InterruptWhileWaitingForAPipesReader", interrupt_while_waiting_for_a_reader, "", no_status,
     SIGINT, {"in.dem", "out.fifo"}},
    {"TerminationWhileWritingToAPipe", termination_while_writing_to_a_pipe, "", no_status,
     SIGTERM, {"out.fifo", "slow.dem"}},
    {"FileRenamedOverTheHiddenImage", file_renamed_over_the_hidden_image,
     line("cannot write out.tga: File too large"), 1, 0, {"keep.dat", "slow.dem"}},
    {"InputReplacedDuringTheFirstPass", input_replaced_during_the_first_pass,
     line("slow.dem changed during the conversion"), 1, 0, {"slow.dem"}},
    {"InputAppendedToDuringTheFirstPass", input_appended_to_during_the_first_pass,
     line("slow.dem changed during the conversion"), 1, 0, {"slow.dem"}},
    {"InputRewrittenWithinItsSecondDuringTheFirstPass",
     input_rewritten_within_its_second_during_the_first_pass,
     line("slow.dem changed during the conversion"), 1, 0, {"slow.dem"}},
    {"SrtmTileRewrittenWhileRead", srtm_tile_rewritten_while_read,
     line("slow.hgt changed during the conversion"), 1, 0, {"slow.hgt"}},
    {"WarningsAndDialogueOnOneFile", warnings_and_dialogue_on_one_file, "", 0, 0,
     {"in.dem", "out.tga"},
     "\nProcessing....\n\n" +
         line("in.dem: profile 2 does not follow profile 1; the data may be misread") +
         "columns is  :7\n\n" + line("in.dem ends inside profile 3 of 3") +
         "Press any key to continue\nDone\n"},
    {"FailedOutputOpensSayWhy", failed_output_opens,
     line("cannot open nodir/out.tga: No such file or directory") +
         line("cannot open sub: Is a directory"),
     0, 0, {"in.dem", "out.tga", "sub"},
     transcript::output_prompt() + transcript::cannot_open("nodir/out.tga") +
         transcript::output_prompt() + transcript::cannot_open("sub") + transcript::output_prompt()},
    {"FailedOpensSayWhy", failed_opens,
     line("cannot open nodir/a.dem: No such file or directory") +
         line("cannot open in.dem/x: Not a directory"),
     0, 0, {"in.dem", "out.tga"},
     transcript::cannot_open("nodir/a.dem") + transcript::input_prompt() +
         transcript::cannot_open("in.dem/x") + transcript::input_prompt()},
    {"TerminationBetweenTheRenames", termination_between_the_renames, "", no_status, SIGTERM,
     {"in.dem", "out.tga", "t.inc"}},
    {"IncludeThatCannotTakeItsName", include_that_cannot_take_its_name,
     line("cannot write t.inc: Is a directory"), 1, 0, {"in.dem", "out.tga", "t.inc"}},
    {"ImageThatCannotTakeItsNameAfterTheInclude", image_that_cannot_take_its_name_after_the_include,
     line("cannot write out.tga: Is a directory; already replaced: t.inc"), 1, 0,
     {"in.dem", "out.tga", "t.inc"}},
    {"IncludeCloseReportsADeferredWriteError", include_close_reports_an_error,
     line("cannot write t.inc: Input/output error"), 1, 0, {"in.dem", "out.tga", "t.inc"}},
    {"KillWhileTheImageCloses", kill_while_the_image_closes, "", no_status, SIGKILL,
     {"in.dem", "out.tga"}},
    {"RunFinishingWhileAnotherOpensTheSameOutput",
     run_finishing_while_another_opens_the_same_output, "", 0, 0,
     {"in.dem", "out.tga", "small.dem"}},
    {"OutputLinkRetargetedDuringItsOpen", output_link_retargeted_during_its_open,
     line("cannot open link.tga: the name led to another file while it was opened"), 1, 0,
     {"in.dem", "keep.dat", "link.tga", "real.tga"}},
    {"WarningWhileStandardOutputIsFull", warning_while_standard_output_is_full,
     line("off.dem: profiles lie off the grid; placed at the nearest cells") +
         line("cannot write standard output: No space left on device"),
     0, 0, {"off.dem", "out.tga"}},
    {"WarningWhileStandardOutputIsAClosedPipe", warning_while_standard_output_is_a_closed_pipe,
     line("off.dem: profiles lie off the grid; placed at the nearest cells") +
         line("cannot write standard output: Broken pipe"),
     0, 0, {"off.dem", "out.tga"}},
    {"NameTypedWithANul", name_typed_with_a_nul,
     line("cannot open ab: the name typed holds a NUL byte"), 0, 0, {"ab", "in.dem", "out.tga"},
     transcript::cannot_open("ab") + transcript::input_prompt()},
    {"OutputNameTypedWithANul", output_name_typed_with_a_nul,
     line("cannot open ab: the name typed holds a NUL byte"), 0, 0, {"ab", "in.dem", "out.tga"},
     transcript::cannot_open("ab") + transcript::output_prompt()},
};

std::vector<std::string> entries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A whole 24-bit height field: the size its header gives, blue 255 in every
// pixel. Text written into it by mistake breaks one or the other.
void expect_whole_height_field(const fs::path& path)
{
    const std::string tga = testsupport::read_file(path);
    ASSERT_GE(tga.size(), tga_header_length) << path;
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(tga[k]); };
    EXPECT_EQ(byte(2), 2) << path;
    EXPECT_EQ(byte(16), 24) << path;
    const std::size_t width = byte(12) | byte(13) << 8;
    const std::size_t height = byte(14) | byte(15) << 8;
    ASSERT_EQ(tga.size(), tga_header_length + pixel_length * width * height)
        << path << " is not a whole image";
    std::size_t not_blue = 0;
    for (std::size_t p = tga_header_length; p < tga.size(); p += pixel_length)
        not_blue += byte(p) != 255;
    EXPECT_EQ(not_blue, 0u) << path;
}

class FaultAroundTheRun : public ::testing::TestWithParam<Fault> {};

TEST_P(FaultAroundTheRun, EndsAsDecided)
{
    const Fault& fault = GetParam();
    for (int variant = 0; variant < fault.variants && !HasFailure(); ++variant) {
        Scene scene;
        fault.arrange(scene, variant);
        if (!scene.skip.empty())
            GTEST_SKIP() << scene.skip;
        ASSERT_TRUE(scene.run) << "the row arranged no run";
        SCOPED_TRACE(scene.label);
        const RunResult result = scene.run();

        ASSERT_FALSE(result.timed_out);
        EXPECT_EQ(result.err, fault.diagnostics);
        EXPECT_EQ(result.status, fault.status);
        EXPECT_EQ(result.signal, fault.signal);
        if (scene.dialogue_captured) {
            EXPECT_NE(result.out.find(fault.dialogue), std::string::npos) << result.out;
            const bool done = result.out.find("Done\n") != std::string::npos;
            EXPECT_EQ(done, fault.status == 0) << result.out;
        }
        EXPECT_EQ(entries(scene.dir.path()), fault.files_left);
        for (const std::string& name : entries(scene.dir.path())) {
            const fs::path path = scene / name;
            const auto kept = scene.kept.find(name);
            if (kept != scene.kept.end()) {
                EXPECT_TRUE(testsupport::read_file(path) == kept->second) << name << " changed";
            } else if (path.extension() == ".tga" &&
                       fs::is_regular_file(fs::symlink_status(path))) {
                expect_whole_height_field(path);
            }
        }
        if (scene.check_after)
            scene.check_after();
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultAroundTheRun, ::testing::ValuesIn(faults),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
