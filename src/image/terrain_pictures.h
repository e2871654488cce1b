#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

// Pictures of the terrain an image holds, made a row at a time from the
// image's 16-bit heights, north first: what its cells hold (the box of the
// cells with an elevation), the shaded relief, the colour relief and the
// mask of the cells that hold an elevation.
namespace terrain_pictures {

// Calls its visitor once for each image row, north first, with the row's
// 16-bit heights west to east; may be called again for another pass.
using Row_Visitor = std::function<void(const uint16_t* heights)>;
using Height_Rows = std::function<void(const Row_Visitor& visit)>;

// How the image's 16-bit heights stand for elevations in metres.
struct Heights {
    uint16_t no_data = 0;  // the height of a cell without an elevation
    long double metres_at_zero = 0.0L;
    long double metres_per_height = 1.0L;
    bool holds(uint16_t height) const { return height != no_data; }
    double metres(uint16_t height) const
    {
        return static_cast<double>(metres_at_zero + height * metres_per_height);
    }
};

// What the image's cells hold: the box, in cells from the south-west, of
// those with an elevation, their lowest and highest elevation in metres,
// and whether any cell holds none.
struct Survey {
    int west = std::numeric_limits<int>::max();
    int east = -1;
    int south = std::numeric_limits<int>::max();
    int north = -1;
    double lowest = std::numeric_limits<double>::infinity();
    double highest = -std::numeric_limits<double>::infinity();
    bool has_void = false;
    bool any() const { return east >= 0; }
};

// Takes the image's rows one by one, north first, into a survey.
class Surveyor {
public:
    Surveyor(int width, int height, const Heights& heights) : width_(width), row_(height), heights_(heights) {}
    void add(const uint16_t* cells);
    const Survey& found() const { return found_; }

private:
    int width_;
    int row_;  // the row just taken, counted from the south
    Heights heights_;
    Survey found_;
};

Survey survey(const Height_Rows& rows, int width, int height, const Heights& heights);

// The elevation in metres of every height an image can hold, NaN for the
// height of no data: a row's elevations are looked up, not computed.
std::vector<float> metres_of_heights(const Heights& heights);

// The shaded relief of one row from its elevations and its neighbours' to
// the north and south (NaN for no elevation; null for a row beyond the
// image): Horn's gradient, light from azimuth 315 degrees at altitude 45,
// z factor 1; round(1 + 254 x cos) where lit, 1 in shadow, 0 on the image's
// edge and beside a cell without an elevation, as gdaldem shades.
void shade_row(const float* north, const float* centre, const float* south, int width,
               double east_metres, double north_metres, unsigned char* out);

// The mask: 255 where a cell holds an elevation, 0 where not.
void mask_row(const uint16_t* row, int width, const Heights& heights, unsigned char* out);

struct Rgba {
    unsigned char r = 0, g = 0, b = 0, a = 255;
};

// A colour table: elevations in metres (or shares of the range, "N%")
// with their colours, and the colour of no data.
struct Colour_Table {
    struct Entry {
        double elevation;  // metres, or the share in percent while `percent`
        bool percent;
        Rgba colour;
    };
    std::vector<Entry> entries;
    Rgba no_data{0, 0, 0, 0};
};

// The table's text, lines "ELEVATION R G B [A]", "N% R G B [A]" and
// "nv R G B [A]", separated by blanks, tabs or commas; blank lines are
// skipped. Empty `error` on success, else what is wrong, naming the line.
Colour_Table parse_colour_table(const std::string& text, std::string& error);

// The stops of the example scene in 8-bit sRGB, no data transparent.
Colour_Table default_colour_table();

// The table with its shares turned into metres over the range lowest to
// highest, sorted by elevation.
Colour_Table resolve(Colour_Table table, double lowest, double highest);

// A resolved table's colours of a row's elevations (NaN for no data),
// linearly interpolated between the entries, clamped to the end colours.
void colour_row(const float* metres, int width, const Colour_Table& table, unsigned char* rgba);

}  // namespace terrain_pictures
