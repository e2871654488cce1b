/*
 * Checks the reader that takes eight elevation fields as one group, which it may accept only where
 * reading token by token gives the same eight integers. Each row of the table holds 49 bytes, the
 * 48 of the group and the one after it, with the values expected or nothing for a refusal. One
 * parameterised test passes every row to read_group and compares the answer, then the values
 * stored, or on a refusal the output left as it was.
 */
#include "dem/elevation_fields.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Eight six-character fields and the byte after them, and what the group
// reader makes of them: the integers the token rules read there, or
// nothing where the fields are not such a group.
struct GroupCase {
    const char* name;
    std::string bytes;
    std::optional<std::vector<int>> values;
};

std::ostream& operator<<(std::ostream& out, const GroupCase& c)
{
    return out << c.name;
}

// Colon and slash are the ASCII neighbours of 9 and 0, which a digit range wrong by one would let
// in. 99999 does not fit 16 bits and wraps: 99999 - 131072 = -31073. A minus after the group
// starts another token and is accepted, while a digit there would turn 1009 into 10091.
const GroupCase group_cases[] = {
    {"elevations_then_a_blank", "  1000  1003 -1007    12     5  4000     0 32767 ",
     std::vector<int>{1000, 1003, -1007, 12, 5, 4000, 0, 32767}},
    {"touching_voids_then_a_minus", "-32767-32767  1234-32767     1-32767    -5 99999-",
     std::vector<int>{-32767, -32767, 1234, -32767, 1, -32767, -5, -31073}},
    {"digits_at_the_window_edges", "     0     9     0     9  9090  0909 -9999 10000 ",
     std::vector<int>{0, 9, 0, 9, 9090, 909, -9999, 10000}},
    {"colon_after_a_digit", "  12:4  1003  1004  1005  1006  1007  1008  1009 ", std::nullopt},
    {"slash_after_a_digit", "  12/4  1003  1004  1005  1006  1007  1008  1009 ", std::nullopt},
    {"colon_ending_a_field", "  1000  1003  1004  1005  1006  1007  100:  1009 ", std::nullopt},
    {"slash_ending_a_field", "  1000  1003  1004  1005  1006  1007  1008  100/ ", std::nullopt},
    {"colon_after_the_group", "  1000  1003  1004  1005  1006  1007  1008  1009:", std::nullopt},
    {"slash_after_the_group", "  1000  1003  1004  1005  1006  1007  1008  1009/", std::nullopt},
    {"digit_after_the_group", "  1000  1003  1004  1005  1006  1007  1008  10091", std::nullopt},
    {"plus_sign", "  1000  +103  1004  1005  1006  1007  1008  1009 ", std::nullopt},
    {"minus_before_a_blank", "  1000  1003  - 12  1005  1006  1007  1008  1009 ", std::nullopt},
    {"two_minuses", "  1000  --12  1004  1005  1006  1007  1008  1009 ", std::nullopt},
    {"minus_after_a_digit", "  1000  1-12  1004  1005  1006  1007  1008  1009 ", std::nullopt},
    {"blank_inside_the_digits", "  1000  12 3  1004  1005  1006  1007  1008  1009 ", std::nullopt},
    {"field_of_blanks", "  1000        1004  1005  1006  1007  1008  1009 ", std::nullopt},
    {"field_starting_with_a_digit", "  1000123456  1004  1005  1006  1007  1008  1009 ", std::nullopt},
    {"tab_before_the_digits", "  1000\t  123  1004  1005  1006  1007  1008  1009 ", std::nullopt},
    {"decimal_point", "  1000  12.5  1004  1005  1006  1007  1008  1009 ", std::nullopt},
};

class ElevationGroup : public ::testing::TestWithParam<GroupCase> {};

TEST_P(ElevationGroup, ReadsOnlyEightWholeFields)
{
    const GroupCase& c = GetParam();
    // A row with a byte too many or too few stops here, before its shifted columns could be
    // refused for the wrong reason.
    ASSERT_EQ(c.bytes.size(), std::size_t{elevation_fields::group_bytes + 1});
    // The window reaches beyond the group's byte after; digits there are
    // no part of the group.
    std::string window = c.bytes + std::string(elevation_fields::window_bytes, '7');
    // No row expects 4321, so a slot that still holds it was not written, not even for the good
    // fields before a bad one.
    std::vector<int16_t> read(elevation_fields::per_group, 4321);
    const bool accepted = elevation_fields::read_group(window.data(), read.data());
    // Fatal, because the branch below dereferences c.values, which is empty for a group that
    // should be refused.
    ASSERT_EQ(accepted, c.values.has_value());
    if (accepted)
        EXPECT_EQ(std::vector<int>(read.begin(), read.end()), *c.values);
    else
        EXPECT_EQ(read, std::vector<int16_t>(elevation_fields::per_group, 4321));
}

INSTANTIATE_TEST_SUITE_P(Cases, ElevationGroup, ::testing::ValuesIn(group_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
