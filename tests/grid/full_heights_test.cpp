#include "grid/full_heights.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>

namespace {

using full_heights::code_of;
using full_heights::ElevationRange;

ElevationRange range_of(std::initializer_list<long double> elevations)
{
    ElevationRange range;
    for (const long double e : elevations)
        range.add(e);
    return range;
}

// A true elevation as the reader forms it: a stored integer times the
// header's z resolution (a double), in extended precision.
long double scaled(int stored, double z_resolution)
{
    return stored * static_cast<long double>(z_resolution);
}

struct CodeCase {
    const char* what;
    long double lo;
    long double hi;
    long double elevation;
    std::uint16_t code;
};

TEST(FullHeightCode, FollowsTheFormulaAtEndsHalvesAndInExtendedPrecision)
{
    const CodeCase cases[] = {
        {"lowest elevation", 1000.0L, 2000.0L, 1000.0L, 1},
        {"highest elevation", 1000.0L, 2000.0L, 2000.0L, 65535},
        {"one step per metre", 0.0L, 65534.0L, 12345.0L, 12346},
        {"middle of an even span", 0.0L, 2.0L, 1.0L, 32768},
        // 65534 / 4 = 16383.5 and 3 x 65534 / 4 = 49150.5: halves go up.
        {"a half rounds away from zero", 0.0L, 4.0L, 1.0L, 16385},
        {"another half rounds away from zero", 0.0L, 4.0L, 3.0L, 49152},
        {"just under a half rounds down", 0.0L, 131068.0L, 32766.98L, 16384},
        {"negative elevations", -400.0L, -100.0L, -250.0L, 32768},
        // 9 x 0.1 over 12 x 0.1 is 49150.5 in extended precision and just
        // under it in double precision.
        {"extended precision decides a half", 0.0L, scaled(12, 0.1), scaled(9, 0.1), 49152},
        // 7.5 x 65534 / 30 is 16383.5 exactly; 65534 / 30 first rounds it down.
        {"multiplied before it is divided", 0.0L, 30.0L, 7.5L, 16385},
        {"below the range", 0.0L, 10.0L, -3.0L, 1},
        {"above the range", 0.0L, 10.0L, 13.0L, 65535},
    };
    for (const auto& c : cases)
        EXPECT_EQ(code_of(c.elevation, range_of({c.lo, c.hi})), c.code) << c.what;
}

TEST(FullHeightCode, FlatRangeGivesOneAndEmptyRangeGivesNoData)
{
    EXPECT_EQ(code_of(1234.5L, range_of({1234.5L, 1234.5L})), 1);
    EXPECT_EQ(code_of(0.0L, range_of({0.0L})), 1);
    EXPECT_EQ(code_of(100.0L, ElevationRange{}), full_heights::no_data_code);
}

TEST(ElevationRange, HoldsSmallestAndLargestOverTilesInAnyOrder)
{
    ElevationRange west = range_of({500.0L, 120.25L, 880.0L});
    ElevationRange east = range_of({950.5L, 300.0L});
    ElevationRange empty;
    west.add(empty);
    EXPECT_EQ(west.lowest(), 120.25L);
    EXPECT_EQ(west.highest(), 880.0L);
    ElevationRange both;
    both.add(east);
    both.add(west);
    EXPECT_FALSE(both.empty());
    EXPECT_EQ(both.lowest(), 120.25L);
    EXPECT_EQ(both.highest(), 950.5L);
    // The first elevation sets both ends, whatever their zero value was.
    const ElevationRange high = range_of({2000.0L, 3000.0L});
    EXPECT_EQ(high.lowest(), 2000.0L);
    const ElevationRange deep = range_of({-20.0L, -10.0L});
    EXPECT_EQ(deep.highest(), -10.0L);
    EXPECT_TRUE(ElevationRange{}.empty());
}

TEST(FillValue, IsExactlyMinus9999BelowTheHeaderMinimum)
{
    struct {
        long double elevation;
        long double header_minimum;
        bool fill;
    } const cases[] = {
        {-9999.0L, 0.0L, true},
        {-9999.0L, -9998.5L, true},
        {-9999.0L, -9999.0L, false},   // the header says it is a real elevation
        {-9999.0L, -10000.0L, false},
        {-9998.0L, 0.0L, false},
        {-9999.01L, 0.0L, false},
        {9999.0L, 10000.0L, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(full_heights::is_fill_value(c.elevation, c.header_minimum), c.fill)
            << c.elevation << " under a header minimum of " << c.header_minimum;
}

TEST(FullHeightVoid, IsTheVoidMarkerStoredOrTheFillValueRead)
{
    struct {
        std::int16_t stored;
        long double elevation;
        long double header_minimum;
        bool is_void;
    } const cases[] = {
        {-32767, -32767.0L, -100.0L, true},
        {-32767, -327.67L, -400.0L, true},  // a void whose true elevation lies in range
        {-9999, -9999.0L, 0.0L, true},
        {-19998, -9999.0L, 0.0L, true},     // read as a true elevation in half metres
        {-9999, -99.99L, -200.0L, false},   // the stored integer of a true elevation
        {-32766, -32766.0L, -40000.0L, false},
        {1500, 1500.0L, 1000.0L, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(full_heights::is_void(c.stored, c.elevation, c.header_minimum), c.is_void)
            << c.stored << " read as " << c.elevation;
}

TEST(FullHeightPixel, IsBlue255GreenLowByteRedHighByte)
{
    using Pixel = std::array<unsigned char, 3>;
    EXPECT_EQ(full_heights::tga_pixel(full_heights::no_data_code), (Pixel{0xFF, 0x00, 0x00}));
    EXPECT_EQ(full_heights::tga_pixel(1), (Pixel{0xFF, 0x01, 0x00}));
    EXPECT_EQ(full_heights::tga_pixel(0x1234), (Pixel{0xFF, 0x34, 0x12}));
    EXPECT_EQ(full_heights::tga_pixel(65535), (Pixel{0xFF, 0xFF, 0xFF}));
}

}  // namespace
