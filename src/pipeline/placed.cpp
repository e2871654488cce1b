#include "frontend/quelltar.h"

#include "frontend/console.h"
#include "frontend/diagnostics.h"
#include "frontend/report.h"
#include "dem/input_kind.h"
#include "dem/levels.h"
#include "dem/markers.h"
#include "dem/srtm_columns.h"
#include "grid/crop.h"
#include "gdal/raster_tile.h"
#include "grid/full_heights.h"
#include "pipeline/range_search.h"
#include "threads/in_order.h"
#include "image/image_format.h"
#include "dem/units.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// How far a profile may start from a grid point, in spacings, and still be
// taken as on the grid.
constexpr long double off_grid_tolerance = 0.01L;

// A cell whose elevation is decided, while the range is found.
constexpr uint16_t taken_mark = 1;

// An image whose longer side is `side` cells fits the format, or is
// refused naming the formats that take it.
void require_side(ImageFormat format, long double width, long double height)
{
    const long double side = std::max(width, height);
    if (side <= largest_side(format))
        return;
    std::vector<ImageFormat> larger;
    for (const ImageFormat other : formats_by_side)
        if (side <= largest_side(other))
            larger.push_back(other);
    throw quelltar::Failure(diagnostics::placed_too_large(width, height, format, larger));
}

// The grid's columns cut into one stripe per thread: stripe k is columns
// first(k) to first(k + 1) - 1. Each cell is worked on by one stripe alone,
// in the order one thread would take it, so the result is the same
// whatever the number of stripes.
struct Stripes {
    int count;
    int width;
    int first(int k) const
    {
        return 1 + static_cast<int>(static_cast<long long>(width) * k / count);
    }
};

Stripes stripes_of(ThreadPool& pool, int width)
{
    return {std::max(1, std::min(pool.size(), width)), width};
}

template <cells::Kind Cell>
void clear_cells(ThreadPool& pool, Cell** placed, const quelltar::Placement& placement)
{
    const Stripes stripes = stripes_of(pool, placement.width);
    pool.for_each(stripes.count, [&](int k) {
        for (int column = stripes.first(k); column < stripes.first(k + 1); ++column)
            std::fill_n(placed[column], placement.height + 1, cells::no_data<Cell>);
    });
}

// The window's columns as a grid on its side of its own: column j of the
// window is column column + j - 1 of the placed grid, its row i row
// row + i - 1.
std::vector<uint16_t*> window_columns(uint16_t* const* placed, const quelltar::Window& window)
{
    std::vector<uint16_t*> columns(static_cast<std::size_t>(window.width) + 1, nullptr);
    for (int j = 1; j <= window.width; ++j)
        columns[static_cast<std::size_t>(j)] = placed[window.column + j - 1] + (window.row - 1);
    return columns;
}

// The elevations of a profile that stand in its tile's cells.
int stored_length(const Tile& tile, const ProfileRecord& profile)
{
    return std::clamp<int>(profile.length, 0, tile.height);
}

}  // namespace

// Every tile is read whole before any is placed: the grid's origin is the
// smallest start over all of them. SRTM tiles say where they lie by their
// names and sizes alone: the grid is found from those, and each tile is
// placed as it is read and released before the next, so that only the
// placed grid stays. Under height codes, the tiles of any other mosaic
// are read whole one by one, each report and warning in its turn, and
// keep only their profiles' records: their cells are read again once the
// grid is laid out.
void quelltar::Read_Placed_Tiles()
{
    const std::vector<input_kind::SrtmShape> shapes = Srtm_Shapes();
    // The crop and the reshaping take every tile's own cells.
    placed_while_read = crop.kind == Crop::Kind::none && !reshaping.reshapes() &&
                        std::all_of(shapes.begin(), shapes.end(), [](input_kind::SrtmShape shape) { return bool(shape); });
    if (placed_while_read) {
        Place_Srtm_Tiles(shapes);
        return;
    }
    placed_again = plan.codes() && crop.kind == Crop::Kind::none && !reshaping.reshapes() && tiles.size() > 1;
    Read_Tiles_Ahead();
}

