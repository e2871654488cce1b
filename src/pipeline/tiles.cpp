#include "frontend/quelltar.h"

#include "frontend/diagnostics.h"
#include "frontend/file_stream.h"
#include "pipeline/tile_names.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

// Engines join neighbouring terrains on their edge cells, so each tile
// repeats the last column of the tile west of it and the last row of the
// tile south of it. Every tile is written whole before any takes its name.
void quelltar::Write_Tiles(const Window& window)
{
    if (!tile_names::cuts_into(window.width, tiles_across) ||
        !tile_names::cuts_into(window.height, tiles_up))
        throw Failure(diagnostics::tiles_do_not_cut(window.width, window.height, tiles_across, tiles_up));
    const int tile_width = (window.width - 1) / tiles_across + 1;
    const int tile_height = (window.height - 1) / tiles_up + 1;
    for (int up = 0; up < tiles_up; ++up)
        for (int across = 0; across < tiles_across; ++across)
            Write_Tile({window.column + across * (tile_width - 1), window.row + up * (tile_height - 1),
                        tile_width, tile_height},
                       tile_names::tile_name(outfileName, across, up));
    // The pictures and the mask cover the whole image.
    pictures_of_the_tiles = true;
    Write_Window(window);
    pictures_of_the_tiles = false;
}

// One tile to a temporary file of its own in the run's set of files, as
// the output's image goes; it takes its name with the others.
void quelltar::Write_Tile(const Window& tile, const std::string& name)
{
    tile_being_written = name;
    Output_File& file = outputs.add(Output_Place::image);
    Open_Written_File(file, name);
    if (!attach(outfile1, file.descriptor(), std::ios::out, BUFSIZ)) {
        const int error = errno;
        close(file.descriptor());
        throw Failure(diagnostics::cannot_open(name, std::strerror(error)));
    }
    Write_Window(tile);
    if (outfile1.rdbuf()->pubsync() != 0)
        Output_Failed();
    std::string reason = file.keep_reachable();
    outfile1.close();
    if (reason.empty() && outfile1.fail())
        reason = std::strerror(errno ? errno : EIO);
    if (!reason.empty())
        throw Failure(diagnostics::cannot_write(name, reason));
    tile_being_written.clear();
}
