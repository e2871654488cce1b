// Cross-cutting: hostile inputs through every mode, single, stitched and placed.
#include "support/dem_writer.h"
#include "support/gdal_build.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

// Files that come from anywhere: truncated downloads, corrupted headers,
// nonsense counts, binary garbage. Each one is converted by mode 1 under a
// time bound and must end with the defined output or a clear error, with
// no half-written image left behind.

namespace {

namespace fs = std::filesystem;
using testsupport::DemHeader;
using testsupport::DemProfile;

// The name the file is typed as, which every message repeats.
const std::string dem_name = "h.dem";
const std::string tga_name = "h.tga";

// A run that ends must end well before this; a hang is a fault.
constexpr int run_time_bound_seconds = 60;

// A TGA file is an 18-byte header, then 3 bytes per pixel.
constexpr long tga_header_length = 18;
constexpr long pixel_length = 3;
constexpr long no_image = -1;

// The length of a type A record, and the byte (counted from 1) at which
// the header reader starts reading the profile count.
constexpr std::size_t type_a_length = 1024;
constexpr std::size_t profile_count_start = 861;

// A profile's elevation count is its third six-byte field.
constexpr std::size_t elevation_count_field = 13;
constexpr std::size_t integer_field_width = 6;

// The largest count a 16-bit field of the converter holds.
constexpr int largest_count = 32767;

// The dialogue's last lines on each way out.
const std::string completed_tail = "Press any key to continue\nDone\n";
std::string count_tail(int count)
{
    return "rows is:  " + std::to_string(count) + "\n";
}

// The report of a header whose every field read as 0 or 0xFF bytes, up to
// its profile count.
const std::string empty_header_tail =
    "\nMinimum elevation: 0\nMaximum elevation: 0\nElevation range: 0\n"
    "Colormap slope value: 0.00000\nColormap intercept value: 0.00000\nrows is:  0\n";

std::string no_profiles(int count)
{
    return "quelltar: " + dem_name + " has no profiles (profile count " + std::to_string(count) +
           ")\n";
}

const std::string not_fixed_layout = "quelltar: " + dem_name +
                                     ": header is not in the standard fixed layout; profile "
                                     "count and data may be misread\n";

// A file from which no elevation can be read ends the run after its first pass.
const std::string no_elevations_tail = "columns is  :0\n\n";
const std::string no_elevations = "quelltar: " + dem_name + " holds no elevations\n";

// A binary file is refused at its prompt, which comes again and takes the
// lines after the name as names, until the input ends.
const std::string input_prompt =
    "\n\nInput the name of the input DEM file\n\n"
    "Please type in the complete file name including the directory path\n"
    "for example: a:\\infile.dem\n\n";
const std::string refused_as_binary = testsupport::not_dem_text_refusal(dem_name) +
                                      "quelltar: cannot open h.tga: No such file or directory\n"
                                      "quelltar: cannot open k: No such file or directory\n"
                                      "quelltar: console input ended\n";

std::string ends_inside(int profile, int count)
{
    return "quelltar: " + dem_name + " ends inside profile " + std::to_string(profile) + " of " +
           std::to_string(count) + "\n";
}

long image_size(long width, long height)
{
    return tga_header_length + pixel_length * width * height;
}

std::string overwrite(std::string bytes, std::size_t first_byte, const std::string& field)
{
    bytes.replace(first_byte - 1, field.size(), field);
    return bytes;
}

// Three profiles of 5, 7 and 6 elevations, range 0 to 254, in the
// standard layout: a 3 x 7 image.
std::string uneven_profiles_under(const DemHeader& header)
{
    return testsupport::dem_from_columns({{1, 2, 3, 4, 5}, {7, 6, 5, 4, 3, 2, 1}, {9, 8, 7, 6, 5, 4}},
                                         0.0, 254.0, header);
}
std::string uneven_profiles()
{
    return uneven_profiles_under({});
}
// The first file of a stitch: the tile west of the hostile files, which
// keep the default header's corners.
std::string west_of_uneven_profiles()
{
    return uneven_profiles_under(testsupport::tile_east_of({}, -1));
}
constexpr long uneven_width = 3;
constexpr long uneven_height = 7;

std::string header_only(int profile_count)
{
    return testsupport::type_a_record(DemHeader{}, profile_count);
}

std::string profile(std::vector<int> elevations, int place)
{
    DemProfile p;
    p.elevations = std::move(elevations);
    return testsupport::type_b_record(p, place);
}

std::string empty_file()
{
    return "";
}

// Cut inside the fourth projection parameter: no counts at all.
std::string cut_before_profile_count()
{
    return uneven_profiles().substr(0, 600);
}

// Cut 15 bytes after the profile count: the count is there, no profile is.
std::string cut_after_profile_count()
{
    return uneven_profiles().substr(0, 880);
}

std::string zero_byte_header()
{
    return std::string(type_a_length, '\0') + profile({10, 20, 30}, 1);
}

// Five digits starting where the reader starts: all of them are read.
std::string count_32767_without_profiles()
{
    return overwrite(header_only(1), profile_count_start - 2, "  32767 ");
}

std::string first_profile_claims_32767()
{
    const std::string record =
        overwrite(profile({10, 20, 30}, 1), elevation_count_field, " 32767");
    return header_only(1) + record;
}

std::string negative_profile_count()
{
    return overwrite(uneven_profiles(), profile_count_start - 2, "    -7");
}

// The first of two profiles says -3 elevations and has none.
std::string negative_elevation_count()
{
    const std::string first =
        overwrite(profile({}, 1), elevation_count_field, std::string(integer_field_width - 2, ' ') + "-3");
    return header_only(2) + first + profile({10, 20, 30}, 2);
}

std::string every_byte_ff()
{
    return std::string(4 * type_a_length, '\xFF');
}

// The standard file with every blank of its type A record (the name field's
// padding included) turned into a line end: no byte moves.
std::string header_padded_with_line_ends()
{
    std::string file = uneven_profiles();
    for (std::size_t k = 0; k < type_a_length; ++k)
        if (file[k] == ' ')
            file[k] = '\n';
    return file;
}

// The standard header, then the profiles' tokens each followed by one tab:
// no blank and no 1024-byte block.
std::string profiles_separated_by_tabs()
{
    const std::string file = uneven_profiles();
    std::string tabbed = file.substr(0, type_a_length);
    std::string token;
    for (std::size_t k = type_a_length; k <= file.size(); ++k) {
        if (k < file.size() && file[k] != ' ') {
            token += file[k];
        } else if (!token.empty()) {
            tabbed += token + "\t";
            token.clear();
        }
    }
    return tabbed;
}

// How a run on the file ends.
struct Outcome {
    int status;
    std::string stdout_tail;
    std::string stderr_text;
    long tga_size;  // no_image when no output file may remain
};

struct HostileFile {
    const char* name;
    std::string (*dem)();
    Outcome alone;      // converted on its own
    Outcome as_second;  // the second file of a stitch (see stitch_size)
    // A file in the standard layout that reads as the same tokens and byte
    // counts, and so must give the same image; null when there is none.
    std::string (*same_as)() = nullptr;
};

void PrintTo(const HostileFile& f, std::ostream* os)
{
    *os << f.name;
}

// A stitch of the standard three profiles (on the left) and the hostile
// file: the image is as high as the first file's longest profile less its
// dropped first row, and as wide as both files' counts.
long stitch_size(long second_width)
{
    return image_size(uneven_width + second_width, uneven_height - 1);
}

std::string width_refused(int second_width)
{
    return "quelltar: the two files have " + std::to_string(uneven_width + second_width) +
           " profiles together, more than an image 32767 pixels wide holds\n";
}

const HostileFile hostile_files[] = {
    {"EmptyFile", empty_file,
     {1, empty_header_tail, no_profiles(0), no_image},
     {1, empty_header_tail, no_profiles(0), no_image}},
    {"CutBeforeProfileCount", cut_before_profile_count,
     {1, empty_header_tail, no_profiles(0), no_image},
     {1, empty_header_tail, no_profiles(0), no_image}},
    {"CutAfterProfileCount", cut_after_profile_count,
     {1, no_elevations_tail, no_elevations, no_image},
     {1, no_elevations_tail, no_elevations, no_image}},
    {"ZeroByteHeader", zero_byte_header,
     {1, input_prompt, refused_as_binary, no_image},
     {1, input_prompt, refused_as_binary, no_image}},
    {"Count32767WithoutProfiles", count_32767_without_profiles,
     {1, no_elevations_tail, no_elevations, no_image},
     {1, count_tail(largest_count), width_refused(largest_count), no_image}},
    {"FirstProfileClaims32767", first_profile_claims_32767,
     {0, completed_tail, ends_inside(1, 1), image_size(1, largest_count)},
     {0, completed_tail, ends_inside(1, 1), stitch_size(1)}},
    {"NegativeProfileCount", negative_profile_count,
     {1, count_tail(-7), no_profiles(-7), no_image},
     {1, count_tail(-7), no_profiles(-7), no_image}},
    {"NegativeElevationCount", negative_elevation_count,
     {0, completed_tail, "", image_size(2, 3)},
     {0, completed_tail, "", stitch_size(2)}},
    {"EveryByteFF", every_byte_ff,
     {1, input_prompt, refused_as_binary, no_image},
     {1, input_prompt, refused_as_binary, no_image}},
    {"HeaderPaddedWithLineEnds", header_padded_with_line_ends,
     {0, completed_tail, not_fixed_layout, image_size(uneven_width, uneven_height)},
     {0, completed_tail, not_fixed_layout, stitch_size(uneven_width)},
     uneven_profiles},
    {"ProfilesSeparatedByTabs", profiles_separated_by_tabs,
     {0, completed_tail, "", image_size(uneven_width, uneven_height)},
     {0, completed_tail, "", stitch_size(uneven_width)},
     uneven_profiles},
};

const std::string stitch_first_name = "first.dem";

bool ends_with(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Converts the hostile file (and, for a stitch, the standard file before
// it) and checks the outcome; then, where the file has one, converts its
// standard twin the same way and compares the images.
void check_outcome(const HostileFile& f, bool stitched)
{
    const Outcome& c = stitched ? f.as_second : f.alone;
    testsupport::TempDir dir;
    testsupport::write_file(dir / dem_name, f.dem());
    testsupport::write_file(dir / stitch_first_name, west_of_uneven_profiles());
    const auto input_for = [&](const std::string& dem, const std::string& tga) {
        return stitched ? testsupport::mode2_input(stitch_first_name, dem, tga)
                        : testsupport::mode1_input(dem, tga);
    };

    const auto result =
        testsupport::run_quelltar(input_for(dem_name, tga_name), dir.path(), run_time_bound_seconds);

    ASSERT_FALSE(result.timed_out);
    ASSERT_EQ(result.signal, 0);
    EXPECT_EQ(result.status, c.status);
    EXPECT_TRUE(ends_with(result.out, c.stdout_tail)) << "standard output:\n" << result.out;
    EXPECT_EQ(result.err, c.stderr_text);
    if (c.tga_size == no_image) {
        EXPECT_FALSE(fs::exists(dir / tga_name));
        return;
    }
    ASSERT_TRUE(fs::exists(dir / tga_name));
    EXPECT_EQ(static_cast<long>(fs::file_size(dir / tga_name)), c.tga_size);
    if (!f.same_as)
        return;
    testsupport::write_file(dir / "standard.dem", f.same_as());
    const auto standard = testsupport::run_quelltar(input_for("standard.dem", "standard.tga"),
                                                    dir.path(), run_time_bound_seconds);
    ASSERT_EQ(standard.status, 0);
    EXPECT_EQ(testsupport::read_file(dir / tga_name), testsupport::read_file(dir / "standard.tga"));
}

class HostileInput : public ::testing::TestWithParam<HostileFile> {};
class HostileSecondFile : public ::testing::TestWithParam<HostileFile> {};

TEST_P(HostileInput, EndsWithDefinedOutputOrCleanError)
{
    check_outcome(GetParam(), false);
}

TEST_P(HostileSecondFile, StitchEndsWithDefinedOutputOrCleanError)
{
    check_outcome(GetParam(), true);
}

const auto case_name = [](const auto& info) { return std::string(info.param.name); };

INSTANTIATE_TEST_SUITE_P(Files, HostileInput, ::testing::ValuesIn(hostile_files), case_name);
INSTANTIATE_TEST_SUITE_P(Files, HostileSecondFile, ::testing::ValuesIn(hostile_files), case_name);

}  // namespace
