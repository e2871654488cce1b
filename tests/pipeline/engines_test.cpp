// The files for terrain engines and GIS from the command line: RAW, tiles
// that share their edges, the crops, the JSON sidecar, and the wrong calls
// of their options.

#include "support/dem_writer.h"
#include "support/height_field.h"
#include "support/run_program.h"
#include "support/tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::RunResult;
using testsupport::TempDir;

// The grid the quads are written on: placed_dem puts cells at these coordinates, and the crop and
// stitch tests work out their expected edges from the same constants, so file and expectation move
// together. The origin must stay far from 0,0, because the crop test asks for 0,0,1,1 as an area
// beside the quad.
constexpr double west_edge = 500000.0;
constexpr double south_edge = 4400000.0;
constexpr double spacing = 30.0;
// An elevation with this value counts as no data: placed_dem leaves it out of the header's range,
// and the images are expected to hold code 0 there.
constexpr int void_marker = -32767;

// A UTM quad's column: the row of its first elevation from the south, from
// 0, and its elevations northward.
struct Column {
    int start;
    std::vector<int> elevations;
};

// Column k becomes profile k, one spacing further east each time, and the header's range is
// gathered from the same elevations, voids left out. With nothing but voids the range stays 0 to
// 0.
std::string placed_dem(const std::vector<Column>& columns)
{
    testsupport::DemHeader header;
    int lowest = 0;
    int highest = 0;
    // False until the first elevation that is no void, which then sets both ends. Without it the
    // starting 0 would count as an elevation, and a quad from 1000 to 1137 would claim a minimum
    // of 0.
    bool any = false;
    std::vector<testsupport::DemProfile> profiles;
    for (std::size_t k = 0; k < columns.size(); ++k) {
        testsupport::DemProfile profile;
        profile.elevations = columns[k].elevations;
        profile.x = west_edge + spacing * static_cast<double>(k);
        // A column that starts at row 2 begins at 4400060, so the two cells south of it belong to
        // no profile.
        profile.y = south_edge + spacing * columns[k].start;
        for (int e : profile.elevations)
            if (e != void_marker) {
                lowest = any ? std::min(lowest, e) : e;
                highest = any ? std::max(highest, e) : e;
                any = true;
            }
        profiles.push_back(profile);
    }
    header.min_elevation = lowest;
    header.max_elevation = highest;
    return testsupport::dem_file(header, profiles);
}

// Every column starting on the bottom row, `height` elevations that
// differ along rows and columns, so that no flip or shift keeps them.
std::vector<Column> sloping(int width, int height)
{
    std::vector<Column> columns;
    for (int c = 0; c < width; ++c) {
        Column column{0, {}};
        // Column 1, row 2 gets 1000 + 7 + 26 + 2 = 1035. The remainder term bends the plane, so
        // neighbouring rows do not differ by one fixed step throughout.
        for (int r = 0; r < height; ++r)
            column.elevations.push_back(1000 + 7 * c + 13 * r + (c * r) % 5);
        columns.push_back(column);
    }
    return columns;
}

// The program runs inside the test's directory, so the bare file names in the arguments are found
// and written there, where contents() and fs::exists look.
RunResult quelltar(const TempDir& dir, const std::vector<std::string>& arguments)
{
    return testsupport::run_quelltar_with(arguments, dir.path());
}

// A TGA height field's codes, [row from the south][column from the west].
std::vector<std::vector<int>> tga_codes(const fs::path& tga)
{
    const testsupport::TgaHeights field = testsupport::read_tga_heights(testsupport::read_file(tga));
    // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and cannot stand
    // in a function that returns one. After a failure the caller still gets whatever rows were
    // read.
    EXPECT_TRUE(field.whole) << tga;
    return field.rows;
}

// The block of `codes` of the given size whose south-west cell is
// (column, row), from 0.
std::vector<std::vector<int>> block(const std::vector<std::vector<int>>& codes, int column, int row,
                                    int width, int height)
{
    // The rectangle must lie within the codes, as rows and columns are reached by plain indexing.
    // block(codes, 3, 4, 4, 5) copies rows 4 to 8 and, of each, columns 3 to 6.
    std::vector<std::vector<int>> part;
    for (int r = row; r < row + height; ++r)
        part.emplace_back(codes[r].begin() + column, codes[r].begin() + column + width);
    return part;
}

