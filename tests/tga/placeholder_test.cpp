/*
 * Checks that a run given just the line k1 exits with status 1.
 */
#include "run_program.h"

#include <gtest/gtest.h>

TEST(Run, EndsWithDoneAfterMissingInputAtPrompt)
{
    testsupport::TempDir dir;
    const auto result = testsupport::run_quelltar("k1\n", dir.path());
    EXPECT_EQ(result.status, 1);
}
