#include "frontend/quelltar.h"

#include "dem/dem_bytes.h"
#include "frontend/console.h"
#include "frontend/diagnostics.h"
#include "frontend/report.h"
#include "dem/markers.h"
#include "grid/cells.h"
#include "dem/levels.h"

#include <emmintrin.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// An SRTM tile: n x n big-endian signed 16-bit elevations in metres, rows
// from the north, named by its south-west cell's latitude and longitude
// (N45W123.hgt). It becomes n profiles of n elevations, profile k being
// column k from the south, with the report a DEM header of the same ground
// would give.

namespace {

constexpr int16_t srtm_void = markers::srtm_void;

// Units codes of the report: ground in arc-seconds, elevations in metres.
constexpr int16_t arc_seconds = 3;
constexpr int16_t metres = 2;

constexpr double arc_seconds_per_degree = 3600.0;

// Rows of the file put into the columns at a time, and the columns that
// take them together: multiples of the side of the blocks the cells are
// transposed in.
constexpr int srtm_band_rows = 64;
constexpr int srtm_column_group = 16;

// The name field a DEM header holds at most.
constexpr std::size_t name_field_length = 144;

std::string without_folders(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool digits_at(const std::string& text, std::size_t place, int count)
{
    for (int k = 0; k < count; ++k)
        if (!std::isdigit(static_cast<unsigned char>(text[place + k])))
            return false;
    return true;
}

// The place a name gives, as the tiles of the globe are named: a tile
// spans one degree north and east of its south-west corner.
bool on_the_globe(char ns, int latitude, char ew, int longitude)
{
    return latitude <= (ns == 'N' ? 89 : 90) && longitude <= (ew == 'E' ? 179 : 180);
}

// The south-west cell centre in arc-seconds, x east and y north, from the
// first [NS]dd[EW]ddd of the name, any case; 0, 0 where it has none, and
// where it names a place beyond the globe, which `beyond` then holds.
void south_west_of(const std::string& name, double& x, double& y, std::string& beyond)
{
    x = y = 0.0;
    for (std::size_t k = 0; k + 7 <= name.size(); ++k) {
        const char ns = static_cast<char>(std::toupper(static_cast<unsigned char>(name[k])));
        const char ew = static_cast<char>(std::toupper(static_cast<unsigned char>(name[k + 3])));
        if ((ns != 'N' && ns != 'S') || (ew != 'E' && ew != 'W') || !digits_at(name, k + 1, 2) ||
            !digits_at(name, k + 4, 3))
            continue;
        const int latitude = std::stoi(name.substr(k + 1, 2));
        const int longitude = std::stoi(name.substr(k + 4, 3));
        if (!on_the_globe(ns, latitude, ew, longitude)) {
            beyond = name.substr(k, 7);
            return;
        }
        y = (ns == 'S' ? -latitude : latitude) * arc_seconds_per_degree;
        x = (ew == 'W' ? -longitude : longitude) * arc_seconds_per_degree;
        return;
    }
}

int16_t sample_at(const unsigned char* bytes)
{
    return static_cast<int16_t>(static_cast<uint16_t>(bytes[0] << 8 | bytes[1]));
}

// The void marker is the smallest value: it counts for the maximum only in
// a tile of voids, and is left out of the minimum as the largest value.
void widen_range(int16_t e, int16_t& minimum, int16_t& maximum)
{
    minimum = std::min<int16_t>(minimum, e == srtm_void ? INT16_MAX : e);
    maximum = std::max<int16_t>(maximum, e);
}

// The range of `count` big-endian samples widened, eight at a time in the
// 16-bit lanes of a register: the bytes of each lane swapped, a void made
// the largest value for the minimum by flipping its bits.
void widen_range(const unsigned char* bytes, std::size_t count, int16_t& minimum,
                 int16_t& maximum)
{
    constexpr std::size_t lanes = 8;
    const __m128i voids = _mm_set1_epi16(srtm_void);
    __m128i low = _mm_set1_epi16(minimum);
    __m128i high = _mm_set1_epi16(maximum);
    std::size_t k = 0;
    for (; k + lanes <= count; k += lanes) {
        const __m128i stored = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 2 * k));
        const __m128i e = _mm_or_si128(_mm_slli_epi16(stored, 8), _mm_srli_epi16(stored, 8));
        low = _mm_min_epi16(low, _mm_xor_si128(e, _mm_cmpeq_epi16(e, voids)));
        high = _mm_max_epi16(high, e);
    }
    int16_t lows[lanes];
    int16_t highs[lanes];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lows), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(highs), high);
    minimum = *std::min_element(lows, lows + lanes);
    maximum = *std::max_element(highs, highs + lanes);
    for (; k < count; ++k)
        widen_range(sample_at(bytes + 2 * k), minimum, maximum);
}

}  // namespace

