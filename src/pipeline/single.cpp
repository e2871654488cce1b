/*
 * Converts one tile to one image; the tile is read before the header is written, since its profile
 * count and longest profile give the size.
 */
#include "frontend/quelltar.h"

void quelltar::Main_Body1()
{
    reading = 0;
    OpenForInput(infile1, infileBuffer);
    OpenForOutput(outfile1, outfileBuffer);
    const Tile& tile = Read_Tile(infile1, 0);
    rows = tile.profile_count;
    array_limit = tile.longest;
    WriteHeaderData(outfile1, array_limit, rows);
    if (full) {
        Make_Full_Heights({{0, 1, tile.longest}});
        Write_Columns_to_File(outfile1, array_limit, rows, tiles[0].codes.data());
        return;
    }
    // Levels were already made as the tile was read, so unlike codes they need no range first.
    Write_Columns_to_File(outfile1, array_limit, rows, tile.levels);
}
