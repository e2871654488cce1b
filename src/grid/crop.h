#pragma once

#include <cstdint>
#include <functional>

// The parts of a grid that a crop keeps, in cells counted from 1: columns
// from the west, rows from the south.
namespace crop {

struct Span {
    int first = 1;
    int count = 0;
};

// The cells 1 to `cells` of a line of cells whose centres stand at
// origin + (k - 1) x spacing, that lie from `low` to `high`, both included
// (up to a millionth of a cell, which the conversion of degrees may
// leave); none where no centre lies there.
Span centres_within(double origin, double spacing, int cells, double low, double high);

struct Rectangle {
    int column = 1;
    int row = 1;
    int width = 0;
    int height = 0;
    long long area() const { return static_cast<long long>(width) * height; }
};

// The largest rectangle of cells that all hold data in a grid stored by
// columns: columns[c][r] for columns 1 to `width` and rows 1 to `height`
// from the south, 0 where a cell holds none. Of rectangles of equal area
// the southernmost (lowest first row), then the westernmost; an empty one
// where no cell holds data.
Rectangle largest_full_rectangle(const std::uint16_t* const* columns, int width, int height);

// The same of any grid: holds(column, row) says whether a cell holds data.
Rectangle largest_full_rectangle(int width, int height, const std::function<bool(int, int)>& holds);

}  // namespace crop
