#include "dem/input_kind.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// A header record of blanks with one byte put at a 0-based place.
std::string record_with(std::size_t place, char byte, std::size_t length = 1024)
{
    std::string record(length, ' ');
    if (place < length)
        record[place] = byte;
    return record;
}

bool is_text(const std::string& bytes)
{
    return input_kind::is_dem_text(reinterpret_cast<const unsigned char*>(bytes.data()),
                                   bytes.size());
}

struct Place {
    const char* name;
    std::size_t place;  // 0-based
    char byte;
    bool text;
};

void PrintTo(const Place& value, std::ostream* os)
{
    *os << value.name;
}

class DemText : public ::testing::TestWithParam<Place> {};

TEST_P(DemText, LooksOnlyPastTheNameFieldInTheFirstRecord)
{
    EXPECT_EQ(is_text(record_with(GetParam().place, GetParam().byte, 2048)), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, DemText,
    ::testing::Values(Place{"NulInTheNameField", 143, '\0', true},
                      Place{"HighByteInTheNameField", 0, '\x89', true},
                      Place{"NulAfterTheNameField", 144, '\0', false},
                      Place{"HighByteAtTheRecordsEnd", 1023, '\x80', false},
                      Place{"HighByteAfterTheRecord", 1024, '\xff', true},
                      Place{"ControlByte", 500, '\x01', false},
                      Place{"Escape", 500, '\x1b', false},
                      Place{"Delete", 500, '\x7f', false},
                      Place{"DosEndOfFile", 500, '\x1a', false},
                      Place{"Tab", 500, '\t', true},
                      Place{"LineFeed", 500, '\n', true},
                      Place{"VerticalTab", 500, '\v', true},
                      Place{"FormFeed", 500, '\f', true},
                      Place{"CarriageReturn", 500, '\r', true},
                      Place{"Tilde", 500, '~', true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DemText, ShortFilesAreLookedAtAsFarAsTheyGo)
{
    EXPECT_TRUE(is_text(""));
    EXPECT_TRUE(is_text(std::string(144, '\0')));
    EXPECT_FALSE(is_text(std::string(145, '\0')));
}

}  // namespace
