#include "frontend/quelltar.h"

#include "frontend/console.h"
#include "frontend/diagnostics.h"
#include "frontend/same_file.h"
#include "dem/input_kind.h"
#include "frontend/report.h"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <new>
#include <string>

namespace {

// The integer fields of a profile before its reals: its row and column
// identifiers, its elevation count and its column count.
constexpr int integer_profile_fields = 4;

}  // namespace

// One input into its tile, by the reader of its format: the header and
// its report; then the checks the run's plan chooses, on the tile, which
// must come before a profile is read (a refused second file shows no
// report of its profiles); then the cells. Nothing after this knows which
// format the file was, nor which way it was read.
const Tile& quelltar::Read_Tile(DemStream& somefile, std::size_t input)
{
    console::progress("reading tile %zu of %zu", input + 1, plan.mode == Plan::Mode::single ? 1 : tiles.size());
    const Tile_Format format = Format_Of(somefile, input);
    Read_Tile_Header(somefile, input, format);
    Check_Tile(input);
    Read_Tile_Cells(somefile, input, format);
    return tiles[input];
}

quelltar::Tile_Format quelltar::Format_Of(DemStream& somefile, std::size_t input) const
{
    const std::string& name = tiles[input].file_name;
    const input_kind::SrtmShape shape = input_kind::srtm_shape(somefile, name);
    return {shape, !shape && input_kind::is_raster(somefile, name)};
}

void quelltar::Read_Tile_Header(DemStream& somefile, std::size_t input, Tile_Format format)
{
    reading = input;
    Tile& tile = tiles[input];
    tile.ends_inside = 0;
    if (format.shape)
        Read_Srtm_Head(somefile, tile, format.shape);
    else if (format.raster)
        Read_Raster_Head(tile);
    else
        Read_Dem_Header(somefile);
}

void quelltar::Read_Tile_Cells(DemStream& somefile, std::size_t input, Tile_Format format)
{
    reading = input;
    Tile& tile = tiles[input];
    if (plan.codes())
        Read_Cells<int16_t>(somefile, tile, format.shape, format.raster);
    else
        Read_Cells<uint8_t>(somefile, tile, format.shape, format.raster);
}

// A single raster streams its image from the file and keeps no cells.
template <cells::Kind Cell>
void quelltar::Read_Cells(DemStream& somefile, Tile& tile, input_kind::SrtmShape shape, bool raster)
{
    if (raster && Streams_Raster()) {
        tile.rows = tile.profile_count;
        tile.height = tile.longest;
    } else if (shape || raster || !placed_again) {
        Create_Cells<Cell>(tile, shape ? Grid_Height(static_cast<int16_t>(shape.rows))
                                 : raster ? Grid_Height(tile.longest)
                                          : max_profile_length);
    }
    report::processing();
    if (shape)
        Read_Srtm_Body<Cell>(somefile, tile, shape);
    else if (raster)
        Read_Raster_Body(tile);
    else
        Read_Dem_Cells<Cell>(somefile, tile);
}

void quelltar::Read_Dem_Header(DemStream& somefile)
{
    int16_t profile_count = 0;
    Common_Functions(somefile, profile_count);
    Require_Profiles(profile_count);
}

// The profiles: the first pass, which keeps the levels as it goes where
// the second pass would read the very tokens of the first and the levels
// come from the stored integers; otherwise the file is opened again and
// read a second time, as the two passes go. Stored elevations serve true
// ones too under height codes: the datums are kept beside them. A tile
// whose cells are read again once the grid is laid out keeps none from
// its first pass. A file without an elevation ends the run before its
// second pass.
template <cells::Kind Cell>
void quelltar::Read_Dem_Cells(DemStream& somefile, Tile& tile)
{
    constexpr bool stored = std::is_same_v<Cell, int16_t>;
    const bool once =
        plan.reading == Reading::once_where_it_serves && Second_Pass_Starts_Here(somefile);
    if (once && placed_again) {
        Scan_Records(somefile, tile);
    } else {
        if (placed_again)
            Create_Cells<Cell>(tile, max_profile_length);
        if (once)
            Scan_Once<Cell>(somefile, tile.profile_count);
        else
            FindMaxColumn(somefile, tile.profile_count);
    }
    Check_Elevations(tile);
    if (once && (!tile.true_elevations || stored)) {
        Finish_Single_Scan(somefile, tile.profile_count);
        return;
    }
    Read_Second_Pass<Cell>(somefile, tile);
}

