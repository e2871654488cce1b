#pragma once

#include <cstddef>
#include <string>

// The name field that the report of a tile without a DEM header gives (an
// SRTM tile, a raster): the file's name without its folders, as much of it
// as a header's field holds.
inline std::string name_field_of(const std::string& path)
{
    constexpr std::size_t name_field_length = 144;
    const std::size_t slash = path.rfind('/');
    return (slash == std::string::npos ? path : path.substr(slash + 1)).substr(0, name_field_length);
}
