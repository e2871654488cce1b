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
    double west_edge = 0.0;     // xllcorner
    double south_edge = 0.0;    // yllcorner
    double column_spacing = 0.0;  // cellsize, or dx for non-square cells
    double row_spacing = 0.0;   // cellsize, or dy for non-square cells
    double no_data = -32767.0;
    // Whether GDAL gives the band as floating values (written with a decimal
    // point), rounded to single precision, rather than as integers.
    bool floating = false;
    std::vector<std::vector<double>> cells;  // cells[row from north][column]

    bool is_void(int row_from_south, int column) const;
    double value(int row_from_south, int column) const;
};

// GDAL's elevations of a DEM file, read through an ASCII grid in `work`.
AsciiGrid gdal_elevations(const std::filesystem::path& dem, const std::filesystem::path& work);

// GDAL's raster of a DEM sampled at the ground coordinates of an image's
// cells: cell (column, row from the south) at x0 + column dx, y0 + row dy,
// in the DEM's ground units, which GDAL's coordinates are `gdal_per_ground`
// of (1, or 1 / 3600 for arc-seconds, which GDAL gives in degrees). A cell
// that GDAL's raster does not reach, or that GDAL holds as its no-data
// value, is no-data.
struct GroundSamples {
    int columns = 0;
    int rows = 0;
    bool floating = false;  // GDAL's values are single-precision roundings
    std::vector<double> values;    // [row from south * columns + column]
    std::vector<bool> no_data;
    // GDAL cells that hold an elevation but lie at no sampled coordinates.
    int unsampled_elevations = 0;

    bool is_void(int column, int row_from_south) const { return no_data[index(column, row_from_south)]; }
    double value(int column, int row_from_south) const { return values[index(column, row_from_south)]; }
    std::size_t index(int column, int row_from_south) const
    {
        return static_cast<std::size_t>(row_from_south) * columns + column;
    }
};

struct GroundGrid {
    double x0 = 0.0;
    double y0 = 0.0;
    double dx = 0.0;
    double dy = 0.0;
    int columns = 0;
    int rows = 0;
    double gdal_per_ground = 1.0;
};

GroundSamples gdal_at_ground(const AsciiGrid& gdal, const GroundGrid& grid);

// Text of an ASCII grid with the given cells, first row northern.
std::string ascii_grid_text(const std::vector<std::vector<double>>& rows_from_north,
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

// The pixel bytes (blue, green, red) of a cell's level: the no-data level
// is white, any other level its height code.
std::array<unsigned char, 3> level_pixel(int level);

// The level that an elevation becomes, as the program computes it: the
// elevation times the slope plus the intercept in extended precision,
// truncated, modulo 256.
int level_of(long double elevation, const Quantization& q);

// The quantization of a DEM file's header, from the minimum and maximum
// elevation in their fixed columns (bytes 739 to 786), truncated.
Quantization header_quantization(const std::filesystem::path& dem);

// Whether a level boundary lies within one single-precision rounding of
// the elevation, so that GDAL's rounded value and the program's exact one
// may fall on either side of it.
bool near_level_boundary(double elevation, const Quantization& q);

struct PixelComparison {
    int unlike = 0;         // pixels unlike GDAL's elevation
    int near_boundary = 0;  // pixels not compared: see compare_with_gdal
    int compared = 0;
};

// Compares every pixel of the image with the level of the elevation GDAL
// has for it: image row i of column c is GDAL's row first_row(c) + i,
// counted from the south edge; a row beyond GDAL's grid, or a GDAL void,
// must be white. Where GDAL gives floating values, rounded to single
// precision, a pixel whose elevation lies within one such rounding of a
// level boundary is not compared. Reports the first few differences as
// failures.
PixelComparison compare_with_gdal(const HeightField& image, const AsciiGrid& gdal,
                                  const Quantization& q, const std::function<int(int)>& first_row);

// Pixel bytes for printing in a failure message, e.g. "FF FF 00".
std::string hex(const std::array<unsigned char, 3>& pixel);

}  // namespace realdata