// Each input's SRTM shape, none for any other file. A compressed tile's
// shape takes its whole stream, so the files are opened again and their
// shapes found on the run's threads; the first fault in the order named
// ends the run, as it would one file after the other. Their kinds were
// told when they were first opened, so these openings check only that
// each is still the file it was (they never reach GDAL).
std::vector<input_kind::SrtmShape> quelltar::Srtm_Shapes()
{
    std::vector<input_kind::SrtmShape> shapes(tiles.size());
    std::vector<std::string> faults(tiles.size());
    Pool().for_each(static_cast<int>(tiles.size()), [&](int k) {
        const std::size_t input = static_cast<std::size_t>(k);
        DemStream stream;
        faults[input] = Reopen_Tile(stream, input, true);
        if (!faults[input].empty())
            return;
        try {
            shapes[input] = input_kind::srtm_shape(stream, tiles[input].file_name);
        } catch (const Failure& failure) {
            faults[input] = failure.what();
        }
    });
    for (const std::string& fault : faults)
        if (!fault.empty())
            throw Failure(fault);
    return shapes;
}

void quelltar::Place_Srtm_Tiles(const std::vector<input_kind::SrtmShape>& shapes)
{
    for (std::size_t input = 0; input < tiles.size(); ++input) {
        Srtm_Layout(tiles[input], shapes[input]);
        tiles[input].height = tiles[input].rows = static_cast<int16_t>(shapes[input].rows);
        Check_Placeable(input);
    }
    const Placement placement = Find_Placement();
    if (plan.codes())
        placed_stored = New_Placed_Grid<int16_t>(placement);
    else
        placed_array = New_Placed_Grid<unsigned char>(placement);
    Read_Srtm_Mosaic(shapes, placement);
}

// The tiles read on the run's threads, a few ahead of the one placed; each
// tile's report, checks and placing in the order named, as Read_Tile
// gives them. A tile opened ahead that cannot be keeps its error for its
// turn, so that the reports before it come first.
void quelltar::Read_Srtm_Mosaic(const std::vector<input_kind::SrtmShape>& shapes,
                                const Placement& placement)
{
    work_ahead_in_order<SrtmColumns>(
        Pool(), tiles.size(),
        [&](std::size_t input, SrtmColumns& samples) {
            DemStream stream;
            samples.error = Reopen_Tile(stream, input, true);
            if (samples.error.empty())
                samples = read_srtm_columns(stream, tiles[input].file_name, shapes[input]);
        },
        [&](std::size_t input, SrtmColumns& samples) {
            Place_Srtm_Samples(input, shapes[input], samples, placement);
        });
}

// What Read_Tile does with an SRTM tile, from its samples read ahead, then
// its elevations into the cells no tile before gave one: the stored ones,
// each void as the void marker whichever way the tile marks it, or the
// levels of its own header.
void quelltar::Place_Srtm_Samples(std::size_t input, input_kind::SrtmShape shape,
                                  const SrtmColumns& samples, const Placement& placement)
{
    reading = input;
    Tile& tile = tiles[input];
    tile.ends_inside = 0;
    console::progress("reading tile %zu of %zu", input + 1, tiles.size());
    if (!samples.error.empty())
        throw Failure(samples.error);
    int16_t minimum = samples.minimum;
    int16_t maximum = samples.maximum;
    if (maximum == markers::srtm_void)
        minimum = maximum = 0;
    Read_Srtm_Header(tile, shape, minimum, maximum);
    Check_Tile(input);
    report::processing();
    report::longest_profile(tile.profile_count);
    tile.longest = tile.profile_count;
    const bool fill_is_void = full_heights::is_fill_value(markers::fill_value, tile.minimum_as_read);
    const int16_t fill = fill_is_void ? markers::fill_value : markers::dem_void;
    const LevelTable levels(colormap_slope, colormap_intercept, markers::srtm_void);
    for (int p = 1; p <= shape.columns; ++p) {
        const ProfileRecord& profile = tile.profiles[static_cast<std::size_t>(p - 1)];
        const int16_t* const from = &samples.columns[static_cast<std::size_t>(p - 1) * shape.rows];
        const int column = placement.column_of_cells(profile);
        const int first = placement.row_of_cells(profile);
        if (plan.codes()) {
            int16_t* const to = placed_stored[column] + first;
            for (int k = 0; k < shape.rows; ++k) {
                const int16_t e = from[k] == markers::srtm_void || from[k] == fill ? markers::dem_void : from[k];
                to[k] = to[k] == markers::dem_void ? e : to[k];
            }
        } else {
            unsigned char* const to = placed_array[column] + first;
            for (int k = 0; k < shape.rows; ++k)
                to[k] = to[k] == no_data ? levels[from[k]] : to[k];
        }
    }
    Check_Unchanged();
}

