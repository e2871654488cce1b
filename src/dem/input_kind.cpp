#include "dem/input_kind.h"

#include "dem/dem_bytes.h"
#include "frontend/diagnostics.h"
#include "frontend/quelltar.h"
#include "gdal/raster_cells.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

namespace input_kind {
namespace {

constexpr std::size_t name_field_length = 144;

constexpr SrtmShape srtm_shapes[] = {{1201, 1201}, {3601, 3601}, {7201, 7201}, {1801, 3601}};

// Counting a compressed file's bytes stops past the largest tile.
constexpr long long largest_tile_bytes = [] {
    long long largest = 0;
    for (const SrtmShape& shape : srtm_shapes)
        largest = std::max(largest, shape.bytes());
    return largest;
}();

// Only `text` is lower-cased, so `tail` must be given in lower case: ".HGT" matches ".hgt", not
// the reverse.
bool ends_with_any_case(const std::string& text, const std::string& tail)
{
    if (text.size() < tail.size())
        return false;
    for (std::size_t k = 0; k < tail.size(); ++k)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - tail.size() + k])) != tail[k])
            return false;
    return true;
}

bool named_like_srtm(const std::string& file_name)
{
    return ends_with_any_case(file_name, ".hgt") || ends_with_any_case(file_name, ".hgt.gz");
}

SrtmShape shape_of(long long bytes)
{
    for (const SrtmShape& shape : srtm_shapes)
        if (bytes == shape.bytes())
            return shape;
    return {};
}

bool is_text_byte(unsigned char c)
{
    return (c >= 0x20 && c < 0x7f) || is_whitespace(c);
}

// The first bytes of the file, the stream put back at its first byte.
std::size_t first_bytes(DemStream& somefile, const std::string& file_name,
                        unsigned char (&bytes)[looked_at_bytes])
{
    DemBuffer& buffer = *somefile.rdbuf();
    const std::streamsize count = read_or_fail(somefile, file_name.c_str(), [&] {
        const std::streamsize taken = buffer.sgetn(reinterpret_cast<char*>(bytes), sizeof bytes);
        buffer.pubseekpos(0, std::ios::in);
        return taken;
    });
    return static_cast<std::size_t>(count);
}

bool starts_with_ncols(const unsigned char* bytes, std::size_t count)
{
    std::size_t k = 0;
    while (k < count && is_whitespace(bytes[k]))
        ++k;
    constexpr char token[] = "ncols";
    for (std::size_t t = 0; t + 1 < sizeof token; ++t, ++k)
        if (k >= count || std::tolower(bytes[k]) != token[t])
            return false;
    return k == count || is_whitespace(bytes[k]);
}

// The signatures of rasters whose first kilobyte can pass for text: an
// Erdas Imagine file's header tag (its dictionary follows as text), and
// those of TIFF, little and big-endian, classic and big.
bool has_raster_signature(const unsigned char* bytes, std::size_t count)
{
    static const std::string_view signatures[] = {
        {"EHFA_HEADER_TAG", 15}, {"II*\0", 4}, {"MM\0*", 4}, {"II+\0", 4}, {"MM\0+", 4}};
    for (const std::string_view signature : signatures)
        if (count >= signature.size() && std::memcmp(bytes, signature.data(), signature.size()) == 0)
            return true;
    return false;
}

// A raster by its first bytes, which a compressed input never is.
bool is_raster(DemStream& somefile, const unsigned char* bytes, std::size_t count)
{
    return !somefile.rdbuf()->compressed() &&
           (!is_dem_text(bytes, count) || starts_with_ncols(bytes, count) || has_raster_signature(bytes, count));
}

std::string raster_refusal(const std::string& file_name)
{
    try {
        Raster_Cells::open(file_name);
    } catch (const quelltar::Failure& refused) {
        return refused.what();
    }
    return {};
}

}  // namespace

bool is_dem_text(const unsigned char* bytes, std::size_t count)
{
    // Starts at index 144, byte 145, so a file of 144 bytes or fewer, even an empty one, passes.
    for (std::size_t k = name_field_length; k < count && k < looked_at_bytes; ++k)
        if (!is_text_byte(bytes[k]))
            return false;
    return true;
}

bool named_like_input(const std::string& file_name)
{
    return ends_with_any_case(file_name, ".dem") || ends_with_any_case(file_name, ".hgt") ||
           ends_with_any_case(file_name, ".gz");
}

SrtmShape srtm_shape(DemStream& somefile, const std::string& file_name)
{
    if (!named_like_srtm(file_name))
        return {};
    DemBuffer& buffer = *somefile.rdbuf();
    return read_or_fail(somefile, file_name.c_str(), [&] {
        const SrtmShape shape = shape_of(buffer.size(largest_tile_bytes));
        buffer.pubseekpos(0, std::ios::in);
        return shape;
    });
}

bool is_raster(DemStream& somefile, const std::string& file_name)
{
    if (srtm_shape(somefile, file_name))
        return false;
    unsigned char bytes[looked_at_bytes];
    const std::size_t count = first_bytes(somefile, file_name, bytes);
    return is_raster(somefile, bytes, count);
}

// Inputs for GDAL are refused as GDAL refuses them, and as not DEM text
// where no driver of GDAL's knows them.
std::string refusal(DemStream& somefile, const std::string& file_name)
{
    if (srtm_shape(somefile, file_name))
        return {};
    unsigned char bytes[looked_at_bytes];
    const std::size_t count = first_bytes(somefile, file_name, bytes);
    if (is_raster(somefile, bytes, count))
        return raster_refusal(file_name);
    if (!is_dem_text(bytes, count))
        return diagnostics::not_dem_text(file_name);
    return {};
}

}  // namespace input_kind