// The second pass into the tile's cells, from the file opened again; cells
// for a longer profile than they hold come first.
template <cells::Kind Cell>
void quelltar::Read_Second_Pass(DemStream& somefile, Tile& tile)
{
    if (Grid_Height(tile.longest) > tile.height)
        Create_Cells<Cell>(tile, Grid_Height(tile.longest));
    Reopen(somefile);
    Find_Position(somefile);
    if constexpr (std::is_same_v<Cell, int16_t>)
        WriteImageData(somefile, tile.profile_count, tile.elevations, tile.longest);
    else
        WriteImageData(somefile, tile.profile_count, colormap_slope, colormap_intercept,
                       tile.levels, tile.longest);
}

// A placed tile's stored elevations once more, after its cells were
// released: as its second pass reads them, into cells of the height its
// first reading left, with nothing on either stream (its report and
// warnings went out when it was first read). The file must still be the
// one read.
void quelltar::Read_Stored_Again(std::size_t input)
{
    reading = input;
    Tile& tile = tiles[input];
    Reopen(infile1);
    const input_kind::SrtmShape shape = input_kind::srtm_shape(infile1, tile.file_name);
    Create_Cells<int16_t>(tile, tile.height);
    if (shape) {
        Read_Srtm_Elevations(infile1, tile, shape);
    } else {
        reading_again = true;
        Find_Position(infile1);
        WriteImageData(infile1, tile.profile_count, tile.elevations, tile.longest);
        reading_again = false;
        Check_Unchanged();
    }
    infile1.close();
}

// Whether the second pass, from the file's first byte, would come to the
// first profile's elevation count at the byte the first pass reads it
// from; the stream is put back where it was.
bool quelltar::Second_Pass_Starts_Here(DemStream& somefile)
{
    if (!somefile.good())
        return false;
    std::streambuf& buffer = *somefile.rdbuf();
    const auto here = buffer.pubseekoff(0, std::ios::cur, std::ios::in);
    buffer.pubseekpos(0, std::ios::in);
    Find_Position(somefile);
    const bool same = somefile.good() && buffer.pubseekoff(0, std::ios::cur, std::ios::in) == here;
    somefile.clear();
    buffer.pubseekpos(here, std::ios::in);
    return same;
}

// What the second pass would still do after the levels: warn where the
// data ended, and read the fields after the last profile's elevations.
// The file must be the one the run opened, as when it is opened again.
void quelltar::Finish_Single_Scan(DemStream& somefile, int16_t profile_count)
{
    const Tile& tile = Reading_Tile();
    if (tile.ends_inside > 0)
        console::warn(diagnostics::ends_inside(tile.file_name, tile.ends_inside, profile_count));
    for (int k = 0; k < integer_profile_fields; ++k)
        tempInteger = next_integer(somefile);
    ProfileRecord beyond;
    Read_Profile_Reals(somefile, beyond);
    Check_Unchanged();
}

// Cells of `height` a profile, whose content is kept: for a profile the
// single scan finds longer than the rows.
template <cells::Kind Cell>
void quelltar::Lengthen_Cells(Tile& tile, int16_t height)
{
    Lengthen_Rows(tile.cells<Cell>(), tile.rows, tile.height, height);
    tile.height = height;
}

template void quelltar::Lengthen_Cells<uint8_t>(Tile&, int16_t);
template void quelltar::Lengthen_Cells<int16_t>(Tile&, int16_t);

