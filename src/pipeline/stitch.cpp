#include "frontend/quelltar.h"

#include "frontend/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The widest stitched image the combined grid holds as designed.
constexpr int16_t combined_width = 1500;

// Image rows that a stitch makes at a time: a band of each tile's cells
// stays in the cache from its transpose to its pixels.
constexpr int stitch_band_rows = 16;

}  // namespace

// The image is made band by band straight from the two tiles' cells, no
// output grid of a whole tile, each band transposed, repaired and written
// while it is in the cache.
template <cells::Kind Cell>
void quelltar::Write_Stitch(int16_t scratch1)
{
    Cell** const band = New_Grid<Cell>(stitch_band_rows, scratch1);
    const struct Release {
        Cell** grid;
        ~Release() { Release_Grid(grid); }
    } release{band};
    report::stitch_image(array_limit, scratch1);
    WriteHeaderData(outfile1, array_limit, scratch1);
    Cell* const* const west = Image_Cells<Cell>(tiles[0]);
    Cell* const* const east = Image_Cells<Cell>(tiles[1]);
    std::vector<Cell*> east_half(stitch_band_rows + 1);
    Write_Bands_to_File(outfile1, array_limit, scratch1, band, stitch_band_rows,
                        [&](int first, int count) {
                            Make_Stitch_Band(band, west, east, east_half.data(), first, count);
                        });
}

template void quelltar::Write_Stitch<uint8_t>(int16_t);
template void quelltar::Write_Stitch<uint16_t>(int16_t);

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
    cells::transpose(east_half, east, first + plan.first_kept_cell() - 1, east_count, rows2);
    for (int k = east_count + 1; k <= count; ++k)
        std::fill_n(east_half[k] + 1, rows2, cells::no_data<Cell>);
    cells::repair_edges(east_half, rows2, east_count);
    cells::transpose(band, west, first + plan.first_kept_cell() - 1, count, rows);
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
