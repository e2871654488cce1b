#include "frontend/quelltar.h"

#include "frontend/console.h"
#include "frontend/diagnostics.h"
#include "frontend/report.h"
#include "dem/dem_bytes.h"
#include "dem/levels.h"
#include "dem/markers.h"

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <type_traits>

namespace {

constexpr int16_t void_elevation = markers::dem_void;

// The header's type A record as the second pass skips it, in bytes.
constexpr int header_skip_length = 896;

// Reals of a type B record between its column count and its elevations:
// the first elevation's x and y, the local datum and the profile's minimum
// and maximum.
constexpr int floating_profile_fields = 5;

// The true elevation of a stored one: the profile's local datum plus the
// stored integer times the header's z resolution, in extended precision.
long double true_elevation(double datum, int16_t e, double z_resolution)
{
    return static_cast<long double>(datum) + e * static_cast<long double>(z_resolution);
}

// The stored integers, from lowest to highest, whose true elevations lie
// within a range: where the z resolution is positive and both it and the
// datum are finite, the true elevation, each step of it rounded, rises
// with the integer, so they are one run, found by bisection over the very
// same arithmetic, which spares the extended arithmetic per elevation.
// Elsewhere none.
struct TrueRange {
    int lowest;
    int highest;
};
std::optional<TrueRange> true_range(double datum, double z_resolution, int16_t minimum,
                                    int16_t maximum)
{
    if (!(z_resolution > 0) || !std::isfinite(z_resolution) || !std::isfinite(datum))
        return std::nullopt;
    // The first integer where `holds`, false below and true from there
    // on, becomes true; one past the highest if it never does.
    const auto first_where = [](auto holds) {
        int low = INT16_MIN;
        int high = INT16_MAX + 1;
        while (low < high) {
            const int middle = low + (high - low) / 2;
            if (holds(static_cast<int16_t>(middle)))
                high = middle;
            else
                low = middle + 1;
        }
        return low;
    };
    const auto elevation = [&](int16_t e) { return true_elevation(datum, e, z_resolution); };
    return TrueRange{first_where([&](int16_t e) { return elevation(e) >= minimum; }),
                     first_where([&](int16_t e) { return elevation(e) > maximum; }) - 1};
}

// The non-void elevations of a file, and how many of them lie within the
// header's range read as stored integers and read as true elevations.
struct RangeCounts {
    int16_t minimum;
    int16_t maximum;
    double z_resolution;
    long long measured = 0;
    long long stored_within = 0;
    long long true_within = 0;

    void add(const int16_t* elevations, int16_t length, double datum)
    {
        const std::optional<TrueRange> range = true_range(datum, z_resolution, minimum, maximum);
        if (!range) {
            add_one_by_one(elevations, length, datum);
            return;
        }
        // Counted without a branch, by the bounds of the true range, in
        // 16 bits as the elevations are, which a profile's counts fit, so
        // that the loop runs in vector lanes.
        const bool none_true = range->lowest > range->highest;
        const int16_t lowest = none_true ? 1 : static_cast<int16_t>(range->lowest);
        const int16_t highest = none_true ? 0 : static_cast<int16_t>(range->highest);
        uint16_t profile_measured = 0;
        uint16_t profile_stored = 0;
        uint16_t profile_true = 0;
        for (int k = 0; k < length; ++k) {
            const int16_t e = elevations[k];
            const bool kept = e != void_elevation;
            profile_measured += kept;
            profile_stored += kept & (e >= minimum) & (e <= maximum);
            profile_true += kept & (e >= lowest) & (e <= highest);
        }
        measured += profile_measured;
        stored_within += profile_stored;
        true_within += profile_true;
    }

