#include "frontend/quelltar.h"

#include "frontend/console.h"
#include "threads/in_order.h"

#include <exception>
#include <string>
#include <utility>

namespace {

// A tile's records without its cells, for a converter of its own to read
// its cells into.
Tile records_of(const Tile& tile)
{
    Tile records = tile;
    records.levels = nullptr;
    records.elevations = nullptr;
    records.codes.clear();
    return records;
}

// The tile a converter read, its cells with it, out of that converter.
Tile taken_from(Tile& tile)
{
    Tile taken = std::move(tile);
    tile.levels = nullptr;
    tile.elevations = nullptr;
    return taken;
}

}  // namespace

// A tile read on one of the run's threads: the tile, what its reading
// wrote before its checks and after them, and what ended it.
struct quelltar::Tile_Reading {
    Tile tile;
    console::Transcript header;
    console::Transcript cells;
    std::exception_ptr failure;
    bool header_read = false;
    // A raster, which GDAL reads on the run's own thread in its turn.
    bool left_to_this_thread = false;

    Tile_Reading() = default;
    Tile_Reading(const Tile_Reading&) = delete;
    Tile_Reading& operator=(const Tile_Reading&) = delete;
    ~Tile_Reading() { Release_Cells(tile); }

    // What the reading wrote before the tile's checks, then the fault that
    // ended it there.
    void give_out_header() const
    {
        header.give_out();
        if (!header_read)
            std::rethrow_exception(failure);
    }
    // What it wrote after them, then the fault that ended it, if any.
    void give_out_cells() const
    {
        cells.give_out();
        if (failure)
            std::rethrow_exception(failure);
    }
};

// The tiles of a mosaic, read a few ahead of the one in hand; each tile's
// report, checks and warnings come in the order named, as Read_Tile gives
// them on one thread, and a tile that cannot be read ends the run in its
// turn.
void quelltar::Read_Tiles_Ahead()
{
    work_ahead_in_order<Tile_Reading>(
        Pool(), tiles.size(),
        [this](std::size_t input, Tile_Reading& ahead) { Read_Tile_Ahead(input, ahead); },
        [this](std::size_t input, Tile_Reading& ahead) { Take_Tile_Read(input, ahead); });
}

// The tile read as Read_Tile reads it, by a converter of its own, so that
// nothing of a reading is shared, with what it writes kept; its checks,
// which need the tiles before it, are left to its turn. Where its cells
// are read again once the grid is laid out, it keeps none. Its kind was
// told when it was first opened: it need only be the file it was, so
// this opening never reaches GDAL, which reads a raster on the run's own
// thread.
void quelltar::Read_Tile_Ahead(std::size_t input, Tile_Reading& ahead) const
{
    quelltar reader(unattended);
    Lend_Tile(reader, input);
    {
        console::Capture capture(ahead.header);
        try {
            const std::string fault = reader.Reopen_Tile(reader.infile1, 0, true);
            if (!fault.empty())
                throw Failure(fault);
            const Tile_Format format = reader.Format_Of(reader.infile1, 0);
            if (format.raster) {
                ahead.left_to_this_thread = true;
                return;
            }
            reader.Read_Tile_Header(reader.infile1, 0, format);
            ahead.header_read = true;
            console::Capture after_checks(ahead.cells);
            reader.Read_Tile_Cells(reader.infile1, 0, format);
            if (placed_again)
                Release_Cells(reader.tiles[0]);
        } catch (...) {
            ahead.failure = std::current_exception();
        }
    }
    ahead.tile = taken_from(reader.tiles[0]);
}

void quelltar::Take_Tile_Read(std::size_t input, Tile_Reading& ahead)
{
    reading = input;
    if (ahead.left_to_this_thread) {
        Reopen(infile1);
        Read_Tile(infile1, input);
        return;
    }
    console::progress("reading tile %zu of %zu", input + 1, tiles.size());
    Take_Back(input, ahead);
    ahead.give_out_header();
    Check_Tile(input);
    ahead.give_out_cells();
}

// Each tile's stored elevations once more, read a few ahead on the run's
// threads, then use(input) on it, in the order named; a raster's cells
// come through GDAL as each step needs them.
void quelltar::Reread_Tiles(const std::function<void(std::size_t)>& use)
{
    work_ahead_in_order<Tile_Reading>(
        Pool(), tiles.size(),
        [this](std::size_t input, Tile_Reading& ahead) {
            if (!tiles[input].raster)
                Read_Stored_Ahead(input, ahead);
        },
        [&](std::size_t input, Tile_Reading& ahead) {
            if (!tiles[input].raster) {
                Take_Back(input, ahead);
                ahead.give_out_cells();
            }
            use(input);
        });
}

void quelltar::Read_Stored_Ahead(std::size_t input, Tile_Reading& ahead) const
{
    quelltar reader(unattended);
    Lend_Tile(reader, input);
    {
        console::Capture capture(ahead.cells);
        try {
            reader.Read_Stored_Again(0);
        } catch (...) {
            ahead.failure = std::current_exception();
        }
    }
    ahead.tile = taken_from(reader.tiles[0]);
}

// A converter of its own for a reading of the tile: the run's plan, and
// the tile's records without its cells.
void quelltar::Lend_Tile(quelltar& reader, std::size_t input) const
{
    reader.plan = plan;
    reader.placed_again = placed_again;
    reader.tiles.assign(1, records_of(tiles[input]));
}

// The tile as a reading left it, cells and all, in its place.
void quelltar::Take_Back(std::size_t input, Tile_Reading& ahead)
{
    reading = input;
    Release_Cells(tiles[input]);
    tiles[input] = taken_from(ahead.tile);
}
