#pragma once

#include <filesystem>
#include <string>
#include <vector>

// SRTM tiles of a generated terrain that runs on across the tiles' shared
// edges: ridges and valleys from 0 to about 2300 metres, a cluster of voids
// in every tile, and voids on the east edge of every other tile, where the
// neighbour's elevations stand.
namespace testsupport {

// The tile `column` tiles east and `row` tiles north of N45W123: n x n
// big-endian signed 16-bit samples, rows from the north.
std::string srtm_terrain_tile(int n, int column, int row);

// Its name, N45W123.hgt for the first.
std::string srtm_tile_name(int column, int row);

// columns x rows such tiles in `directory`; their names west to east, then
// south to north.
std::vector<std::string> write_srtm_block(const std::filesystem::path& directory, int n,
                                          int columns, int rows);

}  // namespace testsupport
