// The module that links GDAL: the program opens it with dlopen only for a
// run that reads a raster, so that no other run loads or starts GDAL.

#include "gdal/module_api.h"
#include "dem/units.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal.h>
#include <gdal_alg.h>
#include <gdal_utils.h>
#include <ogr_srs_api.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <signal.h>
#include <string>
#include <strings.h>
#include <vector>

struct quelltar_gdal_raster {
    GDALDatasetH dataset;
    GDALRasterBandH band;
    GDALDataType type;
    bool has_no_data;
    double no_data;
    // The rows of blocks the read before touched, first and last.
    int first_block_row;
    int last_block_row;
};

namespace {

// GDAL's block cache, which the reads of a large raster go through.
constexpr GIntBig block_cache_bytes = QUELLTAR_GDAL_BLOCK_CACHE;

constexpr double international_foot = dem_units::metres_per_foot;
constexpr double us_survey_foot = dem_units::metres_per_us_survey_foot;

// The last error of any thread of GDAL's own: the threads that decode a
// read's blocks keep theirs where the reading thread cannot ask for it.
std::mutex other_thread_error_lock;
std::string other_thread_error;

void keep_error(CPLErr error_class, CPLErrorNum, const char* text)
{
    if (error_class < CE_Failure || !text)
        return;
    std::lock_guard lock(other_thread_error_lock);
    other_thread_error = text;
}

void forget_other_thread_error()
{
    std::lock_guard lock(other_thread_error_lock);
    other_thread_error.clear();
}

// GDAL's messages are caught, never printed; the last error is kept by
// GDAL itself for the thread it happened on, and by keep_error for any.
// Its side files are neither read nor written.
void start_gdal()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    CPLSetErrorHandler(keep_error);
    CPLSetConfigOption("GDAL_PAM_ENABLED", "NO");
    CPLSetConfigOption("CPL_DEBUG", "OFF");
    GDALAllRegister();
    GDALSetCacheMax64(block_cache_bytes);
}

// GDAL's last error as one line: this thread's, another of GDAL's threads',
// or `otherwise` where it gave none.
int fail(char* message, std::size_t size, const char* otherwise)
{
    std::string text = CPLGetLastErrorMsg();
    if (text.empty()) {
        std::lock_guard lock(other_thread_error_lock);
        text = other_thread_error;
    }
    if (text.empty())
        text = otherwise;
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::replace(text.begin(), text.end(), '\r', ' ');
    if (size > 0)
        std::snprintf(message, size, "%s", text.c_str());
    return -1;
}

bool is_colour(GDALRasterBandH band)
{
    switch (GDALGetRasterColorInterpretation(band)) {
    case GCI_RedBand:
    case GCI_GreenBand:
    case GCI_BlueBand:
    case GCI_AlphaBand:
    case GCI_PaletteIndex:
        return true;
    default:
        return GDALGetRasterColorTable(band) != nullptr;
    }
}

// The metres of a vertical unit as GDAL names a band's: metres where it
// names none or one we do not know.
double vertical_metres_of(const char* unit)
{
    static const struct {
        const char* name;
        double metres;
    } units[] = {
        {"ft", international_foot},          {"foot", international_foot},
        {"feet", international_foot},        {"international foot", international_foot},
        {"us-ft", us_survey_foot},           {"ftUS", us_survey_foot},
        {"US survey foot", us_survey_foot},  {"foot_us", us_survey_foot},
        {"US foot", us_survey_foot},         {"us_survey_foot", us_survey_foot},
    };
    for (const auto& known : units)
        if (unit && strcasecmp(unit, known.name) == 0)
            return known.metres;
    return 1.0;
}

// A band's value stands for no data where it equals the no-data value as
// the band's own type holds it.
bool is_no_data(const quelltar_gdal_raster& raster, double value)
{
    if (raster.type == GDT_Float32)
        return static_cast<float>(value) == static_cast<float>(raster.no_data);
    return value == raster.no_data;
}

size_t copy_text(const char* from, char* text, size_t size)
{
    const size_t length = std::strlen(from);
    if (size > 0)
        std::snprintf(text, size, "%s", from);
    return length;
}

size_t export_wkt(OGRSpatialReferenceH srs, char* text, size_t size)
{
    char* wkt = nullptr;
    if (OSRExportToWkt(srs, &wkt) != OGRERR_NONE || !wkt) {
        CPLFree(wkt);
        return 0;
    }
    const size_t length = copy_text(wkt, text, size);
    CPLFree(wkt);
    return length;
}

