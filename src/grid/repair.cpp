#include "frontend/quelltar.h"

// The rows a grid keeps once its first row goes: never fewer than none.
int16_t quelltar::Rows_After_Chop(int16_t array_limit)
{
    return array_limit > 0 ? static_cast<int16_t>(array_limit - 1) : array_limit;
}
