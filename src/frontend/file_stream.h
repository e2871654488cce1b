#pragma once

#include <cstddef>
#include <ext/stdio_filebuf.h>
#include <ios>

// Gives a file stream an open descriptor, which the stream then owns and
// closes: the C++ library opens its streams only by name, and a name opened
// again might lead to another file, while /proc, which names a descriptor,
// may be missing. False (with errno) where the stream cannot take it.
template <typename FileStream>
bool attach(FileStream& stream, int descriptor, std::ios::openmode mode, std::size_t buffer_bytes)
{
    __gnu_cxx::stdio_filebuf<char> buffer(descriptor, mode | std::ios::binary, buffer_bytes);
    if (!buffer.is_open())
        return false;
    stream.clear();
    stream.rdbuf()->swap(buffer);
    return true;
}
