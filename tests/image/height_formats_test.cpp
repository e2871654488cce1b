// Cross-cutting: the 16-bit height images of png_format.cpp and pgm_format.cpp, and the program writing them.
#include "image/pgm_format.h"
#include "image/png_format.h"
#include "threads/thread_pool.h"
#include "frontend/diagnostics.h"
#include "support/run_program.h"
#include "support/tools.h"

#include "support/dem_writer.h"
#include "support/height_field.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <fstream>
#include <ostream>
#include <tuple>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Codes = std::vector<std::vector<uint16_t>>;  // rows north first

// Every row and column differs, and the codes use both bytes (high and low
// unequal, 0, 255, 256, 65535), so a flip, a transpose or swapped bytes
// cannot decode to the same codes.
const Codes asymmetric_codes = {
    {0, 1, 255, 256, 0x1234},
    {65535, 0xFF00, 0x00FF, 0x0A0D, 0x2000},
    {300, 600, 900, 1200, 64770},
};

std::vector<unsigned char> sample_rows(const Codes& codes)
{
    std::vector<unsigned char> bytes;
    for (const auto& row : codes)
        for (uint16_t code : row) {
            bytes.push_back(static_cast<unsigned char>(code >> 8));
            bytes.push_back(static_cast<unsigned char>(code & 0xFF));
        }
    return bytes;
}

// Runs an encoder over whole images: begin, then the rows in two calls
// (the first row alone, then the rest), then finish; the first error.
template <typename Encoder>
unsigned encode(std::streambuf& sink, int width, int height, const unsigned char* rows)
{
    Encoder encoder(sink, width, height);
    unsigned error = encoder.begin();
    const std::size_t row_length = image_format::row_bytes(width);
    if (error == image_format::ok && height > 0)
        error = encoder.write_rows(rows, 1);
    if (error == image_format::ok && height > 1)
        error = encoder.write_rows(rows + row_length, height - 1);
    if (error == image_format::ok)
        error = encoder.finish();
    return error;
}

// /dev/full through a file buffer: the first error of a whole image of
// side x side and the encoder's errno.
template <typename Encoder>
std::pair<unsigned, int> encode_to_full_device(int side)
{
    const std::vector<unsigned char> rows(image_format::row_bytes(side) * side, 0x5A);
    std::filebuf file;
    if (file.open("/dev/full", std::ios::out | std::ios::binary) == nullptr)
        return {image_format::ok, errno};
    Encoder encoder(file, side, side);
    unsigned error = encoder.begin();
    if (error == image_format::ok)
        error = encoder.write_rows(rows.data(), side);
    if (error == image_format::ok)
        error = encoder.finish();
    return {error, encoder.write_errno()};
}

// Four rows offered to an image three high, and an image of three rows
// finished after two: the two errors.
template <typename Encoder>
std::pair<unsigned, unsigned> miscounted_rows(const unsigned char* rows)
{
    std::stringbuf sink;
    Encoder past(sink, 5, 3);
    past.begin();
    const unsigned too_many = past.write_rows(rows, 4);
    Encoder unfinished(sink, 5, 3);
    unfinished.begin();
    unfinished.write_rows(rows, 2);
    return {too_many, unfinished.finish()};
}

struct Format {
    const char* name;
    const char* extension;
    unsigned (*encode)(std::streambuf&, int, int, const unsigned char*);
    std::pair<unsigned, int> (*to_full_device)(int);
    std::pair<unsigned, unsigned> (*miscounted)(const unsigned char*);
};

void PrintTo(const Format& format, std::ostream* out)
{
    *out << format.name;
}

const Format formats[] = {
    {"PNG", ".png", encode<PngEncoder>, encode_to_full_device<PngEncoder>,
     miscounted_rows<PngEncoder>},
    {"PGM", ".pgm", encode<PgmEncoder>, encode_to_full_device<PgmEncoder>,
     miscounted_rows<PgmEncoder>},
};