constexpr unsigned raster_open_flags = GDAL_OF_RASTER | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR;

// Only GeoTIFF's driver takes the option; it decodes the blocks of one
// read on its threads, each block as one thread would. Blocks stored as
// they are have nothing to decode, and each job would open a TIFF handle
// of its own to copy one, which costs more than the copy: such a raster
// is read as it was opened.
bool is_uncompressed_geotiff(GDALDatasetH dataset)
{
    GDALDriverH driver = GDALGetDatasetDriver(dataset);
    if (!driver || std::strcmp(GDALGetDriverShortName(driver), "GTiff") != 0)
        return false;
    const char* compression = GDALGetMetadataItem(dataset, "COMPRESSION", "IMAGE_STRUCTURE");
    return !compression || EQUAL(compression, "NONE");
}

GDALDatasetH open_decoding(const char* path, GDALDriverH driver, int threads)
{
    GDALDatasetH dataset = GDALOpenEx(path, raster_open_flags, nullptr, nullptr, nullptr);
    if (!dataset || threads < 2 || std::strcmp(GDALGetDriverShortName(driver), "GTiff") != 0 ||
        is_uncompressed_geotiff(dataset))
        return dataset;
    GDALClose(dataset);
    const std::string decoders = "NUM_THREADS=" + std::to_string(threads);
    const char* const options[] = {decoders.c_str(), nullptr};
    return GDALOpenEx(path, raster_open_flags, nullptr, options, nullptr);
}

int open_threaded(const char* path, int threads, quelltar_gdal_raster** raster, char* message, size_t size)
{
    start_gdal();
    *raster = nullptr;
    CPLErrorReset();
    // DEM text that the program's own reader refuses is not handed to
    // GDAL's reader of the same format.
    GDALDriverH driver = GDALIdentifyDriver(path, nullptr);
    if (!driver || std::strcmp(GDALGetDriverShortName(driver), "USGSDEM") == 0)
        return QUELLTAR_GDAL_UNKNOWN;
    CPLErrorReset();
    GDALDatasetH dataset = open_decoding(path, driver, threads);
    if (!dataset)
        return fail(message, size, "GDAL cannot open it as a raster");
    if (GDALGetRasterCount(dataset) < 1) {
        GDALClose(dataset);
        return fail(message, size, "it holds no raster band");
    }
    auto* opened = new quelltar_gdal_raster{};
    opened->dataset = dataset;
    opened->band = GDALGetRasterBand(dataset, 1);
    opened->type = GDALGetRasterDataType(opened->band);
    int has = 0;
    opened->no_data = GDALGetRasterNoDataValue(opened->band, &has);
    opened->has_no_data = has != 0;
    opened->first_block_row = opened->last_block_row = -1;
    *raster = opened;
    return 0;
}

int open_raster(const char* path, quelltar_gdal_raster** raster, char* message, size_t size)
{
    return open_threaded(path, 1, raster, message, size);
}

void describe_raster(const quelltar_gdal_raster* raster, quelltar_gdal_raster_info* info)
{
    *info = quelltar_gdal_raster_info{};
    info->columns = GDALGetRasterXSize(raster->dataset);
    info->rows = GDALGetRasterYSize(raster->dataset);
    info->has_geotransform = GDALGetGeoTransform(raster->dataset, info->geotransform) == CE_None;
    info->bands = GDALGetRasterCount(raster->dataset);
    info->colour = is_colour(raster->band);
    int has = 0;
    info->scale = GDALGetRasterScale(raster->band, &has);
    if (!has)
        info->scale = 1.0;
    info->offset = GDALGetRasterOffset(raster->band, &has);
    if (!has)
        info->offset = 0.0;
    info->vertical_metres = vertical_metres_of(GDALGetRasterUnitType(raster->band));
    info->linear_metres = 1.0;
    if (OGRSpatialReferenceH srs = GDALGetSpatialRef(raster->dataset)) {
        info->has_reference = 1;
        info->geographic = OSRIsGeographic(srs);
        if (!info->geographic)
            info->linear_metres = OSRGetLinearUnits(srs, nullptr);
    }
    int block_columns = 0;
    GDALGetBlockSize(raster->band, &block_columns, &info->block_rows);
    info->value_bytes = GDALGetDataTypeSizeBytes(raster->type);
    info->separate_reads = is_uncompressed_geotiff(raster->dataset);
}

