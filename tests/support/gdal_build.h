#pragma once

#include <string>

// Whether this quelltar was built with GDAL (CMake's QUELLTAR_GDAL found
// it). An input that is no DEM text, gzip or SRTM tile goes to GDAL: with
// it, what GDAL cannot open is refused as no DEM text; without it, the run
// cannot tell and says what it lacks.
namespace testsupport {

#ifdef QUELLTAR_TEST_WITH_GDAL
inline constexpr bool built_with_gdal = true;
#else
inline constexpr bool built_with_gdal = false;
#endif

// The line that refuses `name`, a file that is no DEM text and that GDAL
// would not read either.
inline std::string not_dem_text_refusal(const std::string& name)
{
    return "quelltar: " + name +
           (built_with_gdal ? " is not a DEM text file\n" : " needs GDAL, which this quelltar was built without\n");
}

}  // namespace testsupport
