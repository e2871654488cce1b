#pragma once

#include "quelltar.h"

#include <string>

// What every reader of a DEM file agrees on: which bytes separate its
// tokens, how a real is converted, and how a failed read of it is reported.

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
        throw quelltar::Failure("cannot read " + std::string(file_name) + ": " +
                                failure.code().message());
    }
}
