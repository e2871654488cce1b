#pragma once

#include <string>

namespace testsupport {

// The bytes as one gzip member, as `gzip -n` writes them.
std::string gzipped(const std::string& bytes);

}  // namespace testsupport
