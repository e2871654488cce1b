#pragma once

#include <limits>

// The elevation levels and the edge resampling are defined in the x87
// extended format of x86-64, rounded after each operation; a long double of
// another format would change the images without a word.
#if !defined(__x86_64__)
#error "quelltar builds only for x86-64"
#endif
static_assert(std::numeric_limits<long double>::digits == 64,
              "quelltar needs a long double of 64-bit significand (the x87 extended format)");
