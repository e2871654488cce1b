#include "conversion_driver.h"

#include "frontend/quelltar.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace fuzzing {
namespace {

// An uncompressed true-colour TGA header is 18 bytes; a pixel is blue,
// green, red.
constexpr std::size_t tga_header_length = 18;
constexpr std::size_t pixel_length = 3;
constexpr unsigned char true_colour_image = 2;  // header byte 2
constexpr unsigned char bits_per_pixel = 24;    // header byte 16

// A level v is stored as the height code v x 255 (at least 255); no-data
// is the code 0xFFFF.
constexpr unsigned level_step = 255;
constexpr unsigned highest_level = 254;
constexpr unsigned no_data_code = 0xFFFF;

// Images larger than this have their header and size checked, not every
// pixel, to keep each run short.
constexpr long pixel_check_limit = 4L << 20;

// The private folder, made once; the converter's name buffers take 39
// characters, which the folder and a short file name keep well within.
char working_folder[] = "/tmp/quelltar-fuzz-XXXXXX";

[[noreturn]] void reject(const char* what, long detail)
{
    std::fprintf(stderr, "fuzzing: bad height field: %s (%ld)\n", what, detail);
    std::abort();
}

bool valid_height_code(unsigned code)
{
    return code == no_data_code ||
           (code % level_step == 0 && code >= level_step && code <= highest_level * level_step);
}

// Removes the working folder and what the last run left in it (an image
// can be gigabytes) when the fuzzer ends.
void remove_working_folder()
{
    std::error_code ignored;
    std::filesystem::remove_all(working_folder, ignored);
}

}  // namespace

void prepare_working_folder()
{
    if (!mkdtemp(working_folder))
        std::abort();
    std::atexit(remove_working_folder);
    if (!std::freopen("/dev/null", "w", stdout))
        std::abort();
}

std::string in_folder(const char* name)
{
    return std::string(working_folder) + "/" + name;
}

void write_bytes(const std::string& path, const uint8_t* data, std::size_t size)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!file)
        std::abort();
}

bool convert(char mode, const std::string& console_input)
{
    const std::string console = in_folder("console");
    std::remove(in_folder("o.tga").c_str());
    write_bytes(console, reinterpret_cast<const uint8_t*>(console_input.data()),
                console_input.size());
    if (!std::freopen(console.c_str(), "rb", stdin))
        std::abort();
    quelltar dem{quelltar::unattended};
    dem.plan.mode = mode == '1' ? Plan::Mode::single : Plan::Mode::stitch;
    try {
        dem.Convert();
    } catch (const quelltar::Failure&) {
        return false;
    }
    return true;
}

bool convert_named(const quelltar::Conversion& conversion)
{
    std::remove(in_folder("o.tga").c_str());
    quelltar dem{quelltar::unattended};
    dem.Take_Conversion(conversion);
    try {
        dem.Convert();
    } catch (const quelltar::Failure&) {
        return false;
    }
    return true;
}

bool within_budget(const std::vector<std::string>& dem_paths)
{
    long profiles = 0;
    long height = 0;
    for (const std::string& path : dem_paths) {
        const GridSize size = grid_size(path);
        if (size.cells() > fuzzing_cell_budget)
            return false;
        profiles += size.profiles;
        height = std::max(height, size.height);
    }
    // A stitch combines both files into a grid at least 1500 wide.
    constexpr long combined_width = 1500;
    return dem_paths.size() < 2 ||
           std::max(combined_width, profiles) * height <= fuzzing_cell_budget;
}

GridSize grid_size(const std::string& dem_path)
{
    quelltar dem{quelltar::unattended};
    dem.tiles[0].file_name = dem_path;
    dem.infile1.open(dem_path);
    GridSize size;
    try {
        dem.Common_Functions(dem.infile1, dem.rows);
        if (dem.rows < 1)
            return size;
        const long longest = dem.FindMaxColumn(dem.infile1, dem.rows);
        size.profiles = dem.rows;
        size.height = longest > quelltar::max_profile_length ? longest : quelltar::max_profile_length;
    } catch (const quelltar::Failure&) {
    }
    return size;
}

void check_height_field(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    unsigned char header[tga_header_length] = {};
    if (!file.read(reinterpret_cast<char*>(header), tga_header_length))
        reject("shorter than its header", 0);
    for (std::size_t k = 0; k < tga_header_length; ++k) {
        const bool size_byte = k >= 12 && k <= 15;
        const unsigned char expected = k == 2 ? true_colour_image : k == 16 ? bits_per_pixel : 0;
        if (!size_byte && header[k] != expected)
            reject("header byte", static_cast<long>(k));
    }
    const long width = header[12] | header[13] << 8;
    const long height = header[14] | header[15] << 8;
    file.seekg(0, std::ios::end);
    const long size = static_cast<long>(file.tellg());
    if (size != static_cast<long>(tga_header_length + pixel_length * width * height))
        reject("file size", size);
    if (size > pixel_check_limit)
        return;

    file.seekg(tga_header_length);
    const std::vector<unsigned char> pixels{std::istreambuf_iterator<char>(file),
                                            std::istreambuf_iterator<char>()};
    for (std::size_t p = 0; p + pixel_length <= pixels.size(); p += pixel_length) {
        if (pixels[p] != 255)
            reject("blue channel at pixel", static_cast<long>(p / pixel_length));
        if (!valid_height_code(pixels[p + 1] | pixels[p + 2] << 8))
            reject("height code at pixel", static_cast<long>(p / pixel_length));
    }
}

}  // namespace fuzzing