template <cells::Kind Cell>
void quelltar::Lengthen_Rows(Cell** grid, int16_t rows, int16_t height, int16_t longer)
{
    for (int i = 0; i <= rows; ++i) {
        Cell* row = new (std::nothrow) Cell[longer + 1];
        if (!row)
            Out_Of_Memory(rows, longer);
        std::copy_n(grid[i], height + 1, row);
        std::fill(row + height + 1, row + longer + 1, cells::no_data<Cell>);
        delete[] grid[i];
        grid[i] = row;
    }
}

int16_t quelltar::Grid_Height(int16_t profile_length)
{
    return profile_length > max_profile_length ? profile_length : max_profile_length;
}

// The tile's cells anew, a row of `height` cells for each of its profiles.
template <cells::Kind Cell>
void quelltar::Create_Cells(Tile& tile, int16_t height)
{
    Release_Cells(tile);
    tile.cells<Cell>() = New_Grid<Cell>(tile.profile_count, height);
    tile.rows = tile.profile_count;
    tile.height = height;
}

void quelltar::Release_Cells(Tile& tile)
{
    if (tile.levels)
        Release_Grid(tile.levels);
    tile.levels = nullptr;
    if (tile.elevations)
        Release_Grid(tile.elevations);
    tile.elevations = nullptr;
    tile.codes.clear();
}

// The second pass reads the same DEM file from its first byte, opened again
// by its name. A name that meanwhile leads to no regular file cannot serve;
// one that leads to another file, or to this one changed, would make one
// image of two files.
void quelltar::Reopen(DemStream& somefile)
{
    const std::string& fileName = Reading_Tile().file_name;
    somefile.close();
    struct stat again;
    if (!Open_Input(somefile, fileName, again).empty())
        throw Failure(diagnostics::cannot_open_again(fileName));
    Require_Same_File(again);
}

// After a single scan, the file by its name must still be the one read.
void quelltar::Check_Unchanged()
{
    const std::string& fileName = Reading_Tile().file_name;
    struct stat again;
    if (stat(fileName.c_str(), &again) != 0)
        throw Failure(diagnostics::changed(fileName));
    Require_Same_File(again);
}

void quelltar::Require_Same_File(const struct stat& again)
{
    if (!Is_Unchanged(again, Reading_Tile().status))
        throw Failure(diagnostics::changed(Reading_Tile().file_name));
}

bool quelltar::Is_Unchanged(const struct stat& again, const struct stat& first)
{
    return is_same_file(again, first) && again.st_size == first.st_size &&
           again.st_mtim.tv_sec == first.st_mtim.tv_sec &&
           again.st_mtim.tv_nsec == first.st_mtim.tv_nsec;
}

// Reopen for one tile on any thread: the same checks, the fault as the
// message that ends the run, empty where there is none. A tile whose kind
// is known already needs only to be the file it was: its kind is not told
// again (which counts a compressed file's bytes).
std::string quelltar::Reopen_Tile(DemStream& somefile, std::size_t input, bool kind_known) const
{
    const Tile& tile = tiles[input];
    struct stat again;
    if (!kind_known) {
        if (!Open_Input(somefile, tile.file_name, again).empty())
            return diagnostics::cannot_open_again(tile.file_name);
    } else {
        const int descriptor = open(tile.file_name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (descriptor < 0)
            return diagnostics::cannot_open_again(tile.file_name);
        if (fstat(descriptor, &again) != 0) {
            close(descriptor);
            return diagnostics::cannot_open_again(tile.file_name);
        }
        somefile.open(descriptor);
    }
    if (!Is_Unchanged(again, tile.status))
        return diagnostics::changed(tile.file_name);
    return {};
}

void quelltar::Require_Profiles(int16_t profile_count)
{
    if (profile_count < 1)
        throw Failure(diagnostics::no_profiles(Reading_Tile().file_name, profile_count));
}
