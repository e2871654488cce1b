#include "quelltar.h"

#include "console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

// A typed name keeps at most 39 characters; the rest of its line is
// discarded, up to 100 more characters.
constexpr int name_length = 39;
constexpr int discard_length = 100;

// Reads one line of console input into the name buffer: the characters
// before its line end, at most 39 of them, then a discard of up to 100 more
// through the line end.
void read_name(char (&buffer)[40])
{
    if (console::peek_char() < 0)
        throw quelltar::Failure("console input ended");
    int taken = 0;
    for (int c = console::peek_char(); c >= 0 && c != '\n' && taken < name_length;
         c = console::peek_char())
        buffer[taken++] = static_cast<char>(console::read_char());
    buffer[taken] = '\0';

    const int next = console::peek_char();
    if (taken == name_length && next >= 0 && next != '\n')
        std::fprintf(stderr, "quelltar: file name cut to 39 characters: %s\n", buffer);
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

bool same_file(const std::string& one, const std::string& other)
{
    struct stat a, b;
    return !other.empty() && stat(one.c_str(), &a) == 0 && stat(other.c_str(), &b) == 0 &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

// A DEM file is read twice and looked ahead in, so it must be a regular
// file: a directory, a device or a pipe cannot serve as one.
bool quelltar::Is_Regular_File(const char* fileName)
{
    struct stat status;
    return stat(fileName, &status) == 0 && S_ISREG(status.st_mode);
}

// Opens a DEM file for binary reading by its whole name. Returns why it
// could not, or nothing once the stream is open.
std::string quelltar::Open_Input(std::ifstream& someFile, const std::string& fileName)
{
    someFile.clear();
    errno = 0;
    someFile.open(fileName, std::ios::in | std::ios::binary);
    const int error = errno;
    if (someFile.is_open() && someFile.good() && Is_Regular_File(fileName.c_str()))
        return {};
    const bool opened = someFile.is_open();
    someFile.close();
    return "cannot open " + fileName + ": " + (opened ? "not a regular file" : std::strerror(error));
}

// Opens the TGA file for binary writing, emptied, by its whole name.
// Returns why it could not, or nothing once the stream is open.
std::string quelltar::Open_Output(std::ofstream& otherFile, const std::string& fileName)
{
    otherFile.clear();
    errno = 0;
    otherFile.open(fileName, std::ios::out | std::ios::binary | std::ios::trunc);
    const int error = errno;
    if (otherFile.is_open() && otherFile.good())
        return {};
    otherFile.close();
    return "cannot open " + fileName + ": " + std::strerror(error);
}

bool quelltar::Names_An_Input(const std::string& fileName) const
{
    return same_file(fileName, infileName) || same_file(fileName, infileName2);
}

void quelltar::OpenForInput(std::ifstream& someFile, char (&infileBuffer)[40])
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
        Whole_Name_Of(someFile) = infileBuffer;
        if (Open_Input(someFile, Whole_Name_Of(someFile)).empty())
            return;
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
        if (Names_An_Input(outfileName)) {
            ask_again("**", outfileBuffer, " is an input file**");
            continue;
        }
        if (Open_Output(otherFile, outfileName).empty())
            return;
        ask_again("**Cannot open", outfileBuffer, "**");
    }
}
