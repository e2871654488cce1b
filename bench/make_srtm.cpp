// Writes a block of SRTM tiles of the tests' generated terrain (ridges and
// valleys, voids in every tile, shared edges that agree):
//
//   bench_make_srtm SIDE COLUMNS ROWS FOLDER
//
// SIDE 1201 or 3601; the tiles N45W123.hgt eastwards and northwards. Their
// names, west to east then south to north, one a line on standard output.

#include "support/srtm_writer.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

int main(int argc, char* argv[])
{
    if (argc != 5) {
        std::fputs("usage: bench_make_srtm SIDE COLUMNS ROWS FOLDER\n", stderr);
        return 2;
    }
    try {
        for (const auto& name : testsupport::write_srtm_block(argv[4], std::atoi(argv[1]),
                                                              std::atoi(argv[2]), std::atoi(argv[3])))
            std::printf("%s/%s\n", argv[4], name.c_str());
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "bench_make_srtm: %s\n", failure.what());
        return 1;
    }
    return 0;
}
