#include "tools.h"

#include <cstdlib>
#include <string_view>

namespace testsupport {

namespace {

// The status that CTest's SKIP_RETURN_CODE of these checks counts as skipped.
constexpr int skipped_status = 77;

}  // namespace

bool in_ci()
{
    const char* value = std::getenv("CI");
    if (!value)
        return false;
    const std::string_view ci = value;
    return !ci.empty() && ci != "0" && ci != "false";
}

bool on_path(const std::string& program)
{
    const std::string probe = "command -v '" + program + "' >/dev/null 2>&1";
    return std::system(probe.c_str()) == 0;
}

int missing_tool_status()
{
    return in_ci() ? 1 : skipped_status;
}

}  // namespace testsupport
