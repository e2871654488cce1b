#pragma once

// The table of functions that the GDAL module (quelltar_gdal.so, linked
// against libgdal) hands the program, which opens it only for a run that
// needs GDAL. Only C types cross: the module's C++ runtime is not the
// program's, so nothing is thrown across and nothing is freed on the other
// side. Every function that can fail returns 0 on success, and on failure
// -1 with GDAL's message, one line, in `message` (of `size` bytes).

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// Raised when an entry changes; entries are only ever added at the end,
// and `size` tells the program which of them a module has.
#define QUELLTAR_GDAL_API_VERSION 2

// The one function the module exports: its table, filled in and static.
#define QUELLTAR_GDAL_ENTRY "quelltar_gdal_entry"

// What `open` returns for a file that no driver of GDAL's knows.
#define QUELLTAR_GDAL_UNKNOWN (-2)

// What `warp` returns for a result larger than the program takes.
#define QUELLTAR_GDAL_TOO_LARGE (-3)

// The bytes of GDAL's block cache, which the module sets.
#define QUELLTAR_GDAL_BLOCK_CACHE (64LL << 20)

typedef struct quelltar_gdal_raster quelltar_gdal_raster;

// What the program needs to know of an opened raster and its first band.
typedef struct quelltar_gdal_raster_info {
    int columns;
    int rows;
    // x = gt[0] + column gt[1] + row gt[2], y = gt[3] + column gt[4] +
    // row gt[5], at a cell's corner; valid where has_geotransform.
    double geotransform[6];
    int has_geotransform;
    int bands;
    // Band 1 is interpreted as red, green, blue, alpha or a palette index.
    int colour;
    // Elevation in metres = (value x scale + offset) x vertical_metres.
    double scale;
    double offset;
    double vertical_metres;
    // The reference system: none, geographic (coordinates in degrees), or
    // projected, with the metres of its linear unit.
    int has_reference;
    int geographic;
    double linear_metres;
    // The rows of band 1's blocks, which reads are best made in, and the
    // bytes of one of its values as GDAL's block cache holds them.
    int block_rows;
    int value_bytes;
    // Whether bands may be read at once through handles of their own, none
    // decoding a block another decodes: a GeoTIFF's blocks stored as they
    // are, which each read copies.
    int separate_reads;
} quelltar_gdal_raster_info;

// A grid of the program's own that GDAL reshapes: `columns` x `rows`
// Float32 elevations, the northern row first, row k at values + k x
// stride; NaN where a cell holds none. Its geotransform and reference
// system (WKT) place it.
typedef struct quelltar_gdal_grid {
    int columns;
    int rows;
    size_t stride;
    float* values;
    double geotransform[6];
    const char* wkt;
} quelltar_gdal_grid;

// A reference system that GDAL knows, as the program needs it.
typedef struct quelltar_gdal_srs_info {
    int geographic;
    double linear_metres;  // metres of its linear unit, where projected
    int epsg;              // its EPSG code, 0 where it has none
} quelltar_gdal_srs_info;

typedef struct quelltar_gdal_api {
    size_t size;  // sizeof the table as the module was built
    int version;

    // Opens `path` as a raster, read-only; QUELLTAR_GDAL_UNKNOWN where no
    // driver of GDAL's takes the file for one of its kind. GDAL is set up
    // on the first call: its messages caught, its side files off, its
    // block cache set.
    int (*open)(const char* path, quelltar_gdal_raster** raster, char* message, size_t size);
    void (*describe)(const quelltar_gdal_raster* raster, quelltar_gdal_raster_info* info);
    // Rows first_row to first_row + count - 1 of band 1, from the top of
    // the raster, `columns` values each, as they are stored; the band's
    // no-data value and NaN both become NaN. A read that touches none of
    // the rows of blocks that the read before touched drops the band's
    // blocks from GDAL's cache: a pass reads each row once, from the top
    // down or from the bottom up.
    int (*read_rows)(quelltar_gdal_raster* raster, int first_row, int count, double* values,
                     char* message, size_t size);
    void (*close)(quelltar_gdal_raster* raster);

    // The raster's reference system as WKT into `text` (of `size` bytes);
    // the length it needs, 0 for none.
    size_t (*raster_wkt)(const quelltar_gdal_raster* raster, char* text, size_t size);
    // The reference system of a DEM header: its reference system code (0
    // geographic, 1 UTM), its zone (negative south) and its horizontal
    // datum code (1 NAD27, 2 WGS 72, 3 WGS 84, 4 NAD83, others NAD27), as
    // WKT; the length it needs, 0 where the code is not one of those.
    size_t (*dem_wkt)(int reference_system, int zone, int datum, char* text, size_t size);
    // Whether GDAL takes the two systems for the same one; 0 when either
    // cannot be read.
    int (*same_reference)(const char* wkt, const char* other_wkt);

    // Writes a GeoTIFF of `columns` x `rows` Int16 elevations in metres,
    // rows from the north, on the geotransform, in the reference system
    // EPSG code `epsg`; -32767 its no-data value. No file is left where
    // the write fails.
    int (*write_geotiff)(const char* path, int columns, int rows, const double* geotransform, int epsg,
                         const short* elevations, char* message, size_t size);
    // The reference system a user names (EPSG:N, a PROJ string, WKT), or
    // with "utm" the WGS 84 UTM zone of the point (x, y) in the system
    // `source_wkt`, as WKT into `text` (the length it needs), with what the
    // program needs of it in `info`; -1 with GDAL's message where GDAL does
    // not know it.
    int (*target_srs)(const char* definition, const char* source_wkt, double x, double y, char* text,
                      size_t text_size, quelltar_gdal_srs_info* info, char* message, size_t size);
    // GDALWarp() of the grid with these arguments of gdalwarp's command line
    // (NULL-ended), into a raster of the module's own in memory, which
    // describe, read_rows, raster_wkt and close serve. Where the arguments
    // leave the result's size open, `largest_side` above 0 has it planned
    // first, into `columns` and `rows`: beyond that many cells a side
    // nothing is warped and QUELLTAR_GDAL_TOO_LARGE returned.
    int (*warp)(const quelltar_gdal_grid* grid, const char* const* arguments, int largest_side, int* columns,
                int* rows, quelltar_gdal_raster** result, char* message, size_t size);
    // GDALFillNodata() of the grid in place, as gdal_fillnodata -md
    // max_distance -si smoothing fills it.
    int (*fill_nodata)(quelltar_gdal_grid* grid, double max_distance, int smoothing, char* message,
                       size_t size);

    // As open, with GDAL's decoding of the raster's blocks on `threads`
    // threads where its driver decodes so (GeoTIFF's); the cells read are
    // the same whatever the count.
    int (*open_threaded)(const char* path, int threads, quelltar_gdal_raster** raster, char* message,
                         size_t size);
} quelltar_gdal_api;

typedef const quelltar_gdal_api* (*quelltar_gdal_entry_function)(void);

#ifdef __cplusplus
}
#endif
