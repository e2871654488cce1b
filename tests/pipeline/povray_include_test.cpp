/*
 * Checks the text povray_include builds for POV-Ray, searching the returned strings without
 * rendering a scene. A shared helper supplies a terrain that is accepted, and single tests alter
 * its units or image name to reach refusals and awkward names. The text comes back as an optional,
 * so tests that read it first assert that it holds a value.
 */
#include "pipeline/povray_include.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

using povray_include::ImageFormat;
using povray_include::Terrain;

Terrain utm_tile(bool full)
{
    // 327 columns and 468 rows at 30 a cell span 326 x 30 = 9780 by 467 x 30 = 14010, since
    // extents run between cell centres.
    return {"out.png", ImageFormat::png, full, 327, 468, 30.0, 30.0, 2, 2, 0.0, 652.0L, 2549.5L};
}

TEST(PovrayIncludeText, DeclaresOnlyQuelltarNamesAndTheImageInItsFormat)
{
    for (const bool full : {true, false}) {
        const auto text = povray_include::include_text(utm_tile(full));
        ASSERT_TRUE(text.has_value());
        const std::regex declare(R"(#declare\s+(\w+))");
        int declared = 0;
        for (std::sregex_iterator it(text->begin(), text->end(), declare), end; it != end; ++it, ++declared)
            EXPECT_EQ((*it)[1].str().rfind("Quelltar_", 0), 0u) << (*it)[1].str();
        // The count runs over the whole text, so a declaration added to the include must be
        // counted here too.
        EXPECT_EQ(declared, 8);
        EXPECT_NE(text->find("#declare Quelltar_Data_Min = <0, 652, 0>;"), std::string::npos) << *text;
        EXPECT_NE(text->find("#declare Quelltar_Data_Max = <9780, 2549.5, 14010>;"), std::string::npos);
        EXPECT_EQ(text->find("clipped_by"), std::string::npos) << "no mask, no clip";
        EXPECT_NE(text->find("  png \"out.png\"\n  smooth\n"), std::string::npos) << *text;
        EXPECT_NE(text->find("#declare Quelltar_Columns = 327;"), std::string::npos);
        EXPECT_NE(text->find("#declare Quelltar_Rows = 468;"), std::string::npos);
        // Height is the range, 2549.5 - 652 = 1897.5, whereas Data_Min and Data_Max keep the
        // elevations themselves.
        EXPECT_NE(text->find("#declare Quelltar_Size = <9780, 1897.5, 14010>;"), std::string::npos) << *text;
        EXPECT_EQ(text->find("water_level") != std::string::npos, full) << *text;
        EXPECT_EQ(text->find("walls at the top") != std::string::npos, !full) << *text;
    }
}

TEST(PovrayIncludeText, RefusesUnitsCodesItCannotTurnIntoMetres)
{
    // Each pair has one refused code beside a 2, which the helper's terrain shows is accepted, so
    // either check failing alone is noticed.
    for (const auto& [planimetric, elevation] : {std::pair{4, 2}, {-1, 2}, {2, 0}, {2, 3}}) {
        Terrain terrain = utm_tile(true);
        terrain.planimetric_units = planimetric;
        terrain.elevation_units = elevation;
        EXPECT_FALSE(povray_include::include_text(terrain).has_value())
            << "units codes " << planimetric << " and " << elevation;
    }
}

TEST(PovrayFileName, SpellsQuotesAndBackslashesWithChr)
{
    using povray_include::file_name_expression;
    EXPECT_EQ(file_name_expression("tiles/terrain.tga"), "\"tiles/terrain.tga\"");
    EXPECT_EQ(file_name_expression("a\"b\\c.tga"), "concat(\"a\", chr(34), \"b\", chr(92), \"c.tga\")");
    // Adjacent specials give no empty strings between their chr calls.
    EXPECT_EQ(file_name_expression("\\\\"), "concat(chr(92), chr(92))");
    EXPECT_EQ(file_name_expression("a\nb"), "concat(\"a\", chr(10), \"b\")");
}

TEST(PovrayFileName, OnlyPrintableAsciiCanBeOpened)
{
    using povray_include::povray_can_open;
    EXPECT_TRUE(povray_can_open("tiles/odd \"name\\.tga"));
    EXPECT_FALSE(povray_can_open("h\xc3\xb6he.tga"));
    EXPECT_FALSE(povray_can_open("line\nbreak.tga"));
    EXPECT_FALSE(povray_can_open(""));
}

}  // namespace

namespace {

TEST(PovrayIncludeText, ANameWithALineEndCannotBreakItsCommentIntoSceneCode)
{
    Terrain terrain = utm_tile(true);
    terrain.image_name = "a\n#declare Quelltar_Size = 0;\n.png";
    const auto text = povray_include::include_text(terrain);
    ASSERT_TRUE(text.has_value());
    // The leading line end matters: the same words may still stand inside a string or comment, but
    // not start a line.
    EXPECT_EQ(text->find("\n#declare Quelltar_Size = 0;"), std::string::npos) << *text;
}

}  // namespace
