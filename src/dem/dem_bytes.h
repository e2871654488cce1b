#pragma once

#include "frontend/diagnostics.h"
#include "frontend/quelltar.h"

#include <cstdint>
#include <string>

// The token rules of a DEM file, stated once for every reader: which bytes
// separate its tokens, where a token ends, how an integer and a real are
// converted, and how a failed read of the file is reported. The fast roads
// (runs of plain integer tokens, groups of six-character fields) read
// exactly what these rules read, where they apply.

// A token keeps at most this many characters; the one read after them is lost.
constexpr int numeric_cut_length = 22;
constexpr int string_cut_length = 52;

// Past the last byte of a file every read yields this byte.
constexpr int end_of_file_byte = 0xFF;

// The six bytes that separate tokens: tab, line feed, vertical tab, form
// feed, carriage return and space. Every other byte is part of a token.
inline bool is_whitespace(int c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

inline bool is_digit(int c)
{
    return c >= '0' && c <= '9';
}

inline bool is_sign(int c)
{
    return c == '-' || c == '+';
}

// A numeric token also ends before a sign that follows a digit, as in
// "  1234-32767", where a full-width field touches the one before it; the
// sign starts the next token.
inline bool ends_numeric_token(int previous, int c)
{
    return is_sign(c) && is_digit(previous);
}

// An integer's digits accumulate modulo 2^32, as a 32-bit register holds
// them; its value is the low 16 bits, the sign applied.
inline uint32_t with_digit(uint32_t magnitude, int digit)
{
    return magnitude * 10u + static_cast<uint32_t>(digit - '0');
}

inline int16_t integer_value(bool negative, uint32_t magnitude)
{
    const uint32_t value = negative ? 0u - magnitude : magnitude;
    return static_cast<int16_t>(static_cast<uint16_t>(value));
}

// A real token keeps its characters, but D after the first is E, the
// exponent letter of DEM files.
inline char real_character(int c, int place)
{
    return static_cast<char>(place > 0 && c == 'D' ? 'E' : c);
}

// The token rules every reader shares. Whitespace before a token is
// skipped and the whitespace byte that ends it is consumed. A numeric token
// also ends before a sign that follows a digit, as in "  1234-32767", where
// a full-width field touches the one before it; the sign stays in the
// stream for the next token, also when it is the byte read after a token of
// the cut length. Otherwise a token keeps at most `cut_length` characters
// and the one read after them is lost. Each kept character goes to
// keep(character, place). Returns whether the file ended before the token
// began; the token then reads as end-of-file bytes.
template <typename Source, typename Keep>
[[gnu::always_inline]] inline bool scan_token(Source& source, int cut_length, bool is_numeric,
                                              Keep keep)
{
    int character = source.next();
    while (is_whitespace(character))
        character = source.next();
    const bool began_at_end = source.at_end();
    keep(character, 0);
    int previous = character;
    for (int length = 1;; ++length) {
        character = source.next();
        if (is_whitespace(character))
            break;
        if (is_numeric && ends_numeric_token(previous, character)) {
            source.put_back();
            break;
        }
        if (length == cut_length)
            break;
        keep(character, length);
        previous = character;
    }
    return began_at_end;
}

// The value of an integer token: an optional sign and the digits after it,
// accumulated modulo 2^32 as a 32-bit register would hold them, of which
// the low 16 bits are kept. Anything else ends the number.
class IntegerToken {
public:
    void operator()(int character, int place)
    {
        if (place == 0) {
            negative_ = character == '-';
            in_number_ = is_digit(character) || is_sign(character);
        } else {
            in_number_ = in_number_ && is_digit(character);
        }
        if (in_number_ && is_digit(character))
            value_ = with_digit(value_, character);
    }

    int16_t value() const { return integer_value(negative_, value_); }

private:
    uint32_t value_ = 0;
    bool negative_ = false;
    bool in_number_ = false;
};

// The value of a real token by the decimal grammar of a DEM file, as far
// as the token follows it.
double decimal_value(const char* token);

// Whether nothing but whitespace is left before the end of the file. The
// whitespace is consumed, as the next token read would skip it anyway.
bool only_whitespace_left(DemStream& somefile, const char* file_name);

// Every read of a DEM file's buffer goes through here. A read of the file
// itself that fails (a disk error, say) ends the run with the file's name
// and the system's reason.
template <typename Read>
auto read_or_fail(DemStream& file, const char* file_name, Read read) -> decltype(read())
{
    try {
        return read();
    } catch (const std::ios_base::failure& failure) {
        file.setstate(std::ios::badbit);
        throw quelltar::Failure(diagnostics::cannot_read(file_name, failure.code().message()));
    }
}