// The threads GDAL starts for a read take the signal mask of the thread
// that reads: every signal held, as the program's own workers hold them,
// so that a signal that ends the run is taken by the program's thread.
CPLErr read_band_rows(quelltar_gdal_raster* raster, int first_row, int count, double* values)
{
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    forget_other_thread_error();
    const int columns = GDALGetRasterXSize(raster->dataset);
    const CPLErr read = GDALRasterIO(raster->band, GF_Read, 0, first_row, columns, count, values, columns, count,
                                     GDT_Float64, 0, 0);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return read;
}

int read_rows(quelltar_gdal_raster* raster, int first_row, int count, double* values, char* message,
              size_t size)
{
    const int columns = GDALGetRasterXSize(raster->dataset);
    // A pass reads the rows once, a band at a time, from the top down or
    // from the bottom up: the blocks of a row of blocks that the read
    // before touched and this one does not are done with, and dropped, so
    // that the cache holds little more than a row of blocks.
    int block_columns = 0;
    int block_rows = 0;
    GDALGetBlockSize(raster->band, &block_columns, &block_rows);
    if (block_rows > 0) {
        const int first_block_row = first_row / block_rows;
        const int last_block_row = (first_row + count - 1) / block_rows;
        if (raster->first_block_row >= 0 &&
            (last_block_row < raster->first_block_row || first_block_row > raster->last_block_row))
            GDALFlushRasterCache(raster->band);
        raster->first_block_row = first_block_row;
        raster->last_block_row = last_block_row;
    }
    CPLErrorReset();
    if (read_band_rows(raster, first_row, count, values) != CE_None)
        return fail(message, size, "GDAL cannot read its cells");
    if (!raster->has_no_data)
        return 0;
    const std::size_t cells = static_cast<std::size_t>(columns) * static_cast<std::size_t>(count);
    for (std::size_t k = 0; k < cells; ++k)
        if (is_no_data(*raster, values[k]))
            values[k] = NAN;
    return 0;
}

void close_raster(quelltar_gdal_raster* raster)
{
    if (!raster)
        return;
    GDALClose(raster->dataset);
    delete raster;
}

size_t raster_wkt(const quelltar_gdal_raster* raster, char* text, size_t size)
{
    OGRSpatialReferenceH srs = GDALGetSpatialRef(raster->dataset);
    return srs ? export_wkt(srs, text, size) : 0;
}

// The datums of the DEM header's codes 1 to 4; a blank or other code is
// taken as NAD27, as GDAL's own DEM reader takes it.
const char* datum_of(int datum)
{
    switch (datum) {
    case 2: return "WGS72";
    case 3: return "WGS84";
    case 4: return "NAD83";
    default: return "NAD27";
    }
}

size_t dem_wkt(int reference_system, int zone, int datum, char* text, size_t size)
{
    start_gdal();
    if (reference_system != 0 && reference_system != 1)
        return 0;
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    size_t length = 0;
    if (OSRSetWellKnownGeogCS(srs, datum_of(datum)) == OGRERR_NONE &&
        (reference_system == 0 || OSRSetUTM(srs, std::abs(zone), zone >= 0) == OGRERR_NONE))
        length = export_wkt(srs, text, size);
    OSRDestroySpatialReference(srs);
    return length;
}

int same_reference(const char* wkt, const char* other_wkt)
{
    start_gdal();
    OGRSpatialReferenceH one = OSRNewSpatialReference(nullptr);
    OGRSpatialReferenceH other = OSRNewSpatialReference(nullptr);
    char* first = const_cast<char*>(wkt);
    char* second = const_cast<char*>(other_wkt);
    const bool same = OSRImportFromWkt(one, &first) == OGRERR_NONE &&
                      OSRImportFromWkt(other, &second) == OGRERR_NONE && OSRIsSame(one, other);
    OSRDestroySpatialReference(one);
    OSRDestroySpatialReference(other);
    return same ? 1 : 0;
}

