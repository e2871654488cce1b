#pragma once

#include "dem/dem_stream.h"

#include <cstddef>
#include <string>

// What an input holds, told from its name, its size and its first bytes
// before anything of it is read as a DEM.
namespace input_kind {

// The first record of a DEM's header, the bytes looked at.
constexpr std::size_t looked_at_bytes = 1024;

// Whether the first bytes of a file could be a DEM's text: past the name
// field (bytes 1 to 144, which some writers fill with any bytes) none is
// a NUL, a byte of 0x80 or more, or a control character other than the
// separators tab, line feed, vertical tab, form feed and carriage return.
bool is_dem_text(const unsigned char* bytes, std::size_t count);

// The samples of an SRTM tile over one degree: 1201 or 3601 a side (3 and
// 1 arc-seconds), 7201 (half an arc-second), and north of 50 degrees 1801
// columns of 3601 rows (2 by 1 arc-seconds).
struct SrtmShape {
    int columns = 0;
    int rows = 0;
    explicit operator bool() const { return columns > 0; }
    constexpr long long bytes() const { return 2LL * columns * rows; }
};

// The shape of an SRTM tile, for the file just opened on `somefile`: a
// name ending ".hgt" or ".hgt.gz" (any case) and the bytes of one of the
// shapes above, decompressed where it is compressed (counted only where
// the name is a tile's); none for any other file. The stream is left at
// its first byte. A read that fails ends the run.
SrtmShape srtm_shape(DemStream& somefile, const std::string& file_name);

// Whether an input is read through GDAL: neither compressed nor an SRTM
// tile, and either not DEM text or text whose first token is "ncols" (an
// ESRI ASCII grid), any case. The stream is left at its first byte.
bool is_raster(DemStream& somefile, const std::string& file_name);

// Whether a name ends as DEM files and tiles are named: ".dem", ".hgt" or
// ".gz", any case.
bool named_like_input(const std::string& file_name);

// Why the file just opened on `somefile` cannot be read as an input, or
// nothing when it can; the stream is left at its first byte. A read that
// fails, a damaged compressed stream among them, ends the run.
std::string refusal(DemStream& somefile, const std::string& file_name);

}  // namespace input_kind
