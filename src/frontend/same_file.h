#pragma once

#include <sys/stat.h>

// Two files are one where they have the same device and inode, however
// they were named.
inline bool is_same_file(const struct stat& one, const struct stat& other)
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}
