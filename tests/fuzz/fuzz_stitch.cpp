#include "conversion_driver.h"

#include <string>

// The input is two DEM files stitched by mode 2: its first two bytes give
// the length of the first file (low byte first, cut to what remains), the
// rest of the bytes after it are the second file.

namespace {

constexpr std::size_t split_length = 2;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::prepare_working_folder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < split_length)
        return 0;
    const uint8_t* files = data + split_length;
    const std::size_t files_length = size - split_length;
    std::size_t first_length = static_cast<std::size_t>(data[0] | data[1] << 8);
    if (first_length > files_length)
        first_length = files_length;
    const std::string first = fuzzing::in_folder("a.dem");
    const std::string second = fuzzing::in_folder("b.dem");
    const std::string tga = fuzzing::in_folder("o.tga");
    fuzzing::write_bytes(first, files, first_length);
    fuzzing::write_bytes(second, files + first_length, files_length - first_length);
    if (!fuzzing::within_budget({first, second}))
        return 0;
    if (fuzzing::convert('2', first + "\n" + second + "\n" + tga + "\n"))
        fuzzing::check_height_field(tga);
    return 0;
}
