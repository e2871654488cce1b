#pragma once

#include "dem/markers.h"
#include "dem/tile.h"
#include "grid/full_heights.h"

#include <algorithm>
#include <cstdint>

// The range of the elevations a tile's cells hold, voids left out: the
// void marker, and the fill value where the tile's header puts it below
// its minimum. Stored integers are compared as integers, the fill value
// decided once for the tile; true elevations one by one.
class RangeSearch {
public:
    explicit RangeSearch(const Tile& tile)
        : tile_(tile),
          fill_(full_heights::is_fill_value(markers::fill_value, tile.minimum_as_read)
                    ? markers::fill_value
                    : markers::dem_void)
    {
    }

    // Cell `e` of profile p; whether it holds an elevation.
    bool add_cell(int profile, int16_t e)
    {
        if (tile_.true_elevations) {
            if (full_heights::is_void(e, tile_.elevation_of(profile, e), tile_.minimum_as_read))
                return false;
            range_.add(tile_.elevation_of(profile, e));
            return true;
        }
        if (e == markers::dem_void || e == fill_)
            return false;
        lowest_ = std::min<int16_t>(lowest_, e);
        highest_ = std::max<int16_t>(highest_, e);
        any_ = true;
        return true;
    }

    // `count` cells of profile p from `cells`; stored integers without a
    // branch, in 16-bit lanes, a void counting as neither end.
    void add_cells(int profile, const int16_t* cells, int count)
    {
        if (tile_.true_elevations) {
            for (int k = 0; k < count; ++k)
                add_cell(profile, cells[k]);
            return;
        }
        int16_t low = INT16_MAX;
        int16_t high = INT16_MIN;
        int16_t measured = 0;
        for (int k = 0; k < count; ++k) {
            const int16_t e = cells[k];
            const bool gone = (e == markers::dem_void) | (e == fill_);
            low = std::min<int16_t>(low, gone ? int16_t(INT16_MAX) : e);
            high = std::max<int16_t>(high, gone ? int16_t(INT16_MIN) : e);
            measured |= !gone;
        }
        lowest_ = std::min(lowest_, low);
        highest_ = std::max(highest_, high);
        any_ = any_ || measured;
    }

    // Of `count` cells of profile p from `cells`, those whose places in
    // `taken` still hold no-data: each one that holds an elevation counts
    // and marks its place. Kept in locals, as the stores to `taken` could
    // reach the members.
    void add_untaken(int profile, const int16_t* cells, uint16_t* taken, int count, uint16_t mark)
    {
        if (tile_.true_elevations) {
            for (int k = 0; k < count; ++k)
                if (taken[k] == full_heights::no_data_code && add_cell(profile, cells[k]))
                    taken[k] = mark;
            return;
        }
        int16_t low = lowest_;
        int16_t high = highest_;
        bool any = false;
        for (int k = 0; k < count; ++k) {
            const int16_t e = cells[k];
            if (taken[k] != full_heights::no_data_code || e == markers::dem_void || e == fill_)
                continue;
            low = std::min(low, e);
            high = std::max(high, e);
            any = true;
            taken[k] = mark;
        }
        lowest_ = low;
        highest_ = high;
        any_ = any_ || any;
    }

    full_heights::ElevationRange range() const
    {
        full_heights::ElevationRange range = range_;
        if (any_) {
            range.add(lowest_);
            range.add(highest_);
        }
        return range;
    }

private:
    const Tile& tile_;
    const int16_t fill_;
    full_heights::ElevationRange range_;
    int16_t lowest_ = INT16_MAX;
    int16_t highest_ = INT16_MIN;
    bool any_ = false;
};
