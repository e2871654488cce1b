#include "frontend/quelltar.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr unsigned char no_data = 255;

// Bytes planted where rotation and mirroring must neither read nor write.
constexpr unsigned char planted_row0 = 201;
constexpr unsigned char planted_cell0 = 202;
constexpr unsigned char untouched = 203;

// A grid held by the object, so that its teardown releases it.
unsigned char** make_grid(quelltar& dem, unsigned char** quelltar::*member, int16_t rows,
                          int16_t cells)
{
    dem.*member = dem.New_Row_Table(rows, cells);
    dem.allocate(dem.*member, rows, cells);
    return dem.*member;
}

void fill(unsigned char** grid, int rows, int cells, unsigned char value)
{
    for (int i = 0; i <= rows; ++i)
        for (int j = 0; j <= cells; ++j)
            grid[i][j] = value;
}

// Raw cell (p, k) of a profile p, elevation k: distinct for small grids and
// never the no-data value or one of the planted bytes.
unsigned char raw_level(int p, int k)
{
    return static_cast<unsigned char>((p * 37 + k * 11) % 200);
}

void fill_raw(unsigned char** raw, int rows, int cells)
{
    for (int p = 1; p <= rows; ++p)
        for (int k = 1; k <= cells; ++k)
            raw[p][k] = raw_level(p, k);
}

TEST(GridRows, EveryRowStartsWithNoDataInCellZero)
{
    quelltar dem{quelltar::unattended};
    unsigned char** grid = make_grid(dem, &quelltar::raw_array, 7, 1500);
    unsigned char** turned = dem.New_Row_Table(1500, 7);
    dem.processed_array = turned;
    dem.allocate2(turned, 1500, 7);
    for (int i = 0; i <= 7; ++i)
        EXPECT_EQ(grid[i][0], no_data) << "raw row " << i;
    for (int i = 0; i <= 1500; ++i)
        ASSERT_EQ(turned[i][0], no_data) << "rotated row " << i;
}

TEST(GridRows, TableEndsWithOneNullEntryAfterLastRow)
{
    quelltar dem{quelltar::unattended};
    unsigned char** grid = make_grid(dem, &quelltar::raw_array, 4, 3);
    for (int i = 0; i <= 4; ++i)
        EXPECT_NE(grid[i], nullptr) << "row " << i;
    EXPECT_EQ(grid[5], nullptr);
    // Cells 0 to `cells` of rows 0 to `rows` are written here so that a
    // run under valgrind shows a row shorter than that.
    fill(grid, 4, 3, 9);
}

TEST(GridRows, AllocationFailureIsReportedWithGridDimensions)
{
    if (std::getenv("QUELLTAR_SANITIZED"))
        GTEST_SKIP() << "address-space limits do not bind under AddressSanitizer";
    // Limit the address space in a child so that a large grid cannot be
    // completed; the rows obtained before the failure must be released.
    EXPECT_EXIT(
        {
            rlimit limit{};
            getrlimit(RLIMIT_AS, &limit);
            std::ifstream status("/proc/self/status");
            std::string key;
            long kilobytes = 0;
            while (status >> key && key != "VmSize:") {}
            status >> kilobytes;
            limit.rlim_cur = static_cast<rlim_t>(kilobytes + 64 * 1024) * 1024;
            setrlimit(RLIMIT_AS, &limit);
            bool failed = false;
            {
                quelltar dem{quelltar::unattended};
                try {
                    make_grid(dem, &quelltar::raw_array, 32767, 32000);
                } catch (const quelltar::Failure& failure) {
                    std::fprintf(stderr, "%s\n", failure.what());
                    failed = true;
                }
            }
            std::exit(failed ? 3 : 0);
        },
        testing::ExitedWithCode(3), "not enough memory for a 32000 x 32767 grid");
}

