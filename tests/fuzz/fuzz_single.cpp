/*
 * Writes the fuzzer's bytes to a.dem, skips inputs whose grids exceed the cell budget, and checks
 * the image only when the conversion completes; an ordinary conversion failure is an accepted
 * outcome.
 */
#include "conversion_driver.h"

#include <string>

// The input is one DEM file, converted by mode 1.

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::prepare_working_folder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string dem = fuzzing::in_folder("a.dem");
    const std::string tga = fuzzing::in_folder("o.tga");
    fuzzing::write_bytes(dem, data, size);
    if (fuzzing::grid_size(dem).cells() > fuzzing::fuzzing_cell_budget)
        return 0;
    if (fuzzing::convert('1', dem + "\n" + tga + "\n"))
        fuzzing::check_height_field(tga);
    return 0;
}
