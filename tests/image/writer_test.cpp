#include "frontend/quelltar.h"
#include "support/run_program.h"

#include "support/dem_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// An output grid as the program keeps it: a row table indexed from 1, each
// row's cells indexed from 1; index 0 of the table and of each row is unused.
template <typename Cell>
class BasicGrid {
public:
    using Cells = std::vector<Cell>;
    // `cells[i][j]` is grid row i + 1, cell j + 1.
    explicit BasicGrid(const std::vector<Cells>& cells)
    {
        rows_.push_back(Cells(1, 0));
        for (const Cells& row : cells) {
            Cells stored(1, 0);
            stored.insert(stored.end(), row.begin(), row.end());
            rows_.push_back(stored);
        }
        for (Cells& row : rows_)
            table_.push_back(row.data());
    }
    Cell** table() { return table_.data(); }

private:
    std::vector<Cells> rows_;
    std::vector<Cell*> table_;
};
using Grid = BasicGrid<unsigned char>;
using CodeGrid = BasicGrid<uint16_t>;
using Codes = std::vector<uint16_t>;

Bytes to_bytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// Writes a header of height r and width c and then the pixels through
// `pixels`, as the pipelines do, and returns the file.
template <typename Pixels>
Bytes written_file(int16_t r, int16_t c, Pixels pixels,
                   quelltar::Image_Format format = quelltar::Image_Format::tga)
{
    testsupport::TempDir dir;
    const auto path = dir / "out.tga";
    quelltar dem{quelltar::unattended};
    dem.outfileName = path.string();
    dem.plan.format = format;
    dem.outfile1.open(path, std::ios::out | std::ios::binary | std::ios::trunc);
    dem.WriteHeaderData(dem.outfile1, r, c);
    pixels(dem);
    dem.outfile1.close();
    return to_bytes(testsupport::read_file(path));
}

// The image of the grid's first r rows and c cells.
template <typename Cell>
Bytes write_image(int16_t r, int16_t c, BasicGrid<Cell>& grid)
{
    return written_file(
        r, c, [&](quelltar& dem) { dem.Write_to_File(dem.outfile1, r, c, grid.table()); });
}

// The same image written from a raw grid, one row per profile: image row i
// is cell i of every raw row.
template <typename Cell>
Bytes write_columns_image(int16_t r, int16_t c, BasicGrid<Cell>& raw_grid)
{
    return written_file(r, c, [&](quelltar& dem) {
        dem.Write_Columns_to_File(dem.outfile1, r, c, raw_grid.table());
    });
}

Bytes header_of(const Bytes& file)
{
    return Bytes(file.begin(), file.begin() + std::min<std::size_t>(18, file.size()));
}

Bytes pixels_of(const Bytes& file)
{
    return file.size() <= 18 ? Bytes{} : Bytes(file.begin() + 18, file.end());
}

// The header of a type 2, 24-bit image with the four size bytes given.
Bytes header_with_size(unsigned char w1, unsigned char w2, unsigned char h1, unsigned char h2)
{
    return {0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
            0x00, 0x00, 0x00, w1,   w2,   h1,   h2,   0x18, 0x00};
}

TEST(TgaWriter, WorkedExampleOfTwoProfilesIsThirtySixBytes)
{
    // Output grid rows south to north: levels (0, 2), (1, 100), (254, no-data).
    Grid grid({{0, 2}, {1, 100}, {254, 255}});
    const Bytes expected = {
        0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x02, 0x00, 0x03, 0x00, 0x18, 0x00,                                     // header
        0xFF, 0xFF, 0x00, 0xFF, 0xFE, 0x01,                                     // south row
        0xFF, 0xFF, 0x00, 0xFF, 0x9C, 0x63,                                     // middle row
        0xFF, 0x02, 0xFD, 0xFF, 0xFF, 0xFF,                                     // north row
    };
    EXPECT_EQ(write_image(3, 2, grid), expected);
}

struct HeaderSizeCase {
    int16_t height;
    int16_t width;
    Bytes size_bytes;  // header bytes 12 to 15: width low, high, height low, high
};

void PrintTo(const HeaderSizeCase& size, std::ostream* os)
{
    *os << size.width << " x " << size.height;
}

class TgaHeaderSize : public testing::TestWithParam<HeaderSizeCase> {};

