#include "quelltar.h"

#include <algorithm>

// The resampling below is done in the x87 extended format, each quotient,
// product and sum rounded to its 64-bit significand: the source cells it
// picks at the rounding boundaries depend on that.

void quelltar::Chop_First_Row(unsigned char** some_array, int16_t rows, int16_t& array_limit)
{
    for (int i = 1; i <= array_limit - 1; ++i)
        std::copy_n(some_array[i + 1] + 1, rows, some_array[i] + 1);
    array_limit = Rows_After_Chop(array_limit);
}

int16_t quelltar::Rows_After_Chop(int16_t array_limit)
{
    return array_limit > 0 ? static_cast<int16_t>(array_limit - 1) : array_limit;
}

int16_t quelltar::Find_Lead_Index(unsigned char** some_array, int16_t i, int16_t rows)
{
    int count = 0;
    while (count + 1 <= rows && some_array[i][count + 1] == no_data)
        ++count;
    return static_cast<int16_t>(count);
}

int16_t quelltar::Find_Lag_Index(unsigned char** some_array, int16_t i, int16_t rows,
                                 int16_t first_index)
{
    int count = 0;
    for (int j = first_index + 1; j <= rows; ++j)
        if (some_array[i][j] == no_data)
            ++count;
    return static_cast<int16_t>(count);
}

void quelltar::Stretch_Lead_End(unsigned char** some_array, int16_t rows, int16_t lead_index,
                                int16_t i)
{
    unsigned char* row = some_array[i];
    for (int j = 1; j <= rows; ++j) {
        const long double q = static_cast<long double>(j) / rows;
        const long double p = q * static_cast<long double>(rows - lead_index - 1);
        const long double x = p + static_cast<long double>(lead_index + 1);
        const int s = static_cast<int>(x);
        row[j] = row[s];
    }
}

void quelltar::Stretch_Lag_End(unsigned char** some_array, int16_t rows, int16_t lag_index,
                               int16_t i)
{
    unsigned char* row = some_array[i];
    for (int j = rows; j >= 1; --j) {
        const long double q = static_cast<long double>(j + 1) / rows;
        const long double p = q * static_cast<long double>(rows - lag_index);
        const int temp = static_cast<int>(p);
        row[j] = row[temp];
    }
}
