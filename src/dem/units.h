#pragma once

#include <cstdint>
#include <numbers>

// The units codes of a DEM header, which every tile's report, placement and
// include take, whatever the tile was read from, and the lengths they stand for.
namespace dem_units {

constexpr int16_t radians = 0;
constexpr int16_t feet = 1;
constexpr int16_t metres = 2;
constexpr int16_t arc_seconds = 3;

constexpr double arc_seconds_per_degree = 3600.0;
// Metres in a foot, international and US survey, by their definitions.
constexpr double metres_per_foot = 0.3048;
constexpr double metres_per_us_survey_foot = 1200.0 / 3937.0;

// A coordinate of a geographic grid in degrees, of any other as it stands.
// Arc-seconds are divided, not multiplied by a reciprocal, so that the
// include, the sidecar and GDAL's grid all give the same number.
inline double in_degrees(double coordinate, int units)
{
    if (units == arc_seconds)
        return coordinate / arc_seconds_per_degree;
    if (units == radians)
        return coordinate * 180.0 / std::numbers::pi;
    return coordinate;
}

// The inverse: a coordinate in degrees in a geographic grid's own units.
inline double from_degrees(double degrees, int units)
{
    if (units == arc_seconds)
        return degrees * arc_seconds_per_degree;
    if (units == radians)
        return degrees * std::numbers::pi / 180.0;
    return degrees;
}

// A geographic grid's units in a degree; 1 for any other.
inline double per_degree(int units)
{
    return from_degrees(1.0, units);
}

}  // namespace dem_units
