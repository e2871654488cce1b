#include "conversion_driver.h"

#include <string>

// The input is a gzip-compressed file: its first byte's lowest bit names it
// as a DEM (a.dem.gz) or as an SRTM tile (a.hgt.gz, whose size is then
// counted from its whole stream), and the bytes after it are the file,
// converted by mode 1.

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::prepare_working_folder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::string file = fuzzing::in_folder(data[0] & 1 ? "a.hgt.gz" : "a.dem.gz");
    const std::string tga = fuzzing::in_folder("o.tga");
    fuzzing::write_bytes(file, data + 1, size - 1);
    if (!(data[0] & 1) && fuzzing::grid_size(file).cells() > fuzzing::fuzzing_cell_budget)
        return 0;
    if (fuzzing::convert('1', file + "\n" + tga + "\n"))
        fuzzing::check_height_field(tga);
    return 0;
}