// What the tile's name and side give, before a sample is read: its units,
// reference system, corners, spacing and the profiles' records, each
// column starting on the south edge, one spacing east of the one before.
void quelltar::Srtm_Layout(Tile& tile, int side)
{
    const std::string name_field = without_folders(tile.file_name).substr(0, name_field_length);
    tile.ground_units = arc_seconds;
    tile.elevation_units = metres;
    // Geographic on WGS 84, as a DEM in arc-seconds says with reference
    // system 0, so that the two place together.
    tile.reference_system = 0;
    tile.zone = 0;
    tile.horizontal_datum = Tile::wgs_84;
    double x0;
    double y0;
    std::string beyond;
    south_west_of(name_field, x0, y0, beyond);
    const double spacing = arc_seconds_per_degree / (side - 1);
    const double corners[4][2] = {{x0, y0},
                                  {x0, y0 + arc_seconds_per_degree},
                                  {x0 + arc_seconds_per_degree, y0 + arc_seconds_per_degree},
                                  {x0 + arc_seconds_per_degree, y0}};
    for (int corner = 0; corner < 4; ++corner) {
        tile.corners[corner][0] = corners[corner][0];
        tile.corners[corner][1] = corners[corner][1];
    }
    tile.resolution[0] = tile.resolution[1] = spacing;
    tile.resolution[2] = 1.0;
    tile.z_factor = 1.0;
    tile.standard_layout = true;
    tile.true_elevations = false;
    tile.profiles.assign(static_cast<std::size_t>(side), ProfileRecord{});
    for (int k = 0; k < side; ++k) {
        ProfileRecord& record = tile.profiles[static_cast<std::size_t>(k)];
        record.row_id = 1;
        record.column_id = static_cast<int16_t>(k + 1);
        record.length = static_cast<int16_t>(side);
        record.x = x0 + k * spacing;
        record.y = y0;
    }
}

// The report as a DEM header gives it, from the tile's layout.
void quelltar::Read_Srtm_Header(Tile& tile, int side, int16_t minimum, int16_t maximum)
{
    const std::string name_field = without_folders(tile.file_name).substr(0, name_field_length);
    std::snprintf(name, sizeof name, "%s", name_field.c_str());
    report::name_field(name);
    Srtm_Layout(tile, side);
    report::ground_units(tile.ground_units);
    report::elevation_units(tile.elevation_units);
    report::corners_title();
    for (int corner = 0; corner < 4; ++corner)
        report::corner(tile.corners[corner][0], tile.corners[corner][1]);
    double x0;
    double y0;
    std::string beyond;
    south_west_of(name_field, x0, y0, beyond);
    if (!beyond.empty())
        console::warn(diagnostics::beyond_the_globe(tile.file_name, beyond));
    maxelev = maximum;
    elevrange = static_cast<int16_t>(maximum - minimum);
    report::elevations(minimum, maxelev, elevrange);
    Calculate_Slope(elevrange, colormap_slope, colormap_intercept, maxelev);
    const int16_t profile_count = static_cast<int16_t>(side);
    report::profile_count(profile_count);
    Take_Header(profile_count);
}

// `count` rows of samples, north first.
void quelltar::Read_Srtm_Rows(DemStream& somefile, unsigned char* bytes, int side, int count)
{
    const std::streamsize wanted = 2 * static_cast<std::streamsize>(side) * count;
    const std::streamsize taken = read_or_fail(somefile, Input_Name(), [&] {
        return somefile.rdbuf()->sgetn(reinterpret_cast<char*>(bytes), wanted);
    });
    if (taken != wanted)
        Srtm_Ended_Early(somefile);
}

// The samples' bytes end before the tile does: damaged where the file is
// compressed, changed since it was opened where not.
void quelltar::Srtm_Ended_Early(DemStream& somefile)
{
    if (somefile.rdbuf()->compressed())
        throw Failure(diagnostics::cannot_read(Input_Name(), diagnostics::compressed_data_damaged));
    throw Failure(diagnostics::changed(Input_Name()));
}

