#pragma once

#include "dem/dem_stream.h"
#include "dem/input_kind.h"

#include <cstdint>
#include <string>
#include <vector>

// An SRTM tile's samples read whole from a stream of its own, away from the
// run's state, so that the tiles of a mosaic are read on the run's threads
// at once: its profiles (columns from the west, each from the south) and
// its range, or the diagnostic that ends the run where it cannot be read.
struct SrtmColumns {
    // Profile p's elevations, south first, at (p - 1) x rows; the voids as
    // the file marks them.
    std::vector<int16_t> columns;
    // The range as the report gives it: voids left out of the minimum; the
    // maximum the void marker only where every sample is a void.
    int16_t minimum = INT16_MAX;
    int16_t maximum = INT16_MIN;
    std::string error;
};

// The samples of the tile named `name` of `shape`, from the first byte of
// `stream`; a read that fails or ends early gives the error the run's own
// reading would.
SrtmColumns read_srtm_columns(DemStream& stream, const std::string& name,
                              input_kind::SrtmShape shape);
