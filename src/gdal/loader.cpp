#include "gdal/loader.h"

#include <climits>
#include <dlfcn.h>
#include <string>
#include <sys/auxv.h>
#include <unistd.h>

namespace gdal_loader {
namespace {

#ifndef QUELLTAR_GDAL_MODULE_FROM_BIN
#define QUELLTAR_GDAL_MODULE_FROM_BIN "../lib/quelltar"
#endif

constexpr const char* module_file = "quelltar_gdal.so";

const quelltar_gdal_api* table = nullptr;

// The folder of the running program: from /proc where it is mounted, else
// the name the kernel started it by (relative to the folder it was
// started in, which the program never leaves).
std::string program_folder()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string program;
    if (length > 0)
        program.assign(path, static_cast<std::size_t>(length));
    else if (const char* started = reinterpret_cast<const char*>(getauxval(AT_EXECFN)))
        program = started;
    const std::size_t slash = program.rfind('/');
    return slash == std::string::npos ? std::string(".") : program.substr(0, slash);
}

// Beside the program first, where the build tree puts it; then where the
// installed program's library folder holds it.
void* open_module(std::string& reason)
{
    const std::string folder = program_folder();
    for (const std::string& place :
         {folder + "/" + module_file, folder + "/" QUELLTAR_GDAL_MODULE_FROM_BIN "/" + module_file}) {
        if (access(place.c_str(), F_OK) != 0)
            continue;
        if (void* handle = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL))
            return handle;
        reason = dlerror();
        return nullptr;
    }
    reason = std::string(module_file) + " is not installed beside quelltar";
    return nullptr;
}

}  // namespace

bool built_in()
{
#ifdef QUELLTAR_WITH_GDAL
    return true;
#else
    return false;
#endif
}

const quelltar_gdal_api* module(std::string& reason)
{
    if (table)
        return table;
    if (!built_in()) {
        reason = "this quelltar was built without GDAL";
        return nullptr;
    }
    void* handle = open_module(reason);
    if (!handle)
        return nullptr;
    const auto entry = reinterpret_cast<quelltar_gdal_entry_function>(dlsym(handle, QUELLTAR_GDAL_ENTRY));
    const quelltar_gdal_api* offered = entry ? entry() : nullptr;
    if (!offered || offered->version != QUELLTAR_GDAL_API_VERSION ||
        offered->size < sizeof(quelltar_gdal_api)) {
        reason = std::string(module_file) + " does not belong to this quelltar";
        dlclose(handle);
        return nullptr;
    }
    table = offered;
    return table;
}

bool loaded()
{
    return table != nullptr;
}

}  // namespace gdal_loader
