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
    // Reserved once, so that a signal's clean-up never meets a vector
    // while it moves.
    tile_outputs.reserve(static_cast<std::size_t>(tiles_across) * tiles_up);
    for (int up = 0; up < tiles_up; ++up)
        for (int across = 0; across < tiles_across; ++across)
            Write_Tile({window.column + across * (tile_width - 1), window.row + up * (tile_height - 1),
                        tile_width, tile_height},
                       tile_names::tile_name(outfileName, across, up));
}

// One tile to a temporary file of its own, as the output's image goes.
void quelltar::Write_Tile(const Window& tile, const std::string& name)
{
    tile_being_written = name;
    Refuse_Output_Named_Like_Input(name);
    tile_outputs.push_back(std::make_unique<Output_File>());
    Output_File& file = *tile_outputs.back();
    std::string reason;
    switch (file.open(name, [this](const struct stat& status) { return Is_An_Input(status); }, reason)) {
    case Output_File::Opened::input_file:
        throw Failure(diagnostics::is_an_input(name));
    case Output_File::Opened::refused:
        throw Failure(diagnostics::cannot_open(name, reason));
    case Output_File::Opened::yes:
        break;
    }
    if (!attach(outfile1, file.descriptor(), std::ios::out, BUFSIZ)) {
        const int error = errno;
        close(file.descriptor());
        throw Failure(diagnostics::cannot_open(name, std::strerror(error)));
    }
    Write_Window(tile);
    if (outfile1.rdbuf()->pubsync() != 0)
        Output_Failed();
    reason = file.name_temporary();
    outfile1.close();
    if (reason.empty() && outfile1.fail())
        reason = std::strerror(errno ? errno : EIO);
    if (!reason.empty())
        throw Failure(diagnostics::cannot_write(name, reason));
    tile_being_written.clear();
}

// The tiles take their names in the order they were written.
void quelltar::Commit_Tiles()
{
    int across = 0;
    int up = 0;
    for (const std::unique_ptr<Output_File>& file : tile_outputs) {
        const std::string reason = file->commit();
        if (!reason.empty())
            throw Failure(diagnostics::cannot_write(tile_names::tile_name(outfileName, across, up), reason));
        file->release();
        if (++across == tiles_across) {
            across = 0;
            ++up;
        }
    }
}
