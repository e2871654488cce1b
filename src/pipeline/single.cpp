#include "quelltar.h"

#include <cstdio>
#include <string>

void quelltar::Main_Body1()
{
    OpenForInput(infile1, infileBuffer);
    OpenForOutput(outfile1, outfileBuffer);
    Read_DEM_File(infile1, rows, array_limit);
    WriteHeaderData(outfile1, array_limit, rows);
    de_allocate(raw_array);
    raw_array = nullptr;
    const int16_t height = Grid_Height(array_limit);
    mirror_array = New_Row_Table(height, rows);
    allocate2(mirror_array, height, rows);
    reflect_array(processed_array, mirror_array, array_limit, rows);
    Write_to_File(outfile1, array_limit, rows, mirror_array);
}

// One DEM file into the rotated grid: its header and report, the first
// pass for the longest profile, then the second pass from the file's first
// byte. The first file gets the reading grids; a file they do not hold
// gets them anew, sized to fit.
void quelltar::Read_DEM_File(std::ifstream& somefile, int16_t& profile_count, int16_t& longest)
{
    Common_Functions(somefile, profile_count);
    Require_Profiles(somefile, profile_count);
    if (&somefile == &infile2)
        Check_Second_File(profile_count);
    if (!raw_array)
        Create_Reading_Grids(profile_count, max_profile_length);
    std::fputs("\nProcessing....\n\n", stdout);
    longest = FindMaxColumn(somefile, profile_count);
    if (profile_count > reading_profiles || Grid_Height(longest) > reading_height)
        Fit_Grids(profile_count, longest);
    Reopen(somefile);
    More_Common_Functions(somefile, profile_count, longest);
}

int16_t quelltar::Grid_Height(int16_t profile_length)
{
    return profile_length > max_profile_length ? profile_length : max_profile_length;
}

// Creates the raw and rotated grids anew for profiles longer, or more of
// them, than the grids at hand hold.
void quelltar::Fit_Grids(int16_t profile_count, int16_t profile_length)
{
    de_allocate(raw_array);
    raw_array = nullptr;
    de_allocate2(processed_array);
    processed_array = nullptr;
    Create_Reading_Grids(profile_count, Grid_Height(profile_length));
}

// The raw grid, one row per profile, and the rotated grid, one row per
// position along a profile, that a file's second pass fills.
void quelltar::Create_Reading_Grids(int16_t profile_count, int16_t height)
{
    raw_array = New_Row_Table(profile_count, height);
    allocate(raw_array, profile_count, height);
    processed_array = New_Row_Table(height, profile_count);
    allocate2(processed_array, height, profile_count);
    reading_profiles = profile_count;
    reading_height = height;
}

// The second pass reads the same DEM file from its first byte, opened again
// by its name. A name that meanwhile leads to no regular file cannot serve;
// one that leads to another file, or to this one changed, would make one
// image of two files.
void quelltar::Reopen(std::ifstream& somefile)
{
    const std::string& fileName = Whole_Name_Of(somefile);
    somefile.close();
    struct stat again;
    if (!Open_Input(somefile, fileName, again).empty())
        throw Failure("cannot open " + fileName + " again for the second pass");
    const struct stat& first = Status_Of(somefile);
    if (!Is_Same_File(again, first) || again.st_size != first.st_size ||
        again.st_mtim.tv_sec != first.st_mtim.tv_sec ||
        again.st_mtim.tv_nsec != first.st_mtim.tv_nsec)
        throw Failure(fileName + " changed during the conversion");
}

void quelltar::Require_Profiles(std::ifstream& somefile, int16_t profile_count)
{
    if (profile_count < 1)
        throw Failure(std::string(Name_Of(somefile)) + " has no profiles (profile count " +
                      std::to_string(profile_count) + ")");
}
