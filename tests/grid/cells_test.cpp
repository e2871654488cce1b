#include "frontend/quelltar.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>
#include <ostream>
#include <vector>

// The grid operations are written once for 8-bit levels (no-data 255),
// 16-bit height codes (no-data 0) and stored elevations (no-data the void
// marker). A grid of codes that carries level v as the code v + 1, and one
// of elevations that carries it as -v, no-data as their own, must come out
// of each operation as the level grid does, cell for cell, and the level
// grid as the reference operations leave it.
namespace {

struct Shape {
    int width;   // profiles
    int height;  // elevations a profile
};

void PrintTo(const Shape& s, std::ostream* os)
{
    *os << s.width << " x " << s.height;
}

template <typename Cell>
Cell cell_of(uint8_t level)
{
    if (level == cells::no_data<uint8_t>)
        return cells::no_data<Cell>;
    if constexpr (std::is_same_v<Cell, uint16_t>)
        return static_cast<Cell>(level + 1);
    else if constexpr (std::is_same_v<Cell, int16_t>)
        return static_cast<Cell>(-level);
    else
        return level;
}

// Profile p, elevation k: a ramp with no-data runs at both ends of some
// profiles, so that every image row has runs to stretch.
uint8_t level_at(int p, int k, const Shape& s)
{
    if (k > s.height - (p % 5) || (p % 7 == 0 && k < 3))
        return cells::no_data<uint8_t>;
    return static_cast<uint8_t>((p * 31 + k * 17 + p * k) % 254);
}

template <typename Cell>
Cell** profiles_grid(const Shape& s)
{
    Cell** grid = quelltar::New_Grid<Cell>(static_cast<int16_t>(s.width), static_cast<int16_t>(s.height));
    for (int p = 1; p <= s.width; ++p)
        for (int k = 1; k <= s.height; ++k) {
            const uint8_t level = level_at(p, k, s);
            grid[p][k] = cell_of<Cell>(level);
        }
    return grid;
}

class CellsOfEveryKind : public testing::TestWithParam<Shape> {};

TEST_P(CellsOfEveryKind, TransposeAndRepairAgreeWithTheReferenceOperations)
{
    const Shape s = GetParam();
    const auto w = static_cast<int16_t>(s.width);
    const auto h = static_cast<int16_t>(s.height);
    uint8_t** levels = profiles_grid<uint8_t>(s);
    uint16_t** codes = profiles_grid<uint16_t>(s);
    int16_t** elevations = profiles_grid<int16_t>(s);
    uint8_t** level_image = quelltar::New_Grid<uint8_t>(h, w);
    uint16_t** code_image = quelltar::New_Grid<uint16_t>(h, w);
    int16_t** elevation_image = quelltar::New_Grid<int16_t>(h, w);
    cells::transpose(level_image, levels, 1, s.height, s.width);
    cells::transpose(code_image, codes, 1, s.height, s.width);
    cells::transpose(elevation_image, elevations, 1, s.height, s.width);

    quelltar dem{quelltar::unattended};
    uint8_t** rotated = quelltar::New_Grid<uint8_t>(h, w);
    uint8_t** expected = quelltar::New_Grid<uint8_t>(h, w);
    dem.rotate_array(levels, rotated, h, w);
    dem.reflect_array(rotated, expected, h, w);
    int16_t rows_kept = h;
    dem.Chop_First_Row(expected, w, rows_kept);
    dem.Repair_Edges(expected, w, rows_kept);

    cells::drop_first_row(level_image, s.width, s.height);
    cells::drop_first_row(code_image, s.width, s.height);
    cells::drop_first_row(elevation_image, s.width, s.height);
    cells::repair_edges(level_image, s.width, rows_kept);
    cells::repair_edges(code_image, s.width, rows_kept);
    cells::repair_edges(elevation_image, s.width, rows_kept);
    for (int i = 1; i <= rows_kept; ++i)
        for (int j = 1; j <= s.width; ++j) {
            ASSERT_EQ(level_image[i][j], expected[i][j]) << "row " << i << ", cell " << j;
            ASSERT_EQ(code_image[i][j], cell_of<uint16_t>(expected[i][j])) << "row " << i << ", cell " << j;
            ASSERT_EQ(elevation_image[i][j], cell_of<int16_t>(expected[i][j]))
                << "row " << i << ", cell " << j;
        }
    for (uint8_t** grid : {levels, level_image, rotated, expected})
        quelltar::Release_Grid(grid);
    for (uint16_t** grid : {codes, code_image})
        quelltar::Release_Grid(grid);
    for (int16_t** grid : {elevations, elevation_image})
        quelltar::Release_Grid(grid);
}

INSTANTIATE_TEST_SUITE_P(Shapes, CellsOfEveryKind,
                         testing::Values(Shape{1, 1}, Shape{10, 4}, Shape{16, 16},
                                         Shape{35, 37}, Shape{40, 40}, Shape{33, 70},
                                         Shape{150, 20}),
                         [](const testing::TestParamInfo<Shape>& info) {
                             return std::to_string(info.param.width) + "By" +
                                    std::to_string(info.param.height);
                         });

}  // namespace
