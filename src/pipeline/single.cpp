#include "quelltar.h"

#include "console.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

// The integer fields of a profile before its reals: its row and column
// identifiers, its elevation count and its column count.
constexpr int integer_profile_fields = 4;

}  // namespace

void quelltar::Main_Body1()
{
    OpenForInput(infile1, infileBuffer);
    OpenForOutput(outfile1, outfileBuffer);
    Read_DEM_File(infile1, rows, array_limit);
    WriteHeaderData(outfile1, array_limit, rows);
    if (scanned_once) {
        Write_Columns_to_File(outfile1, array_limit, rows, raw_array);
        return;
    }
    de_allocate(raw_array);
    raw_array = nullptr;
    const int16_t height = Grid_Height(array_limit);
    mirror_array = New_Row_Table(height, rows);
    allocate2(mirror_array, height, rows);
    reflect_array(processed_array, mirror_array, array_limit, rows);
    Write_to_File(outfile1, array_limit, rows, mirror_array);
}

// One DEM file into the grids: its header and report, the first pass for
// the longest profile, then the second pass from the file's first byte
// into the rotated grid. Where the second pass would read the very tokens
// of the first, the first keeps the levels in the raw grid as it goes and
// there is no second pass (0.54x the run, 0.58x at 3601 x 3601,
// bench/whole_run.sh), unless the levels come from the true elevations,
// which only the whole file decides.
// The first file gets the reading grids; a file they do not hold gets them
// anew, sized to fit.
void quelltar::Read_DEM_File(DemStream& somefile, int16_t& profile_count, int16_t& longest)
{
    Common_Functions(somefile, profile_count);
    Require_Profiles(somefile, profile_count);
    if (&somefile == &infile2)
        Check_Second_File(profile_count);
    scanning_once = !two_passes_only && Second_Pass_Starts_Here(somefile);
    if (!raw_array)
        Create_Reading_Grids(profile_count, max_profile_length);
    else if (scanning_once && profile_count > reading_profiles)
        Fit_Grids(profile_count, reading_height);
    std::fputs("\nProcessing....\n\n", stdout);
    longest = FindMaxColumn(somefile, profile_count);
    scanned_once = scanning_once && !true_elevations;
    scanning_once = false;
    if (scanned_once) {
        Finish_Single_Scan(somefile, profile_count);
        return;
    }
    if (profile_count > reading_profiles || Grid_Height(longest) > reading_height)
        Fit_Grids(profile_count, longest);
    Reopen(somefile);
    More_Common_Functions(somefile, profile_count, longest);
}

// Whether the second pass, from the file's first byte, would come to the
// first profile's elevation count at the byte the first pass reads it
// from; the stream is put back where it was.
bool quelltar::Second_Pass_Starts_Here(DemStream& somefile)
{
    if (!somefile.good())
        return false;
    std::streambuf& buffer = *somefile.rdbuf();
    const auto here = buffer.pubseekoff(0, std::ios::cur, std::ios::in);
    buffer.pubseekpos(0, std::ios::in);
    Find_Position(somefile);
    const bool same = somefile.good() && buffer.pubseekoff(0, std::ios::cur, std::ios::in) == here;
    somefile.clear();
    buffer.pubseekpos(here, std::ios::in);
    return same;
}

// What the second pass would still do after the levels: warn where the
// data ended, and read the fields after the last profile's elevations.
// The file must be the one the run opened, as when it is opened again.
void quelltar::Finish_Single_Scan(DemStream& somefile, int16_t profile_count)
{
    if (scan_end_profile > 0)
        console::diagnostic("%s ends inside profile %d of %d", Name_Of(somefile),
                            scan_end_profile, profile_count);
    for (int k = 0; k < integer_profile_fields; ++k)
        tempInteger = next_integer(somefile);
    Read_Profile_Reals(somefile);
    Check_Unchanged(somefile);
}

// A raw grid whose rows hold `height` cells, its levels kept: for a
// profile the single scan finds longer than the rows.
void quelltar::Lengthen_Raw_Rows(int16_t height)
{
    if (processed_array)
        de_allocate2(processed_array);
    processed_array = nullptr;
    for (int i = 0; i <= reading_profiles; ++i) {
        unsigned char* row = new (std::nothrow) unsigned char[height + 1];
        if (!row)
            Out_Of_Memory(reading_profiles, height);
        std::memcpy(row, raw_array[i], static_cast<std::size_t>(reading_height) + 1);
        std::memset(row + reading_height + 1, no_data, static_cast<std::size_t>(height - reading_height));
        delete[] raw_array[i];
        raw_array[i] = row;
    }
    reading_height = height;
}

int16_t quelltar::Grid_Height(int16_t profile_length)
{
    return profile_length > max_profile_length ? profile_length : max_profile_length;
}

// Creates the raw grid anew for profiles longer, or more of them, than the
// grids at hand hold; the rotated grid comes when it is filled.
void quelltar::Fit_Grids(int16_t profile_count, int16_t profile_length)
{
    de_allocate(raw_array);
    raw_array = nullptr;
    if (processed_array)
        de_allocate2(processed_array);
    processed_array = nullptr;
    Create_Reading_Grids(profile_count, Grid_Height(profile_length));
}

// The raw grid, one row per profile, that a file's levels fill.
void quelltar::Create_Reading_Grids(int16_t profile_count, int16_t height)
{
    raw_array = New_Row_Table(profile_count, height);
    allocate(raw_array, profile_count, height);
    reading_profiles = profile_count;
    reading_height = height;
}

// The rotated grid, one row per position along a profile, of the size of
// the raw grid.
void quelltar::Create_Rotated_Grid()
{
    if (processed_array)
        return;
    processed_array = New_Row_Table(reading_height, reading_profiles);
    allocate2(processed_array, reading_height, reading_profiles);
}

// The second pass reads the same DEM file from its first byte, opened again
// by its name. A name that meanwhile leads to no regular file cannot serve;
// one that leads to another file, or to this one changed, would make one
// image of two files.
void quelltar::Reopen(DemStream& somefile)
{
    const std::string& fileName = Whole_Name_Of(somefile);
    somefile.close();
    struct stat again;
    if (!Open_Input(somefile, fileName, again).empty())
        throw Failure("cannot open " + fileName + " again for the second pass");
    Require_Same_File(somefile, again);
}

// After a single scan, the file by its name must still be the one read.
void quelltar::Check_Unchanged(DemStream& somefile)
{
    const std::string& fileName = Whole_Name_Of(somefile);
    struct stat again;
    if (stat(fileName.c_str(), &again) != 0)
        throw Failure(fileName + " changed during the conversion");
    Require_Same_File(somefile, again);
}

void quelltar::Require_Same_File(DemStream& somefile, const struct stat& again)
{
    const struct stat& first = Status_Of(somefile);
    if (!Is_Same_File(again, first) || again.st_size != first.st_size ||
        again.st_mtim.tv_sec != first.st_mtim.tv_sec ||
        again.st_mtim.tv_nsec != first.st_mtim.tv_nsec)
        throw Failure(Whole_Name_Of(somefile) + " changed during the conversion");
}

void quelltar::Require_Profiles(DemStream& somefile, int16_t profile_count)
{
    if (profile_count < 1)
        throw Failure(std::string(Name_Of(somefile)) + " has no profiles (profile count " +
                      std::to_string(profile_count) + ")");
}
