#include "support/dem_writer.h"
#include "support/run_program.h"

#include "frontend/quelltar.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

constexpr int N = 255;  // the no-data value in a cell

using Row10 = std::array<int, 10>;

// A grid held by the object (as its first output grid) with rows 1 to
// `rows` of `cells` cells each, cells 1 to `cells` set from `values`.
unsigned char** output_grid(quelltar& dem, int16_t rows, int16_t cells)
{
    dem.mirror_array = dem.New_Row_Table(rows, cells);
    dem.allocate(dem.mirror_array, rows, cells);
    return dem.mirror_array;
}

template <typename Values>
void set_row(unsigned char* row, const Values& values)
{
    int j = 1;
    for (const int v : values)
        row[j++] = static_cast<unsigned char>(v);
}

Row10 row_of(const unsigned char* row)
{
    Row10 cells{};
    for (int j = 1; j <= 10; ++j)
        cells[j - 1] = row[j];
    return cells;
}

struct EdgeCase {
    const char* name;
    Row10 input;
    int16_t lead;
    int16_t lag;
    Row10 after_lead;  // after the lead stretch alone (the input where lead is 0)
    Row10 after_both;  // after the lag stretch too
};

void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

class TenCellRow : public testing::TestWithParam<EdgeCase> {};

TEST_P(TenCellRow, CountsThenStretchesAsTheRowDemands)
{
    const EdgeCase& c = GetParam();
    quelltar dem{quelltar::unattended};
    unsigned char** grid = output_grid(dem, 2, 10);
    set_row(grid[1], c.input);
    set_row(grid[2], c.input);

    const int16_t lead = dem.Find_Lead_Index(grid, 1, 10);
    const int16_t lag = dem.Find_Lag_Index(grid, 1, 10, lead);
    EXPECT_EQ(lead, c.lead);
    EXPECT_EQ(lag, c.lag);
    EXPECT_EQ(row_of(grid[1]), c.input) << "counting leaves the row alone";

    if (lead > 0)
        dem.Stretch_Lead_End(grid, 10, lead, 1);
    EXPECT_EQ(row_of(grid[1]), c.after_lead);
    if (lag > 0)
        dem.Stretch_Lag_End(grid, 10, lag, 1);
    EXPECT_EQ(row_of(grid[1]), c.after_both);
    EXPECT_EQ(row_of(grid[2]), c.input) << "only the row named is rewritten";
    EXPECT_EQ(grid[1][0], N) << "cell 0 is read, never written";
}

INSTANTIATE_TEST_SUITE_P(
    EdgeRuns, TenCellRow,
    testing::Values(
        EdgeCase{"LeadingRunOfThree",
                 {N, N, N, 10, 20, 30, 40, 50, 60, 70}, 3, 0,
                 {10, 20, 20, 30, 40, 40, 50, 50, 60, 70},
                 {10, 20, 20, 30, 40, 40, 50, 50, 60, 70}},
        EdgeCase{"TrailingRunOfTwo",
                 {10, 20, 30, 40, 50, 60, 70, 80, N, N}, 0, 2,
                 {10, 20, 30, 40, 50, 60, 70, 80, N, N},
                 {10, 20, 30, 40, 40, 50, 60, 70, 80, 80}},
        EdgeCase{"RunsAtBothEnds",
                 {N, N, N, 10, 20, 30, 40, 50, N, N}, 3, 2,
                 {10, 20, 20, 30, 40, 40, 50, 50, N, N},
                 {10, 20, 20, 30, 30, 40, 40, 50, 50, 50}},
        EdgeCase{"LongLeadKeepsNoDataAtTheEnd",
                 {N, N, N, N, N, 10, 20, 30, N, N}, 5, 2,
                 {10, 10, 20, 20, 30, 30, 30, N, N, N},
                 {10, 10, 20, 20, 20, 30, 30, 30, N, N}},
        EdgeCase{"HoleCountsIntoTheLagAndStays",
                 {10, 20, N, 40, 50, 60, 70, 80, 90, N}, 0, 2,
                 {10, 20, N, 40, 50, 60, 70, 80, 90, N},
                 {10, 20, N, 40, 40, 50, 60, 70, 80, 80}},
        EdgeCase{"LagOverHalfCopiesCellZeroIntoCellOne",
                 {10, 20, 30, 40, N, N, N, N, N, N}, 0, 6,
                 {10, 20, 30, 40, N, N, N, N, N, N},
                 {N, 10, 10, 20, 20, 20, 30, 30, 40, 40}},
        EdgeCase{"OnlyTheLastCellHoldsAnElevation",
                 {N, N, N, N, N, N, N, N, N, 70}, 9, 0,
                 {70, 70, 70, 70, 70, 70, 70, 70, 70, 70},
                 {70, 70, 70, 70, 70, 70, 70, 70, 70, 70}},
        EdgeCase{"AllNoDataStaysAllNoData",
                 {N, N, N, N, N, N, N, N, N, N}, 10, 0,
                 {N, N, N, N, N, N, N, N, N, N},
                 {N, N, N, N, N, N, N, N, N, N}},
        EdgeCase{"NoNoDataLeavesTheRowUnchanged",
                 {7, 3, 9, 254, 0, 1, 60, 2, 8, 5}, 0, 0,
                 {7, 3, 9, 254, 0, 1, 60, 2, 8, 5},
                 {7, 3, 9, 254, 0, 1, 60, 2, 8, 5}}),
    [](const testing::TestParamInfo<EdgeCase>& info) { return std::string(info.param.name); });

