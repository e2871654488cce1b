/*
 * Formats the report's lines and passes them to the console, keeping no state, so output order is
 * simply call order. Each function writes one message except layout, which reads a Tile and chains
 * four of the others.
 */
#include "frontend/report.h"

#include "dem/tile.h"
#include "frontend/console.h"

#include <cstdio>

namespace report {

void name_field(const char* name)
{
    console::report("\nQuad name field: %s\n", name);
}

void ground_units(int units)
{
    console::report("\nUnits code (ground planametric coordinates): %i\n", units);
}

void elevation_units(int units)
{
    console::report("Units code (elevation coordinates): %i\n", units);
}

void corners_title()
{
    console::report_text("Ground coordinates of 4 corners of DEM: (in arc-seconds) \n");
}

void corner(double x, double y)
{
    console::report("  %.4f  %.4f\n", y, x);
}

void layout(const Tile& tile)
{
    ground_units(tile.ground_units);
    elevation_units(tile.elevation_units);
    corners_title();
    // Corners are stored x first; corner() swaps them, so {-360000, 140400} prints as "140400.0000
    // -360000.0000".
    for (const auto& corner_of_tile : tile.corners)
        corner(corner_of_tile[0], corner_of_tile[1]);
}

void elevations(int minimum, int maximum, int range)
{
    // The range is printed as given, not worked out from the two limits, so the caller must keep
    // the three consistent.
    console::report("\nMinimum elevation: %i\nMaximum elevation: %i\nElevation range: %i\n", minimum, maximum,
                    range);
}

void quantization(float slope, float intercept)
{
    console::report("Colormap slope value: %.5f\nColormap intercept value: %.5f\n", static_cast<double>(slope),
                    static_cast<double>(intercept));
}

void profile_count(int profiles)
{
    console::report("rows is:  %i\n", profiles);
}

void processing()
{
    console::report_text("\nProcessing....\n\n");
}

void longest_profile(int length)
{
    console::report("columns is  :%i\n\n", length);
}

void stitch_west(int profiles, int rows)
{
    // Labels differ from parameter names: profiles goes out as "rows", and rows as "array_limit".
    console::report("rows is: %i\narray_limit is: %i\n", profiles, rows);
}

void stitch_image(int rows, int columns)
{
    console::report("array_limit is: %i\nscratch1 is: %i\n", rows, columns);
}

}  // namespace report
