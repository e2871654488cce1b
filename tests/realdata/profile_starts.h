#pragma once

#include <filesystem>
#include <vector>

// Where a DEM file's profiles start, read apart from the program, as the
// ground truth of the placement checks: each type B record is found by its
// leading fields (row 1, its column, a length, one column of elevations),
// so that junk after a profile's elevations, records of 1024 bytes with or
// without line ends and newer type A records all read alike.
namespace realdata {

struct ProfileStart {
    double x = 0.0;  // ground coordinates of the first elevation
    double y = 0.0;
    int length = 0;
};

struct DemGeometry {
    int ground_units = 0;  // bytes 529 to 534
    double dx = 0.0;       // bytes 817 to 840
    double dy = 0.0;
    std::vector<ProfileStart> profiles;
};

DemGeometry dem_geometry(const std::filesystem::path& dem);

}  // namespace realdata
