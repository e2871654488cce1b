#pragma once

#include <cstdint>

struct Tile;

// The lines of the report on standard output, each in one place, in the
// order a run writes them: a header's (DEM or SRTM alike), the reading of
// its profiles, and a stitch's sizes.
namespace report {

void name_field(const char* name);
void ground_units(int units);
void elevation_units(int units);
void corners_title();
// A corner, latitude-like y before x, as the report has always put them.
void corner(double x, double y);
// A gridded tile's units and corners, all known before they are written.
void layout(const Tile& tile);
void elevations(int minimum, int maximum, int range);
void quantization(float slope, float intercept);
void profile_count(int profiles);
void processing();
void longest_profile(int length);
// The stitch: the first file's size, once read, and the image's.
void stitch_west(int profiles, int rows);
void stitch_image(int rows, int columns);

}  // namespace report