    void add_one_by_one(const int16_t* elevations, int16_t length, double datum)
    {
        for (int k = 0; k < length; ++k) {
            const int16_t e = elevations[k];
            if (e == void_elevation)
                continue;
            ++measured;
            stored_within += e >= minimum && e <= maximum;
            const long double t = true_elevation(datum, e, z_resolution);
            true_within += t >= minimum && t <= maximum;
        }
    }
};

// A discarded floating field, kept in a float as read; a value beyond a
// float's range is held at its largest.
float as_float(double value)
{
    return static_cast<float>(std::clamp(value, -static_cast<double>(FLT_MAX),
                                         static_cast<double>(FLT_MAX)));
}

}  // namespace

// Besides the longest profile, the first pass finds how the elevations are
// meant: it counts over every profile, the last one included, how many
// non-void elevations lie within the header's range read as stored
// integers and read as true elevations. The second pass quantizes true
// elevations only where strictly more of them lie within it.
int16_t quelltar::FindMaxColumn(DemStream& infile1, int16_t rows)
{
    return Read_Profiles_Once(infile1, rows, [](int, int16_t, bool, int) {});
}

// The levels as the second pass would make them from stored integers: one
// look-up each, into the profile's row of cells, no-data past its end; the
// rows grow to a profile longer than they are. Under full heights the
// stored elevations themselves go into the cells, and each profile's datum
// beside them.
template <cells::Kind Cell>
int16_t quelltar::Scan_Once(DemStream& infile1, int16_t rows)
{
    Tile& tile = Reading_Tile();
    const auto ends_at = [&](int profile, bool ended) {
        if (ended && tile.ends_inside == 0)
            tile.ends_inside = profile;
    };
    if constexpr (std::is_same_v<Cell, int16_t>) {
        const int16_t longest = Read_Profiles_Once(
            infile1, rows, [&](int profile, int16_t length, bool ended, int read) {
                ends_at(profile, ended);
                Keep_Stored_Row(tile, profile, length, read);
            });
        Keep_Datums(tile);
        return longest;
    } else {
        const LevelTable table(colormap_slope, colormap_intercept, void_elevation);
        return Read_Profiles_Once(infile1, rows, [&](int profile, int16_t length, bool ended, int) {
            ends_at(profile, ended);
            if (length > tile.height)
                Lengthen_Cells<uint8_t>(tile, length);
            unsigned char* const row = tile.levels[profile];
            const int count = length > 0 ? length : 0;
            // Held apart from the row, whose byte stores could otherwise alias them.
            const int16_t* const elevations = profile_elevations.data();
            for (int j = 1; j <= count; ++j)
                row[j] = table[elevations[j - 1]];
            for (int j = count + 1; j <= tile.height; ++j)
                row[j] = no_data;
        });
    }
}

// The first pass of a tile whose cells are read again once the grid is
// laid out: its records alone, and the height its cells will have, its
// longest profile's.
void quelltar::Scan_Records(DemStream& infile1, Tile& tile)
{
    const int16_t longest = Read_Profiles_Once(infile1, tile.profile_count,
                                               [&](int profile, int16_t, bool ended, int) {
                                                   if (ended && tile.ends_inside == 0)
                                                       tile.ends_inside = profile;
                                               });
    tile.rows = tile.profile_count;
    tile.height = std::max<int16_t>(longest, 1);
}

template int16_t quelltar::Scan_Once<uint8_t>(DemStream&, int16_t);
template int16_t quelltar::Scan_Once<int16_t>(DemStream&, int16_t);

// The profile's stored elevations into its row of the tile's cells, the
// void marker past its end and for the `read` elevations on that the file
// lacks; the rows grow to a longer profile.
void quelltar::Keep_Stored_Row(Tile& tile, int profile, int16_t length, int read)
{
    if (length > tile.height)
        Lengthen_Cells<int16_t>(tile, length);
    int16_t* const row = tile.elevations[profile];
    std::copy_n(profile_elevations.data(), read, row + 1);
    std::fill(row + read + 1, row + tile.height + 1, cells::no_data<int16_t>);
}

// The datum of each profile as the first pass read it.
void quelltar::Keep_Datums(Tile& tile)
{
    tile.datums.assign(tile.profiles.size() + 1, 0.0);
    for (std::size_t p = 0; p < tile.profiles.size(); ++p)
        tile.datums[p + 1] = tile.profiles[p].datum;
}