// The range of the tile's samples, voids left out, scanned where the
// stream's blocks lie; a sample split between two blocks is put together.
void quelltar::Read_Srtm_Range(DemStream& somefile, int side, int16_t& minimum, int16_t& maximum)
{
    DemBuffer& buffer = *somefile.rdbuf();
    minimum = INT16_MAX;
    maximum = INT16_MIN;
    std::size_t left = 2 * static_cast<std::size_t>(side) * static_cast<std::size_t>(side);
    unsigned char split[2];
    bool half = false;
    while (left > 0) {
        if (read_or_fail(somefile, Input_Name(), [&] { return buffer.sgetc(); }) ==
            std::char_traits<char>::eof())
            Srtm_Ended_Early(somefile);
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(buffer.next());
        std::size_t count = std::min<std::size_t>(left, buffer.end() - buffer.next());
        left -= count;
        buffer.consume_to(buffer.next() + count);
        if (half) {
            split[1] = *bytes++;
            --count;
            widen_range(sample_at(split), minimum, maximum);
            half = false;
        }
        widen_range(bytes, count / 2, minimum, maximum);
        if (count % 2 != 0) {
            split[0] = bytes[count - 1];
            half = true;
        }
    }
}

// Two reads of the samples: the first for the range the report gives and
// the levels span, voids left out; the second, from the first byte again,
// for the levels, straight into the tile's cells.
void quelltar::Read_Srtm_Head(DemStream& somefile, Tile& tile, int side)
{
    int16_t minimum;
    int16_t maximum;
    Read_Srtm_Range(somefile, side, minimum, maximum);
    if (maximum == srtm_void)
        minimum = maximum = 0;
    Read_Srtm_Header(tile, side, minimum, maximum);
}

void quelltar::Read_Srtm_Body(DemStream& somefile, Tile& tile, int side)
{
    report::longest_profile(tile.profile_count);
    tile.longest = tile.profile_count;
    tile.ends_inside = 0;

    read_or_fail(somefile, Input_Name(), [&] { return somefile.rdbuf()->pubseekpos(0, std::ios::in); });
    if (plan.codes()) {
        tile.datums.assign(static_cast<std::size_t>(side) + 1, 0.0);
        Read_Srtm_Cells(somefile, tile.elevations, side, tile.height, [](int16_t e) {
            return e == srtm_void ? cells::no_data<int16_t> : e;
        });
    } else {
        const LevelTable table(colormap_slope, colormap_intercept, srtm_void);
        Read_Srtm_Cells(somefile, tile.levels, side, tile.height,
                        [&table](int16_t e) { return table[e]; });
    }
    Check_Unchanged();
}

// The samples, a band of rows from the north at a time, each as `cell_of`
// makes it, into the cells of the columns they belong to; no-data past the
// tile's side. The band's rows of cells are transposed into the columns
// in square blocks, where a cell at a time would touch every column's
// memory for one cell.
template <typename Cell, typename CellOf>
void quelltar::Read_Srtm_Cells(DemStream& somefile, Cell** columns, int side, int height,
                               CellOf cell_of)
{
    const std::size_t row_bytes = 2 * static_cast<std::size_t>(side);
    std::vector<unsigned char> band(row_bytes * srtm_band_rows);
    // Row b of the band in cells, from index 1 as the grids are.
    std::vector<Cell> made(static_cast<std::size_t>(side) * srtm_band_rows + 1);
    Cell* from[srtm_band_rows + 1];
    std::vector<Cell*> to(static_cast<std::size_t>(side) + 1);
    for (int first = 0; first < side; first += srtm_band_rows) {
        const int count = std::min(srtm_band_rows, side - first);
        Read_Srtm_Rows(somefile, band.data(), side, count);
        for (int b = 0; b < count; ++b) {
            Cell* const row = &made[static_cast<std::size_t>(side) * b + 1];
            const unsigned char* const samples = &band[row_bytes * static_cast<std::size_t>(b)];
            for (int c = 0; c < side; ++c)
                row[c] = cell_of(sample_at(samples + 2 * c));
        }
        // Row first + b of the file is cell side - first - b of each column:
        // cell below + j is band row count - j.
        const int below = side - first - count;
        for (int j = 1; j <= count; ++j)
            from[j] = &made[static_cast<std::size_t>(side) * (count - j)];
        for (int c = 1; c <= side; ++c)
            to[static_cast<std::size_t>(c)] = columns[c] + below;
        // A group of columns at a time takes every block of the band.
        for (int c = 1; c <= side; c += srtm_column_group) {
            // The next group's cells are fetched for writing meanwhile.
            const int next_end = std::min(side + 1, c + 2 * srtm_column_group);
            for (int n = c + srtm_column_group; n < next_end; ++n) {
                __builtin_prefetch(to[static_cast<std::size_t>(n)] + 1, 1);
                __builtin_prefetch(to[static_cast<std::size_t>(n)] + count, 1);
            }
            cells::transpose(&to[static_cast<std::size_t>(c) - 1], from, c,
                             std::min(srtm_column_group, side - c + 1), count);
        }
    }
    for (int c = 1; c <= side; ++c)
        std::fill(columns[c] + side + 1, columns[c] + height + 1, cells::no_data<Cell>);
}