// The placed grid in one block, every cell no-data.
template <cells::Kind Cell>
Cell** quelltar::New_Placed_Grid(const Placement& placement)
{
    Cell** grid = placed_block.make<Cell>(placement.width, placement.height);
    if (grid == nullptr)
        Out_Of_Memory(placement.width, placement.height);
    clear_cells(Pool(), grid, placement);
    return grid;
}

// The image's cells find the winners and the range first, then take the
// codes: where tiles share a cell, only the winner's elevation counts.
// Only the cells the crop keeps count; reshaping makes the codes of the
// grid it reshaped.
void quelltar::Make_Placed_Codes(const Placement& placement)
{
    if (reshaping.reshapes()) {
        Place_Reshaped(placement);
        return;
    }
    if (placed_while_read) {
        image_window = {1, 1, placement.width, placement.height};
        Make_Codes_In_Place(placement);
        return;
    }
    if (placed_again) {
        image_window = {1, 1, placement.width, placement.height};
        Make_Codes_Tile_By_Tile(placement);
        return;
    }
    placed_codes = New_Placed_Grid<uint16_t>(placement);
    const Window window = image_window = Crop_Window(placement);
    const full_heights::ElevationRange range = Placed_Range(placement, window);
    // A raster's codes are read again through GDAL, on this thread, in the
    // order named, each file checked after.
    Pool().for_each(static_cast<int>(tiles.size()), [&](int input) {
        if (!tiles[static_cast<std::size_t>(input)].raster)
            Make_Tile_Codes(static_cast<std::size_t>(input), range);
    });
    for (std::size_t input = 0; input < tiles.size(); ++input)
        if (tiles[input].raster)
            Make_Codes(input, range);
    image_range = range;
}

// Each tile's stored elevations are read again for the range, which they
// mark in the grid in the order named, then once more for their codes,
// which go into their places; every tile is released before the next, so
// that the grid and one tile's cells are all that is held.
void quelltar::Make_Codes_Tile_By_Tile(const Placement& placement)
{
    const bool stored_only = std::none_of(tiles.begin(), tiles.end(), [](const Tile& tile) {
        return tile.raster || tile.true_elevations;
    });
    if (stored_only) {
        Place_Stored_Tile_By_Tile(placement);
        return;
    }
    placed_codes = New_Placed_Grid<uint16_t>(placement);
    full_heights::ElevationRange range;
    Reread_Tiles([&](std::size_t input) {
        Tile& tile = tiles[input];
        range.add(Placed_Range(placement, image_window, std::span<const Tile>(&tile, 1)));
        if (!tile.raster)
            Release_Cells(tile);
    });
    clear_cells(Pool(), placed_codes, placement);
    Reread_Tiles([&](std::size_t input) {
        Tile& tile = tiles[input];
        Make_Codes(input, range);
        Place_Tile(tile, Image_Cells<uint16_t>(tile), placement, placed_codes);
        Release_Cells(tile);
    });
    image_range = range;
}

