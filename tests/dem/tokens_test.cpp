#include "dem_file_fixture.h"

#include <cmath>
#include <iterator>
#include <ostream>
#include <tuple>

namespace {

enum class Reader { Integer, Float, String, Byte };

// One read and the value it must give; characters and bytes are compared
// as their unsigned byte values.
struct Read {
    Reader reader;
    double expected;
};

struct TokenCase {
    const char* name;
    std::string bytes;
    std::vector<Read> reads;
};

std::ostream& operator<<(std::ostream& out, const TokenCase& c)
{
    return out << c.name;
}

constexpr Read integer(double value) { return {Reader::Integer, value}; }
constexpr Read floating(double value) { return {Reader::Float, value}; }
constexpr Read character(unsigned char value) { return {Reader::String, double(value)}; }
constexpr Read byte(unsigned char value) { return {Reader::Byte, double(value)}; }

// What every read past the last byte of a file gives.
constexpr unsigned char end_of_file = 0xFF;

// A real field of 22 characters: sign, 15 decimals and a D exponent.
const std::string full_real = "-0.123456789012345D+04";
// The same value as read, with the D exponent.
constexpr double full_real_value = -1234.56789012345;
// A real field of 21 characters, as a positive maximum elevation is written.
const std::string short_real = "0.123400000000000D+04";

class TokenReader : public DemFileTest, public ::testing::WithParamInterface<TokenCase> {
protected:
    double Take(Reader reader)
    {
        switch (reader) {
        case Reader::Integer:
            return dem.next_integer(dem.infile1);
        case Reader::Float:
            return dem.next_float(dem.infile1);
        case Reader::String:
            return static_cast<unsigned char>(dem.next_string(dem.infile1));
        case Reader::Byte:
            return dem.ReadOneByte(dem.infile1);
        }
        return -1;
    }
};

TEST_P(TokenReader, ReadsTheTokensTheRulesGive)
{
    Open(GetParam().bytes);
    const auto& reads = GetParam().reads;
    for (std::size_t k = 0; k < reads.size(); ++k)
        EXPECT_EQ(Take(reads[k].reader), reads[k].expected) << "read " << k + 1;
}

const TokenCase token_cases[] = {
    {"crlf_line_ends", "12\r\n34\r\n56", {integer(12), integer(34), integer(56)}},
    {"crlf_only_the_cr_consumed", "12\r\nX", {integer(12), byte('\n'), byte('X')}},
    {"tab_separators", "12\t\t34\t-5", {integer(12), integer(34), integer(-5)}},
    {"vt_and_form_feed_separators", "12\v34\f56\v\f7", {integer(12), integer(34), integer(56), integer(7)}},
    {"all_six_whitespace_bytes_mixed", " \t\n\v\f\r 8 \r\n\t\v\f9", {integer(8), integer(9)}},
    {"nul_is_a_token_character", std::string("1\0" "2 3", 5), {integer(1), integer(3)}},
    {"only_first_blank_after_token_consumed", "12  \tX", {integer(12), byte(' '), byte('\t'), byte('X')}},
    {"token_of_22_characters_whole_with_blank_consumed", full_real + " ZY",
     {floating(full_real_value), byte('Z'), byte('Y')}},
    {"token_of_25_characters_loses_the_23rd",
     "0000000000000000000012" "3" "45 6", {integer(12), integer(45), integer(6)}},
    {"integer_of_22_characters_whole_with_blank_consumed", "-000000000000000000012 X 0000000000000000000034\tY",
     {integer(-12), byte('X'), integer(34), byte('Y')}},
    {"integer_wraps_to_16_bits", "70000 -70000 65535 32768", {integer(4464), integer(-4464), integer(-1), integer(-32768)}},
    {"integer_void_marker", "-32767", {integer(-32767)}},
    {"integer_stops_at_first_non_digit", "0.5 1234.5 0.000000000000000D+00 +17 12abc",
     {integer(0), integer(1234), integer(0), integer(17), integer(12)}},
    {"integer_without_leading_digits_is_zero", "abc - +x --5 .5", {integer(0), integer(0), integer(0), integer(0), integer(0)}},
    {"float_d_exponent", "0.123400000000000D+04", {floating(1234.0)}},
    {"float_e_exponent", "0.123400000000000E+04 3.000000e+00 -2.412000e+05",
     {floating(1234.0), floating(3.0), floating(-241200.0)}},
    {"float_small_d_is_no_exponent", "0.1234d+03", {floating(0.1234)}},
    {"float_three_digit_exponent", "3.00000D+001 0.730500E-01", {floating(30.0), floating(0.07305)}},
    {"float_plain_decimal", "1522.599975585937500", {floating(1522.599975585937500)}},
    {"byte_a0_inside_a_token", "12\xA0" "34 56 \xA0x", {integer(12), integer(56), character(0xA0)}},
    {"byte_ff_inside_a_token", "5\xFF" "7 8 \xFFy", {integer(5), integer(8), character(0xFF)}},
    {"byte_a0_is_no_separator_for_raw_reads", "1 \xA0", {integer(1), byte(0xA0), byte(end_of_file)}},
    {"end_of_file_right_after_an_integer", "123",
     {integer(123), integer(0), floating(0.0), character(end_of_file), byte(end_of_file), integer(0)}},
    {"end_of_file_right_after_a_float", "  -1.5D+02",
     {floating(-150.0), floating(0.0), integer(0), byte(end_of_file)}},
    {"end_of_file_after_trailing_whitespace", "7 \r\n",
     {integer(7), byte('\r'), byte('\n'), integer(0), floating(0.0), character(end_of_file),
      byte(end_of_file)}},
    {"empty_file", "", {byte(end_of_file), integer(0), character(end_of_file), floating(0.0)}},
    {"touching_fields_split_for_integers", "  1234-32767 5", {integer(1234), integer(-32767), integer(5)}},
    {"touching_fields_split_for_floats", "  1234-32767 5", {floating(1234.0), floating(-32767.0), floating(5.0)}},
    {"touching_voids_split_for_integers", "-32767-32767", {integer(-32767), integer(-32767), integer(0)}},
    {"touching_voids_split_for_floats", "-32767-32767", {floating(-32767.0), floating(-32767.0), floating(0.0)}},
    {"plus_sign_after_digit_splits", "12+34", {integer(12), integer(34)}},
    {"sign_stays_in_the_stream_for_raw_reads", "12-3", {integer(12), byte('-'), byte('3')}},
    {"sign_after_d_stays_in_the_float", "0.1D-01 7", {floating(0.01), integer(7)}},
    {"sign_after_e_stays_in_the_float", "-0.5E-02 7", {floating(-0.005), integer(7)}},
    {"sign_after_exponent_stays_for_integers", "0.1D-01 -0.5E-02 1E+2 7",
     {integer(0), integer(0), integer(1), integer(7)}},
    {"sign_after_sign_stays", "+-5 7", {integer(0), integer(7)}},
    {"void_right_after_21_character_maximum", "   " + short_real + "-32767   12",
     {floating(1234.0), integer(-32767), integer(12)}},
    {"sign_after_22nd_character_starts_the_next_float", full_real + "-32767",
     {floating(full_real_value), integer(-32767)}},
    {"sign_after_22nd_character_starts_the_next_integer", "0000000000000000000012-34",
     {integer(12), integer(-34)}},
    {"void_touching_a_22_character_maximum", "  -3.276700000000000e+04-32767-32767",
     {floating(-32767.0), integer(-32767), integer(-32767)}},
    {"sign_after_22nd_character_that_is_no_digit_is_lost", "000000000000000000012E-5 7",
     {integer(12), integer(5), integer(7)}},
    {"sign_after_22nd_character_that_is_no_digit_is_lost_float", "000000000000000000012E-5 7",
     {floating(12.0), floating(5.0), floating(7.0)}},
    {"string_reader_does_not_split", "1234-32767 9", {character('1'), integer(9)}},
    {"string_reader_keeps_52_characters",
     "A" + std::string(51, 'x') + "Z" "BC D", {character('A'), character('B'), character('D')}},
    {"string_reader_token_of_52_with_blank_consumed",
     "A" + std::string(51, 'x') + " \tE", {character('A'), byte('\t'), character('E')}},
    {"d_in_first_position_is_not_a_number", "D+04 E+04 7", {floating(0.0), floating(0.0), integer(7)}},
    {"float_hexadecimal_reads_as_far_as_its_decimal_digits", "0x1A 0X1p3 -0x10 12x7",
     {floating(0.0), floating(0.0), floating(0.0), floating(12.0)}},
    {"float_infinity_and_nan_spellings_are_no_numbers", "inf -INF infinity nan NaN(1) -nan",
     {floating(0.0), floating(0.0), floating(0.0), floating(0.0), floating(0.0), floating(0.0)}},
    {"float_decimal_grammar_edges", "5. .5 -.25E+1 1.5e 2E+ 3e-1x . +",
     {floating(5.0), floating(0.5), floating(-2.5), floating(1.5), floating(2.0), floating(0.3),
      floating(0.0), floating(0.0)}},
    {"float_exponent_beyond_the_double_range", "1E+999 -1D+999 1E-999",
     {floating(HUGE_VAL), floating(-HUGE_VAL), floating(0.0)}},
};

INSTANTIATE_TEST_SUITE_P(Cases, TokenReader, ::testing::ValuesIn(token_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Bytes of a profile's elevations, as DEM files and damaged ones hold them.
struct ElevationBytes {
    const char* name;
    std::string bytes;
};

std::ostream& operator<<(std::ostream& out, const ElevationBytes& e)
{
    return out << e.name;
}

// Bytes from the alphabet of elevation fields and of what breaks them,
// the same for the same seed.
std::string mixed_fields(unsigned seed, std::size_t length)
{
    static const char alphabet[] = "      0123456789---+\t\r\nx.";
    std::string bytes;
    for (std::size_t k = 0; k < length; ++k) {
        seed = seed * 1103515245u + 12345u;
        bytes += alphabet[(seed >> 16) % (sizeof alphabet - 1)];
    }
    return bytes;
}

// Six-character elevation fields in records of 1024 bytes, as a profile
// holds them: 146 fields after the profile's own fields in its first
// record, 170 in each record after it, each record padded with blanks to
// its end or ended by `line_end`.
std::string fields_in_records(int count, const std::string& line_end)
{
    static const char* const fields[] = {"  1000", "    -5", "     0", " 32767", "-32767",
                                         " 99999", "    12", "  -999", "-32767", "  4000"};
    std::string bytes(144, ' ');
    int in_record = 24;
    for (int k = 0; k < count; ++k) {
        bytes += fields[k % 10];
        if (++in_record == 170) {
            bytes += line_end.empty() ? std::string(4, ' ') : line_end;
            in_record = 0;
        }
    }
    return bytes;
}

// Six-character fields, most of them elevations, some of what breaks a
// run of them: a wider number, a plus, two minuses, a letter, a decimal, a
// tab or line end, a blank field, a split or left-justified one; the same
// for the same seed.
std::string fields_with_breaks(unsigned seed, int count)
{
    static const char* const elevations[] = {"  1234", "-32767", "    -5", "     0", " 99999", "  -123"};
    static const char* const breaks[] = {"123456", " +1234", "  --12", "  x123", "  12.5", "\t  123",
                                         "\r\n  12", "      ", "  12 3", "1234  ", " -1-23", "   - 5"};
    std::string bytes;
    for (int k = 0; k < count; ++k) {
        seed = seed * 1103515245u + 12345u;
        const unsigned pick = (seed >> 16) % 64;
        bytes += pick < std::size(breaks) ? breaks[pick] : elevations[pick % 6];
    }
    return bytes;
}

const ElevationBytes elevation_bytes[] = {
    {"six_character_fields", "  1000  1003 -1007    12     5  4000\n"},
    {"touching_voids", "  1234-32767-32767  1200-32767"},
    {"crlf_records", "  1000  1001\r\n  1002\r\n\r\n  1003  1004"},
    {"tabs_and_form_feeds", "\t12\f\v34 \t 56\r7"},
    {"long_and_wrapping_integers", "000000000000000000000123 70000 -70000 0000000000000000000012-34"},
    {"tokens_that_are_no_plain_integers", "12abc 0.5 +17 +-5 - x 1E+2 7"},
    {"ends_without_a_blank", "  1000  1001  1002"},
    {"mixed_fields_1", mixed_fields(1, 300)},
    {"mixed_fields_2", mixed_fields(2, 300)},
    {"mixed_fields_3", mixed_fields(3, 300)},
    {"fields_in_padded_records", fields_in_records(600, "")},
    {"fields_in_crlf_records", fields_in_records(600, "\r\n")},
    // The first token fills the stream's buffer; the eight fields after it are the first group.
    {"eight_fields_then_a_wider_number",
     "     7  1000    -5     0 32767-32767 99999    12  -999123456  1000  1001  1002  1003  1004"},
    // Over-long tokens after the first, where the plain tokens run: each
    // keeps its first 22 characters and loses the 23rd.
    {"over_long_tokens_after_the_first",
     "  1000  1001 000000000000000000000123  1002 -0000000000000000000000045    12"
     " 1234567890123456789012345 7"},
    // Fields touching the bytes beside the digits, '/' and ':', which are
    // no digits: "  12:4" is the token 12:4, not 1304.
    {"fields_touching_the_bytes_beside_the_digits",
     "  1000  1001  1002  1003  12:4  1005  1006  1007  1008  1009  12/4  1011  1012"
     "  1013  1014  1015  1016:  1017  1018  1019  1020  1021  1022  1023  1024/"
     "  1025  1026  1027  1028  1029  1030  1031  1032  1033  1034  1035"},
    {"fields_with_breaks_1", fields_with_breaks(1, 200)},
    {"fields_with_breaks_2", fields_with_breaks(2, 200)},
    {"fields_with_breaks_3", fields_with_breaks(3, 200)},
};

// A profile's elevations are read in one run; read one at a time, the same
// bytes must give the same values and leave the file at the same byte,
// wherever the stream's buffer ends.
class ElevationRun : public DemFileTest,
                     public ::testing::WithParamInterface<std::tuple<ElevationBytes, int>> {
protected:
    // What the reads give: the values, then the bytes left.
    struct Reading {
        std::vector<int> values;
        std::vector<int> after;
    };

    Reading Read(bool in_one_run)
    {
        const auto& [elevations, buffer_size] = GetParam();
        dem.infile1.close();
        dem.infile1.clear();
        UseBuffer(buffer_size);
        Write(elevations.bytes);
        dem.infile1.open((dir / short_name).string());
        Reading reading;
        std::vector<int16_t> values(elevations.bytes.size() / 2 + 3);
        if (in_one_run)
            dem.next_integers(dem.infile1, values.data(), static_cast<int>(values.size()));
        else
            for (int16_t& value : values)
                value = dem.next_integer(dem.infile1);
        reading.values.assign(values.begin(), values.end());
        for (int k = 0; k < 4; ++k)
            reading.after.push_back(dem.ReadOneByte(dem.infile1));
        return reading;
    }

    // The stream's buffer, of blanks at first, so that a read beyond the
    // bytes it holds would take a blank for the end of a token.
    void UseBuffer(int size)
    {
        buffer.assign(static_cast<std::size_t>(size), ' ');
        dem.infile1.rdbuf()->pubsetbuf(buffer.data(), size);
    }

    std::vector<char> buffer;
};

TEST_P(ElevationRun, GivesWhatOneByOneReadsGive)
{
    const Reading one_by_one = Read(false);
    const Reading in_one_run = Read(true);
    EXPECT_EQ(in_one_run.values, one_by_one.values);
    EXPECT_EQ(in_one_run.after, one_by_one.after);
}

TEST_P(ElevationRun, StopsAtTheByteAfterItsLastElevation)
{
    const auto& [elevations, buffer_size] = GetParam();
    for (int count : {1, 2, 3, 6, 7, 8, 9, 16, 17, 23, 24, 25, 33}) {
        dem.infile1.close();
        dem.infile1.clear();
        UseBuffer(buffer_size);
        Open(elevations.bytes);
        std::vector<int16_t> values(static_cast<std::size_t>(count));
        dem.next_integers(dem.infile1, values.data(), count);
        const int16_t next = dem.next_integer(dem.infile1);
        Reopen();
        for (int k = 0; k < count; ++k)
            dem.next_integer(dem.infile1);
        EXPECT_EQ(next, dem.next_integer(dem.infile1)) << count << " elevations first";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ElevationRun,
                         ::testing::Combine(::testing::ValuesIn(elevation_bytes),
                                            ::testing::Values(1, 2, 3, 5, 8, 13, 64, 100, 200, 8192)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_buffer_" +
                                    std::to_string(std::get<1>(info.param));
                         });

TEST_F(DemFileTest, ReadsPastTheEndNeverBlockOrChangeValue)
{
    Open("42");
    EXPECT_EQ(dem.next_integer(dem.infile1), 42);
    // A profile count far beyond the data asks for many tokens past the end.
    for (int k = 0; k < 100000; ++k) {
        ASSERT_EQ(dem.next_integer(dem.infile1), 0);
        ASSERT_EQ(dem.next_float(dem.infile1), 0.0);
    }
    EXPECT_TRUE(dem.infile1.eof());
    EXPECT_TRUE(dem.infile1.fail());
}

TEST_F(DemFileTest, StreamThatFailedToOpenReadsAsAtTheEnd)
{
    dem.infile1.open((dir / "missing.dem").string());
    ASSERT_FALSE(dem.infile1.is_open());
    EXPECT_EQ(dem.next_integer(dem.infile1), 0);
    EXPECT_EQ(dem.next_float(dem.infile1), 0.0);
    EXPECT_EQ(static_cast<unsigned char>(dem.next_string(dem.infile1)), end_of_file);
    EXPECT_EQ(dem.ReadOneByte(dem.infile1), end_of_file);
}

TEST_F(DemFileTest, TokenReadersTouchNoMember)
{
    Open("12 3.5 x 9");
    dem.tempInteger = 111;
    dem.tempFloat = 2.5f;
    dem.temp_character = 'q';
    dem.next_integer(dem.infile1);
    dem.next_float(dem.infile1);
    dem.next_string(dem.infile1);
    dem.ReadOneByte(dem.infile1);
    EXPECT_EQ(dem.tempInteger, 111);
    EXPECT_EQ(dem.tempFloat, 2.5f);
    EXPECT_EQ(dem.temp_character, 'q');
}

}  // namespace
