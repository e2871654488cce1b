#include "frontend/quelltar.h"

// The reference operations on grids of levels; cells.h holds them for
// either kind of cell.

void quelltar::Chop_First_Row(unsigned char** some_array, int16_t rows, int16_t& array_limit)
{
    cells::drop_first_row(some_array, rows, array_limit);
    array_limit = Rows_After_Chop(array_limit);
}

int16_t quelltar::Rows_After_Chop(int16_t array_limit)
{
    return array_limit > 0 ? static_cast<int16_t>(array_limit - 1) : array_limit;
}

int16_t quelltar::Find_Lead_Index(unsigned char** some_array, int16_t i, int16_t rows)
{
    return static_cast<int16_t>(cells::lead_count(some_array, i, rows));
}

int16_t quelltar::Find_Lag_Index(unsigned char** some_array, int16_t i, int16_t rows,
                                 int16_t first_index)
{
    return static_cast<int16_t>(cells::lag_count(some_array, i, rows, first_index));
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
