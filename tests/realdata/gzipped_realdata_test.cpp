// Cross-cutting: the real DEM files compressed, through gzip_source and the DEM text readers.
#include "support/compressed.h"
#include "support/dem_writer.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

// Every real file, gzip-compressed, converts as the file itself.

namespace {

namespace fs = std::filesystem;

// Runs the program on each real DEM file, plain and gzipped, with one pass and with two, and
// requires equal status, output, messages and image. Both runs go through convert, which gives
// each a fresh folder but the same file names, so the compression is all that differs.
const fs::path realdata_dir = QUELLTAR_REALDATA_DIR;

struct Converted {
    testsupport::RunResult run;
    // Stays empty when the run wrote no out.tga.
    std::string image;
};

// The file under the name in.dem in a folder of its own, on the command line.
Converted convert(const std::string& bytes, bool two_passes)
{
    testsupport::TempDir dir;
    testsupport::write_file(dir / "in.dem", bytes);
    testsupport::RunSetup setup;
    setup.arguments = {"in.dem", "out.tga"};
    setup.two_passes = two_passes;
    Converted result{testsupport::run_quelltar_set_up(setup, "", dir.path()), ""};
    if (fs::exists(dir / "out.tga"))
        result.image = testsupport::read_file(dir / "out.tga");
    return result;
}

TEST(GzippedRealdata, ConvertsAsThePlainFileOnBothRoads)
{
    if (!fs::is_directory(realdata_dir))
        GTEST_SKIP() << realdata_dir << " is not here";
    int files = 0;
    for (const auto& entry : fs::directory_iterator(realdata_dir)) {
        const std::string file = entry.path().filename().string();
        // Notes and GDAL's statistics files are not DEMs.
        if (file.ends_with(".md") || file.ends_with(".aux.xml"))
            continue;
        ++files;
        const std::string plain = testsupport::read_file(entry.path());
        for (const bool two_passes : {false, true}) {
            SCOPED_TRACE(file + (two_passes ? ", two passes" : ", one scan"));
            const Converted expected = convert(plain, two_passes);
            const Converted compressed = convert(testsupport::gzipped(plain), two_passes);
            EXPECT_EQ(compressed.run.status, expected.run.status);
            EXPECT_EQ(compressed.run.out, expected.run.out);
            EXPECT_EQ(compressed.run.err, expected.run.err);
            // An image must exist exactly when the plain run succeeds; otherwise two missing
            // images would pass as equal below.
            EXPECT_EQ(compressed.image.empty(), expected.run.status != 0);
            // A plain truth check keeps a mismatch from printing both binary images.
            EXPECT_TRUE(compressed.image == expected.image) << "the images differ";
        }
    }
    // A folder without DEM files would otherwise pass with nothing compared.
    EXPECT_GT(files, 0);
}

}  // namespace
