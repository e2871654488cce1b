#include "input_kind.h"

#include "dem_bytes.h"
#include "diagnostics.h"

namespace input_kind {
namespace {

constexpr std::size_t name_field_length = 144;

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

std::string refusal(DemStream& somefile, const std::string& file_name)
{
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
