#include "frontend/quelltar.h"

#include "frontend/report.h"

#include <algorithm>

// A run's steps, each on what the one before gave. The dialogue's text
// follows them: its prompts while the files open, each header's report
// while its tile is read.
void quelltar::Convert()
{
    Read_Colour_Table();
    Open_Files();
    Read_Tiles();
    Arrange_Tiles();
    Make_Heights();
    Write_Image_File();
    if (!plan.include.empty())
        Prepare_Include();
    if (!json_name.empty())
        Prepare_Text_File(json_output, json_name, Sidecar_Text());
    // Tiles are closed as each is written; OUT itself is not.
    if (tiles_across == 0)
        Close_Output();
    Commit_Outputs();
}

// Every file whole, they take their names together.
void quelltar::Commit_Outputs()
{
    const std::string error = outputs.commit();
    if (!error.empty())
        throw Failure(error);
    outputs.release();
}

// Every input is opened before the output, so that the output cannot be
// one of them. Placed tiles are opened again one by one as they are read.
void quelltar::Open_Files()
{
    switch (plan.mode) {
    case Plan::Mode::single:
        reading = 0;
        OpenForInput(infile1, infileBuffer);
        break;
    case Plan::Mode::stitch:
        reading = 0;
        OpenForInput(infile1, infileBuffer);
        reading = 1;
        OpenForInput(infile2, infileBuffer2);
        break;
    case Plan::Mode::placement:
        for (std::size_t input = 0; input < tiles.size(); ++input) {
            reading = input;
            OpenForInput(infile1, infileBuffer);
            infile1.close();
        }
        break;
    }
    if (tiles_across == 0)
        OpenForOutput(outfile1, outfileBuffer);
}

// Every tile is read whole before the image is arranged: a placed grid's
// origin is the smallest start over all of them.
void quelltar::Read_Tiles()
{
    switch (plan.mode) {
    case Plan::Mode::single:
        Read_Tile(infile1, 0);
        break;
    case Plan::Mode::stitch:
        Read_Tile(infile1, 0);
        rows = tiles[0].profile_count;
        array_limit = Rows_After_Chop(tiles[0].longest);
        report::stitch_west(rows, array_limit);
        Read_Tile(infile2, 1);
        break;
    case Plan::Mode::placement:
        Read_Placed_Tiles();
        break;
    }
}

// Mode 1's image is its tile on its side; a stitch's, the two side by
// side less the first row; a placed one, the grid every profile finds its
// place on.
void quelltar::Arrange_Tiles()
{
    switch (plan.mode) {
    case Plan::Mode::single:
        rows = tiles[0].profile_count;
        array_limit = tiles[0].longest;
        image_width = rows;
        image_height = array_limit;
        return;
    case Plan::Mode::stitch:
        rows2 = tiles[1].profile_count;
        array_limit2 = Rows_After_Chop(tiles[1].longest);
        image_width = rows + rows2;
        image_height = array_limit;
        return;
    case Plan::Mode::placement:
        image_placement = Find_Placement();
        Warn_Off_Grid(image_placement);
        image_width = image_placement.width;
        image_height = image_placement.height;
        return;
    }
}

// Levels come from each tile's own header as it is read; height codes
// need the range of every elevation the image holds, and only those.
void quelltar::Make_Heights()
{
    if (!plan.codes())
        return;
    const int first = plan.first_kept_cell();
    switch (plan.mode) {
    case Plan::Mode::single:
        Make_Full_Heights({{0, first, tiles[0].longest}});
        return;
    case Plan::Mode::stitch:
        Make_Full_Heights({{0, first, tiles[0].longest},
                           {1, first, std::min(tiles[1].longest, tiles[0].longest)}});
        return;
    case Plan::Mode::placement:
        Make_Placed_Codes(image_placement);
        return;
    }
}

void quelltar::Write_Image_File()
{
    if (plan.codes())
        Write_Image_Of<uint16_t>();
    else
        Write_Image_Of<uint8_t>();
}

template <cells::Kind Cell>
void quelltar::Write_Image_Of()
{
    switch (plan.mode) {
    case Plan::Mode::single:
        WriteHeaderData(outfile1, array_limit, rows);
        if (Streams_Raster())
            Write_Raster_Bands<Cell>();
        else
            Write_Columns_to_File(outfile1, array_limit, rows, Image_Cells<Cell>(tiles[0]));
        return;
    case Plan::Mode::stitch:
        Write_Stitch<Cell>(static_cast<int16_t>(rows + rows2));
        return;
    case Plan::Mode::placement:
        Write_Placed<Cell>(image_placement);
        return;
    }
}

// A tile's cells as the image takes them: its levels, or the codes its
// stored elevations became.
template <cells::Kind Cell>
Cell** quelltar::Image_Cells(Tile& tile)
{
    if constexpr (std::is_same_v<Cell, uint8_t>)
        return tile.levels;
    else
        return tile.codes.data();
}

template uint8_t** quelltar::Image_Cells(Tile&);
template uint16_t** quelltar::Image_Cells(Tile&);