TEST_P(TgaHeaderSize, WidthThenHeightLittleEndianInBytesTwelveToFifteen)
{
    const HeaderSizeCase& size = GetParam();
    testsupport::TempDir dir;
    const auto path = dir / "header.tga";
    quelltar dem{quelltar::unattended};
    dem.outfile1.open(path, std::ios::out | std::ios::binary | std::ios::trunc);
    dem.WriteHeaderData(dem.outfile1, size.height, size.width);
    dem.outfile1.close();
    const Bytes& s = size.size_bytes;
    EXPECT_EQ(to_bytes(testsupport::read_file(path)), header_with_size(s[0], s[1], s[2], s[3]));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, TgaHeaderSize,
    testing::Values(HeaderSizeCase{1201, 300, {0x2C, 0x01, 0xB1, 0x04}},
                    HeaderSizeCase{3, 2, {0x02, 0x00, 0x03, 0x00}},
                    HeaderSizeCase{255, 256, {0x00, 0x01, 0xFF, 0x00}},
                    HeaderSizeCase{10, 13, {0x0D, 0x00, 0x0A, 0x00}},
                    HeaderSizeCase{32767, 1500, {0xDC, 0x05, 0xFF, 0x7F}},
                    HeaderSizeCase{0, 0, {0x00, 0x00, 0x00, 0x00}}),
    [](const testing::TestParamInfo<HeaderSizeCase>& info) {
        return "Width" + std::to_string(info.param.width) + "Height" +
               std::to_string(info.param.height);
    });

struct PixelCase {
    unsigned char level;
    Bytes pixel;  // blue, green, red as they stand in the file
};

void PrintTo(const PixelCase& pixel, std::ostream* os)
{
    *os << "level " << static_cast<int>(pixel.level);
}

class TgaPixel : public testing::TestWithParam<PixelCase> {};

TEST_P(TgaPixel, LevelBecomesBlueGreenRed)
{
    Grid grid(std::vector<Bytes>{Bytes{GetParam().level}});
    const Bytes file = write_image(1, 1, grid);
    EXPECT_EQ(file.size(), 21u);
    EXPECT_EQ(pixels_of(file), GetParam().pixel);
}

// Height red x 256 + green: 255 for levels 0 and 1, v x 255 from 2 to 254,
// and white (65535) for the no-data value.
INSTANTIATE_TEST_SUITE_P(Levels, TgaPixel,
                         testing::Values(PixelCase{0, {0xFF, 0xFF, 0x00}},
                                         PixelCase{1, {0xFF, 0xFF, 0x00}},
                                         PixelCase{2, {0xFF, 0xFE, 0x01}},
                                         PixelCase{127, {0xFF, 0x81, 0x7E}},
                                         PixelCase{243, {0xFF, 0x0D, 0xF2}},
                                         PixelCase{246, {0xFF, 0x0A, 0xF5}},
                                         PixelCase{253, {0xFF, 0x03, 0xFC}},
                                         PixelCase{254, {0xFF, 0x02, 0xFD}},
                                         PixelCase{255, {0xFF, 0xFF, 0xFF}}),
                         [](const testing::TestParamInfo<PixelCase>& info) {
                             return "Level" + std::to_string(info.param.level);
                         });

struct ColumnsCase {
    int16_t height;  // image rows, the cells of each raw row written
    int16_t width;   // image columns, the raw rows
};

void PrintTo(const ColumnsCase& size, std::ostream* os)
{
    *os << size.width << " x " << size.height;
}

class TgaColumns : public testing::TestWithParam<ColumnsCase> {};

// Sizes around the bands of image rows and the tiles of raw rows the
// transpose works in, and images of several blocks; the raw rows carry a
// cell more than is written, and there is a raw row more, both of which
// must stay out of the image.
TEST_P(TgaColumns, RawGridGivesTheImageOfItsTranspose)
{
    const auto [height, width] = GetParam();
    const auto level = [](int profile, int cell) {
        return static_cast<unsigned char>((profile * 7 + cell * 13) % 256);
    };
    std::vector<Bytes> raw(width + 1, Bytes(height + 1, 99));
    std::vector<Bytes> image(height, Bytes(width));
    for (int j = 0; j < width; ++j)
        for (int i = 0; i < height; ++i)
            raw[j][i] = image[i][j] = level(j, i);
    Grid raw_grid(raw);
    Grid image_grid(image);
    EXPECT_EQ(write_columns_image(height, width, raw_grid), write_image(height, width, image_grid));
}