// The program's grid as a dataset of GDAL's memory driver that reads and
// writes the program's own cells, no copy made; NaN is its no-data value.
GDALDatasetH grid_dataset(const quelltar_gdal_grid* grid)
{
    char name[256];
    std::snprintf(name, sizeof name,
                  "MEM:::DATAPOINTER=%p,PIXELS=%d,LINES=%d,BANDS=1,DATATYPE=Float32,PIXELOFFSET=4,"
                  "LINEOFFSET=%zu",
                  static_cast<void*>(grid->values), grid->columns, grid->rows, grid->stride * sizeof(float));
    GDALDatasetH dataset = GDALOpen(name, GA_Update);
    if (!dataset)
        return nullptr;
    double geotransform[6];
    std::copy(grid->geotransform, grid->geotransform + 6, geotransform);
    GDALSetGeoTransform(dataset, geotransform);
    if (grid->wkt && *grid->wkt)
        GDALSetProjection(dataset, grid->wkt);
    GDALSetRasterNoDataValue(GDALGetRasterBand(dataset, 1), NAN);
    return dataset;
}

int target_srs(const char* definition, const char* source_wkt, double x, double y, char* text,
               size_t text_size, quelltar_gdal_srs_info* info, char* message, size_t size)
{
    start_gdal();
    CPLErrorReset();
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    OSRSetAxisMappingStrategy(srs, OAMS_TRADITIONAL_GIS_ORDER);
    bool known = false;
    if (strcasecmp(definition, "utm") == 0) {
        // The zone of the point's longitude on WGS 84, north or south of
        // the equator by its latitude.
        OGRSpatialReferenceH source = OSRNewSpatialReference(source_wkt);
        OGRSpatialReferenceH wgs84 = OSRNewSpatialReference(nullptr);
        OSRSetWellKnownGeogCS(wgs84, "WGS84");
        OSRSetAxisMappingStrategy(wgs84, OAMS_TRADITIONAL_GIS_ORDER);
        if (source) {
            OSRSetAxisMappingStrategy(source, OAMS_TRADITIONAL_GIS_ORDER);
            OGRCoordinateTransformationH to_degrees = OCTNewCoordinateTransformation(source, wgs84);
            if (to_degrees && OCTTransform(to_degrees, 1, &x, &y, nullptr)) {
                const int zone = std::clamp(static_cast<int>(std::floor((x + 180.0) / 6.0)) + 1, 1, 60);
                known = OSRSetWellKnownGeogCS(srs, "WGS84") == OGRERR_NONE &&
                        OSRSetUTM(srs, zone, y >= 0) == OGRERR_NONE;
            }
            if (to_degrees)
                OCTDestroyCoordinateTransformation(to_degrees);
            OSRDestroySpatialReference(source);
        }
        OSRDestroySpatialReference(wgs84);
        if (known)
            OSRAutoIdentifyEPSG(srs);
    } else {
        known = OSRSetFromUserInput(srs, definition) == OGRERR_NONE;
    }
    if (!known) {
        OSRDestroySpatialReference(srs);
        return fail(message, size, "GDAL does not know this reference system");
    }
    info->geographic = OSRIsGeographic(srs);
    info->linear_metres = info->geographic ? 1.0 : OSRGetLinearUnits(srs, nullptr);
    const char* authority = OSRGetAuthorityName(srs, nullptr);
    const char* code = OSRGetAuthorityCode(srs, nullptr);
    info->epsg = authority && code && strcasecmp(authority, "EPSG") == 0 ? std::atoi(code) : 0;
    const size_t length = export_wkt(srs, text, text_size);
    OSRDestroySpatialReference(srs);
    if (length == 0)
        return fail(message, size, "GDAL cannot write this reference system");
    return static_cast<int>(length);
}

// The arguments with the output's format and type, NULL-ended.
std::vector<char*> warp_options(const char* const* arguments, const char* format)
{
    std::vector<char*> options;
    for (const char* const* argument = arguments; *argument; ++argument)
        options.push_back(const_cast<char*>(*argument));
    for (const char* fixed : {"-of", format, "-ot", "Float32"})
        options.push_back(const_cast<char*>(fixed));
    options.push_back(nullptr);
    return options;
}

GDALDatasetH warped(GDALDatasetH source, const char* const* arguments, const char* format)
{
    std::vector<char*> options = warp_options(arguments, format);
    GDALWarpAppOptions* warp_options = GDALWarpAppOptionsNew(options.data(), nullptr);
    if (!warp_options)
        return nullptr;
    int usage_error = 0;
    GDALDatasetH result = GDALWarp("", nullptr, 1, &source, warp_options, &usage_error);
    GDALWarpAppOptionsFree(warp_options);
    return result;
}

