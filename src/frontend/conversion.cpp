#include "frontend/quelltar.h"

#include "frontend/console.h"
#include "frontend/diagnostics.h"
#include "frontend/file_stream.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The name of standard output as the output and as the input refused.
constexpr const char* standard_stream = "-";

ssize_t discard(void*, const char*, std::size_t size)
{
    return static_cast<ssize_t>(size);
}

// A quiet run writes its report into nothing. Only the stream is replaced
// (the C library lets a program assign stdout): the descriptor stays, so
// that /dev/stdout or "-" as the output still receives the image.
void silence_standard_output()
{
    std::fflush(stdout);
    const cookie_io_functions_t nothing{nullptr, discard, nullptr, nullptr};
    if (std::FILE* quiet = fopencookie(nullptr, "w", nothing))
        stdout = quiet;
    else
        throw std::bad_alloc();
}

// In a strict run a warning ends the run as its error.
void stop_on_warning(const char* text)
{
    throw quelltar::Failure(text);
}

// Standard input is a stream: the two passes over a DEM file cannot both
// read it.
void refuse_standard_input(const std::vector<std::string>& inputs)
{
    for (const std::string& input : inputs)
        if (input == standard_stream)
            throw quelltar::Failure(diagnostics::standard_input_twice(input));
}

// The run a call asks for: --geo places any number of inputs, two without
// it stitch, one converts alone.
Plan plan_of(const quelltar::Conversion& conversion)
{
    Plan plan;
    plan.mode = conversion.geo                   ? Plan::Mode::placement
                : conversion.inputs.size() > 1 ? Plan::Mode::stitch
                                               : Plan::Mode::single;
    plan.heights = conversion.full ? Plan::Heights::codes : Plan::Heights::levels;
    plan.format = conversion.format;
    plan.reading = conversion.reading;
    plan.include = conversion.include;
    return plan;
}

}  // namespace

quelltar::quelltar(const Conversion& conversion) : quelltar(unattended)
{
    Take_Conversion(conversion);
    Run([&] {
        refuse_standard_input(conversion.inputs);
        if (!conversion.quiet)
            console::start_progress();
        if (conversion.quiet || outfileName == standard_stream)
            silence_standard_output();
        Convert();
    });
}

void quelltar::Take_Conversion(const Conversion& conversion)
{
    names_given = true;
    plan = plan_of(conversion);
    // Placed tiles are as many as the inputs; otherwise the two of a stitch.
    if (plan.places())
        tiles.resize(conversion.inputs.size());
    for (std::size_t k = 0; k < conversion.inputs.size() && k < tiles.size(); ++k)
        tiles[k].file_name = conversion.inputs[k];
    crop = conversion.crop;
    tiles_across = conversion.tiles_across;
    tiles_up = conversion.tiles_up;
    json_name = conversion.json;
    reshaping = conversion;
    outfileName = conversion.output;
    jobs = conversion.jobs;
    pictures.hillshade_name = conversion.hillshade;
    pictures.colour_name = conversion.colour;
    pictures.colour_table_name = conversion.colour_table;
    if (plan.codes())
        pictures.mask_name = mask_name_of(conversion.output);
    console::make_warnings_fatal(conversion.strict ? stop_on_warning : nullptr);
}

// Names given on the command line are opened as given; where the dialogue
// would ask again, the run ends with the reason.
void quelltar::Open_Given_Input(DemStream& someFile)
{
    Tile& tile = Reading_Tile();
    const std::string refusal = Open_Input(someFile, tile.file_name, tile.status);
    if (!refusal.empty())
        throw Failure(refusal);
    tile.opened = true;
}

// A forgotten output name makes the last input the output
// (`quelltar west.dem east.dem`): an existing file named like a tile, or
// reached through a link named so, is not overwritten unless it is one of
// the inputs, which the output's open refuses by its own message.
void quelltar::Open_Given_Output(std::ofstream& otherFile)
{
    if (outfileName == standard_stream) {
        Open_Standard_Output(otherFile);
        return;
    }
    std::string refusal;
    if (Open_Output(otherFile, outfileName, refusal, true) != Output_Open::opened)
        throw Failure(refusal);
}

// The image goes to standard output directly, whatever it is: nothing to
// rename, nothing to remove. The stream writes through a descriptor of its
// own on standard output's open file, so that the image follows what a
// file there holds. A standard output closed at the start is no place for
// it: what stands there now is /dev/null.
void quelltar::Open_Standard_Output(std::ofstream& otherFile)
{
    if (console::closed_at_start(STDOUT_FILENO))
        throw Failure(diagnostics::cannot_write(standard_stream, std::strerror(EBADF)));
    struct stat opened;
    if (fstat(STDOUT_FILENO, &opened) != 0)
        throw Failure(diagnostics::cannot_open(standard_stream, std::strerror(errno)));
    if (Is_An_Input(opened))
        throw Failure(diagnostics::is_an_input(outfileName));
    const int descriptor = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    if (descriptor < 0)
        throw Failure(diagnostics::cannot_open(standard_stream, std::strerror(errno)));
    if (!attach(otherFile, descriptor, std::ios::out, BUFSIZ)) {
        const int error = errno;
        close(descriptor);
        throw Failure(diagnostics::cannot_open(standard_stream, std::strerror(error)));
    }
}
