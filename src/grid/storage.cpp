#include "quelltar.h"

#include <algorithm>
#include <emmintrin.h>
#include <new>
#include <string>

namespace {

void release(unsigned char** tempArray)
{
    for (unsigned char** row = tempArray; *row; ++row)
        delete[] *row;
    delete[] tempArray;
}

}  // namespace

void quelltar::Out_Of_Memory(int16_t rows, int16_t columns)
{
    throw Failure("not enough memory for a " + std::to_string(columns) + " x " +
                  std::to_string(rows) + " grid");
}

// A row table for rows 0 to `rows`, all entries null. One more null entry
// ends the table, so that a grid is released row by row exactly as far as
// it was allocated, whatever size it was given.
unsigned char** quelltar::New_Row_Table(int16_t rows, int16_t columns)
{
    unsigned char** table = new (std::nothrow) unsigned char*[rows + 2]();
    if (!table)
        Out_Of_Memory(rows, columns);
    return table;
}

void quelltar::allocate(unsigned char** tempArray, int16_t rows, int16_t columns)
{
    for (int i = 0; i <= rows; ++i) {
        tempArray[i] = new (std::nothrow) unsigned char[columns + 1];
        if (!tempArray[i])
            Out_Of_Memory(rows, columns);
        // Cell 0 carries no elevation; holding no-data, it gives a stretch
        // that reaches it no-data, never an unset byte.
        tempArray[i][0] = no_data;
    }
}

void quelltar::allocate2(unsigned char** tempArray, int16_t columns, int16_t rows)
{
    allocate(tempArray, columns, rows);
}

void quelltar::de_allocate(unsigned char** tempArray)
{
    release(tempArray);
}

void quelltar::de_allocate2(unsigned char** tempArray)
{
    release(tempArray);
}

void quelltar::rotate_array(unsigned char** raw_array, unsigned char** processed_array,
                            int16_t array_limit, int16_t rows)
{
    for (int i = 1; i <= array_limit; ++i) {
        int index = 0;
        for (int j = 1; j <= rows; ++j) {
            processed_array[i][j] = raw_array[rows - index][i];
            ++index;
        }
    }
}

void quelltar::reflect_array(unsigned char** processed_array, unsigned char** some_array,
                             int16_t array_limit, int16_t rows)
{
    for (int i = 1; i <= array_limit; ++i) {
        int index = 0;
        for (int j = 1; j <= rows; ++j) {
            some_array[i][j] = processed_array[i][rows - index];
            ++index;
        }
    }
}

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
void transpose_16_by_16(const unsigned char* const* from, unsigned char* const* to)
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

// Cells first_cell to first_cell + count - 1 of the raw grid `levels` as
// rows 1 to count of the output grid: its cell (i, j) is the raw grid's
// cell (j, first_cell + i - 1), as after rotate_array and reflect_array,
// block by block, whole blocks in registers, so that neither grid is
// walked across its rows a cell at a time.
void quelltar::Transpose_Raw_Grid(unsigned char** some_array, unsigned char** levels,
                                  int first_cell, int count, int16_t rows)
{
    for (int i0 = 1; i0 <= count; i0 += transpose_block) {
        const int i1 = std::min<int>(count, i0 + transpose_block - 1);
        const bool whole_height = i1 - i0 + 1 == transpose_block;
        const unsigned char* from[transpose_block];
        unsigned char* to[transpose_block];
        for (int j0 = 1; j0 <= rows; j0 += transpose_block) {
            const int j1 = std::min<int>(rows, j0 + transpose_block - 1);
            if (whole_height && j1 - j0 + 1 == transpose_block) {
                for (int k = 0; k < transpose_block; ++k) {
                    from[k] = levels[j0 + k] + first_cell - 1 + i0;
                    to[k] = some_array[i0 + k] + j0;
                }
                transpose_16_by_16(from, to);
                continue;
            }
            for (int j = j0; j <= j1; ++j) {
                const unsigned char* const column = levels[j] + first_cell - 1;
                for (int i = i0; i <= i1; ++i)
                    some_array[i][j] = column[i];
            }
        }
    }
}