std::filesystem::path encoded_file(const Format& format, const Codes& codes,
                                   const std::filesystem::path& directory)
{
    const auto path = directory / (std::string("image") + format.extension);
    std::filebuf file;
    file.open(path, std::ios::out | std::ios::binary | std::ios::trunc);
    const auto rows = sample_rows(codes);
    EXPECT_EQ(format.encode(file, static_cast<int>(codes[0].size()),
                            static_cast<int>(codes.size()), rows.data()),
              image_format::ok);
    file.close();
    return path;
}

// The codes as GDAL reads the image, its first row first, in an image of
// the size GDAL reads from its header.
Codes gdal_codes(const std::filesystem::path& image, int width, int height)
{
    const auto raw = image.parent_path() / "gdal.raw";
    const auto run = testsupport::run_shell_script(
        "gdalinfo \"$1\" | grep '^Size is' && exec gdal_translate -q -of ENVI -ot UInt16 \"$1\" \"$2\"",
        {image.string(), raw.string()}, "", image.parent_path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Size is " + std::to_string(width) + ", " + std::to_string(height) + "\n");
    const std::string bytes = testsupport::read_file(raw);
    EXPECT_EQ(bytes.size(), 2u * width * height);
    Codes codes(height, std::vector<uint16_t>(width));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width && 2u * (y * width + x) + 1 < bytes.size(); ++x) {
            const std::size_t at = 2u * (y * width + x);  // ENVI of this machine: low byte first
            codes[y][x] = static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                                static_cast<unsigned char>(bytes[at + 1]) << 8);
        }
    return codes;
}

// The codes as the zlib-only decoder in Python reads the image.
Codes python_codes(const std::filesystem::path& image)
{
    const std::string decoder =
        std::string(QUELLTAR_SOURCE_DIR) + "/tests/image/decode_height_image.py";
    const auto run = testsupport::run_shell_script("exec python3 \"$1\" \"$2\"",
                                                   {decoder, image.string()}, "",
                                                   image.parent_path());
    EXPECT_EQ(run.status, 0) << run.err;
    Codes codes;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream values(line);
        std::vector<uint16_t> row;
        for (unsigned value; values >> value;)
            row.push_back(static_cast<uint16_t>(value));
        codes.push_back(row);
    }
    return codes;
}

class HeightFormats : public ::testing::TestWithParam<Format> {};

TEST_P(HeightFormats, GdalReadsTheCodesRowsFromTheNorth)
{
    REQUIRE_TOOL(testsupport::on_path("gdal_translate"), "gdal_translate");
    testsupport::TempDir dir;
    const auto image = encoded_file(GetParam(), asymmetric_codes, dir.path());
    EXPECT_EQ(gdal_codes(image, 5, 3), asymmetric_codes);
}

TEST_P(HeightFormats, ZlibDecoderReadsTheCodesRowsFromTheNorth)
{
    REQUIRE_TOOL(testsupport::on_path("python3"), "python3");
    testsupport::TempDir dir;
    const auto image = encoded_file(GetParam(), asymmetric_codes, dir.path());
    EXPECT_EQ(python_codes(image), asymmetric_codes);
}

// A width or a height of 0 is refused before a byte is written, so the
// frame can name the output and leave it untouched.
TEST_P(HeightFormats, ImageWithoutPixelsIsRefusedUnwritten)
{
    const unsigned char row[4] = {};
    for (const auto& [width, height] : {std::pair{0, 3}, std::pair{2, 0}, std::pair{0, 0}}) {
        std::stringbuf sink;
        EXPECT_EQ(GetParam().encode(sink, width, height, row), image_format::no_pixels)
            << width << " x " << height;
        EXPECT_EQ(sink.str(), "") << width << " x " << height;
    }
    EXPECT_EQ(diagnostics::image_not_encoded("out.png", image_format::no_pixels, ""),
              "out.png would have no pixels");
}