// The first of the arguments picks what the script does (raw, json or wkt), the rest are its
// operands, looked up from the given directory. A failing script is recorded as a test failure,
// yet its output is still returned.
std::string python_output(const std::vector<std::string>& arguments, const fs::path& directory)
{
    const std::string script = std::string(QUELLTAR_SOURCE_DIR) + "/tests/pipeline/engine_files.py";
    std::vector<std::string> all{script};
    all.insert(all.end(), arguments.begin(), arguments.end());
    // The quoted "$@" hands over each argument as one word, blanks included, with the script's
    // path first as python3 expects it.
    const RunResult run = testsupport::run_shell_script("exec python3 \"$@\"", all, "", directory);
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
}

// Turns the image into text by a decoder outside the program under test, one line for each row, so
// that the RAW file's text can be compared with it as a string.
std::string decoded_png(const fs::path& png)
{
    const std::string decoder = std::string(QUELLTAR_SOURCE_DIR) + "/tests/image/decode_height_image.py";
    const RunResult run = testsupport::run_shell_script("exec python3 \"$1\" \"$2\"", {decoder, png.string()},
                                                        "", png.parent_path());
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
}

// A snapshot from file name to bytes, of the top level only. Comparing one from before a run with
// one from after shows a file that was added, removed or changed.
std::map<std::string, std::string> contents(const TempDir& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        files[entry.path().filename().string()] = testsupport::read_file(entry.path());
    return files;
}

// One way of asking for RAW. The label becomes part of the test's name, where gtest takes only
// letters, digits and underscores.
struct RawCase {
    const char* label;
    std::vector<std::string> arguments;
    // Given to the program and then to the script; where the arguments are empty, its extension
    // alone has to select the format.
    std::string output;
};

class RawFormat : public ::testing::TestWithParam<RawCase> {};

