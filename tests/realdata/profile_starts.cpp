#include "profile_starts.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <string>

namespace realdata {
namespace {

struct Token {
    std::string text;
    std::size_t end;  // offset after its last byte
};

// The whitespace tokens from an offset on, a sign after a digit starting a
// new one (full-width fields touch: "  1234-32767").
std::vector<Token> tokens_from(const std::string& bytes, std::size_t from)
{
    std::vector<Token> tokens;
    std::size_t k = from;
    while (k < bytes.size()) {
        while (k < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[k])))
            ++k;
        std::string text;
        while (k < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[k]))) {
            const char c = bytes[k];
            if ((c == '-' || c == '+') && !text.empty() && std::isdigit(static_cast<unsigned char>(text.back())))
                break;
            text += c;
            ++k;
        }
        if (!text.empty())
            tokens.push_back({text, k});
    }
    return tokens;
}

double real_of(std::string text)
{
    std::replace(text.begin(), text.end(), 'D', 'E');
    std::replace(text.begin(), text.end(), 'd', 'e');
    try {
        return std::stod(text);
    } catch (...) {
        return 0.0;
    }
}

bool is_integer(const std::string& text, long& value)
{
    try {
        std::size_t used = 0;
        value = std::stol(text, &used);
        return used == text.size();
    } catch (...) {
        return false;
    }
}

bool is_real(const std::string& text)
{
    return text.find_first_of(".DdEe") != std::string::npos;
}

// Whether tokens from `at` begin the type B record of the given profile:
// row 1 and that column, or the two swapped as some producers write them
// (a first column may be 0), a length, one column, then the start's x and
// y written as reals.
bool record_at(const std::vector<Token>& tokens, std::size_t at, long profile)
{
    long row = 0, id = 0, length = 0, columns = 0;
    return at + 9 <= tokens.size() && is_integer(tokens[at].text, row) &&
           is_integer(tokens[at + 1].text, id) &&
           ((row == 1 && (id == profile || id == profile - 1)) || (row == profile && id == 1)) &&
           is_integer(tokens[at + 2].text, length) && length >= 1 &&
           is_integer(tokens[at + 3].text, columns) && columns == 1 && is_real(tokens[at + 4].text) &&
           is_real(tokens[at + 5].text);
}

}  // namespace

DemGeometry dem_geometry(const std::filesystem::path& dem)
{
    std::ifstream file(dem, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    DemGeometry geometry;
    if (bytes.size() < 864)
        return geometry;
    geometry.ground_units = static_cast<int>(real_of(bytes.substr(528, 6)));
    geometry.dx = real_of(bytes.substr(816, 12));
    geometry.dy = real_of(bytes.substr(828, 12));
    // The first record lies beyond the profile count's field (bytes 859
    // to 864), and there are as many as it says.
    const std::vector<Token> tokens = tokens_from(bytes, 864);
    std::size_t at = 0;
    long column = 1;
    long count = 0;
    is_integer(tokens_from(bytes.substr(858, 6), 0).empty() ? "0" : tokens_from(bytes.substr(858, 6), 0).front().text, count);
    while (at < tokens.size() && static_cast<long>(geometry.profiles.size()) < count) {
        while (at < tokens.size() && !record_at(tokens, at, column))
            ++at;
        if (at >= tokens.size())
            break;
        long length = 0;
        is_integer(tokens[at + 2].text, length);
        geometry.profiles.push_back({real_of(tokens[at + 4].text), real_of(tokens[at + 5].text),
                                     static_cast<int>(length)});
        column = static_cast<long>(geometry.profiles.size()) + 1;
        at += 9 + static_cast<std::size_t>(length);
    }
    return geometry;
}

}  // namespace realdata
