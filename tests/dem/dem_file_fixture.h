#pragma once

#include "support/capture.h"
#include "support/dem_writer.h"
#include "frontend/quelltar.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

// A converter with no dialogue, reading one DEM file from a temporary
// folder. Warnings name the file by the short name given here.
class DemFileTest : public ::testing::Test {
protected:
    static constexpr const char* short_name = "quirk.dem";

    testsupport::TempDir dir;
    quelltar dem{quelltar::unattended};

    std::string Write(const std::string& bytes)
    {
        const std::string path = (dir / short_name).string();
        testsupport::write_file(path, bytes);
        dem.tiles[0].file_name = short_name;
        return path;
    }

    void Open(const std::string& bytes)
    {
        const std::string path = Write(bytes);
        dem.infile1.close();
        dem.infile1.clear();
        dem.infile1.open(path);
        ASSERT_TRUE(dem.infile1.is_open());
    }

    void Reopen()
    {
        dem.infile1.close();
        dem.infile1.clear();
        dem.infile1.open((dir / short_name).string());
        ASSERT_TRUE(dem.infile1.is_open());
    }

    // The byte offset of the next byte the readers will take.
    long long Offset()
    {
        return static_cast<long long>(
            dem.infile1.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in));
    }

    // Grids of a file read before in the same test go first.
    void MakeReadingGrids(int16_t cells)
    {
        if (dem.raw_array)
            dem.de_allocate(dem.raw_array);
        if (dem.processed_array)
            dem.de_allocate2(dem.processed_array);
        dem.raw_array = dem.New_Row_Table(dem.rows, cells);
        dem.allocate(dem.raw_array, dem.rows, cells);
        dem.processed_array = dem.New_Row_Table(cells, dem.rows);
        dem.allocate2(dem.processed_array, cells, dem.rows);
    }

    // Header and first pass on one stream, then the second pass on the file
    // opened again, as a single-file conversion reads it. The console
    // report goes to `report`, the warnings to `warnings`.
    void ReadBothPasses(const std::string& bytes)
    {
        Open(bytes);
        testsupport::Capture out(stdout);
        testsupport::Capture err(stderr);
        dem.Common_Functions(dem.infile1, dem.rows);
        dem.array_limit = dem.FindMaxColumn(dem.infile1, dem.rows);
        if (dem.rows >= 1 && dem.array_limit >= 0) {
            MakeReadingGrids(std::max<int16_t>(dem.array_limit, 1));
            Reopen();
            dem.More_Common_Functions(dem.infile1, dem.rows, dem.array_limit);
        }
        report = out.text();
        warnings = err.text();
    }

    // The header read, its report left unread.
    void ReadHeaderQuietly()
    {
        testsupport::Capture report(stdout);
        dem.Common_Functions(dem.infile1, dem.rows);
    }

    // The first pass, its line of the report left unread: the longest
    // profile's length.
    int16_t FirstPassQuietly()
    {
        testsupport::Capture report(stdout);
        return dem.FindMaxColumn(dem.infile1, dem.rows);
    }

    // Rows 1 to `rows` of the raw grid, cells 1 to `array_limit`.
    std::vector<std::vector<int>> RawGrid() const
    {
        std::vector<std::vector<int>> grid;
        for (int i = 1; i <= dem.rows; ++i) {
            std::vector<int> row;
            for (int j = 1; j <= dem.array_limit; ++j)
                row.push_back(dem.raw_array[i][j]);
            grid.push_back(row);
        }
        return grid;
    }

    std::string report;
    std::string warnings;
};

// A cell without an elevation: beyond a profile's end, or at a void.
inline constexpr int no_data = 255;
// The DEM standard's marker for an elevation that was not measured.
inline constexpr int void_elevation = -32767;
