#include "quelltar.h"

#include <algorithm>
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

// Square tiles of this many cells a side, whose rows stay in the cache
// while the tile's columns are written.
constexpr int transpose_tile = 64;

// Cells first_cell to first_cell + count - 1 of the raw grid `levels` as
// rows 1 to count of the output grid: its cell (i, j) is the raw grid's
// cell (j, first_cell + i - 1), as after rotate_array and reflect_array,
// tile by tile.
void quelltar::Transpose_Raw_Grid(unsigned char** some_array, unsigned char** levels,
                                  int first_cell, int count, int16_t rows)
{
    for (int i0 = 1; i0 <= count; i0 += transpose_tile) {
        const int i1 = std::min<int>(count, i0 + transpose_tile - 1);
        for (int j0 = 1; j0 <= rows; j0 += transpose_tile) {
            const int j1 = std::min<int>(rows, j0 + transpose_tile - 1);
            for (int j = j0; j <= j1; ++j) {
                const unsigned char* const column = levels[j] + first_cell - 1;
                for (int i = i0; i <= i1; ++i)
                    some_array[i][j] = column[i];
            }
        }
    }
}
