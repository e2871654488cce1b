/*
 * Derives tile file names from the output's name and tests whether an image side splits evenly.
 */
#include "pipeline/tile_names.h"

namespace tile_names {

std::string before_extension(const std::string& output, const std::string& suffix)
{
    const std::string::size_type slash = output.rfind('/');
    const std::string::size_type base = slash == std::string::npos ? 0 : slash + 1;
    const std::string::size_type dot = output.rfind('.');
    // For "a.b/out", dot is 1 and base 4, so a directory's dot starts no extension.
    const bool has_extension = dot != std::string::npos && dot > base;
    const std::string::size_type at = has_extension ? dot : output.size();
    return output.substr(0, at) + suffix + output.substr(at);
}

bool cuts_into(int cells, int parts)
{
    // A single cell in 2 parts leaves remainder 0, so only cells > parts refuses it.
    return (cells - 1) % parts == 0 && (parts == 1 || cells > parts);
}

std::string tile_name(const std::string& output, int across, int up)
{
    return before_extension(output, "_x" + std::to_string(across) + "_y" + std::to_string(up));
}

}  // namespace tile_names