// The source cell each stretch picks, done the way a 53-bit double would
// do it, to show that a case tells the extended format apart from double.
int lead_source_in_double(int j, int rows, int lead_index)
{
    const double q = static_cast<double>(j) / rows;
    const double p = q * static_cast<double>(rows - lead_index - 1);
    return static_cast<int>(p + static_cast<double>(lead_index + 1));
}

int lag_source_in_double(int j, int rows, int lag_index)
{
    const double q = static_cast<double>(j + 1) / rows;
    return static_cast<int>(q * static_cast<double>(rows - lag_index));
}

// The source index is read back from the cell: each cell k holds k, and
// cell 0 holds 0 here so that a source of 0 can be told apart too.
unsigned char* indexed_row(quelltar& dem, int16_t rows)
{
    unsigned char* row = output_grid(dem, 1, rows)[1];
    for (int k = 0; k <= rows; ++k)
        row[k] = static_cast<unsigned char>(k);
    return row;
}

struct Rounding {
    const char* name;
    bool lead;      // which stretch
    int16_t rows;   // row length
    int16_t count;  // lead_index or lag_index
    int cell;       // the cell examined
    int source;     // the cell it takes in the extended format
    bool double_differs;
};

void PrintTo(const Rounding& r, std::ostream* os) { *os << r.name; }

class RoundingBoundary : public testing::TestWithParam<Rounding> {};

TEST_P(RoundingBoundary, ExtendedFormatPicksTheSourceCell)
{
    const Rounding& r = GetParam();
    quelltar dem{quelltar::unattended};
    unsigned char* row = indexed_row(dem, r.rows);
    if (r.lead)
        dem.Stretch_Lead_End(dem.mirror_array, r.rows, r.count, 1);
    else
        dem.Stretch_Lag_End(dem.mirror_array, r.rows, r.count, 1);
    EXPECT_EQ(row[r.cell], r.source);

    const int in_double = r.lead ? lead_source_in_double(r.cell, r.rows, r.count)
                                 : lag_source_in_double(r.cell, r.rows, r.count);
    if (r.double_differs)
        EXPECT_NE(in_double, r.source) << "the case would not catch double arithmetic";
    else
        EXPECT_EQ(in_double, r.source);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RoundingBoundary,
    testing::Values(
        // 60 / 84 x 77 + 7 lies a hair below 62 in the extended format.
        Rounding{"Lead84By6Cell60TakesCell61", true, 84, 6, 60, 61, true},
        // 20 / 28 x 21 lies a hair below 15.
        Rounding{"Lag28By7Cell19TakesCell14", false, 28, 7, 19, 14, true},
        // 2 / 82 x 41: the product is exactly the row length; the rounded
        // quotient leaves it just below 1.
        Rounding{"Lag82By41Cell1TakesCell0", false, 82, 41, 1, 0, true},
        // 2 / 98 x 49: the same boundary, rounded the other way.
        Rounding{"Lag98By49Cell1TakesCell1", false, 98, 49, 1, 1, true},
        // 2 / 10 x 5 reaches 1 in both formats: it tells a rule that sends
        // every such boundary to cell 0 apart from the rounding.
        Rounding{"Lag10By5Cell1TakesCell1", false, 10, 5, 1, 1, false}),
    [](const testing::TestParamInfo<Rounding>& info) { return std::string(info.param.name); });

// Row length 1201 (a one-degree DEM at three arc-seconds): every source
// cell equals the exact quotient, for every cell and every count. Cells
// hold k mod 251 in one run and k / 251 in another, so that the source
// index is known although a cell holds one byte.
class ExactForRowOf1201 : public testing::TestWithParam<bool> {};

