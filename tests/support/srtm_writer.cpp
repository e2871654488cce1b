#include "support/srtm_writer.h"

#include "support/dem_writer.h"

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstdio>

namespace testsupport {

namespace {

constexpr int16_t srtm_void = -32768;
constexpr int first_latitude = 45;
constexpr int first_longitude = -123;

// The terrain at global sample (x east, y south), from a west-east and a
// north-south wave and a little roughness, so no two rows are alike.
int16_t terrain(long x, long y)
{
    const double ridges = 700.0 * std::sin(static_cast<double>(x) / 97.0) + 900.0;
    const double valleys = 600.0 * std::cos(static_cast<double>(y) / 131.0);
    const long rough = (x * 7 + y * 13 + x * y) % 17;
    return static_cast<int16_t>(std::lround(ridges + valleys) + rough);
}

}  // namespace

std::string srtm_terrain_tile(int n, int column, int row)
{
    std::string bytes(2 * static_cast<std::size_t>(n) * n, '\0');
    // Global rows count from the north edge of the northmost tile there
    // could be; the shared edges take the same samples in both tiles.
    const long north = 1000L * (n - 1) - static_cast<long>(row) * (n - 1);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            int16_t e = terrain(static_cast<long>(column) * (n - 1) + j, north + i);
            const bool cluster = i >= 50 + 7 * row && i < 80 + 7 * row && j >= 100 + 11 * column &&
                                 j < 140 + 11 * column;
            const bool east_edge = column % 2 == 0 && j == n - 1 && i >= n / 3 && i < n / 2;
            if (cluster || east_edge)
                e = srtm_void;
            const std::size_t at = 2 * (static_cast<std::size_t>(i) * n + j);
            bytes[at] = static_cast<char>(static_cast<uint16_t>(e) >> 8);
            bytes[at + 1] = static_cast<char>(static_cast<uint16_t>(e) & 0xFF);
        }
    return bytes;
}

std::string srtm_tile_name(int column, int row)
{
    char name[32];
    const int latitude = first_latitude + row;
    const int longitude = first_longitude + column;
    std::snprintf(name, sizeof name, "%c%02d%c%03d.hgt", latitude < 0 ? 'S' : 'N', std::abs(latitude),
                  longitude < 0 ? 'W' : 'E', std::abs(longitude));
    return name;
}

std::vector<std::string> write_srtm_block(const std::filesystem::path& directory, int n,
                                          int columns, int rows)
{
    std::vector<std::string> names;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            names.push_back(srtm_tile_name(column, row));
            write_file(directory / names.back(), srtm_terrain_tile(n, column, row));
        }
    return names;
}

}  // namespace testsupport
