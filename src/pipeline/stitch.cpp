#include "frontend/quelltar.h"

#include "frontend/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Image rows that a stitch makes at a time, as many as mode 1's bands: a
// band of each tile's cells stays in the cache from its transpose to its
// pixels, and the transpose's blocks are whole.
constexpr int stitch_band_rows = 64;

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

