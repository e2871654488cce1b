#include "quelltar.h"

#include "console.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* banner[18] = {
    "\t*************************************************",
    "\t*                                               *",
    "\t*           Welcome to QUELLTAR.                *",
    "\t*                                               *",
    "\t*   Turns USGS DEM terrain elevation files      *",
    "\t*   into 24-bit TGA height fields, one pixel    *",
    "\t*   per elevation, one file or two side by side *",
    "\t*                                               *",
    "\t*   The program accepts as input both native    *",
    "\t*   1:250,000 DEM files and files of arbitrary  *",
    "\t*   size converted by VOSKRAND to produce       *",
    "        *   POV-Ray compatible TGA files.               *",
    "        *   The maximum allowable file size is          *",
    "        *   rows x 1500 pixels.                         *",
    "\t*                                               *",
    "\t*   Follow the prompts to convert DEMS to TGAs  *",
    "\t*                                               *",
    "\t*************************************************",
};

// The image file that the output name leads to, through any symbolic links,
// is the file the run truncated; it goes when it is a regular file, never
// when the name leads to a device.
void remove_partial_image(const char* fileName)
{
    char resolved[PATH_MAX];
    struct stat status;
    if (realpath(fileName, resolved) && lstat(resolved, &status) == 0 && S_ISREG(status.st_mode))
        unlink(resolved);
}

}  // namespace

quelltar::quelltar() : quelltar(unattended)
{
    attended = true;
    try {
        Write_Banner();
        std::fputs("\n", stdout);
        std::fputs("If you wish to process a single file, enter '1'\n\n", stdout);
        std::fputs("If you wish to stitch two files together, enter '2'\n\n", stdout);
        Read_Mode_Choice();
        if (toggle == '1')
            Main_Body1();
        else
            Main_Body2();
    } catch (const Failure& failure) {
        Stop_With_Error(failure.what());
    } catch (const std::bad_alloc&) {
        Stop_With_Error("not enough memory");
    }
}

quelltar::quelltar(Unattended)
    : raw_array(nullptr),
      processed_array(nullptr),
      mirror_array(nullptr),
      mirror_array2(nullptr),
      combined_array(nullptr),
      infileBuffer(),
      infileBuffer2(),
      outfileBuffer(),
      names_given(false),
      footprint(),
      footprint2(),
      reading_profiles(0),
      reading_height(0),
      attended(false)
{
}

quelltar::~quelltar()
{
    infile1.close();
    outfile1.close();
    Release_Grids();
    if (!attended)
        return;
    std::fputs("Press any key to continue\n", stdout);
    console::wait_for_key();
    std::fputs("Done\n", stdout);
    std::fflush(stdout);
}

void quelltar::Write_Banner()
{
    for (const char* line : banner) {
        std::fputs(line, stdout);
        std::fputs("\n", stdout);
    }
    std::fputs("\n", stdout);
    std::fputs("  Press any key to continue\n", stdout);
    console::wait_for_key();
}

void quelltar::Read_Mode_Choice()
{
    for (;;) {
        const int c = console::read_char();
        if (c < 0)
            throw Failure("console input ended");
        toggle = static_cast<char>(c);
        if (toggle == '1' || toggle == '2')
            break;
        std::fputs("You must choose option 1 or 2.  Please try again\n", stdout);
    }
    for (int c = toggle; c != '\n' && c >= 0;)
        c = console::read_char();
}

void quelltar::Release_Grids()
{
    if (raw_array)
        de_allocate(raw_array);
    raw_array = nullptr;
    for (unsigned char*** grid : {&processed_array, &mirror_array, &mirror_array2, &combined_array}) {
        if (*grid)
            de_allocate2(*grid);
        *grid = nullptr;
    }
}

void quelltar::Stop_With_Error(const char* message)
{
    std::fflush(stdout);
    std::fprintf(stderr, "quelltar: %s\n", message);
    infile1.close();
    infile2.close();
    if (outfile1.is_open()) {
        outfile1.close();
        remove_partial_image(outfileName.c_str());
    }
    Release_Grids();
    std::exit(EXIT_FAILURE);
}
