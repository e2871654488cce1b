// Writes the benchmark's terrain as a DEM file in the standard fixed layout:
//
//   bench_make_dem SIZE TILE OUT.dem [ROW]
//
// SIZE profiles of SIZE elevations each, 30 metres apart: a 1201 x 1201
// file is a full-size 1:250,000 quadrangle. TILE 0 is the western tile;
// tile 1 lies east of it, sharing its east edge, and continues its terrain.
// ROW 1 (0 without it) lies north of row 0 likewise, for a block of tiles.
// The file is a 1024-byte type A record, then one type B record per profile
// in 1024-byte blocks (146 elevations in the first block, 170 in each
// further one). The terrain is a set of ridges and valleys between 0 and
// 2000 metres.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int block_length = 1024;
constexpr int first_block_elevations = 146;
constexpr int block_elevations = 170;
constexpr double spacing = 30.0;
constexpr double west_easting = 500000.0;
constexpr double south_northing = 4400000.0;
constexpr double lowest = 0.0;
constexpr double highest = 2000.0;

// A real in the D24.15 form, e.g. 0.500000000000000D+06.
std::string dem_real(double value)
{
    double mantissa = std::fabs(value);
    int exponent = 0;
    if (mantissa != 0) {
        while (mantissa >= 1) {
            mantissa /= 10;
            ++exponent;
        }
        while (mantissa < 0.1) {
            mantissa *= 10;
            --exponent;
        }
    }
    char field[64];
    std::snprintf(field, sizeof field, "%s%.15fD%c%02d", value < 0 ? "-" : "", mantissa,
                  exponent < 0 ? '-' : '+', std::abs(exponent));
    char justified[64];
    std::snprintf(justified, sizeof justified, "%24s", field);
    return justified;
}

std::string dem_integer(int value)
{
    char field[16];
    std::snprintf(field, sizeof field, "%6d", value);
    return field;
}

std::string dem_resolution(double value)
{
    char field[16];
    std::snprintf(field, sizeof field, "%12.6E", value);
    return field;
}

void end_block(std::string& file, std::size_t block_start)
{
    file.resize(block_start + block_length, ' ');
}

// Profile x (counted from 0 across all tiles), elevation y (from 0).
int elevation(int x, int y)
{
    return static_cast<int>(1000 + 600 * std::sin(x / 97.0) * std::cos(y / 131.0) +
                            0.3 * ((x * 7 + y * 13) % 1000));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: %s SIZE TILE OUT.dem [ROW]\n", argv[0]);
        return 2;
    }
    const int size = std::atoi(argv[1]);
    const int tile = std::atoi(argv[2]);
    const int tile_row = argc == 5 ? std::atoi(argv[4]) : 0;
    if (size < 2 || size > 9999 || tile < 0 || tile_row < 0) {
        std::fprintf(stderr, "%s: SIZE must be 2 to 9999, TILE and ROW 0 or more\n", argv[0]);
        return 2;
    }
    const int first_profile = tile * (size - 1);
    const int first_row = tile_row * (size - 1);
    const double span = spacing * (size - 1);
    const double west = west_easting + spacing * first_profile;
    const double south = south_northing + spacing * first_row;

    std::string file;
    char name[160];
    std::snprintf(name, sizeof name, "%-144s", "BENCHMARK QUADRANGLE");
    file += name;
    file += dem_integer(1) + dem_integer(1) + dem_integer(1) + dem_integer(17);
    for (int k = 0; k < 15; ++k)
        file += dem_real(0);
    file += dem_integer(2) + dem_integer(2) + dem_integer(4);
    file += dem_real(west) + dem_real(south) + dem_real(west) + dem_real(south + span) +
            dem_real(west + span) + dem_real(south + span) + dem_real(west + span) + dem_real(south);
    file += dem_real(lowest) + dem_real(highest) + dem_real(0) + dem_integer(0);
    file += dem_resolution(spacing) + dem_resolution(spacing) + dem_resolution(1);
    file += dem_integer(1) + dem_integer(size);
    end_block(file, 0);

    for (int x = 0; x < size; ++x) {
        std::size_t block_start = file.size();
        file += dem_integer(1) + dem_integer(x + 1) + dem_integer(size) + dem_integer(1);
        file += dem_real(west + spacing * x) + dem_real(south) + dem_real(0) +
                dem_real(lowest) + dem_real(highest);
        int room = first_block_elevations;
        for (int y = 0; y < size; ++y) {
            if (room == 0) {
                end_block(file, block_start);
                block_start = file.size();
                room = block_elevations;
            }
            file += dem_integer(elevation(first_profile + x, first_row + y));
            --room;
        }
        end_block(file, block_start);
    }

    std::FILE* out = std::fopen(argv[3], "wb");
    if (!out || std::fwrite(file.data(), 1, file.size(), out) != file.size() ||
        std::fclose(out) != 0) {
        std::perror(argv[3]);
        return 1;
    }
    return 0;
}
