/*
 * Reads one SRTM tile in bands of rows, so that only a band of raw bytes is held beside the
 * finished samples. Each band is scanned for the range, then turned from rows, north first, into
 * columns, south first. A Failure or a lack of memory ends up as text in the result, so a caller
 * looks at `error` before it uses the samples.
 */
#include "dem/srtm_columns.h"

#include "dem/srtm_samples.h"

#include "dem/dem_bytes.h"
#include "frontend/diagnostics.h"
#include "frontend/quelltar.h"

#include <algorithm>
#include <new>

namespace {

// Rows of the file read at a time, and the columns each of them goes to
// together.
constexpr int band_rows = 64;
constexpr int column_group = 64;

// Rows first to first + count - 1 of the file, north first, as those
// cells of the columns, south first.
void turn_to_columns(const unsigned char* band, int first, int count, input_kind::SrtmShape shape,
                     SrtmColumns& samples)
{
    const std::size_t row_bytes = 2 * static_cast<std::size_t>(shape.columns);
    // Columns go in groups, so that a group's part of every row in the band is used again while it
    // is likely still cached.
    for (int c0 = 0; c0 < shape.columns; c0 += column_group)
        for (int c = c0; c < std::min(shape.columns, c0 + column_group); ++c) {
            // With 1201 rows, file row 0 lands in cell 1200 of its column and row 1200 in cell 0.
            int16_t* const column = &samples.columns[static_cast<std::size_t>(c) * shape.rows];
            for (int r = 0; r < count; ++r)
                column[shape.rows - 1 - (first + r)] = srtm_samples::sample_at(band + row_bytes * r + 2 * c);
        }
}

}  // namespace

SrtmColumns read_srtm_columns(DemStream& stream, const std::string& name, input_kind::SrtmShape shape)
{
    SrtmColumns samples;
    try {
        samples.columns.resize(static_cast<std::size_t>(shape.columns) * shape.rows);
        const std::size_t row_bytes = 2 * static_cast<std::size_t>(shape.columns);
        std::vector<unsigned char> band(row_bytes * band_rows);
        srtm_samples::RangeScan range;
        for (int first = 0; first < shape.rows; first += band_rows) {
            // The last band may be shorter: 1201 rows leave 49 after 18 full bands.
            const int count = std::min(band_rows, shape.rows - first);
            const auto wanted = static_cast<std::streamsize>(row_bytes * count);
            const std::streamsize taken = read_or_fail(stream, name.c_str(), [&] {
                return stream.rdbuf()->sgetn(reinterpret_cast<char*>(band.data()), wanted);
            });
            if (taken != wanted) {
                samples.error = stream.rdbuf()->compressed()
                                    ? diagnostics::cannot_read(name, diagnostics::compressed_data_damaged)
                                    : diagnostics::changed(name);
                // The columns are already at full size here but filled only by the bands before,
                // and the range keeps its initial values.
                return samples;
            }
            range.take(band.data(), static_cast<std::size_t>(wanted));
            turn_to_columns(band.data(), first, count, shape, samples);
        }
        samples.minimum = range.minimum();
        samples.maximum = range.maximum();
    } catch (const quelltar::Failure& failure) {
        samples.error = failure.what();
    } catch (const std::bad_alloc&) {
        samples.error = diagnostics::not_enough_memory();
    }
    return samples;
}
