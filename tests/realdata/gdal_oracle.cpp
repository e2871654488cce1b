/*
 * Provides a reading of DEM files through the gdal_translate program and works out the pixels a
 * height field should then hold. A DEM becomes an AsciiGrid by way of a text file that GDAL
 * writes; the grid is then either sampled at the points of a ground grid or turned cell by cell
 * into levels and pixels and compared with a TGA read from disk. Cells are stored north row first,
 * but the accessors count rows from the south, as the comparison does. A failed read is reported
 * through ADD_FAILURE and returns a result without cells or pixels, so the caller carries on.
 */
#include "gdal_oracle.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace realdata {
namespace {

// A void elevation in a DEM file, which GDAL also reports as its nodata value.
constexpr int16_t void_elevation = -32767;

// The cell value that marks a cell without an elevation in the program's grids.
constexpr int no_data_level = 255;

// Levels below 2 would give a height under 255; the pixel rule lifts them to 255.
constexpr unsigned lowest_height = 255;

// Takes the first PATH folder, left to right, whose entry may be executed, and returns an empty
// path when there is none. An unset PATH counts as empty, and empty entries are skipped, not read
// as the current folder.
std::filesystem::path find_on_path(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const auto candidate = std::filesystem::path(folder) / program;
        if (!folder.empty() && access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

}  // namespace

bool gdal_translate_available()
{
    return !find_on_path("gdal_translate").empty();
}

// Returns the program's own exit status, 126 when the log cannot be opened, 127 when the program
// cannot be started, and -1 when the fork fails or a signal ends the child. Output is appended to
// the log, so earlier runs stay in it.
int gdal_translate(const std::vector<std::string>& arguments, const std::filesystem::path& log)
{
    const auto program = find_on_path("gdal_translate");
    std::vector<char*> argv{const_cast<char*>("gdal_translate")};
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    // execv finds the end of the arguments by this null pointer. The other entries point into
    // `arguments`, which must outlive the call.
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (out < 0)
            _exit(126);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails. _exit, unlike exit, does not flush the output buffers
        // copied from the parent or run its exit handlers a second time.
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool AsciiGrid::is_void(int row_from_south, int column) const
{
    return value(row_from_south, column) == no_data;
}

double AsciiGrid::value(int row_from_south, int column) const
{
    // With 12 rows, row 0 from the south is cells[11]. A row or column outside the grid makes at()
    // throw.
    return cells.at(static_cast<std::size_t>(rows - 1 - row_from_south))
        .at(static_cast<std::size_t>(column));
}

// Each call rewrites the same gdal_elevations.asc in `work`. After a failure the grid has no
// cells, though its rows and columns may already be set.
AsciiGrid gdal_elevations(const std::filesystem::path& dem, const std::filesystem::path& work)
{
    const auto grid_path = work / "gdal_elevations.asc";
    AsciiGrid grid;
    if (gdal_translate({"-q", "-of", "AAIGrid", dem.string(), grid_path.string()},
                       work / "gdal.log") != 0) {
        ADD_FAILURE() << "gdal_translate cannot read " << dem;
        return grid;
    }
    std::ifstream text(grid_path);
    std::vector<double> values;
    for (std::string line; std::getline(text, line);) {
        std::istringstream fields(line);
        std::string key;
        if (!(fields >> key))
            continue;
        // Header lines start with a word and rows of cells with a number, so the first character
        // tells them apart.
        if (std::isalpha(static_cast<unsigned char>(key[0]))) {
            double number = 0.0;
            fields >> number;
            if (key == "ncols")
                grid.columns = static_cast<int>(number);
            else if (key == "nrows")
                grid.rows = static_cast<int>(number);
            else if (key == "xllcorner")
                grid.west_edge = number;
            else if (key == "yllcorner")
                grid.south_edge = number;
            else if (key == "cellsize") {
                // Square cells come as one cellsize, others as separate dx and dy, so this one
                // number fills both spacings.
                grid.column_spacing = number;
                grid.row_spacing = number;
            } else if (key == "dx")
                grid.column_spacing = number;
            else if (key == "dy")
                grid.row_spacing = number;
            else if (key == "NODATA_value")
                grid.no_data = number;
            continue;
        }
        // The row's first number was already read as `key`. Clearing `number` before each read
        // ends the loop: a read at the end of the line would otherwise leave the last number in
        // place for ever.
        for (std::string number = key; !number.empty(); number.clear(), fields >> number) {
            // One cell with a point or an exponent marks the whole grid as floating, which turns
            // on the boundary test in compare_with_gdal.
            grid.floating = grid.floating || number.find_first_of(".eE") != std::string::npos;
            values.push_back(std::stod(number));
        }
    }
    // The slicing below relies on this count; with fewer values it would run past the end.
    if (values.size() != static_cast<std::size_t>(grid.rows) * grid.columns) {
        ADD_FAILURE() << "GDAL's grid of " << dem << " holds " << values.size()
                      << " cells, not " << grid.columns << " x " << grid.rows;
        return grid;
    }
    auto next = values.begin();
    grid.cells.assign(static_cast<std::size_t>(grid.rows), {});
    for (auto& row : grid.cells) {
        row.assign(next, next + grid.columns);
        next += grid.columns;
    }
    return grid;
}

GroundSamples gdal_at_ground(const AsciiGrid& gdal, const GroundGrid& grid)
{
    GroundSamples samples;
    samples.columns = grid.columns;
    samples.rows = grid.rows;
    samples.floating = gdal.floating;
    const std::size_t cells = static_cast<std::size_t>(grid.columns) * grid.rows;
    // Every sample starts as void, so ground points outside GDAL's raster or on a void cell need
    // no further handling.
    samples.values.assign(cells, void_elevation);
    samples.no_data.assign(cells, true);
    std::vector<bool> sampled(static_cast<std::size_t>(gdal.rows) * gdal.columns, false);
    // GDAL's cell of a coordinate: its cells are areas, their centres half
    // a spacing in from the raster's edges.
    const auto gdal_cell = [](double at, double edge, double spacing) {
        // With an edge at 100 and a spacing of 30, the centre at 115 gives cell 0 and 145 gives
        // cell 1; 85 gives -1, which the range test rejects.
        return static_cast<int>(std::lround((at - edge) / spacing - 0.5));
    };
    for (int row = 0; row < grid.rows; ++row)
        for (int column = 0; column < grid.columns; ++column) {
            const double x = (grid.x0 + column * grid.dx) * grid.gdal_per_ground;
            const double y = (grid.y0 + row * grid.dy) * grid.gdal_per_ground;
            const int c = gdal_cell(x, gdal.west_edge, gdal.column_spacing);
            const int r = gdal_cell(y, gdal.south_edge, gdal.row_spacing);
            if (c < 0 || r < 0 || c >= gdal.columns || r >= gdal.rows)
                continue;
            sampled[static_cast<std::size_t>(r) * gdal.columns + c] = true;
            if (gdal.is_void(r, c))
                continue;
            samples.values[samples.index(column, row)] = gdal.value(r, c);
            samples.no_data[samples.index(column, row)] = false;
        }
    // Counts the real elevations that no ground point landed on, that is, data the ground grid
    // leaves out.
    for (int r = 0; r < gdal.rows; ++r)
        for (int c = 0; c < gdal.columns; ++c)
            samples.unsampled_elevations +=
                !sampled[static_cast<std::size_t>(r) * gdal.columns + c] && !gdal.is_void(r, c);
    return samples;
}

// Needs at least one row, and takes the column count from the first.
std::string ascii_grid_text(const std::vector<std::vector<double>>& rows_from_north,
                            double west_edge, double south_edge, double spacing, int no_data)
{
    std::ostringstream text;
    // 17 significant digits let a double be read back as exactly the same value.
    text.precision(17);
    text << "ncols " << rows_from_north.front().size() << "\nnrows " << rows_from_north.size()
         << "\nxllcorner " << west_edge << "\nyllcorner " << south_edge << "\ncellsize "
         << spacing << "\nNODATA_value " << no_data << "\n";
    for (const auto& row : rows_from_north) {
        for (const double cell : row)
            text << cell << ' ';
        text << '\n';
    }
    return text.str();
}

HeightField read_height_field(const std::filesystem::path& tga)
{
    std::ifstream file(tga, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    HeightField field;
    constexpr std::size_t header_length = 18;
    if (bytes.size() < header_length) {
        ADD_FAILURE() << tga << " is shorter than a TGA header";
        return field;
    }
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    const int width = byte(12) | byte(13) << 8;
    const int height = byte(14) | byte(15) << 8;
    const std::size_t pixel_bytes = 3u * static_cast<std::size_t>(width) * height;
    // The size must match exactly, since pixels are read as three plain bytes each straight after
    // the header; extra data before or after them is refused.
    if (bytes.size() != header_length + pixel_bytes) {
        ADD_FAILURE() << tga << " holds " << bytes.size() << " bytes for " << width << " x "
                      << height << " pixels";
        return field;
    }
    field.width = width;
    field.height = height;
    field.pixels.resize(static_cast<std::size_t>(height));
    std::size_t k = header_length;
    for (auto& row : field.pixels) {
        row.resize(static_cast<std::size_t>(width));
        for (auto& pixel : row) {
            // Bytes keep the file's order, blue, green, red, which is also the order level_pixel
            // returns.
            pixel = {byte(k), byte(k + 1), byte(k + 2)};
            k += 3;
        }
    }
    return field;
}

// Maps the minimum to 0 and the maximum to 254, leaving 255 for voids. For 100 to 608 the slope is
// 0.5 and the intercept -50. Equal bounds would divide by zero and get the default instead.
Quantization quantization(int16_t minimum, int16_t maximum)
{
    const auto range = static_cast<int16_t>(maximum - minimum);
    if (range == 0)
        return {};
    const long double quotient = 254.0L / range;
    return {static_cast<float>(quotient), static_cast<float>(254.0L - maximum * quotient)};
}

// Level 20 has height 5100, or 0x13EC, giving FF EC 13: low byte in green, high byte in red.
std::array<unsigned char, 3> level_pixel(int level)
{
    if (level == no_data_level)
        return {0xFF, 0xFF, 0xFF};
    unsigned height = static_cast<unsigned>(level) * 255u;
    if (height < lowest_height)
        height = lowest_height;
    return {0xFF, static_cast<unsigned char>(height & 0xFF), static_cast<unsigned char>(height >> 8)};
}

int level_of(long double elevation, const Quantization& q)
{
    const long double v = elevation * static_cast<long double>(q.slope) +
                          static_cast<long double>(q.intercept);
    // Drops the fraction towards zero and keeps the low eight bits: 20.9 gives 20, and -3.7 gives
    // -3, which wraps to 253.
    return static_cast<int>(static_cast<unsigned long long>(static_cast<long long>(v)) & 0xFF);
}

Quantization header_quantization(const std::filesystem::path& dem)
{
    constexpr std::size_t minimum_field = 739;  // first byte of the minimum elevation
    constexpr std::size_t maximum_field = 763;  // first byte of the maximum elevation
    constexpr std::size_t field_width = 24;
    std::ifstream file(dem, std::ios::binary);
    // The field positions count from 1. The record starts as blanks, so a field beyond the end of
    // a short file stays blank and std::stod throws.
    std::string record(maximum_field + field_width - 1, ' ');
    file.read(record.data(), static_cast<std::streamsize>(record.size()));
    const auto field = [&](std::size_t first_byte) {
        std::string text = record.substr(first_byte - 1, field_width);
        // std::stod does not know Fortran's D exponent: 0.254D+03 must become 0.254E+03 to read as
        // 254.
        for (auto& c : text)
            if (c == 'D')
                c = 'E';
        return static_cast<int16_t>(std::trunc(std::stod(text)));
    };
    return quantization(field(minimum_field), field(maximum_field));
}

bool near_level_boundary(double elevation, const Quantization& q)
{
    const float rounded = static_cast<float>(std::fabs(elevation));
    const long double rounding = std::nextafter(rounded, INFINITY) - rounded;
    const long double v = elevation * static_cast<long double>(q.slope) +
                          static_cast<long double>(q.intercept);
    return std::fabs(v - std::round(v)) <= rounding * std::fabs(static_cast<long double>(q.slope));
}

// `first_row` gives, for each column, the GDAL row from the south that matches the image's row 0.
// Image rows above GDAL's northern edge are expected to be void.
PixelComparison compare_with_gdal(const HeightField& image, const AsciiGrid& gdal,
                                  const Quantization& q, const std::function<int(int)>& first_row)
{
    constexpr int reported = 5;
    PixelComparison result;
    for (int row = 0; row < image.height; ++row)
        for (int column = 0; column < image.width; ++column) {
            const int gdal_row = first_row(column) + row;
            const bool is_void = gdal_row >= gdal.rows || gdal.is_void(gdal_row, column);
            const double elevation = is_void ? void_elevation : gdal.value(gdal_row, column);
            if (!is_void && gdal.floating && near_level_boundary(elevation, q)) {
                // These cells are counted apart from `compared`, because either neighbouring level
                // could be right.
                ++result.near_boundary;
                continue;
            }
            ++result.compared;
            const auto expected = level_pixel(is_void ? no_data_level : level_of(elevation, q));
            const auto& got = image.pixels[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
            // `unlike` goes up only for a mismatch and counts them all, while just the first five
            // are printed.
            if (got != expected && ++result.unlike <= reported)
                ADD_FAILURE() << "column " << column << ", row " << row << " from the bottom: "
                              << hex(got) << ", expected " << hex(expected) << " for elevation "
                              << elevation;
        }
    return result;
}

std::string hex(const std::array<unsigned char, 3>& pixel)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02X %02X %02X", pixel[0], pixel[1], pixel[2]);
    return text;
}

}  // namespace realdata