INSTANTIATE_TEST_SUITE_P(Sizes, TgaColumns,
                         testing::Values(ColumnsCase{1, 1}, ColumnsCase{3, 2}, ColumnsCase{64, 16},
                                         ColumnsCase{65, 17}, ColumnsCase{130, 33},
                                         ColumnsCase{1000, 100}, ColumnsCase{70, 3000}),
                         [](const testing::TestParamInfo<ColumnsCase>& info) {
                             return "Width" + std::to_string(info.param.width) + "Height" +
                                    std::to_string(info.param.height);
                         });

// A 16-bit height code goes into the pixel whole: blue 255, green its low
// byte, red its high byte, with no level rule between (code 0 stays 0, the
// no-data code of full heights, and 0xFFFF is no white pixel of no-data).
TEST(TgaWriter, HeightCodesBecomeBlueThenLowByteThenHighByte)
{
    const std::vector<Codes> image = {{0, 1, 255}, {0x0A0D, 0x1234, 0xFFFF}};
    const Bytes expected = {0xFF, 0x00, 0x00, 0xFF, 0x01, 0x00, 0xFF, 0xFF, 0x00,
                            0xFF, 0x0D, 0x0A, 0xFF, 0x34, 0x12, 0xFF, 0xFF, 0xFF};
    CodeGrid grid(image);
    std::vector<Codes> raw(3, Codes(3, 0x5555));
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j)
            raw[j][i] = image[i][j];
    CodeGrid raw_grid(raw);
    EXPECT_EQ(pixels_of(write_image(2, 3, grid)), expected);
    EXPECT_EQ(pixels_of(write_columns_image(2, 3, raw_grid)), expected);
    EXPECT_EQ(header_of(write_image(2, 3, grid)), header_with_size(3, 0, 2, 0));
}

// Codes through the transpose of whole tiles and bands, over several
// blocks: the raw grid's image equals its transpose's.
TEST(TgaWriter, RawGridOfCodesGivesTheImageOfItsTranspose)
{
    const int16_t height = 150, width = 700;
    std::vector<Codes> raw(width + 1, Codes(height + 1, 0x9999));
    std::vector<Codes> image(height, Codes(width));
    for (int j = 0; j < width; ++j)
        for (int i = 0; i < height; ++i)
            raw[j][i] = image[i][j] = static_cast<uint16_t>(j * 331 + i * 7919);
    CodeGrid raw_grid(raw);
    CodeGrid image_grid(image);
    EXPECT_EQ(write_columns_image(height, width, raw_grid), write_image(height, width, image_grid));
}

TEST(TgaWriter, AllNoDataGridGivesOnlyWhitePixels)
{
    const int16_t height = 4, width = 5;
    Grid grid(std::vector<Bytes>(height, Bytes(width, 255)));
    const Bytes file = write_image(height, width, grid);
    EXPECT_EQ(header_of(file), header_with_size(width, 0, height, 0));
    EXPECT_EQ(pixels_of(file), Bytes(3 * height * width, 0xFF));
}

struct EmptySizeCase {
    int16_t height;
    int16_t width;
};

void PrintTo(const EmptySizeCase& size, std::ostream* os)
{
    *os << size.width << " x " << size.height;
}

class TgaEmptyImage : public testing::TestWithParam<EmptySizeCase> {};

TEST_P(TgaEmptyImage, ZeroWidthOrHeightGivesTheHeaderAlone)
{
    Grid grid({{7, 8, 9}, {10, 11, 12}});
    const auto [height, width] = GetParam();
    const Bytes file = write_image(height, width, grid);
    EXPECT_EQ(file, header_with_size(static_cast<unsigned char>(width), 0,
                                     static_cast<unsigned char>(height), 0));
}

INSTANTIATE_TEST_SUITE_P(Sizes, TgaEmptyImage,
                         testing::Values(EmptySizeCase{0, 3}, EmptySizeCase{2, 0},
                                         EmptySizeCase{0, 0}),
                         [](const testing::TestParamInfo<EmptySizeCase>& info) {
                             return "Width" + std::to_string(info.param.width) + "Height" +
                                    std::to_string(info.param.height);
                         });

TEST(TgaWriter, LevelsZeroAndOneGiveIdenticalPixels)
{
    Grid grid({{0, 1}, {1, 0}});
    const Bytes pixels = pixels_of(write_image(2, 2, grid));
    ASSERT_EQ(pixels.size(), 12u);
    for (std::size_t p = 3; p < pixels.size(); p += 3)
        EXPECT_EQ(Bytes(pixels.begin() + p, pixels.begin() + p + 3),
                  Bytes(pixels.begin(), pixels.begin() + 3))
            << "pixel " << p / 3;
}

