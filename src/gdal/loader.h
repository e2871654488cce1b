#pragma once

#include "gdal/module_api.h"

#include <string>

// GDAL, loaded when a run first needs it: the module beside the program in
// the build tree, or in the library folder of the installed program.
namespace gdal_loader {

// Whether this quelltar was built with GDAL.
bool built_in();

// The module's table, the module opened on the first call; nullptr where
// it cannot be had, with why in `reason`.
const quelltar_gdal_api* module(std::string& reason);

// Whether the module is open in this process.
bool loaded();

}  // namespace gdal_loader
