#include "frontend/quelltar.h"

#include "frontend/console.h"
#include "frontend/diagnostics.h"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

// Keep the size equal to the number of lines: a missing one would leave a null pointer that
// Write_Banner passes to fputs.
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

}  // namespace

quelltar::quelltar() : quelltar(Reading::once_where_it_serves) {}

quelltar::quelltar(Reading reading) : quelltar(unattended)
{
    attended = true;
    plan.reading = reading;
    Run([this] {
        Write_Banner();
        std::fputs("\n", stdout);
        std::fputs("If you wish to process a single file, enter '1'\n\n", stdout);
        std::fputs("If you wish to stitch two files together, enter '2'\n\n", stdout);
        Read_Mode_Choice();
        Convert();
    });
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
      tiles(2),
      names_given(false),
      attended(false),
      include_output(outputs.add(Output_Place::include)),
      pictures(outputs),
      json_output(outputs.add(Output_Place::sidecar)),
      output(outputs.add(Output_Place::image))
{
}

quelltar::~quelltar()
{
    infile1.close();
    outfile1.close();
    outputs.release();
    Release_Grids();
    if (attended) {
        std::fputs("Press any key to continue\n", stdout);
        console::wait_for_key();
        std::fputs("Done\n", stdout);
    }
    if (attended || names_given) {
        console::end_progress();
        console::finish_output();
        console::end_run();
    }
}

// Without -j, a run of one input has too little to place or code for
// threads to pay (they cost a single tile's --geo run 1 to 5 ms); its
// PNG's deflate, the most of such a run, takes them, as does a raster's
// decoding.
ThreadPool& quelltar::Pool()
{
    if (!thread_pool) {
        const bool one_input = plan.mode == Plan::Mode::single || tiles.size() == 1;
        const bool pays = !one_input || plan.format == ImageFormat::png || raster_alone;
        thread_pool = std::make_unique<ThreadPool>(jobs > 0 ? jobs : pays ? usable_processors() : 1);
    }
    return *thread_pool;
}

// A run of the program, with a dialogue or from the command line, as
// against the converter driven operation by operation. A fault that ends
// it ends here.
void quelltar::Run(const std::function<void()>& steps)
{
    console::start_run(
        [](void* run) { static_cast<const quelltar*>(run)->outputs.abandon(); },
        this);
    try {
        steps();
    } catch (const Failure& failure) {
        Stop_With_Error(failure.what());
    } catch (const std::bad_alloc&) {
        Stop_With_Error(diagnostics::not_enough_memory().c_str());
    }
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
            throw Failure(diagnostics::console_input_ended());
        toggle = static_cast<char>(c);
        if (toggle == '1' || toggle == '2')
            break;
        std::fputs("You must choose option 1 or 2.  Please try again\n", stdout);
    }
    for (int c = toggle; c != '\n' && c >= 0;)
        c = console::read_char();
    plan.mode = toggle == '1' ? Plan::Mode::single : Plan::Mode::stitch;
}

void quelltar::Release_Grids()
{
    placed_block.release();
    reshaped_block.release();
    placed_array = nullptr;
    placed_codes = nullptr;
    for (Tile& tile : tiles)
        Release_Cells(tile);
    // The grids of the reference operations, which the tests drive.
    for (unsigned char*** grid :
         {&raw_array, &processed_array, &mirror_array, &mirror_array2, &combined_array}) {
        if (*grid)
            Release_Grid(*grid);
        *grid = nullptr;
    }
}

// The message comes first and the unfinished image goes next: neither
// waits for standard output, which may be a full or stalled pipe.
void quelltar::Stop_With_Error(const char* message)
{
    console::final_error(message);
    outputs.abandon();
    infile1.close();
    infile2.close();
    outfile1.close();
    outputs.release();
    Release_Grids();
    console::finish_output();
    std::exit(EXIT_FAILURE);
}