TEST(TgaWriter, LineFeedAndCarriageReturnBytesAreWrittenAsOneByteEach)
{
    // A width of 10 and height of 13 put 0x0A and 0x0D into the header; level
    // 246 has the green byte 0x0A and level 243 the green byte 0x0D.
    const int16_t height = 13, width = 10;
    std::vector<Bytes> cells(height, Bytes(width, 246));
    for (Bytes& row : cells)
        row[0] = 243;
    Grid grid(cells);
    const Bytes file = write_image(height, width, grid);
    ASSERT_EQ(file.size(), 18u + 3 * height * width);
    EXPECT_EQ(header_of(file), header_with_size(0x0A, 0x00, 0x0D, 0x00));
    for (int i = 0; i < height; ++i) {
        const std::size_t row = 18 + 3 * width * i;
        EXPECT_EQ(Bytes(file.begin() + row, file.begin() + row + 6),
                  (Bytes{0xFF, 0x0D, 0xF2, 0xFF, 0x0A, 0xF5}))
            << "image row " << i;
    }
}

TEST(TgaWriter, GridRowOneIsWrittenFirstAndEachRowRunsFromCellOne)
{
    // Every cell its own level: row i, cell j holds 10 x i + j.
    const int16_t height = 3, width = 4;
    std::vector<Bytes> cells;
    for (int i = 1; i <= height; ++i) {
        Bytes row;
        for (int j = 1; j <= width; ++j)
            row.push_back(static_cast<unsigned char>(10 * i + j));
        cells.push_back(row);
    }
    Grid grid(cells);
    const Bytes pixels = pixels_of(write_image(height, width, grid));
    ASSERT_EQ(pixels.size(), 3u * height * width);
    for (int i = 1; i <= height; ++i)
        for (int j = 1; j <= width; ++j) {
            const std::size_t p = 3 * ((i - 1) * width + (j - 1));
            EXPECT_EQ(pixels[p + 2] * 256 + pixels[p + 1], (10 * i + j) * 255)
                << "grid row " << i << ", cell " << j;
        }
}

TEST(TgaWriter, OnlyTheRequestedRowsAndCellsAreWritten)
{
    // The grid is larger than the image; the cells outside it must not leak in.
    Grid grid({{2, 3, 99}, {4, 5, 99}, {99, 99, 99}});
    const Bytes pixels = pixels_of(write_image(2, 2, grid));
    const Bytes expected = {0xFF, 0xFE, 0x01, 0xFF, 0xFD, 0x02,
                            0xFF, 0xFC, 0x03, 0xFF, 0xFB, 0x04};
    EXPECT_EQ(pixels, expected);
}

TEST(TgaWriter, FailedWriteThrowsAFailureNamingTheOutput)
{
    quelltar dem{quelltar::unattended};
    dem.outfileName = "/dev/full";
    dem.outfile1.open("/dev/full", std::ios::out | std::ios::binary);
    ASSERT_TRUE(dem.outfile1.is_open());
    Grid grid(std::vector<Bytes>(2, Bytes(3, 100)));
    try {
        dem.WriteHeaderData(dem.outfile1, 2, 3);
        dem.Write_to_File(dem.outfile1, 2, 3, grid.table());
        FAIL() << "writing to /dev/full raised no failure";
    } catch (const quelltar::Failure& failure) {
        EXPECT_NE(std::string(failure.what()).find("/dev/full"), std::string::npos)
            << failure.what();
    }
}

// The codes of a TGA, red x 256 + green, its rows turned north first; and
// the samples of a PGM, its rows as they stand (north first).
Codes tga_codes_from_north(const Bytes& tga)
{
    const int width = tga[12] | tga[13] << 8;
    const int height = tga[14] | tga[15] << 8;
    Codes codes;
    for (int y = height - 1; y >= 0; --y)
        for (int x = 0; x < width; ++x) {
            const std::size_t at = 18 + 3 * (static_cast<std::size_t>(y) * width + x);
            codes.push_back(static_cast<uint16_t>(tga[at + 2] << 8 | tga[at + 1]));
        }
    return codes;
}

