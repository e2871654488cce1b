#pragma once

#include "quelltar.h"

#include <fstream>
#include <string>

// What every reader of a DEM file agrees on: which bytes separate its
// tokens, and how a failed read of the file is reported.

// The six bytes that separate tokens: tab, line feed, vertical tab, form
// feed, carriage return and space. Every other byte is part of a token.
inline bool is_whitespace(int c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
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