// /dev/full takes no byte: the failure and its reason reach the caller,
// however much the sink buffered (a small image fails only at the flush).
TEST_P(HeightFormats, FullDeviceGivesWriteFailureWithItsErrno)
{
    for (const int side : {2, 600}) {
        const auto [error, reason] = GetParam().to_full_device(side);
        EXPECT_EQ(error, image_format::write_failed) << side;
        EXPECT_EQ(reason, ENOSPC) << side;
    }
}

TEST_P(HeightFormats, RowsBeyondTheHeightOrMissingAreErrors)
{
    const auto rows = sample_rows(asymmetric_codes);
    const auto [too_many, unfinished] = GetParam().miscounted(rows.data());
    EXPECT_EQ(too_many, image_format::rows_past_height);
    EXPECT_EQ(unfinished, image_format::rows_missing);
}

INSTANTIATE_TEST_SUITE_P(Formats, HeightFormats, ::testing::ValuesIn(formats),
                         [](const auto& info) { return std::string(info.param.name); });

// The codes of a TGA height field, red x 256 + green, its rows turned north
// first (its first row is the bottom one).
Codes tga_codes(const std::string& tga)
{
    const testsupport::TgaHeights field = testsupport::read_tga_heights(tga);
    if (!field.whole)
        return {};
    Codes codes;
    for (auto row = field.rows.rbegin(); row != field.rows.rend(); ++row)
        codes.emplace_back(row->begin(), row->end());
    return codes;
}

// Tiles whose every profile differs and whose rows differ from the north to
// the south: levels 0 and 1 (both code 255), 2, 254, a void (code 65535)
// and a profile shorter than the rest (no-data at its north end); the
// east tile beside the west one for a stitch.
void write_uneven_tiles(const testsupport::TempDir& dir)
{
    testsupport::write_file(
        dir / "west.dem",
        testsupport::dem_from_columns(
            {{0, 1, 2, 3, 4, 5}, {10, 20, -32767, 40, 50, 254}, {100, 90, 80, 70}, {7, 7, 8, 9, 200, 1}},
            0, 254));
    testsupport::write_file(dir / "east.dem",
                            testsupport::dem_from_columns({{5, 6, 7, 8, 9, 10}, {250, 9, 8, 7, 6}},
                                                          0, 254, testsupport::tile_east_of({})));
}

struct ProgramCase {
    const char* label;
    std::vector<std::string> inputs;
};

void PrintTo(const ProgramCase& c, std::ostream* out)
{
    *out << c.label;
}

const ProgramCase program_cases[] = {
    {"Single", {"west.dem"}},
    {"Stitch", {"west.dem", "east.dem"}},
    {"FullSingle", {"--full", "west.dem"}},
    {"FullStitch", {"--full", "west.dem", "east.dem"}},
};

class ProgramHeightImages
    : public ::testing::TestWithParam<std::tuple<Format, ProgramCase>> {
protected:
    // The program's TGA and its image in the format of the case, converted
    // from the same tiles.
    void SetUp() override
    {
        write_uneven_tiles(dir);
        const auto& [format, conversion] = GetParam();
        image = dir / (std::string("out") + format.extension);
        convert(conversion.inputs, "out.tga");
        convert(conversion.inputs, image.filename().string());
        if (HasFatalFailure())
            return;
        tga = tga_codes(testsupport::read_file(dir / "out.tga"));
        ASSERT_GE(tga.size(), 2u);
        ASSERT_NE(tga.front(), tga.back()) << "the north and south rows must differ";
    }

    void convert(std::vector<std::string> arguments, const std::string& output)
    {
        arguments.insert(arguments.begin(), "-q");
        arguments.push_back(output);
        const auto run = testsupport::run_quelltar_with(arguments, dir.path());
        ASSERT_EQ(run.status, 0) << run.err;
    }

    testsupport::TempDir dir;
    std::filesystem::path image;
    Codes tga;
};

TEST_P(ProgramHeightImages, GdalReadsTheTgasCodesRowsFromTheNorth)
{
    REQUIRE_TOOL(testsupport::on_path("gdal_translate"), "gdal_translate");
    EXPECT_EQ(gdal_codes(image, static_cast<int>(tga[0].size()), static_cast<int>(tga.size())),
              tga);
}

