#include "image/image_frame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Samples as a greyscale file from the north carries them: two bytes each,
// high byte first, the grid's last row first.
struct BigEndianFromNorth {
    using Cell = uint16_t;
    static constexpr int pixel_bytes = 2;
    static constexpr int spare_bytes = 0;
    static constexpr bool north_first = true;
    static void put(char* out, Cell code)
    {
        out[0] = static_cast<char>(code >> 8);
        out[1] = static_cast<char>(code & 0xFF);
    }
};

struct FrameSize {
    int height;
    int width;
};

class NorthFirstFrame : public testing::TestWithParam<FrameSize> {
protected:
    // Grid row i, cell j (from 1) and the raw grid's row j, cell i hold
    // the same code.
    static uint16_t code(int i, int j) { return static_cast<uint16_t>(i * 1000 + j); }

    void SetUp() override
    {
        const auto [height, width] = GetParam();
        grid_rows.assign(height + 1, std::vector<uint16_t>(width + 1, 0));
        raw_rows.assign(width + 1, std::vector<uint16_t>(height + 1, 0));
        for (int i = 1; i <= height; ++i)
            for (int j = 1; j <= width; ++j)
                grid_rows[i][j] = raw_rows[j][i] = code(i, j);
        for (auto& row : grid_rows)
            grid.push_back(row.data());
        for (auto& row : raw_rows)
            raw.push_back(row.data());
    }

    // What the file must hold: rows from the north, samples high byte first.
    std::string expected() const
    {
        const auto [height, width] = GetParam();
        std::string bytes;
        for (int i = height; i >= 1; --i)
            for (int j = 1; j <= width; ++j) {
                bytes += static_cast<char>(code(i, j) >> 8);
                bytes += static_cast<char>(code(i, j) & 0xFF);
            }
        return bytes;
    }

    template <typename Fill>
    std::string written(Fill fill, int band)
    {
        const auto [height, width] = GetParam();
        std::string bytes;
        const bool taken = image_frame::write_rows<BigEndianFromNorth>(
            height, width, fill,
            [&](const char* block, std::streamsize count) {
                bytes.append(block, static_cast<std::size_t>(count));
                return true;
            },
            band);
        EXPECT_TRUE(taken);
        return bytes;
    }

    std::vector<std::vector<uint16_t>> grid_rows;
    std::vector<std::vector<uint16_t>> raw_rows;
    std::vector<const uint16_t*> grid;
    std::vector<const uint16_t*> raw;
};

// The frame walks the rows of every block from the north, for each road
// that makes rows: a grid's rows, a raw grid's columns in bands and tiles.
TEST_P(NorthFirstFrame, WritesTheGridsLastRowFirst)
{
    const int width = GetParam().width;
    EXPECT_EQ(written(image_frame::grid_rows<BigEndianFromNorth>(grid.data(), width), 1),
              expected());
    EXPECT_EQ(written(image_frame::raw_grid_columns<BigEndianFromNorth>(raw.data(), width),
                      image_frame::column_band_rows),
              expected());
}

// One block; blocks of whole bands with a short last one; many blocks.
INSTANTIATE_TEST_SUITE_P(Sizes, NorthFirstFrame,
                         testing::Values(FrameSize{3, 2}, FrameSize{200, 1000}, FrameSize{70, 17},
                                         FrameSize{1000, 300}),
                         [](const testing::TestParamInfo<FrameSize>& info) {
                             return "Width" + std::to_string(info.param.width) + "Height" +
                                    std::to_string(info.param.height);
                         });

}  // namespace
