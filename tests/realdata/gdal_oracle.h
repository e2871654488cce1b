#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// GDAL as an independent reader of DEM files, and the decoded height field
// that the program writes, so that the two can be compared cell by cell.
namespace realdata {

// Whether gdal_translate can be run from the search path.
bool gdal_translate_available();

// Runs gdal_translate with the given arguments; returns its exit status.
// Its messages go to `log`.
int gdal_translate(const std::vector<std::string>& arguments, const std::filesystem::path& log);

// An Arc/Info ASCII grid as GDAL writes it: north-up, first row northern.
struct AsciiGrid {
    int columns = 0;
    int rows = 0;
    double south_edge = 0.0;  // yllcorner
    double row_spacing = 0.0; // cellsize, or dy for non-square cells
    double no_data = -32767.0;
    std::vector<std::vector<double>> cells;  // cells[row from north][column]

    bool is_void(int row_from_south, int column) const;
    double value(int row_from_south, int column) const;
};

// GDAL's elevations of a DEM file, read through an ASCII grid in `work`.
AsciiGrid gdal_elevations(const std::filesystem::path& dem, const std::filesystem::path& work);

// Text of an ASCII grid with the given cells, first row northern.
std::string ascii_grid_text(const std::vector<std::vector<int>>& rows_from_north,
                            double west_edge, double south_edge, double spacing, int no_data);

// A decoded 24-bit TGA height field: pixels[row from bottom][column], each
// as its three bytes blue, green, red.
struct HeightField {
    int width = 0;
    int height = 0;
    std::vector<std::vector<std::array<unsigned char, 3>>> pixels;
};

// Decodes the file; fails the calling test (and returns an empty field)
// when its length is not that of its header's dimensions.
HeightField read_height_field(const std::filesystem::path& tga);

// Quantization constants from a header's truncated minimum and maximum.
struct Quantization {
    float slope = 0.0f;
    float intercept = 0.0f;
};
Quantization quantization(int16_t minimum, int16_t maximum);

// The pixel bytes (blue, green, red) that an elevation becomes: a void is
// white, any other elevation its level's height code.
std::array<unsigned char, 3> expected_pixel(int16_t elevation, const Quantization& q);

// The quantization of a DEM file's header, from the minimum and maximum
// elevation in their fixed columns (bytes 739 to 786), truncated.
Quantization header_quantization(const std::filesystem::path& dem);

// A cell whose elevation the program reads differently from GDAL, as the
// token rules make it.
struct ReadAs {
    int column;
    int row_from_south;
    int16_t elevation;
};

// Compares every pixel of the image with the elevation GDAL has for it:
// image row i of column c is GDAL's row first_row(c) + i, counted from the
// south edge; a row beyond GDAL's grid, or a GDAL void, must be white. Cells
// in `read_as` are compared with the elevation given there instead. Reports
// the first few differences as failures and returns how many pixels differ.
int count_pixels_unlike_gdal(const HeightField& image, const AsciiGrid& gdal,
                             const Quantization& q, const std::function<int(int)>& first_row,
                             const std::vector<ReadAs>& read_as);

// Pixel bytes for printing in a failure message, e.g. "FF FF 00".
std::string hex(const std::array<unsigned char, 3>& pixel);

}  // namespace realdata
