#include "dem/input_kind.h"

#include "dem/dem_bytes.h"
#include "frontend/diagnostics.h"

#include <cctype>

namespace input_kind {
namespace {

constexpr std::size_t name_field_length = 144;

// The sides of SRTM tiles: 3 and 1 arc-seconds over one degree.
constexpr int srtm_sides[] = {1201, 3601};

bool ends_with_any_case(const std::string& text, const std::string& tail)
{
    if (text.size() < tail.size())
        return false;
    for (std::size_t k = 0; k < tail.size(); ++k)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - tail.size() + k])) != tail[k])
            return false;
    return true;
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

int srtm_side(const std::string& file_name, long long bytes)
{
    if (!ends_with_any_case(file_name, ".hgt") && !ends_with_any_case(file_name, ".hgt.gz"))
        return 0;
    for (const int side : srtm_sides)
        if (bytes == 2LL * side * side)
            return side;
    return 0;
}

std::string refusal(DemStream& somefile, const std::string& file_name)
{
    if (srtm_side(file_name, somefile.rdbuf()->stated_size()) != 0)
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
