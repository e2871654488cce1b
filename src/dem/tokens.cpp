#include "quelltar.h"

#include <cstdlib>

namespace {

// A token keeps at most this many characters; the one read after them is lost.
constexpr int numeric_cut_length = 22;
constexpr int string_cut_length = 52;

// Past the last byte of a file every read yields this byte.
constexpr int end_of_file_byte = 0xFF;

bool is_whitespace(int c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool is_digit(int c)
{
    return c >= '0' && c <= '9';
}

// Once the end has been seen the file is not asked again: every read past
// it is the same byte, however many tokens a count calls for.
int read_byte(std::ifstream& somefile)
{
    if (somefile.eof())
        return end_of_file_byte;
    const int c = somefile.rdbuf()->sbumpc();
    if (c == std::ifstream::traits_type::eof()) {
        somefile.setstate(std::ios::eofbit | std::ios::failbit);
        return end_of_file_byte;
    }
    return c;
}

}  // namespace

// Assembles the next whitespace-delimited token. The whitespace byte that
// ends it is consumed. A numeric token also ends before a sign that follows
// a digit, as in "  1234-32767", where a full-width field touches the one
// before it; the sign stays in the stream for the next token.
int quelltar::Read_Token(std::ifstream& somefile, char (&character_array)[64], int cut_length,
                         bool is_numeric, bool d_to_e)
{
    int character = read_byte(somefile);
    while (is_whitespace(character))
        character = read_byte(somefile);
    int length = 0;
    character_array[length++] = static_cast<char>(character);
    character = read_byte(somefile);
    while (!is_whitespace(character)) {
        if (is_numeric && (character == '-' || character == '+') &&
            is_digit(static_cast<unsigned char>(character_array[length - 1]))) {
            somefile.rdbuf()->sungetc();
            break;
        }
        character_array[length++] = static_cast<char>(d_to_e && character == 'D' ? 'E' : character);
        character = read_byte(somefile);
        if (length == cut_length)
            break;
    }
    character_array[length] = '\0';
    return length;
}

int16_t quelltar::next_integer(std::ifstream& infile1)
{
    char character_array[64];
    Read_Token(infile1, character_array, numeric_cut_length, true, false);

    const char* c = character_array;
    const bool negative = *c == '-';
    if (*c == '-' || *c == '+')
        ++c;
    // Digits accumulate modulo 2^32, as a 32-bit register would hold them.
    uint32_t value = 0;
    for (; is_digit(static_cast<unsigned char>(*c)); ++c)
        value = value * 10u + static_cast<uint32_t>(*c - '0');
    if (negative)
        value = 0u - value;
    return static_cast<int16_t>(static_cast<uint16_t>(value));
}

double quelltar::next_float(std::ifstream& infile1)
{
    char character_array[64];
    Read_Token(infile1, character_array, numeric_cut_length, true, true);
    return std::strtod(character_array, nullptr);
}

char quelltar::next_string(std::ifstream& infile1)
{
    char character_array[64];
    Read_Token(infile1, character_array, string_cut_length, false, false);
    return character_array[0];
}

quelltar::BYTE quelltar::ReadOneByte(std::ifstream& infile1)
{
    return static_cast<BYTE>(read_byte(infile1));
}