// The walk of the first pass over every profile, its elevations read into
// profile_elevations and handed to keep(profile, length, ended, read),
// `ended` telling whether the file ended before one of them began, `read`
// how many began before it. The records, the count of the elevations read
// and the choice of the elevations go to the tile being read.
template <typename Keep>
int16_t quelltar::Read_Profiles_Once(DemStream& infile1, int16_t rows, Keep keep)
{
    Tile& tile = Reading_Tile();
    const int16_t minimum = static_cast<int16_t>(maxelev - elevrange);
    const int16_t maximum = maxelev;
    RangeCounts counts{minimum, maximum, tile.z_factor};
    tile.elevations_read = 0;
    const auto count_elevations = [&](int profile, const ProfileRecord& record) {
        int read;
        const bool ended = Read_Elevations(infile1, record.length, read);
        tile.elevations_read += read;
        keep(profile, record.length, ended, read);
        counts.add(profile_elevations.data(), record.length, record.datum);
    };

    ProfileRecord record = tile.profiles.empty() ? ProfileRecord{} : tile.profiles.front();
    tile.profiles.clear();
    tile.profiles.reserve(static_cast<std::size_t>(std::max<int16_t>(rows, 1)));
    int16_t longest = 0;
    record.length = tempInteger = next_integer(infile1);
    longest = std::max(longest, record.length);
    tempInteger = next_integer(infile1);
    Read_Profile_Reals(infile1, record);
    tile.profiles.push_back(record);

    bool check_order = !tile.misread_warned;
    for (int profile = 2; profile <= rows; ++profile) {
        count_elevations(profile - 1, tile.profiles.back());
        // A profile that starts beyond the end of a truncated file has no
        // identifiers to follow the ones before.
        check_order = check_order && !only_whitespace_left(infile1, Input_Name());
        ProfileRecord next;
        next.row_id = tempInteger = next_integer(infile1);
        next.column_id = tempInteger = next_integer(infile1);
        if (check_order && !Follows_Profile_Before(next.row_id, next.column_id)) {
            console::warn(diagnostics::profile_out_of_order(Input_Name(), profile));
            tile.misread_warned = true;
            check_order = false;
        }
        next.length = tempInteger = next_integer(infile1);
        longest = std::max(longest, next.length);
        tempInteger = next_integer(infile1);
        Read_Profile_Reals(infile1, next);
        tile.profiles.push_back(next);
    }
    count_elevations(rows, tile.profiles.back());

    tile.true_elevations = counts.true_within > counts.stored_within;
    const long long outside =
        counts.measured - (tile.true_elevations ? counts.true_within : counts.stored_within);
    // A file without one whole elevation has none to lie outside: it ends
    // the run as holding none.
    if (outside > 0 && tile.elevations_read > 0 && !plan.codes())
        console::warn(diagnostics::outside_range(Input_Name(), outside, minimum, maximum));
    report::longest_profile(longest);
    tile.longest = longest;
    return longest;
}

// Profiles run west to east, each one column or one row on from the last.
bool quelltar::Follows_Profile_Before(int16_t row_id, int16_t column_id)
{
    const ProfileRecord& before = Reading_Tile().profiles.back();
    return (row_id == before.row_id + 1 && column_id == before.column_id) ||
           (row_id == before.row_id && column_id == before.column_id + 1);
}

// The five reals between a profile's counts and its elevations: the first
// elevation's x and y, the local datum, the profile's minimum and maximum.
// The datum is kept as read, unrounded.
void quelltar::Read_Profile_Reals(DemStream& somefile, ProfileRecord& record)
{
    double* const kept[floating_profile_fields] = {&record.x, &record.y, &record.datum, nullptr,
                                                   nullptr};
    for (int k = 0; k < floating_profile_fields; ++k) {
        const double value = next_float(somefile);
        tempFloat = as_float(value);
        if (kept[k])
            *kept[k] = value;
    }
}

