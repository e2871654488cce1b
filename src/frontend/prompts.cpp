#include "frontend/quelltar.h"

#include "frontend/console.h"
#include "frontend/diagnostics.h"
#include "frontend/same_file.h"
#include "frontend/file_stream.h"
#include "dem/input_kind.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A typed name keeps at most 39 characters; the rest of its line is
// discarded, up to 100 more characters.
constexpr int name_length = 39;
constexpr int discard_length = 100;


// Reads one line of console input into the name buffer: the characters
// before its line end, at most 39 of them, then a discard of up to 100 more
// through the line end. False when a NUL byte among them cuts the name the
// buffer holds short of the name typed.
bool read_name(char (&buffer)[40])
{
    if (console::peek_char() < 0)
        throw quelltar::Failure(diagnostics::console_input_ended());
    int taken = 0;
    for (int c = console::peek_char(); c >= 0 && c != '\n' && taken < name_length;
         c = console::peek_char())
        buffer[taken++] = static_cast<char>(console::read_char());
    buffer[taken] = '\0';

    const int next = console::peek_char();
    if (taken == name_length && next >= 0 && next != '\n')
        console::warn(diagnostics::name_cut(buffer));
    for (int discarded = 0; discarded < discard_length; ++discarded) {
        const int c = console::read_char();
        if (c < 0 || c == '\n')
            break;
    }
    return std::strlen(buffer) == static_cast<std::size_t>(taken);
}

void ask_again(const char* first, const char* name, const char* last)
{
    std::printf("%s%s%s\n", first, name, last);
    std::fputs("Please try again.\n\n", stdout);
}

// A typed name that holds a NUL byte names no file: a failed open, whose
// message shows the name as far as the buffer holds it.
void refuse_cut_name(const char* buffer)
{
    console::diagnostic("%s", diagnostics::cannot_open(buffer, diagnostics::name_holds_nul).c_str());
    ask_again("**Cannot open", buffer, "**");
}

}  // namespace

bool quelltar::Is_An_Input(const struct stat& status) const
{
    return std::any_of(tiles.begin(), tiles.end(), [&](const Tile& tile) {
        return tile.opened && is_same_file(status, tile.status);
    });
}

// A DEM file is read twice and looked ahead in, so it must be a regular
// file. The name is opened without waiting (a pipe would wait for a writer)
// and the stream takes the descriptor only once it is known to be one; a
// regular file's reads never wait, whatever the flag. Returns why it cannot
// be opened, or nothing once it is open.
std::string quelltar::Open_Input(DemStream& someFile, const std::string& fileName,
                                 struct stat& status) const
{
    const int descriptor = open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return diagnostics::cannot_open(fileName, std::strerror(errno));
    struct stat opened;
    std::string refusal;
    if (fstat(descriptor, &opened) != 0)
        refusal = diagnostics::cannot_open(fileName, std::strerror(errno));
    else if (!S_ISREG(opened.st_mode))
        refusal = diagnostics::cannot_open(fileName, diagnostics::not_a_regular_file);
    if (!refusal.empty()) {
        close(descriptor);
        return refusal;
    }
    someFile.open(descriptor);
    refusal = input_kind::refusal(someFile, fileName);
    if (!refusal.empty()) {
        someFile.close();
        return refusal;
    }
    status = opened;
    return refusal;
}

// The output is opened on the file its image goes to; the stream takes its
// descriptor, so that its close reports what the file system reports.
quelltar::Output_Open quelltar::Open_Output(std::ofstream& otherFile, const std::string& fileName,
                                            std::string& refusal, bool keep_dem_files)
{
    std::string reason;
    switch (output.open(fileName, [this](const struct stat& status) { return Is_An_Input(status); },
                        reason, keep_dem_files)) {
    case Output_File::Opened::input_file:
        refusal = diagnostics::is_an_input(fileName);
        return Output_Open::input_file;
    case Output_File::Opened::named_like_dem:
        refusal = output.dem_refusal();
        return Output_Open::failed;
    case Output_File::Opened::refused:
        refusal = diagnostics::cannot_open(fileName, reason);
        return Output_Open::failed;
    case Output_File::Opened::yes:
        break;
    }
    const int descriptor = output.descriptor();
    if (!attach(otherFile, descriptor, std::ios::out, BUFSIZ)) {
        refusal = diagnostics::cannot_open(fileName, std::strerror(errno));
        close(descriptor);
        output.release();
        return Output_Open::failed;
    }
    return Output_Open::opened;
}

void quelltar::OpenForInput(DemStream& someFile, char (&infileBuffer)[40])
{
    if (names_given) {
        Open_Given_Input(someFile);
        return;
    }
    for (;;) {
        std::fputs("\n\nInput the name of the input DEM file\n\n", stdout);
        std::fputs("Please type in the complete file name including the directory path\n", stdout);
        std::fputs("for example: a:\\infile.dem\n\n", stdout);
        if (!read_name(infileBuffer)) {
            refuse_cut_name(infileBuffer);
            continue;
        }
        Tile& tile = Reading_Tile();
        tile.file_name = infileBuffer;
        const std::string refusal = Open_Input(someFile, tile.file_name, tile.status);
        tile.opened = refusal.empty();
        if (tile.opened)
            return;
        console::diagnostic("%s", refusal.c_str());
        ask_again("**Cannot open", infileBuffer, "**");
    }
}

void quelltar::OpenForOutput(std::ofstream& otherFile, char (&outfileBuffer)[40])
{
    if (names_given) {
        Open_Given_Output(otherFile);
        return;
    }
    for (;;) {
        std::fputs("\n\nInput the name of the output TGA file\n\n", stdout);
        std::fputs("Please type in the complete file name including", stdout);
        std::fputs(" the directory path\n", stdout);
        std::fputs("for example: a:\\outfile.tga\n\n", stdout);
        if (!read_name(outfileBuffer)) {
            refuse_cut_name(outfileBuffer);
            continue;
        }
        outfileName = outfileBuffer;
        std::string refusal;
        switch (Open_Output(otherFile, outfileName, refusal)) {
        case Output_Open::opened:
            return;
        case Output_Open::input_file:
            ask_again("**", outfileBuffer, " is an input file**");
            break;
        case Output_Open::failed:
            console::diagnostic("%s", refusal.c_str());
            ask_again("**Cannot open", outfileBuffer, "**");
            break;
        }
    }
}
