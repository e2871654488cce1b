#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

// The fields of one type B record before its elevations.
struct ProfileRecord {
    int16_t row_id = 0;
    int16_t column_id = 0;
    int16_t length = 0;     // the elevations it declares
    double x = 0.0;         // ground coordinates of its first elevation
    double y = 0.0;
    double datum = 0.0;     // elevation of the local datum, as read
};

class Raster_Cells;

// One DEM input as the reader leaves it: the file, its type A record, its
// profiles and their cells. Everything after the reader works from this,
// whichever way the file was read.
struct Tile {
    // The file: its name whole, as given or typed, and what it was when
    // first opened, which the output guard and the change check compare.
    std::string file_name;
    struct stat status {};
    bool opened = false;

    // The type A record.
    std::string name_field;
    // The reference system: the planimetric reference system code (0
    // geographic, 1 UTM, 2 State Plane), its zone, and the horizontal
    // datum of bytes 891 to 892 (1 NAD27, 2 WGS 72, 3 WGS 84, 4 NAD83; 0
    // where blank, which is NAD27).
    int16_t reference_system = 0;
    int16_t zone = 0;
    // Bytes 891-892: 1 NAD27, 2 WGS 72, 3 WGS 84, 4 NAD83; blank or 0 NAD27.
    int16_t horizontal_datum = 0;
    static constexpr int16_t wgs_84 = 3;
    int16_t ground_units = 0;       // planimetric units code
    int16_t elevation_units = 0;
    double corners[4][2] = {};      // (x, y), from the south-west one clockwise
    int16_t minimum = 0;            // truncated
    double minimum_as_read = 0.0;   // the minimum elevation field, untruncated
    int16_t maximum = 0;
    int16_t range = 0;
    float slope = 0.0f;             // the quantization of the levels
    float intercept = 0.0f;
    double resolution[3] = {};      // spatial resolution x, y, z, as written
    double z_factor = 1.0;          // z resolution the stored integers are scaled by
    int16_t profile_count = 0;
    bool standard_layout = true;
    bool misread_warned = false;    // the file had its one misread warning

    // The profiles as the first pass read them, in file order, and the
    // longest profile's length.
    std::vector<ProfileRecord> profiles;
    int16_t longest = 0;
    // Whether the levels come from datum + stored integer x z factor.
    bool true_elevations = false;
    // The first profile whose elevations the file ends inside, 0 if none,
    // and the elevations it holds before it ends, voids included.
    int ends_inside = 0;
    long long elevations_read = 0;

    // The cells: row p holds profile p's levels in cells 1 to `height`,
    // no-data past its end; rows 0 to `rows` are allocated, and cell 0 of
    // each holds no-data. Under full heights the cells hold the stored
    // elevations instead (the void marker past a profile's end), and
    // `datums` the local datum each profile's elevations were read with,
    // from index 1, for the true elevations.
    // Once the image's range is known, the stored elevations turn into
    // height codes in place, and `codes` is the row table of those rows.
    unsigned char** levels = nullptr;
    int16_t** elevations = nullptr;
    // The row table of the kind of cells the tile keeps.
    template <typename Cell>
    Cell**& cells()
    {
        if constexpr (sizeof(Cell) == 1)
            return levels;
        else
            return elevations;
    }
    std::vector<double> datums;
    std::vector<uint16_t*> codes;
    int16_t rows = 0;
    int16_t height = 0;

    // A raster read through GDAL: its cells are read from it again for
    // each step that needs them, never kept as elevations.
    std::shared_ptr<Raster_Cells> raster;

    // An elevation as the run reads it: the stored integer, or the true
    // elevation datum + stored x z factor in extended precision.
    long double elevation_of(int profile, int16_t stored) const
    {
        if (!true_elevations)
            return stored;
        return static_cast<long double>(datums[static_cast<std::size_t>(profile)]) +
               stored * static_cast<long double>(z_factor);
    }
};