Codes pgm_samples(const Bytes& pgm, int width, int height)
{
    const std::string header =
        "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n65535\n";
    EXPECT_EQ(std::string(pgm.begin(), pgm.begin() + std::min(pgm.size(), header.size())), header);
    Codes codes;
    for (std::size_t at = header.size(); at + 1 < pgm.size(); at += 2)
        codes.push_back(static_cast<uint16_t>(pgm[at] << 8 | pgm[at + 1]));
    return codes;
}

// Rows and cells that every writing road splits: more rows than a band of
// a raw grid's columns or a stitch's band, more cells than a tile of
// profiles; every level and code different by row and by cell, no-data
// and levels 0 and 1 among them.
constexpr int16_t tall = 70, wide = 20, stitch_band = 16;

unsigned char level_at(int i, int j)
{
    return (i == 3 && j == 5) ? quelltar::no_data : static_cast<unsigned char>((i * 7 + j * 3) % 255);
}

uint16_t code_at(int i, int j)
{
    return static_cast<uint16_t>(i * 521 + j * 13 + (i == 2 ? 0xFF00 : 0));
}

struct Road {
    const char* name;
    std::function<void(quelltar&)> write;
};

void PrintTo(const Road& road, std::ostream* os)
{
    *os << road.name;
}

template <typename Cell>
BasicGrid<Cell> grid_of(Cell (*cell)(int, int), bool raw)
{
    std::vector<std::vector<Cell>> rows(raw ? wide : tall, std::vector<Cell>(raw ? tall : wide));
    for (int i = 1; i <= tall; ++i)
        for (int j = 1; j <= wide; ++j)
            (raw ? rows[j - 1][i - 1] : rows[i - 1][j - 1]) = cell(i, j);
    return BasicGrid<Cell>(rows);
}

const Road roads[] = {
    {"LevelRows",
     [](quelltar& dem) {
         auto grid = grid_of<unsigned char>(level_at, false);
         dem.Write_to_File(dem.outfile1, tall, wide, grid.table());
     }},
    {"CodeRows",
     [](quelltar& dem) {
         auto grid = grid_of<uint16_t>(code_at, false);
         dem.Write_to_File(dem.outfile1, tall, wide, grid.table());
     }},
    {"LevelColumns",
     [](quelltar& dem) {
         auto raw = grid_of<unsigned char>(level_at, true);
         dem.Write_Columns_to_File(dem.outfile1, tall, wide, raw.table());
     }},
    {"CodeColumns",
     [](quelltar& dem) {
         auto raw = grid_of<uint16_t>(code_at, true);
         dem.Write_Columns_to_File(dem.outfile1, tall, wide, raw.table());
     }},
    {"LevelBands",
     [](quelltar& dem) {
         Grid band(std::vector<Bytes>(stitch_band, Bytes(wide, 0)));
         dem.Write_Bands_to_File(dem.outfile1, tall, wide, band.table(), stitch_band,
                                 [&](int first, int count) {
                                     for (int k = 1; k <= count; ++k)
                                         for (int j = 1; j <= wide; ++j)
                                             band.table()[k][j] = level_at(first + k - 1, j);
                                 });
     }},
    {"CodeBands",
     [](quelltar& dem) {
         CodeGrid band(std::vector<Codes>(stitch_band, Codes(wide, 0)));
         dem.Write_Bands_to_File(dem.outfile1, tall, wide, band.table(), stitch_band,
                                 [&](int first, int count) {
                                     for (int k = 1; k <= count; ++k)
                                         for (int j = 1; j <= wide; ++j)
                                             band.table()[k][j] = code_at(first + k - 1, j);
                                 });
     }},
};

class HeightImageRoads : public ::testing::TestWithParam<Road> {};

// Each road of the frame writes a PGM (whose samples the PNG encoder takes
// alike) of the TGA's codes, rows from the north.
TEST_P(HeightImageRoads, PgmSamplesAreTheTgasCodesFromTheNorth)
{
    const Bytes tga = written_file(tall, wide, GetParam().write);
    const Bytes pgm = written_file(tall, wide, GetParam().write, quelltar::Image_Format::pgm);
    ASSERT_EQ(tga.size(), 18u + 3u * tall * wide);
    EXPECT_EQ(pgm_samples(pgm, wide, tall), tga_codes_from_north(tga));
}

INSTANTIATE_TEST_SUITE_P(Roads, HeightImageRoads, ::testing::ValuesIn(roads),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