TEST_P(ExactForRowOf1201, EverySourceCellIsTheExactQuotient)
{
    constexpr int16_t rows = 1201;
    constexpr int base = 251;
    const bool lead = GetParam();
    quelltar dem{quelltar::unattended};
    unsigned char* row = output_grid(dem, 1, rows)[1];
    for (int16_t count = lead ? 0 : 1; count < rows; ++count) {
        std::vector<int> source(rows + 1, 0);
        for (const int digit : {1, base}) {
            for (int k = 0; k <= rows; ++k)
                row[k] = static_cast<unsigned char>(k / digit % base);
            if (lead)
                dem.Stretch_Lead_End(dem.mirror_array, rows, count, 1);
            else
                dem.Stretch_Lag_End(dem.mirror_array, rows, count, 1);
            for (int j = 1; j <= rows; ++j)
                source[j] += row[j] * digit;
        }
        for (int j = 1; j <= rows; ++j) {
            const int exact = lead ? j * (rows - count - 1) / rows + count + 1
                                   : (j + 1) * (rows - count) / rows;
            ASSERT_EQ(source[j], exact) << "cell " << j << ", count " << count;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothStretches, ExactForRowOf1201, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Lead" : "Lag");
                         });

struct Chop {
    const char* name;
    int16_t array_limit;
    int16_t expected_limit;
};

void PrintTo(const Chop& c, std::ostream* os) { *os << c.name; }

class ChopFirstRow : public testing::TestWithParam<Chop> {};

// Rows P, Q, R, ... of four cells: row r holds r, r + 10, r + 20, r + 30,
// and row 0 and cell 0 hold markers that must stay.
TEST_P(ChopFirstRow, LaterRowsMoveDownByOne)
{
    const Chop& c = GetParam();
    constexpr int16_t cells = 4;
    constexpr unsigned char row0 = 201;
    quelltar dem{quelltar::unattended};
    unsigned char** grid = output_grid(dem, 4, cells);
    for (int j = 0; j <= cells; ++j)
        grid[0][j] = row0;
    for (int r = 1; r <= 4; ++r)
        for (int j = 1; j <= cells; ++j)
            grid[r][j] = static_cast<unsigned char>(r + 10 * (j - 1));

    int16_t array_limit = c.array_limit;
    dem.Chop_First_Row(grid, cells, array_limit);
    EXPECT_EQ(array_limit, c.expected_limit);
    for (int r = 1; r <= 4; ++r) {
        const int from = r < c.array_limit ? r + 1 : r;  // rows past the old count stay
        for (int j = 1; j <= cells; ++j)
            EXPECT_EQ(grid[r][j], from + 10 * (j - 1)) << "row " << r << ", cell " << j;
        EXPECT_EQ(grid[r][0], N) << "row " << r << ", cell 0";
    }
    for (int j = 0; j <= cells; ++j)
        EXPECT_EQ(grid[0][j], row0);
}

INSTANTIATE_TEST_SUITE_P(Grids, ChopFirstRow,
                         testing::Values(Chop{"RowsPQRKeepQAndR", 3, 2},
                                         Chop{"FourRows", 4, 3}, Chop{"OneRowLeavesNone", 1, 0},
                                         Chop{"NoRowsStayAtZero", 0, 0}),
                         [](const testing::TestParamInfo<Chop>& info) {
                             return std::string(info.param.name);
                         });

// Four profiles of three elevations with voids (-32767) among them: in the
// output grid the void cells are no-data and count into both runs.
TEST(VoidCells, CountAsNoDataInTheOutputGrid)
{
    constexpr int V = -32767;
    testsupport::TempDir dir;
    const auto path = dir / "voids.dem";
    testsupport::write_file(
        path, testsupport::dem_from_columns({{V, 5, V}, {7, 8, 9}, {10, V, 12}, {13, 14}}, 0, 254));

    quelltar dem{quelltar::unattended};
    dem.colormap_slope = 1;
    dem.colormap_intercept = 0;
    int16_t rows = 4;
    int16_t array_limit = 3;
    dem.raw_array = dem.New_Row_Table(rows, 1500);
    dem.allocate(dem.raw_array, rows, 1500);
    dem.processed_array = dem.New_Row_Table(1500, rows);
    dem.allocate2(dem.processed_array, 1500, rows);
    dem.infile1.open(path);
    ASSERT_TRUE(dem.infile1.is_open());
    dem.More_Common_Functions(dem.infile1, rows, array_limit);
    unsigned char** grid = output_grid(dem, 1500, rows);
    dem.reflect_array(dem.processed_array, grid, array_limit, rows);

    const int expected[3][4] = {{N, 7, 10, 13}, {5, 8, N, 14}, {N, 9, 12, N}};
    const int16_t leads[3] = {1, 0, 1};
    const int16_t lags[3] = {0, 1, 1};
    for (int16_t i = 1; i <= 3; ++i) {
        for (int j = 1; j <= rows; ++j)
            ASSERT_EQ(grid[i][j], expected[i - 1][j - 1]) << "row " << i << ", cell " << j;
        const int16_t lead = dem.Find_Lead_Index(grid, i, rows);
        EXPECT_EQ(lead, leads[i - 1]) << "row " << i;
        EXPECT_EQ(dem.Find_Lag_Index(grid, i, rows, lead), lags[i - 1]) << "row " << i;
    }
}

}  // namespace
