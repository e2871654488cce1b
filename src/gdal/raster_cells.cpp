#include "gdal/raster_cells.h"

#include "frontend/diagnostics.h"
#include "frontend/quelltar.h"
#include "gdal/loader.h"
#include "threads/in_order.h"

#include <algorithm>

namespace {

// GDAL's messages are cut to this; they are one line of ours.
constexpr std::size_t message_size = 1024;

// A band of rows holds at most this many bytes of doubles, and at least
// this many rows where it fits, whatever the raster's blocks.
constexpr std::size_t band_bytes = 32u << 20;
constexpr int least_band_rows = 64;
// A row of blocks that takes at most this share of GDAL's block cache
// stays there while it is read a band at a time.
constexpr long long cached_block_row_bytes = QUELLTAR_GDAL_BLOCK_CACHE / 4;
// Bands read apart hold at least this many rows, in whole rows of blocks
// of at most this many bytes of doubles.
constexpr int least_apart_rows = 16;
constexpr long long largest_apart_block_row_bytes = 4LL << 20;

const quelltar_gdal_api& module_for(const std::string& name)
{
    std::string reason;
    const quelltar_gdal_api* api = gdal_loader::module(reason);
    if (!api) {
        if (!gdal_loader::built_in())
            throw quelltar::Failure(diagnostics::needs_gdal(name));
        throw quelltar::Failure(diagnostics::cannot_read(name, reason));
    }
    return *api;
}

}  // namespace

std::shared_ptr<Raster_Cells> Raster_Cells::open(const std::string& name, ThreadPool* pool)
{
    const quelltar_gdal_api& api = module_for(name);
    char message[message_size] = "";
    quelltar_gdal_raster* raster = nullptr;
    const int threads = pool ? pool->size() : 1;
    const int opened = api.open_threaded(name.c_str(), threads, &raster, message, sizeof message);
    if (opened == QUELLTAR_GDAL_UNKNOWN)
        throw quelltar::Failure(diagnostics::not_dem_text(name));
    if (opened != 0)
        throw quelltar::Failure(diagnostics::cannot_read(name, message));
    return std::shared_ptr<Raster_Cells>(new Raster_Cells(&api, raster, name, pool));
}

Raster_Cells::Raster_Cells(const quelltar_gdal_api* api, quelltar_gdal_raster* raster, std::string name,
                           ThreadPool* pool)
    : api_(api), raster_(raster), name_(std::move(name)), pool_(pool)
{
    api_->describe(raster_, &info_);
    scale_ = info_.scale;
    offset_ = info_.offset;
    vertical_ = info_.vertical_metres;
}

Raster_Cells::~Raster_Cells()
{
    for (quelltar_gdal_raster* handle : spare_handles_)
        api_->close(handle);
    api_->close(raster_);
}

std::string Raster_Cells::wkt() const
{
    std::string text(api_->raster_wkt(raster_, nullptr, 0) + 1, '\0');
    text.resize(api_->raster_wkt(raster_, text.data(), text.size()));
    return text;
}

// GDAL decodes each block once: a band is a part of a row of blocks that
// the block cache holds, or whole rows of blocks (several where they are
// short, strips of a row or a few).
int Raster_Cells::band_rows() const
{
    const std::size_t row_bytes = sizeof(double) * static_cast<std::size_t>(std::max(info_.columns, 1));
    const int block = std::clamp(info_.block_rows, 1, std::max(info_.rows, 1));
    const long long block_row_bytes = 1LL * block * info_.columns * std::max(info_.value_bytes, 1);
    int rows = block * ((least_band_rows + block - 1) / block);
    if (block > least_band_rows && block_row_bytes <= cached_block_row_bytes)
        rows = least_band_rows;
    const int fitting = static_cast<int>(std::max<std::size_t>(band_bytes / row_bytes, 1));
    if (rows > fitting)
        rows = std::max(block, fitting / block * block);
    return std::min(rows, std::max(info_.rows, 1));
}

void Raster_Cells::for_each_band(const std::function<void(int, int, const double*)>& visit)
{
    if (reads_apart()) {
        for_each_band_apart(visit);
        return;
    }
    const int rows = band_rows();
    for (int first = 0; first < info_.rows; first += rows) {
        const int count = std::min(rows, info_.rows - first);
        visit(first, count, read_rows(first, count));
    }
}

