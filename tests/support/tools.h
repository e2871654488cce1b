#pragma once

#include <string>

// The outside programs that the cross-checks run (POV-Ray, GDAL). Where one
// is missing its checks skip, except in continuous integration (the
// environment variable CI set), where every cross-check must run and a
// missing tool fails them.
namespace testsupport {

// CI is set to anything but "", "0" or "false".
bool in_ci();

// Whether `program` can be run from the search path.
bool on_path(const std::string& program);

// For a GoogleTest SetUp: skips the test when `available` is false, or
// fails it under CI; the message names `tool`.
void require_tool(bool available, const std::string& tool);

// For a check that is a program of its own: the exit status when its tool
// is missing, 77 (which CTest counts as skipped) or, under CI, 1.
int missing_tool_status();

}  // namespace testsupport
