#pragma once

// The formats an image is written in: the dialogue's 24-bit TGA, the
// 16-bit greyscale PNG or PGM of the same height codes, or those codes as
// bare 16-bit little-endian RAW, as terrain engines import them.
enum class ImageFormat { tga, png, pgm, raw };

// The longest side an image has: its sizes are 16-bit counts.
inline constexpr int largest_image_side = 32767;