bool Raster_Cells::reads_apart() const
{
    const long long block_row_bytes =
        1LL * std::max(info_.block_rows, 1) * std::max(info_.columns, 1) * static_cast<long long>(sizeof(double));
    return info_.separate_reads && pool_ && pool_->size() > 1 && block_row_bytes <= largest_apart_block_row_bytes;
}

int Raster_Cells::apart_band_rows() const
{
    const int block = std::clamp(info_.block_rows, 1, std::max(info_.rows, 1));
    return std::min(block * ((least_apart_rows + block - 1) / block), std::max(info_.rows, 1));
}

// The bands in their order, each read on a worker a few ahead of the one
// visited; the first read that fails, in that order, ends the run.
void Raster_Cells::for_each_band_apart(const std::function<void(int, int, const double*)>& visit)
{
    struct Band {
        std::vector<double> values;
        std::string error;
    };
    const int rows = apart_band_rows();
    const std::size_t bands = static_cast<std::size_t>((info_.rows + rows - 1) / rows);
    const auto first_of = [rows](std::size_t k) { return static_cast<int>(k) * rows; };
    const auto count_of = [&](std::size_t k) { return std::min(rows, info_.rows - first_of(k)); };
    work_ahead_in_order<Band>(
        *pool_, bands,
        [&](std::size_t k, Band& band) {
            quelltar_gdal_raster* handle = take_handle(band.error);
            if (!handle)
                return;
            band.values.resize(static_cast<std::size_t>(count_of(k)) * static_cast<std::size_t>(info_.columns));
            char message[message_size] = "";
            if (api_->read_rows(handle, first_of(k), count_of(k), band.values.data(), message, sizeof message) != 0)
                band.error = message;
            give_back(handle);
        },
        [&](std::size_t k, Band& band) {
            if (!band.error.empty())
                throw quelltar::Failure(diagnostics::cannot_read(name_, band.error));
            visit(first_of(k), count_of(k), band.values.data());
        });
}

// A handle no other thread reads through: a spare one, or one opened anew
// (without GDAL's threads: its blocks need no decoding).
quelltar_gdal_raster* Raster_Cells::take_handle(std::string& error)
{
    {
        std::lock_guard lock(handles_lock_);
        if (!spare_handles_.empty()) {
            quelltar_gdal_raster* handle = spare_handles_.back();
            spare_handles_.pop_back();
            return handle;
        }
    }
    char message[message_size] = "";
    quelltar_gdal_raster* handle = nullptr;
    if (api_->open_threaded(name_.c_str(), 1, &handle, message, sizeof message) != 0) {
        error = message[0] ? message : "GDAL cannot open it again";
        return nullptr;
    }
    return handle;
}

void Raster_Cells::give_back(quelltar_gdal_raster* handle)
{
    std::lock_guard lock(handles_lock_);
    spare_handles_.push_back(handle);
}

const double* Raster_Cells::read_rows(int first, int count)
{
    band_.resize(static_cast<std::size_t>(count) * static_cast<std::size_t>(info_.columns));
    char message[message_size] = "";
    if (api_->read_rows(raster_, first, count, band_.data(), message, sizeof message) != 0)
        throw quelltar::Failure(diagnostics::cannot_read(name_, message));
    return band_.data();
}

namespace reference_systems {

std::string of_dem(int reference_system, int zone, int datum)
{
    std::string reason;
    const quelltar_gdal_api* api = gdal_loader::module(reason);
    if (!api)
        return {};
    std::string text(api->dem_wkt(reference_system, zone, datum, nullptr, 0) + 1, '\0');
    text.resize(api->dem_wkt(reference_system, zone, datum, text.data(), text.size()));
    return text;
}

bool same(const std::string& wkt, const std::string& other)
{
    std::string reason;
    const quelltar_gdal_api* api = gdal_loader::module(reason);
    return api && !wkt.empty() && !other.empty() && api->same_reference(wkt.c_str(), other.c_str());
}

int epsg_of(const std::string& wkt)
{
    std::string reason;
    const quelltar_gdal_api* api = gdal_loader::module(reason);
    if (!api || wkt.empty())
        return 0;
    quelltar_gdal_srs_info info{};
    char message[512] = "";
    const int length = api->target_srs(wkt.c_str(), wkt.c_str(), 0.0, 0.0, nullptr, 0, &info, message, sizeof message);
    return length < 0 ? 0 : info.epsg;
}

}  // namespace reference_systems
