#include "frontend/quelltar.h"

#include "dem/dem_bytes.h"

#include <algorithm>

namespace {

// The widest stitched image the combined grid holds as designed.
constexpr int16_t combined_width = 1500;

}  // namespace

// The reference operations: each step of a conversion as the program's
// design names it, a cell at a time, the way the steps went before the
// program took its faster roads (the single scan, cells::transpose, the
// banded stitch, the frame's blocks). They are the oracle the tests hold
// those roads to, and nothing else: built into a library of their own that
// only the tests link, so that the shipped program holds none of them.

// Grid storage and orientation.

unsigned char** quelltar::New_Row_Table(int16_t rows, int16_t columns)
{
    return New_Table<unsigned char>(rows, columns);
}

void quelltar::allocate(unsigned char** tempArray, int16_t rows, int16_t columns)
{
    Fill_Table(tempArray, rows, columns);
}

void quelltar::allocate2(unsigned char** tempArray, int16_t columns, int16_t rows)
{
    allocate(tempArray, columns, rows);
}

void quelltar::de_allocate(unsigned char** tempArray)
{
    Release_Grid(tempArray);
}

void quelltar::de_allocate2(unsigned char** tempArray)
{
    Release_Grid(tempArray);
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

// Edge-gap repair, on grids of levels; cells.h holds the same for either
// kind of cell.

void quelltar::Chop_First_Row(unsigned char** some_array, int16_t rows, int16_t& array_limit)
{
    cells::drop_first_row(some_array, rows, array_limit);
    array_limit = Rows_After_Chop(array_limit);
}

// The counts a cell at a time, apart from the ones cells.h counts fast.
int16_t quelltar::Find_Lead_Index(unsigned char** some_array, int16_t i, int16_t rows)
{
    int16_t lead = 0;
    while (lead < rows && some_array[i][lead + 1] == no_data)
        ++lead;
    return lead;
}

int16_t quelltar::Find_Lag_Index(unsigned char** some_array, int16_t i, int16_t rows,
                                 int16_t first_index)
{
    int16_t lag = 0;
    for (int j = first_index + 1; j <= rows; ++j)
        if (some_array[i][j] == no_data)
            ++lag;
    return lag;
}

void quelltar::Stretch_Lead_End(unsigned char** some_array, int16_t rows, int16_t lead_index,
                                int16_t i)
{
    cells::stretch_lead(some_array[i], rows, lead_index);
}

void quelltar::Stretch_Lag_End(unsigned char** some_array, int16_t rows, int16_t lag_index,
                               int16_t i)
{
    cells::stretch_lag(some_array[i], rows, lag_index);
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

// The stitch as its steps go one by one: one file's output grid from the
// rotated grid, its first row dropped and its row ends repaired; then the
// two output grids side by side in the combined grid, no-data where the
// second file's grid is shorter.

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

// The second pass into the raw grid, then its rotation.

void quelltar::More_Common_Functions(DemStream& somefile, int16_t rows, int16_t& array_limit)
{
    Find_Position(somefile);
    WriteImageData(somefile, rows, colormap_slope, colormap_intercept, raw_array, array_limit);
    rotate_array(raw_array, processed_array, array_limit, rows);
}

// A string token: the first character of what the token rules read.

char quelltar::next_string(DemStream& infile1)
{
    char character_array[64];
    Read_Token(infile1, character_array, string_cut_length, false, false);
    return character_array[0];
}

// The image of a grid in image orientation, row 1 the southern row, each
// grid row through the frame as a band of its own.

void quelltar::Write_to_File(std::ofstream& outfile1, int array_limit3, int rows3,
                             unsigned char** some_array)
{
    unsigned char* band[2] = {nullptr, nullptr};
    Write_Bands_to_File(outfile1, array_limit3, rows3, band, 1,
                        [&](int first, int) { band[1] = some_array[first]; });
}

void quelltar::Write_to_File(std::ofstream& outfile1, int array_limit3, int rows3,
                             uint16_t** some_array)
{
    uint16_t* band[2] = {nullptr, nullptr};
    Write_Bands_to_File(outfile1, array_limit3, rows3, band, 1,
                        [&](int first, int) { band[1] = some_array[first]; });
}
