#pragma once

#include "grid/cells.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <functional>
#include <ios>
#include <vector>

// The frame every image is written through, whatever its format. A format
// is a small type: its `Cell` (8-bit levels or 16-bit height codes), the
// `pixel_bytes` of a pixel, `put(out, cell)` that stores one, the
// `spare_bytes` a put may store beyond its pixel (the next pixel or the
// block's spare end takes them), and whether its rows run `north_first`
// (the grid's last row first) or from the south, as a TGA's do.
namespace image_frame {

// Image rows go to the file in blocks of about this many bytes; a row at a
// time would be a write call each.
constexpr std::size_t image_block_bytes = 256 * 1024;

// The one frame every image is written through: image rows 1 (south) to
// `height` of `width` pixels, in blocks of whole bands of `band` rows,
// each block given to emit(bytes, count) once filled. fill(first, count,
// out, stride) puts the pixels of rows first to first + count - 1 with
// Format::put, row i at out + (i - first) x stride: the stride is negative
// where the format's rows run from the north. Whether every block was
// taken.
template <typename Format, typename Fill, typename Emit>
bool write_rows(int height, int width, Fill fill, Emit emit, int band = 1)
{
    if (height <= 0 || width <= 0)
        return true;
    const auto row_bytes = static_cast<std::ptrdiff_t>(Format::pixel_bytes) * width;
    const int bands_per_block = static_cast<int>(
        std::max<std::size_t>(1, image_block_bytes / (static_cast<std::size_t>(band) * row_bytes)));
    const int rows_per_block = std::min(height, band * bands_per_block);
    std::vector<char> block(static_cast<std::size_t>(row_bytes) * rows_per_block +
                            Format::spare_bytes);
    for (int done = 0; done < height; done += rows_per_block) {
        const int count = std::min(rows_per_block, height - done);
        if (Format::north_first)
            fill(height - done - count + 1, count, block.data() + (count - 1) * row_bytes, -row_bytes);
        else
            fill(done + 1, count, block.data(), row_bytes);
        if (!emit(block.data(), static_cast<std::streamsize>(row_bytes) * count))
            return false;
    }
    return true;
}

// The pixels of cells 1 to `count` of a grid row, one after the other,
// four to a turn of the loop, whose counting costs as much as a pixel.
template <typename Format>
void put_row(const typename Format::Cell* row, int count, char* out)
{
    constexpr int pixel = Format::pixel_bytes;
    int j = 1;
    for (; j + 3 <= count; j += 4, out += 4 * pixel) {
        Format::put(out, row[j]);
        Format::put(out + pixel, row[j + 1]);
        Format::put(out + 2 * pixel, row[j + 2]);
        Format::put(out + 3 * pixel, row[j + 3]);
    }
    for (; j <= count; ++j, out += pixel)
        Format::put(out, row[j]);
}

// Each grid row becomes one image row; grid row 1 is the bottom row.
template <typename Format>
auto grid_rows(const typename Format::Cell* const* grid, int width)
{
    return [=](int first, int count, char* out, std::ptrdiff_t stride) {
        for (int i = first; i < first + count; ++i, out += stride)
            put_row<Format>(grid[i], width, out);
    };
}

// Image rows from a grid turned on its side, in bands of this many rows,
// each band written in tiles of this many raw rows: a tile's cells are a
// cache line or two of each of its raw rows, its pixels short runs in the
// band's image rows.
constexpr int column_band_rows = 64;
constexpr int tile_profiles = 16;

// Image row i is column i of the raw grid, rows 1 to `width` of it: of a
// grid of levels, a band of image rows is transposed in square blocks of
// levels in registers, then put row by row.
template <typename Format>
auto raw_grid_columns(const typename Format::Cell* const* raw_grid, int width)
    requires std::is_same_v<typename Format::Cell, unsigned char>
{
    std::vector<unsigned char> band_cells;
    std::vector<unsigned char*> band_rows;
    return [=](int first, int count, char* out, std::ptrdiff_t stride) mutable {
        if (band_rows.empty()) {
            band_cells.resize(static_cast<std::size_t>(column_band_rows) * (width + 1));
            band_rows.resize(column_band_rows + 1);
            for (int k = 1; k <= column_band_rows; ++k)
                band_rows[k] = &band_cells[static_cast<std::size_t>(k - 1) * (width + 1)];
        }
        for (int band = first; band < first + count; band += column_band_rows) {
            const int height = std::min(column_band_rows, first + count - band);
            cells::transpose(band_rows.data(), raw_grid, band,
                             height, width);
            for (int k = 1; k <= height; ++k, out += stride)
                put_row<Format>(band_rows[k], width, out);
        }
    };
}

// Image row i is column i of the raw grid, rows 1 to `width` of it.
template <typename Format>
auto raw_grid_columns(const typename Format::Cell* const* raw_grid, int width)
    requires(!std::is_same_v<typename Format::Cell, unsigned char>)
{
    using Cell = typename Format::Cell;
    // Image rows band to band + height - 1, row band at out.
    const auto fill_band = [=](int band, int height, char* out, std::ptrdiff_t stride) {
        for (int first = 1; first <= width; first += tile_profiles) {
            const int tile_width = std::min(tile_profiles, width - first + 1);
            const Cell* cells[tile_profiles];
            for (int t = 0; t < tile_width; ++t)
                cells[t] = raw_grid[first + t] + band;
            // The next tile's cells are fetched while this one is written.
            for (int j = first + tile_profiles; j < first + 2 * tile_profiles && j <= width; ++j) {
                __builtin_prefetch(raw_grid[j] + band);
                __builtin_prefetch(raw_grid[j] + band + height - 1);
            }
            char* run = out + Format::pixel_bytes * static_cast<std::ptrdiff_t>(first - 1);
            for (int k = 0; k < height; ++k, run += stride)
                for (int t = 0; t < tile_width; ++t)
                    Format::put(run + Format::pixel_bytes * t, cells[t][k]);
        }
    };
    return [=](int first, int count, char* out, std::ptrdiff_t stride) {
        for (int band = first; band < first + count; band += column_band_rows)
            fill_band(band, std::min(column_band_rows, first + count - band),
                      out + (band - first) * stride, stride);
    };
}

// Image rows made a band at a time into rows 1 to height of `band`.
template <typename Format>
auto made_bands(const typename Format::Cell* const* band, int band_rows, int width,
                const std::function<void(int, int)>& make_band)
{
    return [=, &make_band](int first, int count, char* out, std::ptrdiff_t stride) {
        for (int top = first; top < first + count; top += band_rows) {
            const int height = std::min(band_rows, first + count - top);
            make_band(top, height);
            for (int k = 1; k <= height; ++k, out += stride)
                put_row<Format>(band[k], width, out);
        }
    };
}

}  // namespace image_frame
