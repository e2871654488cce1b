#pragma once

#include "diagnostics.h"
#include "quelltar.h"

#include <fstream>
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

// The get area of a stream's buffer, reached through the buffer's own
// protected members so that the readers scan it with plain pointers.
struct GetArea : std::streambuf {
    static char* begin(std::streambuf& buffer) { return (buffer.*&GetArea::eback)(); }
    static char* next(std::streambuf& buffer) { return (buffer.*&GetArea::gptr)(); }
    static char* end(std::streambuf& buffer) { return (buffer.*&GetArea::egptr)(); }
    static void advance(std::streambuf& buffer, int count) { (buffer.*&GetArea::gbump)(count); }
};

// The value of a real token by the decimal grammar of a DEM file, as far
// as the token follows it.
double decimal_value(const char* token);

// Every read of a DEM file's buffer goes through here. A read of the file
// itself that fails (a disk error, say) ends the run with the file's name
// and the system's reason.
template <typename Read>
auto read_or_fail(std::ifstream& file, const char* file_name, Read read) -> decltype(read())
{
    try {
        return read();
    } catch (const std::ios_base::failure& failure) {
        file.setstate(std::ios::badbit);
        throw quelltar::Failure(diagnostics::cannot_read(file_name, failure.code().message()));
    }
}
