#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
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

// Pixel bytes for printing in a failure message, e.g. "FF FF 00".
std::string hex(const std::array<unsigned char, 3>& pixel);

}  // namespace realdata
