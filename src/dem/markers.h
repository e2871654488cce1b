#pragma once

#include <cstdint>

// The values a file writes where it has no elevation.
namespace markers {

// The DEM standard's marker for an elevation that was not measured.
inline constexpr std::int16_t dem_void = -32767;
// The fill value some converters write for a void, below the header's
// minimum elevation.
inline constexpr std::int16_t fill_value = -9999;
// An SRTM tile's marker for a void: the smallest 16-bit value.
inline constexpr std::int16_t srtm_void = -32768;

}  // namespace markers
