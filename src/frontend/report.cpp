#include "frontend/report.h"

#include "dem/tile.h"

#include <cstdio>

namespace report {

void name_field(const char* name)
{
    std::printf("\nQuad name field: %s\n", name);
}

void ground_units(int units)
{
    std::printf("\nUnits code (ground planametric coordinates): %i\n", units);
}

void elevation_units(int units)
{
    std::printf("Units code (elevation coordinates): %i\n", units);
}

void corners_title()
{
    std::printf("Ground coordinates of 4 corners of DEM: (in arc-seconds) \n");
}

void corner(double x, double y)
{
    std::printf("  %.4f  %.4f\n", y, x);
}

void layout(const Tile& tile)
{
    ground_units(tile.ground_units);
    elevation_units(tile.elevation_units);
    corners_title();
    for (const auto& corner_of_tile : tile.corners)
        corner(corner_of_tile[0], corner_of_tile[1]);
}

void elevations(int minimum, int maximum, int range)
{
    std::printf("\nMinimum elevation: %i\n", minimum);
    std::printf("Maximum elevation: %i\n", maximum);
    std::printf("Elevation range: %i\n", range);
}

void quantization(float slope, float intercept)
{
    std::printf("Colormap slope value: %.5f\n", static_cast<double>(slope));
    std::printf("Colormap intercept value: %.5f\n", static_cast<double>(intercept));
}

void profile_count(int profiles)
{
    std::printf("rows is:  %i\n", profiles);
}

void processing()
{
    std::fputs("\nProcessing....\n\n", stdout);
}

void longest_profile(int length)
{
    std::printf("columns is  :%i\n\n", length);
}

void stitch_west(int profiles, int rows)
{
    std::printf("rows is: %i\n", profiles);
    std::printf("array_limit is: %i\n", rows);
}

void stitch_image(int rows, int columns)
{
    std::printf("array_limit is: %i\n", rows);
    std::printf("scratch1 is: %i\n", columns);
}

}  // namespace report
