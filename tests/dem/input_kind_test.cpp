#include "dem/input_kind.h"
#include "support/compressed.h"
#include "support/dem_writer.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

// A header record of blanks with one byte put at a 0-based place.
std::string record_with(std::size_t place, char byte, std::size_t length = 1024)
{
    std::string record(length, ' ');
    if (place < length)
        record[place] = byte;
    return record;
}

bool is_text(const std::string& bytes)
{
    return input_kind::is_dem_text(reinterpret_cast<const unsigned char*>(bytes.data()),
                                   bytes.size());
}

struct Place {
    const char* name;
    std::size_t place;  // 0-based
    char byte;
    bool text;
};

void PrintTo(const Place& value, std::ostream* os)
{
    *os << value.name;
}

class DemText : public ::testing::TestWithParam<Place> {};

TEST_P(DemText, LooksOnlyPastTheNameFieldInTheFirstRecord)
{
    // 2048 bytes make two records, so the byte at place 1024 is really there; with the default
    // length record_with would leave it out and the case would pass on blanks alone.
    EXPECT_EQ(is_text(record_with(GetParam().place, GetParam().byte, 2048)), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, DemText,
    ::testing::Values(Place{"NulInTheNameField", 143, '\0', true},
                      Place{"HighByteInTheNameField", 0, '\x89', true},
                      Place{"NulAfterTheNameField", 144, '\0', false},
                      Place{"HighByteAtTheRecordsEnd", 1023, '\x80', false},
                      Place{"HighByteAfterTheRecord", 1024, '\xff', true},
                      Place{"ControlByte", 500, '\x01', false},
                      Place{"Escape", 500, '\x1b', false},
                      Place{"Delete", 500, '\x7f', false},
                      Place{"DosEndOfFile", 500, '\x1a', false},
                      Place{"Tab", 500, '\t', true},
                      Place{"LineFeed", 500, '\n', true},
                      Place{"VerticalTab", 500, '\v', true},
                      Place{"FormFeed", 500, '\f', true},
                      Place{"CarriageReturn", 500, '\r', true},
                      Place{"Tilde", 500, '~', true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DemText, ShortFilesAreLookedAtAsFarAsTheyGo)
{
    EXPECT_TRUE(is_text(""));
    // 144 NULs fill places 0 to 143, and none is looked at; one more lands at place 144 and turns
    // the answer.
    EXPECT_TRUE(is_text(std::string(144, '\0')));
    EXPECT_FALSE(is_text(std::string(145, '\0')));
}

}  // namespace

namespace {

namespace fs = std::filesystem;

std::string small_dem()
{
    std::vector<std::vector<int>> columns(6);
    for (std::size_t c = 0; c < columns.size(); ++c)
        for (int j = 0; j < 8; ++j)
            columns[c].push_back(300 + static_cast<int>(c) * 10 + j);
    return testsupport::dem_from_columns(columns, 300.0, 400.0);
}

// A 1201 x 1201 tile of noise, whose stream is as long as the tile: a
// read of its first blocks stays far from its end.
std::string noise_tile()
{
    std::mt19937 generator(1201);
    std::string bytes(2u * 1201 * 1201, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(generator());
    return bytes;
}

struct KindReadError {
    const char* case_name;
    const char* name;
    std::string (*file)();
    long long offset;  // of the bad byte, from the end where negative
    int times;         // reads of it that fail, 0 for every one
};

void PrintTo(const KindReadError& value, std::ostream* os)
{
    *os << value.case_name;
}

const KindReadError kind_read_errors[] = {
    // A weak sector under the gzip magic: read again, it would say gzip.
    {"GzipMagic", "in.dem", [] { return testsupport::gzipped(small_dem()); }, 0, 1},
    // The end of a compressed tile, which its length is counted up to.
    {"CompressedTilesEnd", "N45W123.hgt.gz", [] { return testsupport::gzipped(noise_tile()); }, -4, 0},
    {"FirstBlock", "in.dem", small_dem, 500, 0},
};

class ReadErrorWhileTheKindIsFound : public testing::TestWithParam<KindReadError> {};

// On the command line and in the dialogue alike: the read error, never a
// verdict on bytes that were not read.
TEST_P(ReadErrorWhileTheKindIsFound, IsTheReadError)
{
    const KindReadError& fault = GetParam();
    testsupport::TempDir dir;
    const std::string file = fault.file();
    testsupport::write_file(dir / fault.name, file);
    const long long offset = fault.offset < 0 ? static_cast<long long>(file.size()) + fault.offset
                                              : fault.offset;
    for (const bool dialogue : {false, true}) {
        SCOPED_TRACE(dialogue ? "dialogue" : "command line");
        testsupport::RunSetup setup;
        setup.environment = testsupport::with_fault("QUELLTAR_FAIL_READ=" + std::string(fault.name) +
                                                    ":1:" + std::to_string(offset));
        if (fault.times > 0)
            setup.environment.push_back("QUELLTAR_FAIL_READ_TIMES=" + std::to_string(fault.times));
        if (!dialogue)
            setup.arguments = {fault.name, "out.tga"};
        const auto run = testsupport::run_quelltar_set_up(
            setup, dialogue ? testsupport::mode1_input(fault.name, "out.tga") : "", dir.path());
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "quelltar: cannot read " + std::string(fault.name) + ": Input/output error\n");
        EXPECT_FALSE(fs::exists(dir / "out.tga"));
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, ReadErrorWhileTheKindIsFound, testing::ValuesIn(kind_read_errors),
                         [](const auto& info) { return std::string(info.param.case_name); });

}  // namespace
