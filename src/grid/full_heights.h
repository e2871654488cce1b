#pragma once

#include <array>
#include <cstdint>

// Full heights: every elevation of an image spread over the whole 16-bit
// height code, from one range over all the image's tiles, with code 0 kept
// for cells without an elevation, so that a water_level just above it cuts
// them out of the terrain as holes.
namespace full_heights {

// The code of a cell without an elevation.
inline constexpr std::uint16_t no_data_code = 0;
// The codes of the lowest and the highest elevation.
inline constexpr std::uint16_t lowest_code = 1;
inline constexpr std::uint16_t highest_code = 65535;

// The smallest and largest elevation added so far; one accumulator may
// gather every tile of an image, or each tile its own, joined later.
class ElevationRange {
public:
    void add(long double elevation);
    void add(const ElevationRange& other);
    bool empty() const { return empty_; }
    long double lowest() const { return lowest_; }
    long double highest() const { return highest_; }

private:
    bool empty_ = true;
    long double lowest_ = 0.0L;
    long double highest_ = 0.0L;
};

// 1 + round((e - lo) x 65534 / (hi - lo)) in x87 extended precision,
// halves away from zero; 1 for every elevation of a flat range (hi = lo).
// An elevation outside the range gets the nearer end's code, never 0, and
// an empty range (no elevation at all) gives no-data.
std::uint16_t code_of(long double elevation, const ElevationRange& range);

// Whether an elevation is the -9999 that some converters write for a void:
// exactly -9999, below the header's minimum elevation.
bool is_fill_value(long double elevation, long double header_minimum);

// Whether a cell read from a DEM has no elevation under full heights: its
// stored integer is the standard's void marker -32767, or the elevation as
// the run reads it (stored or true) is the fill value above.
bool is_void(std::int16_t stored, long double elevation, long double header_minimum);

// The three bytes of a TGA pixel in file order: blue 255, green the code's
// low byte, red its high byte (POV-Ray reads red x 256 + green). The rule
// as the tests hold the writer's pixels to it; the writer stores a pixel
// as a word of its own.
constexpr std::array<unsigned char, 3> tga_pixel(std::uint16_t code)
{
    return {0xFF, static_cast<unsigned char>(code & 0xFF), static_cast<unsigned char>(code >> 8)};
}

}  // namespace full_heights
