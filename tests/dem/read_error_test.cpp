// Cross-cutting: read failures of an input through the whole program (dem_stream, read_tile, the run's error path).
#include "frontend/quelltar.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

namespace {

// On Linux a folder opens for reading, and its first read fails with EISDIR:
// the nearest thing to a disk that fails in the middle of a file.
struct UnreadableInput : testing::Test {
    testsupport::TempDir dir;
    quelltar dem{quelltar::unattended};

    void SetUp() override
    {
        dem.tiles[0].file_name = dir.path().string();
        dem.infile1.open(dir.path());
        ASSERT_TRUE(dem.infile1.is_open());
    }

    template <typename Read>
    void ExpectFailureNamingTheFile(Read read)
    {
        try {
            read();
            FAIL() << "the read did not fail";
        } catch (const quelltar::Failure& failure) {
            EXPECT_EQ(std::string(failure.what()),
                      "cannot read " + dir.path().string() + ": Is a directory");
        }
    }
};

TEST_F(UnreadableInput, TokenReadersReportTheFileInsteadOfAborting)
{
    ExpectFailureNamingTheFile([&] { dem.next_integer(dem.infile1); });
    ExpectFailureNamingTheFile([&] { dem.next_float(dem.infile1); });
    ExpectFailureNamingTheFile([&] { dem.ReadOneByte(dem.infile1); });
}

TEST_F(UnreadableInput, HeaderLookAheadReportsTheFile)
{
    ExpectFailureNamingTheFile([&] { dem.Common_Functions(dem.infile1, dem.rows); });
}

}  // namespace