// Where every tile's elevations are its stored integers, one reading
// more places them, the first non-void one named in each cell, each void
// as the void marker whichever way the tile marks it; their codes are
// then made in place, as for SRTM tiles.
void quelltar::Place_Stored_Tile_By_Tile(const Placement& placement)
{
    placed_stored = New_Placed_Grid<int16_t>(placement);
    Reread_Tiles([&](std::size_t input) {
        Tile& tile = tiles[input];
        const bool fill_is_void = full_heights::is_fill_value(markers::fill_value, tile.minimum_as_read);
        const int16_t fill = fill_is_void ? markers::fill_value : markers::dem_void;
        for (int p = 1; p <= tile.rows; ++p) {
            const ProfileRecord& profile = tile.profiles[static_cast<std::size_t>(p - 1)];
            const int length = stored_length(tile, profile);
            if (length == 0)
                continue;
            int16_t* const to = placed_stored[placement.column_of_cells(profile)] + placement.row_of_cells(profile);
            const int16_t* const from = tile.elevations[p] + 1;
            for (int k = 0; k < length; ++k) {
                const int16_t e = from[k] == fill ? markers::dem_void : from[k];
                to[k] = to[k] == markers::dem_void ? e : to[k];
            }
        }
        Release_Cells(tile);
    });
    Make_Codes_In_Place(placement);
}

bool quelltar::Any_Raster(std::span<const Tile> of)
{
    return std::any_of(of.begin(), of.end(), [](const Tile& tile) { return bool(tile.raster); });
}

// The range of the placed elevations, which are the image's, then each
// cell's code in its place: the stored integers' codes from a table.
void quelltar::Make_Codes_In_Place(const Placement& placement)
{
    int16_t** const stored = placed_stored;
    const Stripes stripes = stripes_of(Pool(), placement.width);
    std::vector<std::pair<int, int>> ends(static_cast<std::size_t>(stripes.count), {INT16_MAX, INT16_MIN});
    Pool().for_each(stripes.count, [&](int k) {
        auto& [lowest, highest] = ends[static_cast<std::size_t>(k)];
        for (int column = stripes.first(k); column < stripes.first(k + 1); ++column)
            for (int i = 1; i <= placement.height; ++i) {
                const int16_t e = stored[column][i];
                lowest = std::min<int>(lowest, e == markers::dem_void ? INT16_MAX : e);
                highest = std::max<int>(highest, e == markers::dem_void ? INT16_MIN : e);
            }
    });
    full_heights::ElevationRange range;
    for (const auto& [lowest, highest] : ends)
        if (lowest <= highest) {
            range.add(lowest);
            range.add(highest);
        }
    std::vector<uint16_t> table(65536);
    for (int e = INT16_MIN; e <= INT16_MAX; ++e)
        table[static_cast<uint16_t>(e)] = e == markers::dem_void ? full_heights::no_data_code
                                                                  : full_heights::code_of(e, range);
    // The same objects read and written through their unsigned type.
    placed_codes = reinterpret_cast<uint16_t**>(stored);
    Pool().for_each(stripes.count, [&](int k) {
        for (int column = stripes.first(k); column < stripes.first(k + 1); ++column)
            for (int i = 1; i <= placement.height; ++i)
                placed_codes[column][i] = table[static_cast<uint16_t>(stored[column][i])];
    });
    placed_stored = nullptr;
    image_range = range;
}



// The whole grid, or the part the crop keeps. Cropping to the data marks
// the cells that hold an elevation first, as the range does, and leaves
// the grid clear again.
quelltar::Window quelltar::Crop_Window(const Placement& placement)
{
    const Window whole{1, 1, placement.width, placement.height};
    crop::Rectangle kept{1, 1, placement.width, placement.height};
    if (crop.kind == Crop::Kind::data) {
        Placed_Range(placement, whole);
        kept = crop::largest_full_rectangle(placed_codes, placement.width, placement.height);
        clear_cells(Pool(), placed_codes, placement);
    } else if (crop.kind == Crop::Kind::coordinates) {
        // A raster's own linear unit where it was placed in metres.
        const double per_unit = dem_units::per_degree(tiles[0].ground_units) * raster_tile::metres_per_own_unit(tiles[0]);
        const crop::Span columns = crop::centres_within(placement.x0, placement.dx, placement.width,
                                                        crop.west * per_unit, crop.east * per_unit);
        const crop::Span rows = crop::centres_within(placement.y0, placement.dy, placement.height,
                                                     crop.south * per_unit, crop.north * per_unit);
        kept = {columns.first, rows.first, columns.count, rows.count};
    }
    if (kept.area() == 0)
        throw Failure(diagnostics::no_pixels(outfileName));
    return {kept.column, kept.row, kept.width, kept.height};
}

