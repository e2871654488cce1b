// Cross-cutting: every kind of input through the program (input_kind, gzip_source, srtm, the DEM text readers).
#include "support/compressed.h"
#include "support/dem_writer.h"
#include "support/gdal_build.h"
#include "support/run_program.h"
#include "support/tools.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <ostream>
#include <string>
#include <vector>
#include <zlib.h>

// The inputs a user holds besides DEM text: gzip-compressed DEMs, which
// read as the DEM inside them, and files that are not DEM text at all,
// which are refused before anything of them is read.

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

// A tile of 40 profiles of 90 to 129 elevations, some of them voids, larger
// than a few blocks of the compressed file.
std::string generated_dem()
{
    std::vector<std::vector<int>> columns;
    for (int c = 0; c < 40; ++c) {
        std::vector<int> column;
        for (int j = 0; j < 90 + c; ++j)
            column.push_back((c * 37 + j * 11) % 900 == 17 ? -32767 : 100 + (c * 13 + j * 7) % 800);
        columns.push_back(column);
    }
    return testsupport::dem_from_columns(columns, 100.0, 900.0);
}

struct Outcome {
    testsupport::RunResult run;
    std::string image;  // empty where no image was left
};

Outcome convert(const TempDir& dir, const std::vector<std::string>& arguments,
                bool two_passes = false, const std::string& input = "")
{
    testsupport::RunSetup setup;
    setup.arguments = arguments;
    setup.two_passes = two_passes;
    Outcome outcome{testsupport::run_quelltar_set_up(setup, input, dir.path()), ""};
    if (fs::exists(dir / "out.tga"))
        outcome.image = testsupport::read_file(dir / "out.tga");
    return outcome;
}

// The file compressed gives the report, the warnings, the status and the
// image of the file itself, on the command line and in the dialogue, read
// once or in two passes. Both are named in.dem, so that every line is the same.
TEST(CompressedInput, ReadsAsTheFileInside)
{
    const std::string dem = generated_dem();
    for (const bool two_passes : {false, true}) {
        SCOPED_TRACE(two_passes ? "two passes" : "one scan");
        for (const bool dialogue : {false, true}) {
            SCOPED_TRACE(dialogue ? "dialogue" : "command line");
            const std::vector<std::string> arguments =
                dialogue ? std::vector<std::string>{} : std::vector<std::string>{"in.dem", "out.tga"};
            const std::string input = dialogue ? testsupport::mode1_input("in.dem", "out.tga") : "";
            TempDir plain_dir;
            testsupport::write_file(plain_dir / "in.dem", dem);
            const Outcome plain = convert(plain_dir, arguments, two_passes, input);
            TempDir gzip_dir;
            testsupport::write_file(gzip_dir / "in.dem", testsupport::gzipped(dem));
            const Outcome compressed = convert(gzip_dir, arguments, two_passes, input);
            ASSERT_EQ(plain.run.status, 0) << plain.run.err;
            EXPECT_NE(plain.run.out.find("columns is  :129"), std::string::npos);
            EXPECT_EQ(compressed.run.status, 0) << compressed.run.err;
            EXPECT_EQ(compressed.run.out, plain.run.out);
            EXPECT_EQ(compressed.run.err, plain.run.err);
            EXPECT_TRUE(compressed.image == plain.image) << "the images differ";
        }
    }
}

// Members that follow one another, as `cat a.gz b.gz` makes them, are one file.
TEST(CompressedInput, MembersInARowReadAsOneFile)
{
    const std::string dem = generated_dem();
    TempDir plain_dir;
    testsupport::write_file(plain_dir / "in.dem", dem);
    const Outcome plain = convert(plain_dir, {"in.dem", "out.tga"});
    TempDir gzip_dir;
    const std::size_t half = dem.size() / 2;
    testsupport::write_file(gzip_dir / "in.dem", testsupport::gzipped(dem.substr(0, half)) +
                                                     testsupport::gzipped(dem.substr(half)));
    const Outcome compressed = convert(gzip_dir, {"in.dem", "out.tga"});
    EXPECT_EQ(compressed.run.status, 0) << compressed.run.err;
    EXPECT_EQ(compressed.run.out, plain.run.out);
    EXPECT_TRUE(compressed.image == plain.image) << "the images differ";
}

struct Damage {
    const char* name;
    std::string (*damage)(std::string);
};

void PrintTo(const Damage& value, std::ostream* os)
{
    *os << value.name;
}

