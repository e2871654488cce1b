#pragma once

#include <string>

// The names of the files a run makes from its output's name.
namespace tile_names {

// OUT with `suffix` put before its extension: the part from the last "."
// after the first character of OUT's last path component, or at its end
// where there is none.
std::string before_extension(const std::string& output, const std::string& suffix);

// Whether a side of `cells` cuts into `parts` that share their edge
// cells, each at least two cells where there are several.
bool cuts_into(int cells, int parts);

// The tile I from the west and J from the south, from 0: OUT_xI_yJ.EXT.
std::string tile_name(const std::string& output, int across, int up);

}  // namespace tile_names