TEST(Orientation, ThreeProfilesOfFourRotateThenMirrorIntoTranspose)
{
    enum : unsigned char { W1 = 11, W2, W3, W4, M1 = 21, M2, M3, M4, E1 = 31, E2, E3, E4 };
    quelltar dem{quelltar::unattended};
    unsigned char** raw = make_grid(dem, &quelltar::raw_array, 3, 1500);
    unsigned char** turned = make_grid(dem, &quelltar::processed_array, 1500, 3);
    unsigned char** out = make_grid(dem, &quelltar::mirror_array, 1500, 3);
    fill(raw, 3, 1500, untouched);
    fill(turned, 1500, 3, untouched);
    fill(out, 1500, 3, untouched);
    const unsigned char profiles[3][4] = {{W1, W2, W3, W4}, {M1, M2, M3, M4}, {E1, E2, E3, E4}};
    for (int p = 1; p <= 3; ++p) {
        for (int k = 1; k <= 4; ++k)
            raw[p][k] = profiles[p - 1][k - 1];
        raw[p][0] = planted_cell0;
    }
    for (int k = 0; k <= 1500; ++k)
        raw[0][k] = planted_row0;

    dem.rotate_array(raw, turned, 4, 3);
    const unsigned char rotated[4][3] = {{E1, M1, W1}, {E2, M2, W2}, {E3, M3, W3}, {E4, M4, W4}};
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 3; ++j)
            EXPECT_EQ(turned[i][j], rotated[i - 1][j - 1]) << "rotated (" << i << ", " << j << ")";

    for (int i = 1; i <= 4; ++i)
        turned[i][0] = planted_cell0;
    for (int j = 0; j <= 3; ++j)
        turned[0][j] = planted_row0;
    dem.reflect_array(turned, out, 4, 3);
    const unsigned char mirrored[4][3] = {{W1, M1, E1}, {W2, M2, E2}, {W3, M3, E3}, {W4, M4, E4}};
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 3; ++j)
            EXPECT_EQ(out[i][j], mirrored[i - 1][j - 1]) << "output (" << i << ", " << j << ")";

    for (int j = 0; j <= 3; ++j) {
        EXPECT_EQ(turned[0][j], planted_row0);
        EXPECT_EQ(out[0][j], untouched) << "output row 0, cell " << j;
        EXPECT_EQ(turned[5][j], untouched) << "rotated row 5 lies beyond the profiles";
        EXPECT_EQ(out[5][j], untouched) << "output row 5 lies beyond the profiles";
    }
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(out[i][0], untouched) << "output row " << i << ", cell 0";
}

struct Shape {
    int16_t rows;         // profiles: raw rows, cells of the image rows
    int16_t array_limit;  // elevations: raw cells, image rows
};

void PrintTo(const Shape& shape, std::ostream* os)
{
    *os << shape.rows << " profiles of " << shape.array_limit;
}

class Transpose : public testing::TestWithParam<Shape> {};

// Output cell (i, j) equals raw cell (j, i), within grids sized exactly as
// the pipelines size them, so that valgrind sees any step past their ends.
// A single profile stays in place: its rotated and its output grid are that
// one column.
TEST_P(Transpose, OutputCellIsRawCellWithIndicesSwapped)
{
    const auto [rows, array_limit] = GetParam();
    const int16_t height = array_limit > 1500 ? array_limit : int16_t{1500};
    quelltar dem{quelltar::unattended};
    unsigned char** raw = make_grid(dem, &quelltar::raw_array, rows, height);
    unsigned char** turned = make_grid(dem, &quelltar::processed_array, height, rows);
    unsigned char** out = make_grid(dem, &quelltar::mirror_array, height, rows);
    fill_raw(raw, rows, array_limit);
    dem.rotate_array(raw, turned, array_limit, rows);
    dem.reflect_array(turned, out, array_limit, rows);
    for (int i = 1; i <= array_limit; ++i)
        for (int j = 1; j <= rows; ++j)
            ASSERT_EQ(out[i][j], raw_level(j, i)) << "output (" << i << ", " << j << ")";
    for (int i = 1; i <= array_limit; ++i)
        ASSERT_EQ(turned[i][1], raw_level(rows, i)) << "rotated row " << i << " starts east";
}

INSTANTIATE_TEST_SUITE_P(Shapes, Transpose,
                         testing::Values(Shape{1, 1}, Shape{1, 9}, Shape{2, 7}, Shape{5, 3},
                                         Shape{3, 1500}, Shape{1, 1500}, Shape{1500, 2},
                                         Shape{4, 1601}, Shape{1800, 3}));

class EmptyShape : public testing::TestWithParam<Shape> {};

TEST_P(EmptyShape, RotationAndMirroringWriteNoCell)
{
    const auto [rows, array_limit] = GetParam();
    quelltar dem{quelltar::unattended};
    unsigned char** raw = make_grid(dem, &quelltar::raw_array, 3, 1500);
    unsigned char** turned = make_grid(dem, &quelltar::processed_array, 1500, 3);
    unsigned char** out = make_grid(dem, &quelltar::mirror_array, 1500, 3);
    fill_raw(raw, 3, 1500);
    fill(turned, 1500, 3, untouched);
    fill(out, 1500, 3, untouched);
    dem.rotate_array(raw, turned, array_limit, rows);
    dem.reflect_array(turned, out, array_limit, rows);
    for (int i = 0; i <= 1500; ++i)
        for (int j = 0; j <= 3; ++j) {
            ASSERT_EQ(turned[i][j], untouched) << "rotated (" << i << ", " << j << ")";
            ASSERT_EQ(out[i][j], untouched) << "output (" << i << ", " << j << ")";
        }
}

INSTANTIATE_TEST_SUITE_P(NoProfilesOrNoElevations, EmptyShape,
                         testing::Values(Shape{3, 0}, Shape{0, 4}, Shape{0, 0}));

}  // namespace
