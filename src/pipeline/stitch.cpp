#include "quelltar.h"

#include "console.h"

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

// The raw cell of a kept raw grid that becomes output row 1: cell 1, each
// profile's first elevation, is the row the stitch drops.
constexpr int first_kept_cell = 2;

// Image rows that a stitch of two single-scanned files makes at a time,
// each band transposed, repaired and written while it is in the cache
// (mode 2 / two mode-1 runs 1.00 -> 0.95, peak 11.1 -> 7.6 MiB,
// bench/whole_run.sh).
constexpr int stitch_band_rows = 16;

}  // namespace

void quelltar::Main_Body2()
{
    OpenForInput(infile1, infileBuffer);
    OpenForInput(infile2, infileBuffer2);
    OpenForOutput(outfile1, outfileBuffer);

    Read_DEM_File(infile1, rows, array_limit);
    const int16_t first_height = Grid_Height(array_limit);
    if (scanned_once)
        Keep_First_Levels();
    else
        Make_Stitch_Half(mirror_array, rows, array_limit, first_height);
    std::printf("rows is: %i\n", rows);
    std::printf("array_limit is: %i\n", array_limit);

    Read_DEM_File(infile2, rows2, array_limit2);
    const int16_t scratch1 = static_cast<int16_t>(rows + rows2);
    const bool in_bands = first_raw_array && scanned_once;
    if (in_bands) {
        array_limit2 = Rows_After_Chop(array_limit2);
        combined_array = New_Row_Table(stitch_band_rows, scratch1);
        allocate(combined_array, stitch_band_rows, scratch1);
    } else {
        if (first_raw_array)
            Make_Kept_Half(first_height);
        const int16_t second_height = Grid_Height(array_limit2);
        Make_Stitch_Half(mirror_array2, rows2, array_limit2, second_height);
        de_allocate(raw_array);
        raw_array = nullptr;
        Combine_Halves(scratch1, first_height > second_height ? first_height : second_height);
    }
    std::printf("array_limit is: %i\n", array_limit);
    std::printf("scratch1 is: %i\n", scratch1);
    WriteHeaderData(outfile1, array_limit, scratch1);
    if (!in_bands) {
        Write_to_File(outfile1, array_limit, scratch1, combined_array);
        return;
    }
    std::vector<unsigned char*> east_half(stitch_band_rows + 1);
    Write_Bands_to_File(outfile1, array_limit, scratch1, combined_array, stitch_band_rows,
                        [&](int first, int count) { Make_Stitch_Band(east_half.data(), first, count); });
}

// The second file goes beside the first: together they must fit an image
// row, and its west edge should be the first file's east edge.
void quelltar::Check_Second_File(int16_t profile_count)
{
    Check_Adjoining();
    if (rows + profile_count > max_image_width)
        throw Failure("the two files have " + std::to_string(rows + profile_count) +
                      " profiles together, more than an image 32767 pixels wide holds");
}

// The tiles meet where the first file's north-east and south-east corners
// are the second file's north-west and south-west corners, each coordinate
// within half the first file's profile spacing. Corners in different units
// cannot be compared.
void quelltar::Check_Adjoining()
{
    if (footprint.ground_units != footprint2.ground_units)
        return;
    const double spacing = std::isfinite(footprint.x_resolution) && footprint.x_resolution > 0
                               ? footprint.x_resolution
                               : unknown_spacing;
    const auto meet = [&](int west_corner, int east_corner) {
        for (int k = 0; k < 2; ++k) {
            const double apart = footprint.corners[west_corner][k] - footprint2.corners[east_corner][k];
            if (!(std::fabs(apart) <= spacing / 2))
                return false;
        }
        return true;
    };
    if (meet(north_east, north_west) && meet(south_east, south_west))
        return;
    std::fflush(stdout);
    console::diagnostic("%s does not adjoin the east edge of %s", Name_Of(infile2),
                        Name_Of(infile1));
}

// One file's output grid, its first row dropped and the no-data runs at
// its row ends stretched away: from the rotated grid, or, for a file the
// single scan read, straight from the raw grid in one transpose, which
// gives the cells of the rotation and its mirror image (mode 2 / two
// mode-1 runs 1.14 -> 0.99, with the row copies below, bench/whole_run.sh).
void quelltar::Make_Stitch_Half(unsigned char**& some_array, int16_t rows, int16_t& array_limit,
                                int16_t height)
{
    some_array = New_Row_Table(height, rows);
    allocate2(some_array, height, rows);
    if (scanned_once)
        Transpose_Raw_Grid(some_array, raw_array, 1, array_limit, rows);
    else
        reflect_array(processed_array, some_array, array_limit, rows);
    Chop_First_Row(some_array, rows, array_limit);
    Repair_Edges(some_array, rows, array_limit);
}

// The single scan read the first file: its raw grid stays as it is, for
// the second file's reading grids are its own. Its first row is dropped
// as it is transposed.
void quelltar::Keep_First_Levels()
{
    first_raw_array = raw_array;
    raw_array = nullptr;
    array_limit = Rows_After_Chop(array_limit);
}

// The first file's output grid from its kept raw grid, when the second
// file took the two passes.
void quelltar::Make_Kept_Half(int16_t height)
{
    mirror_array = New_Row_Table(height, rows);
    allocate2(mirror_array, height, rows);
    Transpose_Raw_Grid(mirror_array, first_raw_array, first_kept_cell, array_limit, rows);
    de_allocate(first_raw_array);
    first_raw_array = nullptr;
    Repair_Edges(mirror_array, rows, array_limit);
}

// The first file's rows on the left, the second file's on the right; where
// the second file's grid is shorter, its side holds no-data.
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

// Image rows first to first + count - 1 of a stitch of two files that the
// single scan read, in rows 1 to count of the combined grid, straight from
// the two raw grids: a band of the grid that Combine_Halves would give. The
// second file's half goes first, while the cell before it, the first
// half's last, still holds no-data: it is cell 0 of that half's rows,
// which a stretch may read.
void quelltar::Make_Stitch_Band(unsigned char** east_half, int first, int count)
{
    const int east_count = std::clamp(array_limit2 - first + 1, 0, count);
    for (int k = 1; k <= count; ++k) {
        east_half[k] = combined_array[k] + rows;
        east_half[k][0] = no_data;
    }
    Transpose_Raw_Grid(east_half, raw_array, first + first_kept_cell - 1, east_count, rows2);
    for (int k = east_count + 1; k <= count; ++k)
        std::fill_n(east_half[k] + 1, rows2, no_data);
    Repair_Edges(east_half, rows2, static_cast<int16_t>(east_count));
    Transpose_Raw_Grid(combined_array, first_raw_array, first + first_kept_cell - 1, count, rows);
    Repair_Edges(combined_array, rows, static_cast<int16_t>(count));
}

// Stretches each row's elevations over the no-data runs at its two ends,
// both counts taken on the row as it stands.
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