// The result's size is planned first as a virtual raster, which computes
// no cell, so that a warp too large for the program allocates nothing.
int warp(const quelltar_gdal_grid* grid, const char* const* arguments, int largest_side, int* columns,
         int* rows, quelltar_gdal_raster** result, char* message, size_t size)
{
    start_gdal();
    *result = nullptr;
    CPLErrorReset();
    GDALDatasetH source = grid_dataset(grid);
    if (!source)
        return fail(message, size, "GDAL cannot take the grid");
    if (largest_side > 0) {
        GDALDatasetH planned = warped(source, arguments, "VRT");
        if (!planned) {
            GDALClose(source);
            return fail(message, size, "GDAL cannot warp the grid");
        }
        *columns = GDALGetRasterXSize(planned);
        *rows = GDALGetRasterYSize(planned);
        GDALClose(planned);
        if (*columns > largest_side || *rows > largest_side) {
            GDALClose(source);
            return QUELLTAR_GDAL_TOO_LARGE;
        }
    }
    GDALDatasetH made = warped(source, arguments, "MEM");
    GDALClose(source);
    if (!made)
        return fail(message, size, "GDAL cannot warp the grid");
    auto* raster = new quelltar_gdal_raster{};
    raster->dataset = made;
    raster->band = GDALGetRasterBand(made, 1);
    raster->type = GDALGetRasterDataType(raster->band);
    int has = 0;
    raster->no_data = GDALGetRasterNoDataValue(raster->band, &has);
    raster->has_no_data = has != 0 && !std::isnan(raster->no_data);
    *result = raster;
    return 0;
}

int fill_nodata(quelltar_gdal_grid* grid, double max_distance, int smoothing, char* message, size_t size)
{
    start_gdal();
    CPLErrorReset();
    GDALDatasetH dataset = grid_dataset(grid);
    if (!dataset)
        return fail(message, size, "GDAL cannot take the grid");
    GDALRasterBandH band = GDALGetRasterBand(dataset, 1);
    const CPLErr filled = GDALFillNodata(band, GDALGetMaskBand(band), max_distance, 0, smoothing, nullptr,
                                         nullptr, nullptr);
    GDALClose(dataset);
    return filled == CE_None ? 0 : fail(message, size, "GDAL cannot fill the voids");
}

int write_geotiff(const char* path, int columns, int rows, const double* geotransform, int epsg,
                  const short* elevations, char* message, size_t size)
{
    start_gdal();
    CPLErrorReset();
    GDALDriverH driver = GDALGetDriverByName("GTiff");
    GDALDatasetH dataset = driver ? GDALCreate(driver, path, columns, rows, 1, GDT_Int16, nullptr) : nullptr;
    if (!dataset)
        return fail(message, size, "GDAL cannot create the file");
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    GDALRasterBandH band = GDALGetRasterBand(dataset, 1);
    bool written = OSRImportFromEPSG(srs, epsg) == OGRERR_NONE && GDALSetSpatialRef(dataset, srs) == CE_None &&
                   GDALSetGeoTransform(dataset, const_cast<double*>(geotransform)) == CE_None &&
                   GDALSetRasterNoDataValue(band, -32767) == CE_None &&
                   GDALRasterIO(band, GF_Write, 0, 0, columns, rows, const_cast<short*>(elevations), columns,
                                rows, GDT_Int16, 0, 0) == CE_None;
    OSRDestroySpatialReference(srs);
    GDALClose(dataset);
    written = written && CPLGetLastErrorType() < CE_Failure;
    if (written)
        return 0;
    fail(message, size, "GDAL cannot write the file");
    VSIUnlink(path);
    return -1;
}

const quelltar_gdal_api table = {
    sizeof(quelltar_gdal_api),
    QUELLTAR_GDAL_API_VERSION,
    open_raster,
    describe_raster,
    read_rows,
    close_raster,
    raster_wkt,
    dem_wkt,
    same_reference,
    write_geotiff,
    target_srs,
    warp,
    fill_nodata,
    open_threaded,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const quelltar_gdal_api* quelltar_gdal_entry(void)
{
    return &table;
}
