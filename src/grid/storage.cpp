#include "frontend/quelltar.h"

#include "frontend/diagnostics.h"

#include <algorithm>
#include <emmintrin.h>
#include <new>
#include <type_traits>
#include <string>

void quelltar::Out_Of_Memory(int rows, int columns)
{
    throw Failure(diagnostics::not_enough_memory(columns, rows));
}

// One more null entry than rows ends the table, so that a grid is released
// row by row exactly as far as it was allocated, whatever size it was given.
template <cells::Kind Cell>
Cell** quelltar::New_Table(int rows, int columns)
{
    Cell** table = new (std::nothrow) Cell*[rows + 2]();
    if (!table)
        Out_Of_Memory(rows, columns);
    return table;
}

// Cell 0 carries no elevation; holding no-data, it gives a stretch that
// reaches it no-data, never an unset cell.
template <cells::Kind Cell>
void quelltar::Fill_Table(Cell** table, int rows, int columns)
{
    for (int i = 0; i <= rows; ++i) {
        table[i] = new (std::nothrow) Cell[columns + 1];
        if (!table[i])
            Out_Of_Memory(rows, columns);
        table[i][0] = cells::no_data<Cell>;
    }
}

template <cells::Kind Cell>
Cell** quelltar::New_Grid(int rows, int columns)
{
    Cell** grid = New_Table<Cell>(rows, columns);
    try {
        Fill_Table(grid, rows, columns);
    } catch (...) {
        Release_Grid(grid);
        throw;
    }
    return grid;
}

template <cells::Kind Cell>
void quelltar::Release_Grid(Cell** grid)
{
    for (Cell** row = grid; *row; ++row)
        delete[] *row;
    delete[] grid;
}

template uint8_t** quelltar::New_Grid(int, int);
template uint16_t** quelltar::New_Grid(int, int);
template int16_t** quelltar::New_Grid(int, int);
template void quelltar::Release_Grid(uint8_t**);
template void quelltar::Release_Grid(uint16_t**);
template void quelltar::Release_Grid(int16_t**);
// For the reference operations, which make a grid's table and its rows apart.
template unsigned char** quelltar::New_Table(int, int);
template void quelltar::Fill_Table(unsigned char**, int, int);

// Square blocks of this many cells a side: the rows of a block stay in the
// cache while its columns are written.
constexpr int transpose_block = 16;

namespace {

// The low or the high halves of two registers interleaved in units of
// `bytes`: the unpack instructions, as functions that can be passed on.
template <int bytes, bool high>
__m128i interleave(__m128i a, __m128i b)
{
    if constexpr (bytes == 1)
        return high ? _mm_unpackhi_epi8(a, b) : _mm_unpacklo_epi8(a, b);
    else if constexpr (bytes == 2)
        return high ? _mm_unpackhi_epi16(a, b) : _mm_unpacklo_epi16(a, b);
    else if constexpr (bytes == 4)
        return high ? _mm_unpackhi_epi32(a, b) : _mm_unpacklo_epi32(a, b);
    else
        return high ? _mm_unpackhi_epi64(a, b) : _mm_unpacklo_epi64(a, b);
}

// Cells 0 to 15 of the 16 rows `from` as cells 0 to 15 of the 16 rows
// `to`: to[c][k] = from[k][c]. Each of the four rounds interleaves pairs of
// registers by 1, 2, 4 and 8 bytes, halving the runs that belong together.
void transpose_16_by_16(const uint8_t* const* from, uint8_t* const* to)
{
    __m128i v[transpose_block];
    __m128i w[transpose_block];
    for (int k = 0; k < transpose_block; ++k)
        v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from[k]));
    const auto round = [&](int group, auto low, auto high) {
        for (int base = 0; base < transpose_block; base += group)
            for (int k = 0; k < group / 2; ++k) {
                w[base + k] = low(v[base + 2 * k], v[base + 2 * k + 1]);
                w[base + group / 2 + k] = high(v[base + 2 * k], v[base + 2 * k + 1]);
            }
        std::copy_n(w, transpose_block, v);
    };
    round(16, interleave<1, false>, interleave<1, true>);
    round(8, interleave<2, false>, interleave<2, true>);
    round(4, interleave<4, false>, interleave<4, true>);
    round(2, interleave<8, false>, interleave<8, true>);
    for (int c = 0; c < transpose_block; ++c)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to[c]), v[c]);
}

}  // namespace

// Block by block, so that neither grid is walked across its rows a cell at
// a time; whole blocks of levels in registers.
template <cells::Kind Cell>
void cells::transpose(Cell* const* to, const Cell* const* from, int first_cell, int count, int width)
{
    for (int j0 = 1; j0 <= width; j0 += transpose_block) {
        const int j1 = std::min<int>(width, j0 + transpose_block - 1);
        // The next group's cells are fetched while this one is moved.
        for (int j = j0 + transpose_block; j <= std::min(width, j1 + transpose_block); ++j) {
            __builtin_prefetch(from[j] + first_cell);
            __builtin_prefetch(from[j] + first_cell + count - 1);
        }
        for (int i0 = 1; i0 <= count; i0 += transpose_block) {
            const int i1 = std::min<int>(count, i0 + transpose_block - 1);
            if constexpr (std::is_same_v<Cell, uint8_t>) {
                if (i1 - i0 + 1 == transpose_block && j1 - j0 + 1 == transpose_block) {
                    const uint8_t* block_from[transpose_block];
                    uint8_t* block_to[transpose_block];
                    for (int k = 0; k < transpose_block; ++k) {
                        block_from[k] = from[j0 + k] + first_cell - 1 + i0;
                        block_to[k] = to[i0 + k] + j0;
                    }
                    transpose_16_by_16(block_from, block_to);
                    continue;
                }
            }
            for (int j = j0; j <= j1; ++j) {
                const Cell* const column = from[j] + first_cell - 1;
                for (int i = i0; i <= i1; ++i)
                    to[i][j] = column[i];
            }
        }
    }
}

template void cells::transpose(uint8_t* const*, const uint8_t* const*, int, int, int);
template void cells::transpose(uint16_t* const*, const uint16_t* const*, int, int, int);
template void cells::transpose(int16_t* const*, const int16_t* const*, int, int, int);
