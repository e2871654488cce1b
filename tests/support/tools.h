#pragma once

#include <gtest/gtest.h>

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

// For a check that is a program of its own: the exit status when its tool
// is missing, 77 (which CTest counts as skipped) or, under CI, 1.
int missing_tool_status();

}  // namespace testsupport

// Ends the test (or its SetUp) as skipped when `available` is false, or as
// failed under CI; the message names `tool`. A macro, because GoogleTest's
// skip and failure return only from the function they are written in: a
// helper function would skip nothing and let the test run on without it.
#define REQUIRE_TOOL(available, tool)                                                         \
    do {                                                                                      \
        if (!(available)) {                                                                   \
            if (::testsupport::in_ci())                                                       \
                GTEST_FAIL() << (tool) << " is not installed, and CI runs every cross-check"; \
            GTEST_SKIP() << (tool) << " is not installed";                                    \
        }                                                                                     \
    } while (false)
