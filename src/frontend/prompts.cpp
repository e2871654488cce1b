#include "quelltar.h"

#include "console.h"
#include "diagnostics.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A typed name keeps at most 39 characters; the rest of its line is
// discarded, up to 100 more characters.
constexpr int name_length = 39;
constexpr int discard_length = 100;

// A new output file gets the permissions of the platform's default, as the
// process's umask leaves them.
constexpr mode_t new_file_mode = 0666;

// The output is opened for writing, created when it is absent, never
// emptied by the opening itself.
constexpr int output_flags = O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC;

// The signals that end a run wait while it lives.
struct RunSignalsHeld {
    RunSignalsHeld() { console::hold_run_signals(); }
    ~RunSignalsHeld() { console::free_run_signals(); }
    RunSignalsHeld(const RunSignalsHeld&) = delete;
    RunSignalsHeld& operator=(const RunSignalsHeld&) = delete;
};

// Reads one line of console input into the name buffer: the characters
// before its line end, at most 39 of them, then a discard of up to 100 more
// through the line end.
void read_name(char (&buffer)[40])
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
}

void ask_again(const char* first, const char* name, const char* last)
{
    std::printf("%s%s%s\n", first, name, last);
    std::fputs("Please try again.\n\n", stdout);
}

// Linux opens /proc/self/fd/N as the very file that descriptor N is open
// on, whatever the name it was opened by leads to by then.
std::string descriptor_path(int descriptor)
{
    return "/proc/self/fd/" + std::to_string(descriptor);
}

}  // namespace

bool quelltar::Is_Same_File(const struct stat& one, const struct stat& other)
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

bool quelltar::Is_An_Input(const struct stat& status) const
{
    return std::any_of(tiles.begin(), tiles.end(), [&](const Tile& tile) {
        return tile.opened && Is_Same_File(status, tile.status);
    });
}

// A DEM file is read twice and looked ahead in, so it must be a regular
// file. The name is opened without waiting (a pipe would wait for a writer)
// and the stream takes the descriptor only once it is known to be one; a
// regular file's reads never wait, whatever the flag. Returns why it cannot
// be opened, or nothing once it is open.
std::string quelltar::Open_Input(DemStream& someFile, const std::string& fileName,
                                 struct stat& status)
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
    status = opened;
    return refusal;
}

// The output is opened without emptying it, so that nothing is lost before
// it is known to be none of the inputs and no other run's: a regular file is
// locked, and only then emptied. The stream takes the file through the
// descriptor, which stays open to hold the lock. From the opening until the
// partial image is recorded, a signal that ends the run waits, so that the
// file it may have created is removed; only a pipe waiting for its reader
// lets signals end the wait. `refusal` says why a name is not taken.
quelltar::Output_Open quelltar::Open_Output(std::ofstream& otherFile, const std::string& fileName,
                                            std::string& refusal)
{
    const RunSignalsHeld held;
    int descriptor = open(fileName.c_str(), output_flags | O_NONBLOCK, new_file_mode);
    if (descriptor < 0 && errno == ENXIO) {
        console::free_run_signals();
        descriptor = open(fileName.c_str(), output_flags, new_file_mode);
        console::hold_run_signals();
    }
    if (descriptor < 0) {
        refusal = diagnostics::cannot_open(fileName, std::strerror(errno));
        return Output_Open::failed;
    }
    const auto refuse = [&](std::string text) {
        refusal = std::move(text);
        close(descriptor);
        return Output_Open::failed;
    };
    struct stat opened;
    if (fstat(descriptor, &opened) != 0)
        return refuse(diagnostics::cannot_open(fileName, std::strerror(errno)));
    if (Is_An_Input(opened)) {
        refusal = diagnostics::is_an_input(fileName);
        close(descriptor);
        return Output_Open::input_file;
    }
    // Devices and pipes are shared by nature: only a regular file is locked.
    const bool regular = S_ISREG(opened.st_mode);
    if (regular && flock(descriptor, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return refuse(diagnostics::being_written(fileName));
    if (regular && ftruncate(descriptor, 0) != 0)
        return refuse(diagnostics::cannot_open(fileName, std::strerror(errno)));
    otherFile.clear();
    otherFile.open(descriptor_path(descriptor), std::ios::out | std::ios::binary | std::ios::trunc);
    if (!otherFile.is_open())
        return refuse(diagnostics::cannot_open(fileName, std::strerror(errno)));
    outfileStatus = opened;
    outfileLock = descriptor;
    if (regular)
        Record_Partial_Image(descriptor);
    return Output_Open::opened;
}

// The folder of the file that the run opened and the file's name in it,
// kept so that the removal of a partial image reaches this file and no
// other, whatever the names lead to by then. They are found from the open
// descriptor: the name typed may already lead elsewhere, through a
// symbolic link retargeted since the open.
void quelltar::Record_Partial_Image(int output)
{
    char resolved[PATH_MAX];
    if (!realpath(descriptor_path(output).c_str(), resolved))
        return;
    const char* const slash = std::strrchr(resolved, '/');
    const char* const entry = slash + 1;
    if (std::strlen(entry) >= sizeof outfileEntry)
        return;
    const std::size_t folder_length = static_cast<std::size_t>(slash - resolved);
    const std::string folder = folder_length == 0 ? "/" : std::string(resolved, folder_length);
    const int descriptor = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    struct stat found;
    if (fstatat(descriptor, entry, &found, AT_SYMLINK_NOFOLLOW) != 0 ||
        !Is_Same_File(found, outfileStatus)) {
        close(descriptor);
        return;
    }
    std::strcpy(outfileEntry, entry);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    outfileFolder = descriptor;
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
        read_name(infileBuffer);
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
        read_name(outfileBuffer);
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
