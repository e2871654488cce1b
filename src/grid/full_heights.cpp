#include "grid/full_heights.h"

#include "dem/markers.h"

#include <cmath>

namespace full_heights {

namespace {

// The steps between the lowest and the highest code.
constexpr long double code_span = 65534.0L;

constexpr std::int16_t void_marker = markers::dem_void;
constexpr long double fill_value = markers::fill_value;

}  // namespace

void ElevationRange::add(long double elevation)
{
    if (empty_ || elevation < lowest_)
        lowest_ = elevation;
    if (empty_ || elevation > highest_)
        highest_ = elevation;
    empty_ = false;
}

void ElevationRange::add(const ElevationRange& other)
{
    if (other.empty_)
        return;
    add(other.lowest_);
    add(other.highest_);
}

std::uint16_t code_of(long double elevation, const ElevationRange& range)
{
    if (range.empty())
        return no_data_code;
    const long double lo = range.lowest();
    const long double hi = range.highest();
    if (hi == lo)
        return lowest_code;
    // Multiplied before it is divided, rounded once: each order of the
    // operations rounds differently in the last bit. Halves away from zero
    // as roundl rounds, by the exact fraction beyond the truncation (which
    // costs a fraction of the library call's time): below 0 every step
    // rounds to the lowest code, from the last half up to the highest.
    const long double steps = (elevation - lo) * code_span / (hi - lo);
    if (!(steps >= 0.0L))
        return lowest_code;
    if (steps >= code_span - 0.5L)
        return highest_code;
    const int whole = static_cast<int>(steps);
    const int rounded = whole + (steps - whole >= 0.5L);
    return static_cast<std::uint16_t>(lowest_code + rounded);
}

bool is_fill_value(long double elevation, long double header_minimum)
{
    return elevation == fill_value && elevation < header_minimum;
}

bool is_void(std::int16_t stored, long double elevation, long double header_minimum)
{
    return stored == void_marker || is_fill_value(elevation, header_minimum);
}

}  // namespace full_heights
