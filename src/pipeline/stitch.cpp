#include "frontend/quelltar.h"

#include "frontend/console.h"
#include "frontend/diagnostics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The widest image row a 16-bit count describes.
constexpr int max_image_width = 32767;

// The widest stitched image the combined grid holds as designed.
constexpr int16_t combined_width = 1500;

// The corners of a DEM header, in the order the header gives them.
constexpr int south_west = 0;
constexpr int north_west = 1;
constexpr int north_east = 2;
constexpr int south_east = 3;

// The profile spacing taken where a header gives none that is positive.
constexpr double unknown_spacing = 1.0;

// The cell of a tile's profile that becomes output row 1: cell 1, each
// profile's first elevation, is the row the stitch drops.
constexpr int first_kept_cell = 2;

// Image rows that a stitch makes at a time: a band of each tile's cells
// stays in the cache from its transpose to its pixels.
constexpr int stitch_band_rows = 16;

}  // namespace

// The image is made band by band straight from the two tiles' cells, no
// output grid of a whole tile, each band transposed, repaired and written
// while it is in the cache.
void quelltar::Main_Body2()
{
    reading = 0;
    OpenForInput(infile1, infileBuffer);
    reading = 1;
    OpenForInput(infile2, infileBuffer2);
    OpenForOutput(outfile1, outfileBuffer);

    const Tile& west = Read_Tile(infile1, 0);
    rows = west.profile_count;
    array_limit = Rows_After_Chop(west.longest);
    std::printf("rows is: %i\n", rows);
    std::printf("array_limit is: %i\n", array_limit);

    const Tile& east = Read_Tile(infile2, 1);
    rows2 = east.profile_count;
    array_limit2 = Rows_After_Chop(east.longest);
    const int16_t scratch1 = static_cast<int16_t>(rows + rows2);
    if (full) {
        const int east_last = std::min(east.longest, west.longest);
        Make_Full_Heights({{0, first_kept_cell, west.longest}, {1, first_kept_cell, east_last}});
        combined_codes = New_Grid<uint16_t>(stitch_band_rows, scratch1);
        Write_Stitch(combined_codes, tiles[0].codes.data(), tiles[1].codes.data(), scratch1);
        return;
    }
    combined_array = New_Row_Table(stitch_band_rows, scratch1);
    allocate(combined_array, stitch_band_rows, scratch1);
    Write_Stitch(combined_array, west.levels, east.levels, scratch1);
}

template <cells::Kind Cell>
void quelltar::Write_Stitch(Cell** band, Cell* const* west, Cell* const* east, int16_t scratch1)
{
    std::printf("array_limit is: %i\n", array_limit);
    std::printf("scratch1 is: %i\n", scratch1);
    WriteHeaderData(outfile1, array_limit, scratch1);
    std::vector<Cell*> east_half(stitch_band_rows + 1);
    Write_Bands_to_File(outfile1, array_limit, scratch1, band, stitch_band_rows,
                        [&](int first, int count) {
                            Make_Stitch_Band(band, west, east, east_half.data(), first, count);
                        });
}

// The second file goes beside the first: together they must fit an image
// row, and its west edge should be the first file's east edge.
void quelltar::Check_Second_File(int16_t profile_count)
{
    Check_Adjoining();
    if (rows + profile_count > max_image_width)
        throw Failure(diagnostics::stitch_too_wide(rows + profile_count));
}

// The tiles meet where the first file's north-east and south-east corners
// are the second file's north-west and south-west corners, each coordinate
// within half the first file's profile spacing. Corners in different units
// cannot be compared.
void quelltar::Check_Adjoining()
{
    const Tile& west = tiles[0];
    const Tile& east = tiles[1];
    if (west.ground_units != east.ground_units)
        return;
    const double x_spacing = west.resolution[0];
    const double spacing = std::isfinite(x_spacing) && x_spacing > 0 ? x_spacing : unknown_spacing;
    const auto meet = [&](int west_corner, int east_corner) {
        for (int k = 0; k < 2; ++k) {
            const double apart = west.corners[west_corner][k] - east.corners[east_corner][k];
            if (!(std::fabs(apart) <= spacing / 2))
                return false;
        }
        return true;
    };
    if (meet(north_east, north_west) && meet(south_east, south_west))
        return;
    console::warn(diagnostics::not_adjoining(east.file_name, west.file_name));
}

void quelltar::Make_Stitch_Half(unsigned char**& some_array, int16_t rows, int16_t& array_limit,
                                int16_t height)
{
    some_array = New_Row_Table(height, rows);
    allocate2(some_array, height, rows);
    reflect_array(processed_array, some_array, array_limit, rows);
    Chop_First_Row(some_array, rows, array_limit);
    Repair_Edges(some_array, rows, array_limit);
}

void quelltar::Combine_Halves(int16_t scratch1, int16_t height)
{
    const int16_t width = scratch1 > combined_width ? scratch1 : combined_width;
    combined_array = New_Row_Table(height, width);
    allocate(combined_array, height, width);
    for (int i = 1; i <= array_limit; ++i) {
        unsigned char* const row = combined_array[i];
        std::copy_n(mirror_array[i] + 1, rows, row + 1);
        if (i <= array_limit2)
            std::copy_n(mirror_array2[i] + 1, rows2, row + rows + 1);
        else
            std::fill_n(row + rows + 1, rows2, no_data);
    }
}

// Image rows first to first + count - 1 of the stitch, in rows 1 to count
// of the band, straight from the two tiles' cells: a band of the grid that
// Combine_Halves would give. The second file's half goes first, while the
// cell before it, the first half's last, still holds no-data: it is cell 0
// of that half's rows, which a stretch may read.
template <cells::Kind Cell>
void quelltar::Make_Stitch_Band(Cell** band, Cell* const* west, Cell* const* east,
                                Cell** east_half, int first, int count)
{
    const int east_count = std::clamp(array_limit2 - first + 1, 0, count);
    for (int k = 1; k <= count; ++k) {
        east_half[k] = band[k] + rows;
        east_half[k][0] = cells::no_data<Cell>;
    }
    cells::transpose(east_half, east, first + first_kept_cell - 1, east_count, rows2);
    for (int k = east_count + 1; k <= count; ++k)
        std::fill_n(east_half[k] + 1, rows2, cells::no_data<Cell>);
    cells::repair_edges(east_half, rows2, east_count);
    cells::transpose(band, west, first + first_kept_cell - 1, count, rows);
    cells::repair_edges(band, rows, count);
}

void quelltar::Repair_Edges(unsigned char** some_array, int16_t rows, int16_t array_limit)
{
    for (int i = 1; i <= array_limit; ++i) {
        const int16_t row = static_cast<int16_t>(i);
        const int16_t lead_index = Find_Lead_Index(some_array, row, rows);
        const int16_t lag_index = Find_Lag_Index(some_array, row, rows, lead_index);
        if (lead_index > 0)
            Stretch_Lead_End(some_array, rows, lead_index, row);
        if (lag_index > 0)
            Stretch_Lag_End(some_array, rows, lag_index, row);
    }
}
