#include "dem/input_kind.h"

#include "dem/dem_bytes.h"
#include "frontend/diagnostics.h"

#include <algorithm>
#include <cctype>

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

}  // namespace

bool is_dem_text(const unsigned char* bytes, std::size_t count)
{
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

std::string refusal(DemStream& somefile, const std::string& file_name)
{
    if (srtm_shape(somefile, file_name))
        return {};
    unsigned char bytes[looked_at_bytes];
    DemBuffer& buffer = *somefile.rdbuf();
    const std::streamsize count = read_or_fail(somefile, file_name.c_str(), [&] {
        const std::streamsize taken = buffer.sgetn(reinterpret_cast<char*>(bytes), sizeof bytes);
        buffer.pubseekpos(0, std::ios::in);
        return taken;
    });
    if (!is_dem_text(bytes, static_cast<std::size_t>(count)))
        return diagnostics::not_dem_text(file_name);
    return {};
}

}  // namespace input_kind