TEST_P(ProgramHeightImages, ZlibDecoderReadsTheTgasCodesRowsFromTheNorth)
{
    REQUIRE_TOOL(testsupport::on_path("python3"), "python3");
    EXPECT_EQ(python_codes(image), tga);
}

INSTANTIATE_TEST_SUITE_P(Conversions, ProgramHeightImages,
                         ::testing::Combine(::testing::ValuesIn(formats),
                                            ::testing::ValuesIn(program_cases)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    std::get<1>(info.param).label;
                         });

// The header in the format's own shape, then two bytes a sample, high first.
TEST(PgmFormat, HeaderThenBigEndianSamples)
{
    std::stringbuf sink;
    const auto rows = sample_rows({{0x0102, 0xA0B0}});
    ASSERT_EQ(encode<PgmEncoder>(sink, 2, 1, rows.data()), image_format::ok);
    EXPECT_EQ(sink.str(), std::string("P5\n2 1\n65535\n\x01\x02\xA0\xB0", 17));
}

}  // namespace

namespace {

// An image of several deflate blocks whose rows repeat every third row,
// so that deflate matches reach back across the blocks' edges: a block
// primed with the wrong bytes decodes to other codes.
Codes several_blocks()
{
    constexpr int width = 97;
    const int height = 3 * PngEncoder::block_rows(width) + 5;
    Codes codes(height, std::vector<uint16_t>(width));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            codes[y][x] = static_cast<uint16_t>((x * 7919 + (y % 3) * 104729 + x * (y % 5)) & 0xFFFF);
    codes[height - 1][0] = 0x4321;  // no two rows of the last block are alike
    return codes;
}

std::string png_on_threads(const Codes& codes, int threads)
{
    std::stringbuf sink;
    std::unique_ptr<ThreadPool> pool = threads > 0 ? std::make_unique<ThreadPool>(threads) : nullptr;
    PngEncoder encoder(sink, static_cast<int>(codes[0].size()), static_cast<int>(codes.size()),
                       PngEncoder::Pixels::grey16, pool.get());
    const auto rows = sample_rows(codes);
    EXPECT_EQ(encoder.begin(), image_format::ok);
    // In uneven pieces, as the writer frame's blocks do not meet the
    // deflate blocks' edges.
    const std::size_t row_length = image_format::row_bytes(static_cast<int>(codes[0].size()));
    for (std::size_t done = 0, piece = 1; done < codes.size(); done += piece, piece = piece * 3 + 1) {
        piece = std::min(piece, codes.size() - done);
        EXPECT_EQ(encoder.write_rows(rows.data() + done * row_length, static_cast<int>(piece)), image_format::ok);
    }
    EXPECT_EQ(encoder.finish(), image_format::ok);
    return sink.str();
}

// Deflated in blocks on no thread of a pool, on one and on several, the
// PNG is the same bytes, and libpng (through GDAL) and a decoder of zlib
// alone read its codes back.
TEST(PngFormat, BlocksOnAnyNumberOfThreadsAreOneStreamOfTheSameBytes)
{
    const Codes codes = several_blocks();
    const std::string alone = png_on_threads(codes, 0);
    for (const int threads : {1, 2, 5})
        EXPECT_TRUE(png_on_threads(codes, threads) == alone) << threads << " threads";
    testsupport::TempDir dir;
    const auto image = dir.path() / "blocks.png";
    testsupport::write_file(image, alone);
    REQUIRE_TOOL(testsupport::on_path("python3"), "python3");
    EXPECT_EQ(python_codes(image), codes);
    REQUIRE_TOOL(testsupport::on_path("gdal_translate"), "gdal_translate");
    EXPECT_EQ(gdal_codes(image, static_cast<int>(codes[0].size()), static_cast<int>(codes.size())), codes);
}

}  // namespace
