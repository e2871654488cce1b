#pragma once

#include "gdal/module_api.h"
#include "grid/full_heights.h"
#include "threads/thread_pool.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// A raster opened through the GDAL module, and its first band read a band
// of rows at a time, never whole: a 10812 x 10812 Float32 tile would need
// almost a gigabyte as doubles.
class Raster_Cells {
public:
    // Opens the file by its name; a fault is a quelltar::Failure: GDAL not
    // built in or not loadable, a file no driver of GDAL's knows, GDAL's
    // error. `name` is the input's name as the messages give it. With a
    // pool, GDAL decodes on as many threads and the cells' steps share its.
    static std::shared_ptr<Raster_Cells> open(const std::string& name, ThreadPool* pool = nullptr);
    ~Raster_Cells();
    Raster_Cells(const Raster_Cells&) = delete;
    Raster_Cells& operator=(const Raster_Cells&) = delete;

    const quelltar_gdal_raster_info& info() const { return info_; }
    int columns() const { return info_.columns; }
    int rows() const { return info_.rows; }
    // The reference system as WKT, empty for none.
    std::string wkt() const;

    // A stored value in metres, in extended precision; NaN stays NaN.
    long double metres(double value) const
    {
        return (static_cast<long double>(value) * scale_ + offset_) * vertical_;
    }

    // Every row from the top of the raster, `visit(first, count, values)`
    // a band of `count` rows from row `first` at a time, row-major; voids
    // are NaN. GDAL's read error ends the run.
    void for_each_band(const std::function<void(int, int, const double*)>& visit);
    // Rows first to first + count - 1 from the top, row-major, voids NaN;
    // valid until the next read.
    const double* read_rows(int first, int count);
    // The rows a band is read in: a part of a row of blocks that GDAL's
    // cache holds, or whole rows of blocks.
    int band_rows() const;

    // The threads the steps of a band's cells share; none for the caller's.
    ThreadPool* pool() const { return pool_; }

    // The range of every cell's elevation, once a pass has found it.
    std::optional<full_heights::ElevationRange> whole_range;

    // Whether the voids and non-finite values stand for no elevation.
    static bool is_void(long double elevation) { return !(elevation - elevation == 0); }

private:
    Raster_Cells(const quelltar_gdal_api* api, quelltar_gdal_raster* raster, std::string name, ThreadPool* pool);

    // Bands read at once on the pool's workers, each through a handle of
    // its own (GDAL's handles are never shared between threads), where a
    // raster's blocks are copied, not decoded, and a row of them is small:
    // no block is then read twice, and a band a worker stays small.
    bool reads_apart() const;
    int apart_band_rows() const;
    void for_each_band_apart(const std::function<void(int, int, const double*)>& visit);
    quelltar_gdal_raster* take_handle(std::string& error);
    void give_back(quelltar_gdal_raster* handle);

    const quelltar_gdal_api* api_;
    quelltar_gdal_raster* raster_;
    std::string name_;
    ThreadPool* pool_;
    quelltar_gdal_raster_info info_{};
    long double scale_ = 1.0L;
    long double offset_ = 0.0L;
    long double vertical_ = 1.0L;
    std::vector<double> band_;
    std::mutex handles_lock_;
    std::vector<quelltar_gdal_raster*> spare_handles_;
};

// The reference system of a DEM header (reference system code, zone and
// horizontal datum code) as WKT through GDAL, empty where GDAL has none for
// it; whether GDAL takes two systems for the same; a system's EPSG code.
namespace reference_systems {
std::string of_dem(int reference_system, int zone, int datum);
bool same(const std::string& wkt, const std::string& other);
// The EPSG code a WKT names, 0 where it names none.
int epsg_of(const std::string& wkt);
}  // namespace reference_systems