// The window's cells as the image in the output stream.
void quelltar::Write_Window(const Window& window)
{
    std::vector<uint16_t*> columns = window_columns(placed_codes, window);
    if (!pictures_of_the_tiles)
        WriteHeaderData(outfile1, window.height, window.width);
    Write_Columns_to_File(outfile1, window.height, window.width, columns.data());
}

// Height codes go out as the window the crop kept, whole or in tiles;
// levels as the placed grid.
template <cells::Kind Cell>
void quelltar::Write_Placed(const Placement& placement)
{
    if constexpr (std::is_same_v<Cell, uint16_t>) {
        if (!reshaping.reshapes() && !placed_while_read && !placed_again) {
            clear_cells(Pool(), placed_codes, placement);
            for (Tile& tile : tiles)
                Place_Tile(tile, Image_Cells<Cell>(tile), placement, placed_codes);
        }
        const Window written = reshaping.reshapes() ? Window{1, 1, image_window.width, image_window.height}
                                                    : image_window;
        if (tiles_across > 0)
            Write_Tiles(written);
        else
            Write_Window(written);
        return;
    }
    image_window = {1, 1, placement.width, placement.height};
    WriteHeaderData(outfile1, placement.height, placement.width);
    Cell**& placed = Placed_Grid<Cell>();
    if (!placed_while_read) {
        if (!placed)
            placed = New_Placed_Grid<Cell>(placement);
        else
            clear_cells(Pool(), placed, placement);
        for (Tile& tile : tiles)
            Place_Tile(tile, Image_Cells<Cell>(tile), placement, placed);
    }
    Write_Columns_to_File(outfile1, placement.height, placement.width, placed);
}

template void quelltar::Write_Placed<uint8_t>(const Placement&);
template void quelltar::Write_Placed<uint16_t>(const Placement&);

template <cells::Kind Cell>
Cell**& quelltar::Placed_Grid()
{
    if constexpr (std::is_same_v<Cell, uint8_t>)
        return placed_array;
    else
        return placed_codes;
}

// Tiles are taken in the order named and each profile in its file's
// order, so a cell's elevation is decided when it is first given one: the
// cells mark that, and the elevations that take a cell give the range.
// Only the cells inside the window count, and only they are marked.
full_heights::ElevationRange quelltar::Placed_Range(const Placement& placement, const Window& window)
{
    return Placed_Range(placement, window, tiles);
}

// The range the tiles `of` add, in their order.
full_heights::ElevationRange quelltar::Placed_Range(const Placement& placement, const Window& window,
                                                    std::span<const Tile> of)
{
    // A raster's cells come through GDAL, one read at a time, on this
    // thread alone.
    if (Any_Raster(of))
        return Placed_Range(placement, window, window.column, window.column + window.width, of);
    const Stripes stripes = stripes_of(Pool(), placement.width);
    std::vector<full_heights::ElevationRange> ranges(static_cast<std::size_t>(stripes.count));
    Pool().for_each(stripes.count, [&](int k) {
        const int first = std::max(window.column, stripes.first(k));
        const int end = std::min(window.column + window.width, stripes.first(k + 1));
        if (first < end)
            ranges[static_cast<std::size_t>(k)] = Placed_Range(placement, window, first, end, of);
    });
    full_heights::ElevationRange range;
    for (const full_heights::ElevationRange& stripe : ranges)
        range.add(stripe);
    return range;
}

