#pragma once

#include "dem/markers.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

// The cells a grid can hold: 8-bit elevation levels, 0 to 254 with 255 for
// no elevation; 16-bit height codes, with 0 for no elevation; or the stored
// 16-bit elevations themselves, with the DEM standard's void marker. Every
// grid operation below is written once for all three; a grid is a row
// table whose rows and cells are used from index 1.
namespace cells {

template <typename Cell>
concept Kind = std::is_same_v<Cell, uint8_t> || std::is_same_v<Cell, uint16_t> ||
               std::is_same_v<Cell, int16_t>;

template <Kind Cell>
inline constexpr Cell no_data = std::is_same_v<Cell, uint8_t>    ? Cell(255)
                                : std::is_same_v<Cell, uint16_t> ? Cell(0)
                                                                 : Cell(markers::dem_void);

// Rows 2 to `height` move one row down over cells 1 to `width`: the first
// row goes.
template <Kind Cell>
void drop_first_row(Cell** grid, int width, int height)
{
    for (int i = 1; i <= height - 1; ++i)
        std::copy_n(grid[i + 1] + 1, width, grid[i] + 1);
}

// The no-data cells at the start of row i.
template <Kind Cell>
int lead_count(Cell* const* grid, int i, int width)
{
    int count = 0;
    while (count + 1 <= width && grid[i][count + 1] == no_data<Cell>)
        ++count;
    return count;
}

// The no-data cells of row i after its first `first` cells, holes included.
template <Kind Cell>
int lag_count(Cell* const* grid, int i, int width, int first)
{
    // Counted in blocks of a width the vector lanes take whole.
    const Cell* const row = grid[i];
    constexpr int block = 64;
    int count = 0;
    int j = first + 1;
    for (; j + block - 1 <= width; j += block) {
        unsigned char in_block = 0;
        for (int k = 0; k < block; ++k)
            in_block += row[j + k] == no_data<Cell>;
        count += in_block;
    }
    for (; j <= width; ++j)
        count += row[j] == no_data<Cell>;
    return count;
}

// The resampling is done in the x87 extended format, each quotient, product
// and sum rounded to its 64-bit significand: the source cells it picks at
// the rounding boundaries depend on that. Both read only cells that they
// have not yet overwritten.
template <Kind Cell>
void stretch_lead(Cell* row, int width, int lead)
{
    for (int j = 1; j <= width; ++j) {
        const long double q = static_cast<long double>(j) / width;
        const long double p = q * static_cast<long double>(width - lead - 1);
        const long double x = p + static_cast<long double>(lead + 1);
        row[j] = row[static_cast<int>(x)];
    }
}

template <Kind Cell>
void stretch_lag(Cell* row, int width, int lag)
{
    for (int j = width; j >= 1; --j) {
        const long double q = static_cast<long double>(j + 1) / width;
        const long double p = q * static_cast<long double>(width - lag);
        row[j] = row[static_cast<int>(p)];
    }
}

// Each of rows 1 to `height` stretched over the no-data runs at its two
// ends, both counts taken on the row as it stands.
template <Kind Cell>
void repair_edges(Cell** grid, int width, int height)
{
    for (int i = 1; i <= height; ++i) {
        const int lead = lead_count(grid, i, width);
        const int lag = lag_count(grid, i, width, lead);
        if (lead > 0)
            stretch_lead(grid[i], width, lead);
        if (lag > 0)
            stretch_lag(grid[i], width, lag);
    }
}

// Cells first_cell to first_cell + count - 1 of rows 1 to `width` of `from`
// as rows 1 to count, cells 1 to `width`, of `to`: to[i][j] is
// from[j][first_cell + i - 1], the image of rotate_array and reflect_array.
template <Kind Cell>
void transpose(Cell* const* to, const Cell* const* from, int first_cell, int count, int width);

}  // namespace cells
