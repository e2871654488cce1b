// The crop's parts of a grid: the cells whose centres lie between two
// coordinates, and the largest rectangle of cells that all hold data,
// against a search of every rectangle.

#include "grid/crop.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

struct CentresCase {
    const char* label;
    double low;
    double high;
    int first;  // expected, counted from 1; count 0 for none
    int count;
};

// Centres at 100, 130, ... 340 (nine cells of 30).
constexpr double origin = 100.0;
constexpr double spacing = 30.0;
constexpr int cells = 9;

class CentresWithin : public ::testing::TestWithParam<CentresCase> {};

TEST_P(CentresWithin, KeepsTheCellsWhoseCentresLieBetweenBothEdgesIncluded)
{
    const CentresCase& c = GetParam();
    // Independently: every centre tested against the edges.
    int first = 0;
    int count = 0;
    for (int k = 1; k <= cells; ++k) {
        const double centre = origin + (k - 1) * spacing;
        if (centre >= c.low && centre <= c.high) {
            first = first ? first : k;
            ++count;
        }
    }
    ASSERT_EQ(first, c.count ? c.first : 0) << "the table's own case";
    ASSERT_EQ(count, c.count);
    const crop::Span span = crop::centres_within(origin, spacing, cells, c.low, c.high);
    EXPECT_EQ(span.count, c.count);
    if (c.count > 0) {
        EXPECT_EQ(span.first, c.first);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Edges, CentresWithin,
    ::testing::Values(CentresCase{"EdgesOnCentres", 130.0, 220.0, 2, 4},
                      CentresCase{"EdgesJustInsideCentres", 130.1, 219.9, 3, 2},
                      CentresCase{"EdgesHalfACellAway", 115.0, 235.0, 2, 4},
                      CentresCase{"WiderThanTheGrid", -1000.0, 1000.0, 1, 9},
                      CentresCase{"BetweenTwoCentres", 131.0, 159.0, 1, 0},
                      CentresCase{"WestOfTheGrid", 0.0, 99.0, 1, 0},
                      CentresCase{"OnTheLastCentre", 340.0, 400.0, 9, 1}),
    [](const auto& info) { return std::string(info.param.label); });

// A grid stored by columns from 1, rows from 1 at the south, as the
// placed grid is.
struct Grid {
    int width;
    int height;
    std::vector<std::vector<std::uint16_t>> cells;  // [column][row], index 0 unused
    std::vector<const std::uint16_t*> columns;

    Grid(int w, int h) : width(w), height(h), cells(w + 1, std::vector<std::uint16_t>(h + 1, 0))
    {
        for (auto& column : cells)
            columns.push_back(column.data());
    }
    bool full(int column, int row, int w, int h) const
    {
        for (int c = column; c < column + w; ++c)
            for (int r = row; r < row + h; ++r)
                if (cells[c][r] == 0)
                    return false;
        return true;
    }
};

// Every rectangle looked at; the largest, then the southernmost, then
// the westernmost.
crop::Rectangle search_every_rectangle(const Grid& grid)
{
    crop::Rectangle best;
    for (int row = 1; row <= grid.height; ++row)
        for (int column = 1; column <= grid.width; ++column)
            for (int h = 1; row + h - 1 <= grid.height; ++h)
                for (int w = 1; column + w - 1 <= grid.width; ++w) {
                    const crop::Rectangle r{column, row, w, h};
                    if (r.area() <= best.area() || !grid.full(column, row, w, h))
                        continue;
                    best = r;
                }
    return best;
}

struct GridCase {
    const char* label;
    int width;
    int height;
    double data_share;  // of cells holding data
};

class LargestFullRectangle : public ::testing::TestWithParam<GridCase> {};

// Rows from the south and columns from the west are searched in that
// order, and only a larger area replaces the best, so the search keeps the
// southernmost, then westernmost, of equal areas.
TEST_P(LargestFullRectangle, IsTheLargestOfEveryRectangleSouthernmostThenWesternmost)
{
    const GridCase& c = GetParam();
    std::mt19937 random(20270103);
    std::bernoulli_distribution holds(c.data_share);
    for (int round = 0; round < 40; ++round) {
        Grid grid(c.width, c.height);
        for (int column = 1; column <= c.width; ++column)
            for (int row = 1; row <= c.height; ++row)
                grid.cells[column][row] = holds(random) ? 1 : 0;
        const crop::Rectangle expected = search_every_rectangle(grid);
        const crop::Rectangle found = crop::largest_full_rectangle(grid.columns.data(), c.width, c.height);
        ASSERT_EQ(found.area(), expected.area()) << "round " << round;
        if (expected.area() == 0)
            continue;
        EXPECT_EQ(found.row, expected.row) << "round " << round;
        EXPECT_EQ(found.column, expected.column) << "round " << round;
        EXPECT_TRUE(grid.full(found.column, found.row, found.width, found.height)) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Grids, LargestFullRectangle,
                         ::testing::Values(GridCase{"Sparse", 9, 7, 0.45}, GridCase{"Dense", 12, 10, 0.85},
                                           GridCase{"OneRow", 15, 1, 0.7}, GridCase{"OneColumn", 1, 15, 0.7},
                                           GridCase{"Empty", 4, 3, 0.0}, GridCase{"Full", 6, 5, 1.0}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