// Unity's importer is told the width and the byte order; the height
// follows from the file's size.
TEST_P(RawFormat, HoldsThePngsCodesLittleEndianRowsFromTheNorth)
{
    REQUIRE_TOOL(testsupport::on_path("python3"), "python3");
    TempDir dir;
    // Differs from the 5 rows on purpose: a RAW file has no header to tell 7 by 5 from 5 by 7, as
    // both hold 35 codes, but the text would then break into other lines.
    constexpr int width = 7;
    testsupport::write_file(dir / "quad.dem", placed_dem(sloping(width, 5)));
    ASSERT_EQ(quelltar(dir, {"-q", "--geo", "--full", "quad.dem", "quad.png"}).status, 0);
    // The PNG above was asked for with --full and this run is not, so the comparison at the end
    // also requires that RAW is coded over the full range without being told.
    std::vector<std::string> arguments{"-q", "--geo", "quad.dem", GetParam().output};
    // The case's options go behind the file names, so this also needs the program to accept
    // options after its operands.
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    const RunResult run = quelltar(dir, arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string png = decoded_png(dir / "quad.png");
    // Five lines for five rows. The check keeps two empty outputs from passing as equal below.
    ASSERT_EQ(std::count(png.begin(), png.end(), '\n'), 5);
    EXPECT_EQ(python_output({"raw", GetParam().output, std::to_string(width)}, dir.path()), png);
}

// The name quad.bin says nothing of the format, so in the first case only the option can select
// it; the other two leave it to the extension, once in capitals.
INSTANTIATE_TEST_SUITE_P(Names, RawFormat,
                         ::testing::Values(RawCase{"FormatOption", {"--format", "raw"}, "quad.bin"},
                                           RawCase{"RawExtension", {}, "quad.raw"},
                                           RawCase{"R16ExtensionInCapitals", {}, "QUAD.R16"}),
                         [](const auto& info) { return std::string(info.param.label); });

// A quad with a ragged south edge and a void, so that the tiles hold
// no-data too, and the lowest and highest elevations in different tiles.
std::vector<Column> ragged_quad()
{
    std::vector<Column> columns = sloping(13, 9);
    // Keeps 1000 to 1078 but moves them up to rows 2 to 8. The column still reaches the north
    // edge, its two southern cells are no data, and the quad's lowest elevation, 1000, now lies in
    // row 2.
    columns[0] = {2, std::vector<int>(columns[0].elevations.begin(), columns[0].elevations.begin() + 7)};
    // Row 4 is the row that the lower and upper tiles share when nine rows are cut in two, so this
    // void has to appear in both.
    columns[5].elevations[4] = void_marker;
    // Takes away the north-east corner and with it the 1189 that was highest. The highest is now
    // 1184 in column 11, row 8, in the tile diagonally opposite the one with the lowest.
    columns[12].elevations.pop_back();
    return columns;
}

// Engines join neighbouring terrains on shared edge cells: each tile
// repeats its western neighbour's last column and its southern neighbour's
// last row, and all are coded over the one range of the whole image.
TEST(EngineTiles, ShareTheirEdgesAndMakeUpTheWholeImageOverOneRange)
{
    TempDir dir;
    testsupport::write_file(dir / "quad.dem", placed_dem(ragged_quad()));
    ASSERT_EQ(quelltar(dir, {"-q", "--geo", "--full", "quad.dem", "whole.tga"}).status, 0);
    const auto whole = tga_codes(dir / "whole.tga");
    ASSERT_EQ(whole.size(), 9u);
    ASSERT_EQ(whole[0].size(), 13u);
    // Neither --geo nor --full is given, yet the tiles are compared with an image made with both,
    // so --tiles has to bring the same layout and range by itself.
    const RunResult run = quelltar(dir, {"-q", "--tiles", "4x2", "quad.dem", "out.tga"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(fs::exists(dir / "out.tga")) << "the tiles take the image's place";
    int tiles = 0;
    for (int up = 0; up < 2; ++up)
        for (int across = 0; across < 4; ++across, ++tiles) {
            const std::string name = "out_x" + std::to_string(across) + "_y" + std::to_string(up) + ".tga";
            ASSERT_TRUE(fs::exists(dir / name)) << name;
            // Neighbours share a column and a row, so tiles of 4 by 5 cells advance by only 3 and
            // 4: 4 x 3 + 1 = 13 columns, 2 x 4 + 1 = 9 rows. Tile x3_y1 thus covers columns 9 to
            // 12 and rows 4 to 8.
            EXPECT_EQ(tga_codes(dir / name), block(whole, across * 3, up * 4, 4, 5)) << name;
        }
    // The two others are quad.dem and whole.tga, which makes ten files with the eight tiles; a
    // stray eleventh would fail here.
    EXPECT_EQ(static_cast<int>(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator())),
              2 + tiles);
}

// The sizes next to 4097 that cut into three tiles sharing their edges are
// 4096 and 4099; the cut is known only once the image is made, and nothing
// is written.
TEST(EngineTiles, SizeThatDoesNotCutNamesTheSizesThatWouldAndWritesNothing)
{
    TempDir dir;
    // Shared edges need a width whose value less 1 divides by 3. 4096 leaves a remainder, while
    // 4095 = 3 x 1365 and 4098 = 3 x 1366 do not, hence 4096 and 4099 in the message. Two rows
    // suit a single tile, so that size is repeated unchanged.
    std::vector<Column> columns(4097, Column{0, {10, 20}});
    testsupport::write_file(dir / "long.dem", placed_dem(columns));
    const auto before = contents(dir);
    const RunResult run = quelltar(dir, {"-q", "--tiles", "3x1", "long.dem", "out.png"});
    // Status 1, not the 2 of the wrong calls further down: 3x1 is a valid value that only this
    // quad's size defeats.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "quelltar: 4097 x 2 cells do not cut into 3 x 1 tiles that share their edges; "
                       "4096 or 4099 and 2 would\n");
    EXPECT_EQ(contents(dir), before);
}

// A quad whose lowest and highest elevations lie inside every crop below,
// so that the crop's codes are the whole image's codes of the same cells.
std::vector<Column> quad_with_ends_inside()
{
    // The slope runs from 1000 to 1137, so 500 in column 3, row 2 and 3000 in column 5, row 4 are
    // the ends by a wide margin. A crop that lost either cell would be coded over another range
    // and could not be compared with the whole image.
    std::vector<Column> columns = sloping(9, 7);
    columns[3].elevations[2] = 500;
    columns[5].elevations[4] = 3000;
    return columns;
}

// Cell (column, row) from 0 has its centre at west_edge + column x
// spacing, south_edge + row x spacing.
TEST(EngineCrop, ByCoordinatesKeepsExactlyTheCellsWhoseCentresLieInside)
{
    TempDir dir;
    testsupport::write_file(dir / "quad.dem", placed_dem(quad_with_ends_inside()));
    ASSERT_EQ(quelltar(dir, {"-q", "--geo", "--full", "quad.dem", "whole.tga"}).status, 0);
    const auto whole = tga_codes(dir / "whole.tga");
    // The west and north edges on centres, the east a third of a cell past
    // one, the south two fifths of a cell short of one.
    const double west = west_edge + 2 * spacing;
    // 500190, between the centres of column 6 at 500180 and column 7 at 500210, so column 6 is the
    // last one kept.
    const double east = west_edge + 6 * spacing + spacing / 3;
    // 4400018, past row 0's centre at 4400000 and short of row 1's at 4400030, so row 1 is the
    // first one kept.
    const double south = south_edge + 1 * spacing - 0.4 * spacing;
    const double north = south_edge + 5 * spacing;
    // The expected cells, found by testing each centre with both ends included: columns 2 to 6 and
    // rows 1 to 5. Leaving out equality would lose column 2 and row 5, whose centres lie exactly
    // on the edges.
    std::vector<int> columns;
    std::vector<int> rows;
    for (int c = 0; c < 9; ++c)
        if (const double x = west_edge + c * spacing; x >= west && x <= east)
            columns.push_back(c);
    for (int r = 0; r < 7; ++r)
        if (const double y = south_edge + r * spacing; y >= south && y <= north)
            rows.push_back(r);
    std::ostringstream area;
    // The default of six digits would print 4400018 as 4.40002e+06, two metres off; 17 digits give
    // back the same double.
    area.precision(17);
    area << west << ',' << south << ',' << east << ',' << north;
    const RunResult run = quelltar(dir, {"-q", "--crop", area.str(), "quad.dem", "crop.tga"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(tga_codes(dir / "crop.tga"),
              block(whole, columns.front(), rows.front(), static_cast<int>(columns.size()),
                    static_cast<int>(rows.size())));
    // A proper rectangle, so the call itself is accepted, and the run fails with status 1 only
    // because no centre of the quad lies in it.
    const RunResult outside = quelltar(dir, {"-q", "--crop", "0,0,1,1", "quad.dem", "none.tga"});
    EXPECT_EQ(outside.status, 1);
    EXPECT_EQ(outside.err, "quelltar: none.tga would have no pixels\n");
    EXPECT_FALSE(fs::exists(dir / "none.tga"));
}

// Every rectangle of the whole image looked at: the largest that holds no
// void, the southernmost, then the westernmost, of equal ones.
struct Rectangle {
    int column = 0;
    int row = 0;
    int width = 0;
    int height = 0;
};

// Takes each cell as a south-west corner and tries each size that fits, which is slow but plain
// enough to check the program against on a small grid. The codes need at least one row, since the
// width is read from the first.
Rectangle largest_without_voids(const std::vector<std::vector<int>>& codes)
{
    const int height = static_cast<int>(codes.size());
    const int width = static_cast<int>(codes[0].size());
    // Code 0 marks no data; elevations are coded from 1 up, so the lowest one is not mistaken for
    // a void.
    const auto full = [&](int c0, int r0, int w, int h) {
        for (int r = r0; r < r0 + h; ++r)
            for (int c = c0; c < c0 + w; ++c)
                if (codes[r][c] == 0)
                    return false;
        return true;
    };
    // Starts with an area of 0, which a single filled cell already beats. The strict comparison
    // below keeps the first of equal areas, and the scan from the south and then the west decides
    // which one that is. With voids alone the area stays 0.
    Rectangle best;
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            for (int h = 1; r + h <= height; ++h)
                for (int w = 1; c + w <= width; ++w)
                    if (w * h > best.width * best.height && full(c, r, w, h))
                        best = {c, r, w, h};
    return best;
}

// The ragged edges of a quad and a void inside it go; the largest
// rectangle of elevations stays.
TEST(EngineCrop, DataKeepsTheLargestRectangleThatHoldsNoVoid)
{
    TempDir dir;
    std::vector<Column> columns = quad_with_ends_inside();
    // The gaps leave two rectangles of 36 cells, columns 2 to 7 with rows 0 to 5 and columns 1 to
    // 6 with rows 1 to 6, so the test also settles the tie: the southern one must win. Both
    // contain the 500 and the 3000, which keeps the codes comparable.
    columns[0] = {3, {1100, 1101, 1102, 1103}};
    columns[8].elevations.resize(5);
    columns[7].elevations[6] = void_marker;
    columns[1].elevations[0] = void_marker;
    testsupport::write_file(dir / "quad.dem", placed_dem(columns));
    ASSERT_EQ(quelltar(dir, {"-q", "--geo", "--full", "quad.dem", "whole.tga"}).status, 0);
    const auto whole = tga_codes(dir / "whole.tga");
    const Rectangle best = largest_without_voids(whole);
    // A best rectangle without cells would leave nothing to compare the crop with.
    ASSERT_GT(best.width * best.height, 0);
    const RunResult run = quelltar(dir, {"-q", "--crop", "data", "quad.dem", "data.tga"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto kept = tga_codes(dir / "data.tga");
    // The comparison below would catch a void as well; this loop names the reason. It passes on an
    // empty image, which only that comparison rejects.
    for (const auto& row : kept)
        EXPECT_EQ(std::count(row.begin(), row.end(), 0), 0) << "a void is left";
    EXPECT_EQ(kept, block(whole, best.column, best.row, best.width, best.height));
}

// The include's declarations, name to value.
std::map<std::string, std::string> declarations(const fs::path& include)
{
    std::map<std::string, std::string> values;
    // Has to be a named string that outlives the loop, because the regex iterators point into it.
    const std::string text = testsupport::read_file(include);
    // The value runs up to the semicolon and may hold no opening brace, so declarations of whole
    // blocks are passed over, while numbers and vectors are taken. "#declare
    // Quelltar_Min_Elevation = 682;" gives 682 under Quelltar_Min_Elevation.
    const std::regex declare(R"(#declare (Quelltar_\w+) = ([^;{]+);)");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), declare); it != std::sregex_iterator(); ++it)
        values[(*it)[1]] = (*it)[2];
    return values;
}

// Reads the script's flattened form of the JSON, one line for each value, with nested names joined
// by dots as in tiles.0.name. Values stay as text, and strings keep their quotes.
std::map<std::string, std::string> sidecar(const fs::path& json)
{
    std::map<std::string, std::string> values;
    std::istringstream lines(python_output({"json", json.string()}, json.parent_path()));
    // Split at the first blank only, so a value may contain blanks itself.
    for (std::string line; std::getline(lines, line);)
        values[line.substr(0, line.find(' '))] = line.substr(line.find(' ') + 1);
    return values;
}

// std::stod throws where the text does not begin with a number, so a sidecar value of null fails
// the test instead of counting as 0.
double number_in(const std::string& text)
{
    return std::stod(text);
}

// The vector <east, relief, north> of the include.
std::vector<double> size_of(const std::string& vector)
{
    // Each round reads the text up to the next comma or closing bracket and then erases it: "<360,
    // 189, 240>" gives 360, then 189, then 240. The blank after a comma does no harm, as std::stod
    // skips it.
    std::vector<double> parts;
    std::string text = vector.substr(vector.find('<') + 1);
    for (std::size_t at; (at = text.find_first_of(",>")) != std::string::npos; text.erase(0, at + 1))
        parts.push_back(std::stod(text.substr(0, at)));
    return parts;
}

struct SidecarCase {
    const char* label;
    std::vector<std::string> arguments;
    std::string image;  // the first image the sidecar names
    int columns;        // of that image
    int rows;
};

class Sidecar : public ::testing::TestWithParam<SidecarCase> {};

// What the sidecar says is what the include says and what the image is;
// its reference system is the one GDAL reads from the DEM.
TEST_P(Sidecar, AgreesWithTheIncludeTheImageAndGdal)
{
    REQUIRE_TOOL(testsupport::on_path("python3"), "python3");
    REQUIRE_TOOL(testsupport::on_path("gdalsrsinfo"), "gdalsrsinfo");
    const SidecarCase& c = GetParam();
    TempDir dir;
    testsupport::write_file(dir / "quad.dem", placed_dem(ragged_quad()));
    std::vector<std::string> arguments{"-q", "--inc", "out.inc", "--json", "out.json", "quad.dem", "out.tga"};
    // The case's options go in front, so the two operands remain last.
    arguments.insert(arguments.begin(), c.arguments.begin(), c.arguments.end());
    const RunResult run = quelltar(dir, arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    // The lookups below use at(), which throws for a name that is absent, so a value missing from
    // either file fails the test.
    const auto json = sidecar(dir / "out.json");
    const auto include = declarations(dir / "out.inc");
    EXPECT_EQ(json.at("columns"), include.at("Quelltar_Columns"));
    EXPECT_EQ(json.at("rows"), include.at("Quelltar_Rows"));
    EXPECT_DOUBLE_EQ(number_in(json.at("lowest_elevation")), number_in(include.at("Quelltar_Min_Elevation")));
    EXPECT_DOUBLE_EQ(number_in(json.at("highest_elevation")), number_in(include.at("Quelltar_Max_Elevation")));
    const std::vector<double> size = size_of(include.at("Quelltar_Size"));
    // Stops here unless there are three parts, since the lines below index them.
    ASSERT_EQ(size.size(), 3u);
    EXPECT_NEAR(number_in(json.at("size_metres.east_west")), size[0], 1e-6);
    EXPECT_NEAR(number_in(json.at("size_metres.relief")), size[1], 1e-6);
    EXPECT_NEAR(number_in(json.at("size_metres.north_south")), size[2], 1e-6);
    // With tiles no image exists under the plain output name, so the first tile stands for it. The
    // quotes are part of the text that sidecar() keeps.
    const std::string first = json.count("tiles.0.name") ? json.at("tiles.0.name") : json.at("name");
    EXPECT_EQ(first, "\"" + c.image + "\"");
    const auto field = testsupport::read_tga_heights(testsupport::read_file(dir / c.image));
    EXPECT_EQ(field.width, c.columns);
    EXPECT_EQ(field.height, c.rows);
    if (json.count("tiles.0.name")) {
        EXPECT_EQ(json.at("tiles.0.columns"), std::to_string(c.columns));
        EXPECT_EQ(json.at("tiles.0.rows"), std::to_string(c.rows));
    }
    // Asks gdalsrsinfo for the EPSG code of whatever it can open, first the DEM and then a file of
    // WKT. It runs in the test's directory, so bare names will do.
    const auto epsg_of = [&](const std::string& definition) {
        const RunResult gdal = testsupport::run_shell_script("exec gdalsrsinfo -o epsg \"$1\"", {definition}, "",
                                                             dir.path());
        EXPECT_EQ(gdal.status, 0) << gdal.err;
        return gdal.out;
    };
    const std::string dem_epsg = epsg_of("quad.dem");
    EXPECT_NE(dem_epsg.find("EPSG:" + json.at("crs.epsg")), std::string::npos) << dem_epsg;
#ifdef QUELLTAR_TEST_WITH_GDAL
    testsupport::write_file(dir / "wkt.txt", python_output({"wkt", "out.json"}, dir.path()));
    // Both sides are the same tool's output, so its layout cancels out and only the system it
    // recognised can differ.
    EXPECT_EQ(epsg_of("wkt.txt"), dem_epsg) << "the WKT is GDAL's system of the DEM";
#else
    // A bare null, without the quotes a string would have: the key is present but holds no value.
    EXPECT_EQ(json.at("crs.wkt"), "null") << "no GDAL to write it";
#endif
}

// Cut 2x2, the 13 by 9 cells give tiles of 12 / 2 + 1 = 7 columns and 8 / 2 + 1 = 5 rows, which is
// what the second case expects of its first image.
INSTANTIATE_TEST_SUITE_P(Images, Sidecar,
                         ::testing::Values(SidecarCase{"OneImage", {"--geo"}, "out.tga", 13, 9},
                                           SidecarCase{"Tiles", {"--tiles", "2x2"}, "out_x0_y0.tga", 7, 5}),
                         [](const auto& info) { return std::string(info.param.label); });

// A stitch drops each profile's first elevation: its south-west cell is
// the western tile's second row.
TEST(SidecarOfAStitch, PlacesTheSouthWestCellOnTheFirstKeptRow)
{
    REQUIRE_TOOL(testsupport::on_path("python3"), "python3");
    TempDir dir;
    testsupport::write_file(dir / "west.dem", placed_dem(sloping(4, 5)));
    // The same file serves as both halves, since only the western one's position is checked. Its
    // five rows become four, and the south-west centre moves from 4400000 to 4400030.
    const RunResult run = quelltar(dir, {"-q", "--json", "pair.json", "west.dem", "west.dem", "pair.tga"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto json = sidecar(dir / "pair.json");
    EXPECT_EQ(json.at("rows"), "4");
    EXPECT_DOUBLE_EQ(std::stod(json.at("south_west_cell_centre.x")), west_edge);
    EXPECT_DOUBLE_EQ(std::stod(json.at("south_west_cell_centre.y")), south_edge + spacing);
}

// A call refused for its options. The error is given without the leading "quelltar: ", which the
// test adds.
struct WrongCall {
    const char* label;
    std::vector<std::string> arguments;
    std::string error;  // the message's first line
    bool gdal_message = false;  // GDAL's own words follow the error given
};

class EngineWrongCalls : public ::testing::TestWithParam<WrongCall> {};

TEST_P(EngineWrongCalls, NameTheOptionAndWhatItTakesAndWriteNothing)
{
    TempDir dir;
    // A good quad, so that nothing but the options can be at fault. It is also what the snapshot
    // guards when a case names the input as the file to write.
    testsupport::write_file(dir / "quad.dem", placed_dem(sloping(3, 3)));
    const auto before = contents(dir);
    const RunResult run = quelltar(dir, GetParam().arguments);
    EXPECT_EQ(run.status, 2);
    // Only the first line is compared; whatever the program prints after it is left open.
    const std::string line = run.err.substr(0, run.err.find('\n'));
    // Ten is the length of "quelltar: ". For "--project: ", eleven characters, the first 21 of the
    // line are compared and GDAL's wording after them is not.
    if (GetParam().gdal_message)
        EXPECT_EQ(line.substr(0, GetParam().error.size() + 10), "quelltar: " + GetParam().error) << line;
    else
        EXPECT_EQ(line, "quelltar: " + GetParam().error);
    EXPECT_EQ(contents(dir), before);
}

// The cases outside the #ifdef hold in both builds, so a bad value has to be reported before the
// lack of GDAL: --size 1 gets the message on its range even where --size 33 would be refused for
// want of GDAL. The last shared case has no comma after it; each branch brings its own.
INSTANTIATE_TEST_SUITE_P(
    Options, EngineWrongCalls,
    ::testing::Values(
        WrongCall{"CropOfThreeNumbers", {"--crop", "1,2,3", "quad.dem", "o.png"},
                  "--crop takes WEST,SOUTH,EAST,NORTH (four numbers) or data, not '1,2,3'"},
        WrongCall{"CropOfFiveNumbers", {"--crop", "1,2,3,4,5", "quad.dem", "o.png"},
                  "--crop takes WEST,SOUTH,EAST,NORTH (four numbers) or data, not '1,2,3,4,5'"},
        WrongCall{"CropOfAWord", {"--crop=all", "quad.dem", "o.png"},
                  "--crop takes WEST,SOUTH,EAST,NORTH (four numbers) or data, not 'all'"},
        WrongCall{"CropNotANumber", {"--crop", "1,2,nan,4", "quad.dem", "o.png"},
                  "--crop takes WEST,SOUTH,EAST,NORTH (four numbers) or data, not '1,2,nan,4'"},
        WrongCall{"CropWestOfEast", {"--crop", "5,1,4,2", "quad.dem", "o.png"},
                  "--crop 5,1,4,2 is no rectangle: WEST must lie below EAST and SOUTH below NORTH"},
        WrongCall{"CropOfNoHeight", {"--crop", "1,2,4,2", "quad.dem", "o.png"},
                  "--crop 1,2,4,2 is no rectangle: WEST must lie below EAST and SOUTH below NORTH"},
        WrongCall{"TilesOfOneNumber", {"--tiles", "4", "quad.dem", "o.png"},
                  "--tiles takes CxR, two whole numbers from 1 (such as 4x4), not '4'"},
        WrongCall{"TilesOfNone", {"--tiles", "0x2", "quad.dem", "o.png"},
                  "--tiles takes CxR, two whole numbers from 1 (such as 4x4), not '0x2'"},
        WrongCall{"TilesSigned", {"--tiles", "+2x2", "quad.dem", "o.png"},
                  "--tiles takes CxR, two whole numbers from 1 (such as 4x4), not '+2x2'"},
        WrongCall{"TilesToStandardOutput", {"--tiles", "2x2", "quad.dem", "-"},
                  "--tiles names its files after OUT, which standard output (OUT -) has no name for"},
        WrongCall{"JsonToStandardOutput", {"--json", "o.json", "quad.dem", "-"},
                  "--json names the image, which standard output (OUT -) has no name for"},
        WrongCall{"JsonIsTheInput", {"--json", "./quad.dem", "quad.dem", "o.png"},
                  "--json ./quad.dem is the input quad.dem"},
        WrongCall{"JsonIsTheInclude", {"--json", "o.inc", "--inc", "o.inc", "quad.dem", "o.png"},
                  "--json o.inc is the --inc file o.inc"},
        WrongCall{"IncludeOfRaw", {"--inc", "o.inc", "quad.dem", "o.raw"},
                  "--inc needs an image POV-Ray reads (tga, png or pgm), not raw"},
        WrongCall{"FormatR16", {"--format", "r16", "quad.dem", "o.raw"},
                  "unknown image format 'r16' (tga, png, pgm or raw)"},
        WrongCall{"SizeOfOne", {"--size", "1", "quad.dem", "o.png"},
                  "--size takes W or WxH, whole numbers from 2 to 1048575 (such as 4097), not '1'"},
        WrongCall{"SizeOfOneRow", {"--size", "4097x1", "quad.dem", "o.png"},
                  "--size takes W or WxH, whole numbers from 2 to 1048575 (such as 4097), not '4097x1'"},
        WrongCall{"SizeBeyondEveryFormat", {"--size", "1048576", "quad.dem", "o.raw"},
                  "--size takes W or WxH, whole numbers from 2 to 1048575 (such as 4097), not '1048576'"},
        WrongCall{"ResampleUnknown", {"--size", "33", "--resample", "lanczos", "quad.dem", "o.png"},
                  "--resample takes bilinear, cubic, average or nearest, not 'lanczos'"},
        WrongCall{"ResampleWithoutSize", {"--resample", "cubic", "quad.dem", "o.png"},
                  "--resample needs --size"},
        WrongCall{"CellOfNothing", {"--project", "utm", "--cell", "0", "quad.dem", "o.png"},
                  "--cell takes a size in metres above 0, not '0'"},
        WrongCall{"CellWithoutProject", {"--cell", "30", "quad.dem", "o.png"}, "--cell needs --project"}
#ifdef QUELLTAR_TEST_WITH_GDAL
        ,
        WrongCall{"ProjectUnknown", {"--project", "EPSG:999999", "quad.dem", "o.png"}, "--project: ", true},
        WrongCall{"ProjectGeographic", {"--project", "EPSG:4326", "quad.dem", "o.png"},
                  "--project EPSG:4326 is geographic: its cells would not be square; name a projected system"}
#else
        ,
        WrongCall{"ProjectWithoutGdal", {"--project", "EPSG:32610", "quad.dem", "o.png"},
                  "--project needs GDAL, which this quelltar was built without"},
        WrongCall{"ProjectUtmWithoutGdal", {"--project", "utm", "quad.dem", "o.png"},
                  "--project needs GDAL, which this quelltar was built without"},
        WrongCall{"FillWithoutGdal", {"--fill", "quad.dem", "o.png"},
                  "--fill needs GDAL, which this quelltar was built without"},
        WrongCall{"SizeWithoutGdal", {"--size", "33", "quad.dem", "o.png"},
                  "--size needs GDAL, which this quelltar was built without"}
#endif
        ),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
