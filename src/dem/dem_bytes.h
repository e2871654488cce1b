#pragma once

#include "quelltar.h"

#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <string>

// What every reader of a DEM file agrees on: which bytes separate its
// tokens, how a real is converted, and how a warning about the file and a
// failed read of it are reported.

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

// A warning about the file being read, one line on standard error after
// "quelltar: ", once the dialogue written so far is out.
[[gnu::format(printf, 1, 2)]] inline void dem_warning(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    va_list measured;
    va_copy(measured, arguments);
    std::string text(static_cast<std::size_t>(std::vsnprintf(nullptr, 0, format, measured)), '\0');
    va_end(measured);
    std::vsnprintf(text.data(), text.size() + 1, format, arguments);
    va_end(arguments);
    std::fflush(stdout);
    std::fprintf(stderr, "quelltar: %s\n", text.c_str());
}

// A read of the file itself failed (a disk error, say): the run ends with
// the file's name and the system's reason.
[[noreturn]] inline void throw_read_failure(std::ifstream& file, const char* file_name,
                                            const std::ios_base::failure& failure)
{
    file.setstate(std::ios::badbit);
    throw quelltar::Failure("cannot read " + std::string(file_name) + ": " +
                            failure.code().message());
}