// The range of the window's cells in columns first to end - 1.
full_heights::ElevationRange quelltar::Placed_Range(const Placement& placement, const Window& window,
                                                    int first_column, int end_column,
                                                    std::span<const Tile> of)
{
    full_heights::ElevationRange range;
    for (const Tile& tile : of) {
        if (tile.raster) {
            raster_tile::add_placed_range(tile, placed_codes, placement, window, taken_mark, range);
            continue;
        }
        RangeSearch search(tile);
        for (int p = 1; p <= tile.rows; ++p) {
            const ProfileRecord& profile = tile.profiles[static_cast<std::size_t>(p - 1)];
            const int column = placement.column_of_cells(profile);
            if (column < first_column || column >= end_column)
                continue;
            const int start = placement.row_of_cells(profile);
            const int first = std::max(0, window.row - start);
            const int end = std::min<int>(stored_length(tile, profile), window.row + window.height - start);
            if (end <= first)
                continue;
            uint16_t* const to = placed_codes[column] + start + first;
            search.add_untaken(p, tile.elevations[p] + 1 + first, to, end - first, taken_mark);
        }
        range.add(search.range());
    }
    return range;
}

// The grid from the smallest start over every profile that holds an
// elevation, and the image just large enough for all of them.
quelltar::Placement quelltar::Find_Placement() const
{
    Placement placement;
    placement.dx = tiles[0].resolution[0];
    placement.dy = tiles[0].resolution[1];
    bool any = false;
    for (const Tile& tile : tiles)
        for (const ProfileRecord& profile : tile.profiles)
            if (stored_length(tile, profile) > 0) {
                placement.x0 = any ? std::min(placement.x0, profile.x) : profile.x;
                placement.y0 = any ? std::min(placement.y0, profile.y) : profile.y;
                any = true;
            }
    long double width = 0;
    long double height = 0;
    for (const Tile& tile : tiles)
        for (const ProfileRecord& profile : tile.profiles)
            if (const int length = stored_length(tile, profile); length > 0) {
                width = std::max(width, std::round(placement.column_of(profile)) + 1);
                height = std::max(height, std::round(placement.row_of(profile)) + length);
            }
    require_side(plan.format, width, height);
    placement.width = static_cast<int>(width);
    placement.height = static_cast<int>(height);
    return placement;
}

// One warning for each file with a profile away from the grid's points.
void quelltar::Warn_Off_Grid(const Placement& placement) const
{
    const auto off = [](long double at) { return std::fabs(at - std::round(at)) > off_grid_tolerance; };
    for (const Tile& tile : tiles) {
        const bool off_grid = std::any_of(tile.profiles.begin(), tile.profiles.end(), [&](const ProfileRecord& profile) {
            return stored_length(tile, profile) > 0 &&
                   (off(placement.column_of(profile)) || off(placement.row_of(profile)));
        });
        if (off_grid)
            console::warn(diagnostics::off_grid(tile.file_name));
    }
}

// Each profile's elevations up its image column from the row of its
// start, into the cells that no tile named before, nor a profile before,
// has given an elevation.
template <cells::Kind Cell>
void quelltar::Place_Tile(const Tile& tile, const Cell* const* cells, const Placement& placement,
                          Cell** placed)
{
    const Stripes stripes = stripes_of(Pool(), placement.width);
    Pool().for_each(stripes.count, [&](int k) {
        const int first = stripes.first(k);
        const int end = stripes.first(k + 1);
        for (int p = 1; p <= tile.rows; ++p) {
            const ProfileRecord& profile = tile.profiles[static_cast<std::size_t>(p - 1)];
            const int length = stored_length(tile, profile);
            const int column = placement.column_of_cells(profile);
            if (length == 0 || column < first || column >= end)
                continue;
            Cell* const to = placed[column] + placement.row_of_cells(profile);
            const Cell* const from = cells[p] + 1;
            for (int k = 0; k < length; ++k)
                to[k] = to[k] == cells::no_data<Cell> ? from[k] : to[k];
        }
    });
}
