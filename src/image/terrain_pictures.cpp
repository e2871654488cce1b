/*
 * Works on terrain a row at a time. Surveyor and mask_row read the 16-bit codes themselves, while
 * shade_row and colour_row take float metres, in which NaN stands for no data; metres_of_heights
 * builds the lookup from one to the other. A colour table, parsed from text or the default, goes
 * through resolve with a range of elevations such as a survey's before colour_row searches it,
 * since the search needs sorted entries in metres. Surveyor alone carries state from row to row,
 * so its rows must come in order.
 */
#include "image/terrain_pictures.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <sstream>

namespace terrain_pictures {

namespace {

constexpr double degrees = std::numbers::pi / 180.0;
constexpr double light_azimuth = 315.0 * degrees;
constexpr double light_altitude = 45.0 * degrees;
const float sin_altitude = static_cast<float>(std::sin(light_altitude));
const float cos_altitude_cos_azimuth = static_cast<float>(std::cos(light_altitude) * std::cos(light_azimuth));
const float cos_altitude_sin_azimuth = static_cast<float>(std::cos(light_altitude) * std::sin(light_azimuth));

// The shade of a cell from its eight neighbours, a to i from the north-west
// row by row (e the cell itself): Horn's gradient, x falling to the east and
// y rising to the north. NaN (no data) anywhere gives 0.
inline unsigned char shade(float a, float b, float c, float d, float e, float f, float g, float h,
                           float i, float per_east, float per_north)
{
    // The weights on each side sum to 4 and the sides lie two cells apart, hence the factor 1 / (8
    // x cell size) in per_east. Ground falling 10 m per 10 m cell to the east gives (40 + 40) / 80
    // = 1.
    const float x = ((a + 2 * d + g) - (c + 2 * f + i)) * per_east;
    const float y = ((a + 2 * b + c) - (g + 2 * h + i)) * per_north;
    // The cosine between the surface normal and the light. Both azimuth products have magnitude
    // 0.5, so this is (0.707 - 0.5y - 0.5x) / length: slopes facing south or east turn away from
    // the light and darken.
    const float lit = (sin_altitude - (y * cos_altitude_cos_azimuth - x * cos_altitude_sin_azimuth)) /
                      std::sqrt(1 + x * x + y * y);
    // A NaN neighbour reaches lit through the gradients, but e is in neither, so it is added here.
    // The test comes first because NaN fails the comparison below and would reach the cast.
    if (std::isnan(lit + e))
        return 0;
    if (lit <= 0)
        return 1;
    // The 1.5 is the offset of 1 plus a half for rounding by truncation, so lit cells stay within
    // 1 to 255 and 0 keeps its meaning of no shade. Flat ground gives 1.5 + 254 x 0.707 = 181.
    return static_cast<unsigned char>(1.5f + 254 * std::min(lit, 1.0f));
}

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// A whole decimal number of the text, or false.
bool number_of(const std::string& word, double& value)
{
    // strtod on an empty string stops at its terminator, which the test below would take for a
    // complete number.
    if (word.empty())
        return false;
    char* end = nullptr;
    value = std::strtod(word.c_str(), &end);
    // strtod also reads hexadecimal, infinities and NaN; the letters refuse those, and isfinite
    // refuses overflow. An exponent such as 1e3 passes.
    return *end == '\0' && std::isfinite(value) &&
           word.find_first_of("xXnNiI") == std::string::npos;
}

bool channel_of(const std::string& word, unsigned char& channel)
{
    double value = 0;
    // Whole values pass however they are written, so 128.0 is accepted; 127.5, -1 and 256 are not.
    if (!number_of(word, value) || value < 0 || value > 255 || value != std::floor(value))
        return false;
    channel = static_cast<unsigned char>(value);
    return true;
}

std::vector<std::string> words_of(const std::string& line)
{
    // Separators in a run count as one, and no word comes out empty, which entry_of relies on when
    // it looks at a key's last character.
    std::string spaced = line;
    std::replace_if(spaced.begin(), spaced.end(), [](char c) { return c == ',' || c == '\t'; }, ' ');
    std::istringstream in(spaced);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// One line's entry; false where it is not an elevation and a colour.
bool entry_of(const std::vector<std::string>& words, Colour_Table::Entry& entry, bool& no_data)
{
    if (words.size() != 4 && words.size() != 5)
        return false;
    std::string key = words[0];
    no_data = key == "nv";
    // For "25%" the sign is dropped and 25 stored as the elevation until resolve converts it. A
    // lone "%" leaves an empty key, which number_of refuses.
    entry.percent = !no_data && key.back() == '%';
    if (entry.percent)
        key.pop_back();
    if (!no_data && !number_of(key, entry.elevation))
        return false;
    Rgba& colour = entry.colour;
    unsigned char* channels[4] = {&colour.r, &colour.g, &colour.b, &colour.a};
    // Set before the loop, so a line of four words stays opaque and a fifth word replaces it.
    colour.a = 255;
    for (std::size_t k = 1; k < words.size(); ++k)
        if (!channel_of(words[k], *channels[k - 1]))
            return false;
    return true;
}

// A line as the message quotes it: its first 60 bytes, "..." after a
// longer one, control bytes as '?', so that a wrong file given as the table
// (a DEM, a picture) gives one short line of text.
std::string quoted_line(const std::string& line)
{
    constexpr std::size_t longest = 60;
    std::string text = line.substr(0, longest);
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return line.size() > longest ? text + "..." : text;
}

unsigned char mix(unsigned char low, unsigned char high, double share)
{
    // The difference is taken as int, so a falling channel works too: 140 to 115 at share 0.25
    // gives 133.75, rounded to 134.
    return static_cast<unsigned char>(std::clamp(std::lround(low + share * (high - low)), 0L, 255L));
}

}  // namespace

// A row's cells that hold an elevation, their span and their lowest and
// highest height; metres only for those two.
void Surveyor::add(const uint16_t* cells)
{
    // Starts at the image height, so the northernmost row becomes height - 1 and the last 0. Rows
    // without any elevation must be counted too, so this precedes the early return.
    --row_;
    int first = -1, last = -1, held = 0;
    uint16_t low = 65535, high = 0;
    for (int j = 0; j < width_; ++j) {
        const uint16_t h = cells[j];
        if (!heights_.holds(h))
            continue;
        if (first < 0)
            first = j;
        last = j;
        ++held;
        // Comparing codes instead of metres relies on metres_per_height not being negative.
        low = std::min(low, h);
        high = std::max(high, h);
    }
    found_.has_void = found_.has_void || held < width_;
    // An empty row still has low at 65535 and high at 0, which must not reach the survey.
    if (held == 0)
        return;
    found_.lowest = std::min(found_.lowest, heights_.metres(low));
    found_.highest = std::max(found_.highest, heights_.metres(high));
    found_.west = std::min(found_.west, first);
    found_.east = std::max(found_.east, last);
    found_.south = std::min(found_.south, row_);
    found_.north = std::max(found_.north, row_);
}

Survey survey(const Height_Rows& rows, int width, int height, const Heights& heights)
{
    Surveyor surveyor(width, height, heights);
    rows([&](const uint16_t* cells) { surveyor.add(cells); });
    return surveyor.found();
}

std::vector<float> metres_of_heights(const Heights& heights)
{
    std::vector<float> metres(65536);
    // An int counter, since a uint16_t would wrap before reaching 65536.
    for (int h = 0; h < 65536; ++h)
        metres[h] = heights.holds(static_cast<uint16_t>(h))
                        ? static_cast<float>(heights.metres(static_cast<uint16_t>(h)))
                        : std::numeric_limits<float>::quiet_NaN();
    return metres;
}

void shade_row(const float* north, const float* centre, const float* south, int width,
               double east_metres, double north_metres, unsigned char* out)
{
    // The first and last columns, and rows lacking a neighbour, keep this 0.
    std::fill_n(out, width, 0);
    if (!north || !south)
        return;
    const auto per_east = static_cast<float>(1 / (8 * east_metres));
    const auto per_north = static_cast<float>(1 / (8 * north_metres));
    for (int j = 1; j + 1 < width; ++j)
        out[j] = shade(north[j - 1], north[j], north[j + 1], centre[j - 1], centre[j],
                       centre[j + 1], south[j - 1], south[j], south[j + 1], per_east, per_north);
}

void mask_row(const uint16_t* row, int width, const Heights& heights, unsigned char* out)
{
    for (int j = 0; j < width; ++j)
        out[j] = heights.holds(row[j]) ? 255 : 0;
}

Colour_Table parse_colour_table(const std::string& text, std::string& error)
{
    Colour_Table table;
    std::istringstream in(text);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        // Blank lines count too, so the number in the message matches the text.
        ++number;
        line = trimmed(line);
        if (line.empty())
            continue;
        Colour_Table::Entry entry{};
        bool no_data = false;
        if (!entry_of(words_of(line), entry, no_data)) {
            error = "line " + std::to_string(number) + " is not an elevation and a colour: " + quoted_line(line);
            return {};
        }
        if (no_data)
            table.no_data = entry.colour;
        else
            table.entries.push_back(entry);
    }
    // Lines for no data alone do not make a usable table: colour_row needs at least one entry.
    if (table.entries.empty())
        error = "holds no elevation and colour";
    return table;
}

Colour_Table default_colour_table()
{
    Colour_Table table;
    table.entries = {{0, false, {84, 128, 61, 255}},
                     {500, false, {140, 158, 84, 255}},
                     {1500, false, {140, 115, 84, 255}},
                     {2500, false, {140, 140, 140, 255}},
                     {3500, false, {242, 242, 242, 255}}};
    return table;
}

Colour_Table resolve(Colour_Table table, double lowest, double highest)
{
    for (Colour_Table::Entry& entry : table.entries)
        if (entry.percent) {
            // With a range of 200 to 1200 m, 25% becomes 450 m. Clearing the flag keeps a second
            // resolve from converting it again.
            entry.elevation = lowest + entry.elevation / 100.0 * (highest - lowest);
            entry.percent = false;
        }
    // Sorting must follow the conversion, as percentages and metres do not compare. Stability
    // keeps entries of equal elevation in table order, which decides the colour on each side of a
    // sharp step.
    std::stable_sort(table.entries.begin(), table.entries.end(),
                     [](const auto& a, const auto& b) { return a.elevation < b.elevation; });
    return table;
}

void colour_row(const float* metres, int width, const Colour_Table& table, unsigned char* rgba)
{
    const auto& entries = table.entries;
    for (int j = 0; j < width; ++j, rgba += 4) {
        Rgba colour = table.no_data;
        const double e = metres[j];
        // Without this test NaN would compare as below no entry and take the highest colour.
        if (!std::isnan(e)) {
            const auto above = std::upper_bound(
                entries.begin(), entries.end(), e,
                [](double value, const Colour_Table::Entry& entry) { return value < entry.elevation; });
            if (above == entries.begin())
                colour = entries.front().colour;
            else if (above == entries.end())
                colour = entries.back().colour;
            else {
                const auto& low = *(above - 1);
                const auto& high = *above;
                // The search gives low.elevation <= e < high.elevation, so the divisor is positive
                // even where the table repeats an elevation. In the default table 1000 m lies
                // halfway between 500 and 1500, giving 140, 137, 84.
                const double share = (e - low.elevation) / (high.elevation - low.elevation);
                colour = {mix(low.colour.r, high.colour.r, share),
                          mix(low.colour.g, high.colour.g, share),
                          mix(low.colour.b, high.colour.b, share),
                          mix(low.colour.a, high.colour.a, share)};
            }
        }
        rgba[0] = colour.r;
        rgba[1] = colour.g;
        rgba[2] = colour.b;
        rgba[3] = colour.a;
    }
}

}  // namespace terrain_pictures
