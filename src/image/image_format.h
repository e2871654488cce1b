#pragma once

// The formats an image is written in: the dialogue's 24-bit TGA, or the
// 16-bit greyscale PNG or PGM of the same height codes.
enum class ImageFormat { tga, png, pgm };

// The longest side an image has: its sizes are 16-bit counts.
inline constexpr int largest_image_side = 32767;
