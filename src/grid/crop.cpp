#include "grid/crop.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace crop {

namespace {

// How far, in cells, a centre may lie beyond an edge and still count as on it.
constexpr double edge_tolerance = 1e-6;

// Whether `candidate` is the better of two rectangles: larger, or as
// large and further south, or as far south and further west.
bool better(const Rectangle& candidate, const Rectangle& best)
{
    if (candidate.area() != best.area())
        return candidate.area() > best.area();
    if (candidate.row != best.row)
        return candidate.row < best.row;
    return candidate.column < best.column;
}

}  // namespace

Span centres_within(double origin, double spacing, int cells, double low, double high)
{
    const double first = std::ceil((low - origin) / spacing - edge_tolerance) + 1;
    const double last = std::floor((high - origin) / spacing + edge_tolerance) + 1;
    const double from = std::max(first, 1.0);
    const double to = std::min(last, static_cast<double>(cells));
    if (!(from <= to))
        return {1, 0};
    return {static_cast<int>(from), static_cast<int>(to - from) + 1};
}

// Row by row from the north, each column's run of data cells from that
// row northward is a bar; the largest rectangle on each row's bars is
// found with a stack of rising bars, so every rectangle of data whose
// southern row is that row and which no wider or taller one holds is met.
Rectangle largest_full_rectangle(const std::uint16_t* const* columns, int width, int height)
{
    return largest_full_rectangle(width, height, [columns](int c, int r) { return columns[c][r] != 0; });
}

Rectangle largest_full_rectangle(int width, int height, const std::function<bool(int, int)>& holds)
{
    Rectangle best;
    std::vector<int> bars(static_cast<std::size_t>(width) + 2, 0);
    std::vector<int> rising;
    for (int row = height; row >= 1; --row) {
        for (int c = 1; c <= width; ++c)
            bars[c] = holds(c, row) ? bars[c] + 1 : 0;
        rising.clear();
        // The sentinel bar of height 0 beyond the east edge closes every bar.
        for (int c = 1; c <= width + 1; ++c) {
            const int bar = c <= width ? bars[c] : 0;
            while (!rising.empty() && bars[rising.back()] >= bar) {
                const int tall = bars[rising.back()];
                rising.pop_back();
                const int west = rising.empty() ? 1 : rising.back() + 1;
                const Rectangle candidate{west, row, c - west, tall};
                if (tall > 0 && better(candidate, best))
                    best = candidate;
            }
            rising.push_back(c);
        }
    }
    return best;
}

}  // namespace crop
