#pragma once

#include "frontend/output_file.h"
#include "image/terrain_pictures.h"

#include <string>

// The files a run writes beside its image from the terrain it holds: the
// shaded relief, the colour relief and, for an include, the mask of the
// cells that hold an elevation. Each is written whole to its temporary file
// while the image has not yet taken its name.
struct Picture_Files {
    std::string hillshade_name;  // empty for none
    std::string colour_name;
    std::string colour_table_name;  // empty for the example scene's stops
    std::string mask_name;          // made from OUT's name where an include clips
    // Their files, each in its place in the run's output set.
    Output_File& hillshade;
    Output_File& colour;
    Output_File& mask;
    bool mask_made = false;
    terrain_pictures::Colour_Table table = terrain_pictures::default_colour_table();
    terrain_pictures::Survey survey;
    bool surveyed = false;

    explicit Picture_Files(Output_Set& outputs)
        : hillshade(outputs.add(Output_Place::hillshade)),
          colour(outputs.add(Output_Place::colour)),
          mask(outputs.add(Output_Place::mask))
    {
    }
};

// The name of the mask of image OUT: its extension (from the last "." after
// the first character of its last path component) replaced, or appended.
std::string mask_name_of(const std::string& output);