std::string cut_in_the_header_record(std::string bytes)
{
    return bytes.substr(0, 200);
}
std::string cut_in_the_profiles(std::string bytes)
{
    return bytes.substr(0, bytes.size() * 2 / 3);
}
std::string cut_in_the_trailer(std::string bytes)
{
    return bytes.substr(0, bytes.size() - 2);
}
std::string corrupt_checksum(std::string bytes)
{
    bytes[bytes.size() - 7] ^= 0x01;
    return bytes;
}
std::string trailing_garbage(std::string bytes)
{
    return bytes + "garbage";
}

class DamagedInput : public ::testing::TestWithParam<Damage> {};

// A damaged stream ends the run with its error and leaves no image,
// whichever road reads it, in the dialogue too.
TEST_P(DamagedInput, EndsWithTheErrorAndNoImage)
{
    const std::string damaged = GetParam().damage(testsupport::gzipped(generated_dem()));
    const std::string error = "quelltar: cannot read in.dem: compressed data are damaged\n";
    for (const bool two_passes : {false, true}) {
        for (const bool dialogue : {false, true}) {
            SCOPED_TRACE(std::string(two_passes ? "two passes, " : "one scan, ") +
                         (dialogue ? "dialogue" : "command line"));
            TempDir dir;
            testsupport::write_file(dir / "in.dem", damaged);
            const Outcome outcome =
                dialogue ? convert(dir, {}, two_passes, testsupport::mode1_input("in.dem", "out.tga"))
                         : convert(dir, {"in.dem", "out.tga"}, two_passes);
            EXPECT_EQ(outcome.run.status, 1);
            EXPECT_TRUE(outcome.run.err.ends_with(error)) << outcome.run.err;
            EXPECT_FALSE(fs::exists(dir / "out.tga"));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedInput,
                         ::testing::Values(Damage{"CutInTheHeaderRecord", cut_in_the_header_record},
                                           Damage{"CutInTheProfiles", cut_in_the_profiles},
                                           Damage{"CutInTheTrailer", cut_in_the_trailer},
                                           Damage{"CorruptChecksum", corrupt_checksum},
                                           Damage{"TrailingGarbage", trailing_garbage}),
                         [](const auto& info) { return std::string(info.param.name); });

// A PNG chunk: its length, type, data and the CRC of type and data.
std::string png_chunk(const std::string& type, const std::string& data)
{
    std::string chunk;
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk += static_cast<char>((data.size() >> shift) & 0xff);
    const std::string body = type + data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    chunk += body;
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk += static_cast<char>((crc >> shift) & 0xff);
    return chunk;
}

std::string random_bytes(std::size_t count)
{
    std::mt19937 generator(22);
    std::string bytes(count, '\0');
    for (char& b : bytes)
        b = static_cast<char>(generator() & 0xff);
    return bytes;
}

// A 64 x 64 greyscale PNG of noise, as an image viewer writes one.
std::string png_file()
{
    const std::string signature = "\x89PNG\r\n\x1a\n";
    const std::string header("\0\0\0\x40\0\0\0\x40\x08\x00\x00\x00\x00", 13);
    std::string rows;
    const std::string noise = random_bytes(64 * 64);
    for (int r = 0; r < 64; ++r)
        rows += '\0' + noise.substr(static_cast<std::size_t>(r) * 64, 64);
    uLongf size = compressBound(static_cast<uLong>(rows.size()));
    std::string data(size, '\0');
    compress(reinterpret_cast<Bytef*>(data.data()), &size, reinterpret_cast<const Bytef*>(rows.data()),
             static_cast<uLong>(rows.size()));
    data.resize(size);
    return signature + png_chunk("IHDR", header) + png_chunk("IDAT", data) + png_chunk("IEND", "");
}

// A zip archive holding a DEM, made by zip; empty where zip fails.
std::string zip_of_a_dem()
{
    TempDir dir;
    testsupport::write_file(dir / "tile.dem", generated_dem());
    const std::string command = "cd '" + dir.path().string() + "' && zip -q tile.zip tile.dem";
    if (std::system(command.c_str()) != 0)
        return "";
    return testsupport::read_file(dir / "tile.zip");
}

std::string nul_bytes()
{
    return std::string(4096, '\0');
}

std::string noise()
{
    return random_bytes(4096);
}

std::string compressed_noise()
{
    return testsupport::gzipped(random_bytes(4096));
}

// A DEM whose record holds one control byte past the name field.
std::string dem_with_a_control_byte()
{
    std::string dem = generated_dem();
    dem[600] = '\x01';
    return dem;
}

struct Foreign {
    const char* name;
    std::string (*bytes)();
    const char* tool = nullptr;  // the outside program that makes the bytes
    bool gzipped = false;  // read as gzip, never offered to GDAL
};

void PrintTo(const Foreign& value, std::ostream* os)
{
    *os << value.name;
}

class NotDemText : public ::testing::TestWithParam<Foreign> {};

// Refused with the message before the output is opened: status 1, nothing
// on standard output, no image.
TEST_P(NotDemText, IsRefusedWithTheMessage)
{
    if (GetParam().tool)
        REQUIRE_TOOL(testsupport::on_path(GetParam().tool), GetParam().tool);
    const std::string bytes = GetParam().bytes();
    ASSERT_FALSE(bytes.empty()) << "no " << GetParam().name << " file was made";
    TempDir dir;
    const std::string name = std::string(GetParam().name) + ".dem";
    testsupport::write_file(dir / name, bytes);
    const Outcome outcome = convert(dir, {name, "out.tga"});
    EXPECT_EQ(outcome.run.status, 1);
    EXPECT_EQ(outcome.run.err, GetParam().gzipped ? "quelltar: " + name + " is not a DEM text file\n"
                                                  : testsupport::not_dem_text_refusal(name));
    EXPECT_EQ(outcome.run.out, "");
    EXPECT_FALSE(fs::exists(dir / "out.tga"));
}

INSTANTIATE_TEST_SUITE_P(Files, NotDemText,
                         ::testing::Values(Foreign{"Png", png_file}, Foreign{"Zip", zip_of_a_dem, "zip"},
                                           Foreign{"RandomBytes", noise},
                                           Foreign{"Nuls", nul_bytes},
                                           Foreign{"CompressedNoise", compressed_noise, nullptr, true},
                                           Foreign{"ControlByte", dem_with_a_control_byte}),
                         [](const auto& info) { return std::string(info.param.name); });

// Other grids written as text, whose first lines are no type A record.
std::string xyz_points()
{
    std::string points;
    for (int k = 0; k < 60; ++k)
        points += std::to_string(606870 + 30 * (k % 6)) + " " + std::to_string(4414590 - 30 * (k / 6)) +
                  " " + std::to_string(300 + k) + "\n";
    return points;
}

struct TextGrid {
    const char* name;
    std::string (*bytes)();
};

void PrintTo(const TextGrid& value, std::ostream* os)
{
    *os << value.name;
}

class TextNotDem : public ::testing::TestWithParam<TextGrid> {};

// Text files are DEM text as far as bytes go: they take the warning road
// (an ESRI ASCII grid, whose first token is ncols, is read through GDAL),
// which --strict makes an error without an image.
TEST_P(TextNotDem, TakesTheWarningRoad)
{
    TempDir dir;
    const std::string name = GetParam().name;
    testsupport::write_file(dir / name, GetParam().bytes());
    const std::string misread = "quelltar: " + name +
                                ": header is not in the standard fixed layout; profile count and "
                                "data may be misread\n";
    const Outcome strict = convert(dir, {"--strict", name, "out.tga"});
    EXPECT_EQ(strict.run.status, 1);
    EXPECT_EQ(strict.run.err, misread);
    EXPECT_FALSE(fs::exists(dir / "out.tga"));
    const Outcome lenient = convert(dir, {name, "out.tga"});
    EXPECT_TRUE(lenient.run.err.starts_with(misread)) << lenient.run.err;
    EXPECT_EQ(lenient.run.err.find("not a DEM text file"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Files, TextNotDem,
                         ::testing::Values(TextGrid{"points.xyz", xyz_points}),
                         [](const auto&) { return std::string("XyzPoints"); });

// A small ESRI ASCII grid, a raster that only GDAL reads.
const std::string ascii_grid =
    "ncols 3\nnrows 2\nxllcorner 500000\nyllcorner 4000000\ncellsize 30\n"
    "NODATA_value -9999\n100 120 140\n110 -9999 150\n";

// Read through GDAL where it is built in; without it, the one decided line
// on the command line, and at the prompt a failed open that asks again.
TEST(RasterInput, IsReadThroughGdalOrRefusedAsNeedingIt)
{
    TempDir dir;
    testsupport::write_file(dir / "grid.asc", ascii_grid);
    testsupport::write_file(dir / "in.dem", generated_dem());
    const Outcome command_line = convert(dir, {"-q", "grid.asc", "out.tga"});
    if (testsupport::built_with_gdal) {
        EXPECT_EQ(command_line.run.status, 0) << command_line.run.err;
        EXPECT_FALSE(command_line.image.empty());
        return;
    }
    const std::string refusal = "quelltar: grid.asc needs GDAL, which this quelltar was built without\n";
    EXPECT_EQ(command_line.run.status, 1);
    EXPECT_EQ(command_line.run.err, refusal);
    EXPECT_EQ(command_line.run.out, "");
    EXPECT_TRUE(command_line.image.empty());
    const Outcome dialogue = convert(dir, {}, false, "k1\ngrid.asc\nin.dem\nout.tga\nk");
    EXPECT_EQ(dialogue.run.status, 0);
    EXPECT_EQ(dialogue.run.err, refusal);
    EXPECT_NE(dialogue.run.out.find("**Cannot opengrid.asc**\nPlease try again.\n"), std::string::npos)
        << dialogue.run.out;
    EXPECT_FALSE(dialogue.image.empty());
}

// At the prompt a file that is not DEM text is a failed open: the text of
// one, the prompt again, and the next name is read.
TEST(NotDemTextInTheDialogue, AsksAgain)
{
    TempDir dir;
    testsupport::write_file(dir / "noise.dem", noise());
    testsupport::write_file(dir / "in.dem", generated_dem());
    const Outcome outcome = convert(dir, {}, false, "k1\nnoise.dem\nin.dem\nout.tga\nk");
    EXPECT_EQ(outcome.run.status, 0);
    EXPECT_EQ(outcome.run.err, testsupport::not_dem_text_refusal("noise.dem"));
    const std::string prompt =
        "\n\nInput the name of the input DEM file\n\n"
        "Please type in the complete file name including the directory path\n"
        "for example: a:\\infile.dem\n\n";
    EXPECT_NE(outcome.run.out.find(prompt + "**Cannot opennoise.dem**\nPlease try again.\n\n" +
                                   prompt + "\n\nInput the name of the output TGA file"),
              std::string::npos)
        << outcome.run.out;
    EXPECT_FALSE(outcome.image.empty());
}

}  // namespace

namespace {

// A 1201 x 1201 tile of one elevation, voids where `void_every` says,
// big-endian as SRTM tiles are.
std::string srtm_tile(int elevation, int void_every = 0, int side = 1201)
{
    std::string bytes;
    bytes.reserve(2u * side * side);
    for (int k = 0; k < side * side; ++k) {
        const int e = void_every > 0 && k % void_every == 0 ? -32768 : elevation + k % 7;
        bytes += static_cast<char>((e >> 8) & 0xff);
        bytes += static_cast<char>(e & 0xff);
    }
    return bytes;
}

struct SrtmName {
    const char* case_name;
    const char* path;
    const char* name_field;
    const char* corner_lines;  // south-west, north-west, north-east, south-east: y then x
    const char* warning = "";  // standard error, without "quelltar: NAME: "
};

void PrintTo(const SrtmName& value, std::ostream* os)
{
    *os << value.case_name;
}

class SrtmNames : public ::testing::TestWithParam<SrtmName> {};

// The corners come from the name's [NS]dd[EW]ddd, any case, anywhere in it;
// the name field is the name without its folders. A place beyond the globe
// is no place: corners from 0, 0, with a warning.
TEST_P(SrtmNames, GiveTheCornersAndTheNameField)
{
    TempDir dir;
    fs::create_directories(dir / "tiles");
    testsupport::write_file(dir / GetParam().path, srtm_tile(1000, 13));
    const Outcome outcome = convert(dir, {GetParam().path, "out.tga"});
    ASSERT_EQ(outcome.run.status, 0) << outcome.run.err;
    EXPECT_NE(outcome.run.out.find(std::string("\nQuad name field: ") + GetParam().name_field +
                                   "\n\nUnits code (ground planametric coordinates): 3\n"
                                   "Units code (elevation coordinates): 2\n"
                                   "Ground coordinates of 4 corners of DEM: (in arc-seconds) \n" +
                                   GetParam().corner_lines +
                                   "\nMinimum elevation: 1000\nMaximum elevation: 1006\n"),
              std::string::npos)
        << outcome.run.out;
    const std::string warning = *GetParam().warning == '\0' ? ""
                                : "quelltar: " + std::string(GetParam().path) + ": " +
                                      GetParam().warning + "\n";
    EXPECT_EQ(outcome.run.err, warning);
}

INSTANTIATE_TEST_SUITE_P(
    Names, SrtmNames,
    ::testing::Values(
        SrtmName{"NorthWest", "N45W123.hgt", "N45W123.hgt",
                 "  162000.0000  -442800.0000\n  165600.0000  -442800.0000\n"
                 "  165600.0000  -439200.0000\n  162000.0000  -439200.0000\n"},
        SrtmName{"SouthEastLowerCase", "s01e010.HGT", "s01e010.HGT",
                 "  -3600.0000  36000.0000\n  0.0000  36000.0000\n"
                 "  0.0000  39600.0000\n  -3600.0000  39600.0000\n"},
        SrtmName{"InAFolder", "tiles/N00E000.hgt", "N00E000.hgt",
                 "  0.0000  0.0000\n  3600.0000  0.0000\n  3600.0000  3600.0000\n  0.0000  3600.0000\n"},
        SrtmName{"WithinTheName", "cut_S33W071_v3.hgt", "cut_S33W071_v3.hgt",
                 "  -118800.0000  -255600.0000\n  -115200.0000  -255600.0000\n"
                 "  -115200.0000  -252000.0000\n  -118800.0000  -252000.0000\n"},
        SrtmName{"WithoutCoordinates", "tile.hgt", "tile.hgt",
                 "  0.0000  0.0000\n  3600.0000  0.0000\n  3600.0000  3600.0000\n  0.0000  3600.0000\n"},
        SrtmName{"BeyondTheNorthAndEast", "N95E200.hgt", "N95E200.hgt",
                 "  0.0000  0.0000\n  3600.0000  0.0000\n  3600.0000  3600.0000\n  0.0000  3600.0000\n",
                 "N95E200 lies beyond the globe; its corners are taken from 0, 0"},
        SrtmName{"BeyondTheSouthAndWest", "S91W181.hgt", "S91W181.hgt",
                 "  0.0000  0.0000\n  3600.0000  0.0000\n  3600.0000  3600.0000\n  0.0000  3600.0000\n",
                 "S91W181 lies beyond the globe; its corners are taken from 0, 0"},
        SrtmName{"NorthPoleTileIsBeyond", "N90E000.hgt", "N90E000.hgt",
                 "  0.0000  0.0000\n  3600.0000  0.0000\n  3600.0000  3600.0000\n  0.0000  3600.0000\n",
                 "N90E000 lies beyond the globe; its corners are taken from 0, 0"},
        SrtmName{"SouthWestmostTile", "S90W180.hgt", "S90W180.hgt",
                 "  -324000.0000  -648000.0000\n  -320400.0000  -648000.0000\n"
                 "  -320400.0000  -644400.0000\n  -324000.0000  -644400.0000\n"},
        SrtmName{"NorthEastmostTile", "N89E179.hgt", "N89E179.hgt",
                 "  320400.0000  644400.0000\n  324000.0000  644400.0000\n"
                 "  324000.0000  648000.0000\n  320400.0000  648000.0000\n"}),
    [](const auto& info) { return std::string(info.param.case_name); });

// Voids are no-data and stay out of the range; a tile of voids only has
// the range 0 to 0.
TEST(SrtmVoids, AreNoDataAndOutOfTheRange)
{
    TempDir dir;
    testsupport::write_file(dir / "N10E020.hgt", srtm_tile(-20, 2));
    const Outcome outcome = convert(dir, {"N10E020.hgt", "out.tga"});
    ASSERT_EQ(outcome.run.status, 0) << outcome.run.err;
    EXPECT_NE(outcome.run.out.find("\nMinimum elevation: -20\nMaximum elevation: -14\n"),
              std::string::npos)
        << outcome.run.out;
    // Cell k of the file (rows from the north) is void for even k; the
    // image's first pixel is the south-west cell, file cell 1200 x 1201.
    ASSERT_EQ(outcome.image.size(), 18u + 3u * 1201 * 1201);
    EXPECT_EQ(outcome.image.substr(18, 3), "\xff\xff\xff");
    EXPECT_NE(outcome.image.substr(21, 3), "\xff\xff\xff");

    std::string voids;
    for (int k = 0; k < 1201 * 1201; ++k)
        voids += std::string("\x80\x00", 2);
    testsupport::write_file(dir / "N10E021.hgt", voids);
    const Outcome all_voids = convert(dir, {"N10E021.hgt", "out.tga"});
    ASSERT_EQ(all_voids.run.status, 0) << all_voids.run.err;
    EXPECT_NE(all_voids.run.out.find("\nMinimum elevation: 0\nMaximum elevation: 0\n"), std::string::npos);
    EXPECT_EQ(all_voids.image.find_first_not_of('\xff', 18), std::string::npos);
}

// A compressed tile whose stream is damaged past its first blocks, where
// its samples' range is being found: the error, and no image.
TEST(SrtmDamaged, EndsWithTheErrorAndNoImage)
{
    const std::string tile = srtm_tile(1000, 13);
    // A stream of one sample fewer whose trailer states the tile's length.
    std::string short_stream = testsupport::gzipped(tile.substr(0, tile.size() - 2));
    const uint32_t length = static_cast<uint32_t>(tile.size());
    for (int k = 0; k < 4; ++k)
        short_stream[short_stream.size() - 4 + k] = static_cast<char>(length >> (8 * k) & 0xff);
    for (const std::string& damaged : {corrupt_checksum(testsupport::gzipped(tile)), short_stream}) {
        TempDir dir;
        testsupport::write_file(dir / "N45W123.hgt.gz", damaged);
        const Outcome outcome = convert(dir, {"N45W123.hgt.gz", "out.tga"});
        EXPECT_EQ(outcome.run.status, 1);
        EXPECT_EQ(outcome.run.err, "quelltar: cannot read N45W123.hgt.gz: compressed data are damaged\n");
        EXPECT_FALSE(fs::exists(dir / "out.tga"));
    }
}

// A .hgt of any other size is no tile, and its bytes are not text.
TEST(SrtmSize, OtherThanATilesIsNotDemText)
{
    TempDir dir;
    testsupport::write_file(dir / "N45W123.hgt", srtm_tile(1000, 0, 1201) + std::string(2, '\0'));
    const Outcome outcome = convert(dir, {"N45W123.hgt", "out.tga"});
    EXPECT_EQ(outcome.run.status, 1);
    EXPECT_EQ(outcome.run.err, testsupport::not_dem_text_refusal("N45W123.hgt"));
    EXPECT_FALSE(fs::exists(dir / "out.tga"));
}

}  // namespace

namespace {

struct OutputName {
    const char* case_name;
    const char* output;
    bool exists;
    const char* error;  // "" where the image is written
};

void PrintTo(const OutputName& value, std::ostream* os)
{
    *os << value.case_name;
}

class OutputNamedLikeADem : public ::testing::TestWithParam<OutputName> {};

// On the command line an existing file named like a DEM or a tile is not
// taken as the output, so that a forgotten output name destroys no tile;
// a new name of that kind is written.
TEST_P(OutputNamedLikeADem, IsNotOverwrittenWhenItExists)
{
    TempDir dir;
    testsupport::write_file(dir / "in.dem", generated_dem());
    const std::string kept = "an older tile";
    if (GetParam().exists)
        testsupport::write_file(dir / GetParam().output, kept);
    const Outcome outcome = convert(dir, {"in.dem", GetParam().output});
    const std::string error = GetParam().error;
    if (error.empty()) {
        EXPECT_EQ(outcome.run.status, 0) << outcome.run.err;
        EXPECT_GT(fs::file_size(dir / GetParam().output), 18u);
        return;
    }
    EXPECT_EQ(outcome.run.status, 1);
    EXPECT_EQ(outcome.run.err, "quelltar: " + error + "\n");
    EXPECT_EQ(outcome.run.out, "");
    if (GetParam().exists && std::string(GetParam().output) != "in.dem") {
        EXPECT_EQ(testsupport::read_file(dir / GetParam().output), kept);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, OutputNamedLikeADem,
    ::testing::Values(
        OutputName{"ExistingDem", "east.dem", true, "east.dem is named like a DEM file; not overwritten"},
        OutputName{"ExistingTileUpperCase", "N45W123.HGT", true,
                   "N45W123.HGT is named like a DEM file; not overwritten"},
        OutputName{"ExistingCompressed", "east.Dem.gz", true,
                   "east.Dem.gz is named like a DEM file; not overwritten"},
        OutputName{"TheInputItself", "in.dem", true, "in.dem is an input file"},
        OutputName{"NewDemName", "new.dem", false, ""},
        OutputName{"ExistingImage", "old.tga", true, ""}),
    [](const auto& info) { return std::string(info.param.case_name); });

}  // namespace