void quelltar::Find_Position(DemStream& infile1)
{
    for (int k = 0; k < header_skip_length; ++k)
        temp_character = static_cast<char>(ReadOneByte(infile1));
    Seek_Newer_Layout_Record(infile1);
    tempInteger = next_integer(infile1);
    tempInteger = next_integer(infile1);
}

// Whether the file ended before one of the profile's elevations began, as
// it would show at the read after the missing one.
// `read` says how many of them the file holds whole: those it ends inside
// or before it lacks.
bool quelltar::Read_Elevations(DemStream& somefile, int16_t length, int& read)
{
    const int count = length > 0 ? length : 0;
    if (profile_elevations.size() < static_cast<std::size_t>(count))
        profile_elevations.resize(static_cast<std::size_t>(count));
    const bool ended_before = somefile.eof();
    const int began = next_integers(somefile, profile_elevations.data(), count, &read);
    if (count > 0)
        tempInteger = profile_elevations[static_cast<std::size_t>(count - 1)];
    return ended_before || began < count;
}

void quelltar::WriteImageData(DemStream& infile1, int16_t rows, float colormap_slope,
                              float colormap_intercept, unsigned char** raw_array,
                              int16_t array_limit)
{
    Read_Rows(infile1, rows, colormap_slope, colormap_intercept, raw_array, array_limit);
}

// The second pass into the stored elevations of full heights, each
// profile's datum as this pass reads it kept beside them.
void quelltar::WriteImageData(DemStream& infile1, int16_t rows, int16_t** raw_array,
                              int16_t array_limit)
{
    Read_Rows(infile1, rows, colormap_slope, colormap_intercept, raw_array, array_limit);
}

template <cells::Kind Cell>
void quelltar::Read_Rows(DemStream& infile1, int16_t rows, float colormap_slope,
                         float colormap_intercept, Cell** raw_array, int16_t array_limit)
{
    constexpr bool stored = std::is_same_v<Cell, int16_t>;
    Tile& tile = Reading_Tile();
    const bool scale = tile.true_elevations;
    const double z = tile.z_factor;
    const LevelTable stored_level(colormap_slope, colormap_intercept, void_elevation);
    if (stored)
        tile.datums.assign(static_cast<std::size_t>(std::max<int16_t>(rows, 0)) + 1, 0.0);
    int16_t current = tempInteger = next_integer(infile1);
    tempInteger = next_integer(infile1);
    ProfileRecord record;
    Read_Profile_Reals(infile1, record);

    bool warned = reading_again;
    for (int i = 1; i <= rows; ++i) {
        Cell* row = raw_array[i];
        int read;
        if (Read_Elevations(infile1, current, read) && !warned) {
            console::warn(diagnostics::ends_inside(Input_Name(), i, rows));
            warned = true;
        }
        const int kept = current < array_limit ? current : array_limit;
        // Stored elevations the file lacks are voids; levels read them as 0.
        if constexpr (stored)
            if (read < kept)
                std::fill(profile_elevations.begin() + read, profile_elevations.begin() + kept,
                          markers::dem_void);
        for (int j = 1; j <= kept; ++j) {
            const int16_t e = profile_elevations[static_cast<std::size_t>(j - 1)];
            if constexpr (stored)
                row[j] = e;
            else if (!scale || e == void_elevation)
                row[j] = stored_level[e];
            else
                row[j] = static_cast<unsigned char>(truncated_true_level(
                    true_elevation(record.datum, e, z), colormap_slope, colormap_intercept));
        }
        for (int j = current < 1 ? 1 : current + 1; j <= array_limit; ++j)
            row[j] = cells::no_data<Cell>;
        if constexpr (stored)
            tile.datums[static_cast<std::size_t>(i)] = record.datum;
        tempInteger = next_integer(infile1);
        tempInteger = next_integer(infile1);
        current = tempInteger = next_integer(infile1);
        tempInteger = next_integer(infile1);
        Read_Profile_Reals(infile1, record);
    }
}
