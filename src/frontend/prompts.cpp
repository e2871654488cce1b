#include "quelltar.h"

#include "console.h"

#include <cstdio>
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

bool same_file(const char* one, const char* other)
{
    struct stat a, b;
    return other[0] != '\0' && stat(one, &a) == 0 && stat(other, &b) == 0 &&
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

void quelltar::OpenForInput(std::ifstream& someFile, char (&infileBuffer)[40])
{
    for (;;) {
        std::fputs("\n\nInput the name of the input DEM file\n\n", stdout);
        std::fputs("Please type in the complete file name including the directory path\n", stdout);
        std::fputs("for example: a:\\infile.dem\n\n", stdout);
        read_name(infileBuffer);
        someFile.clear();
        someFile.open(infileBuffer, std::ios::in | std::ios::binary);
        if (someFile.is_open() && someFile.good() && Is_Regular_File(infileBuffer))
            return;
        someFile.close();
        ask_again("**Cannot open", infileBuffer, "**");
    }
}

void quelltar::OpenForOutput(std::ofstream& otherFile, char (&outfileBuffer)[40])
{
    for (;;) {
        std::fputs("\n\nInput the name of the output TGA file\n\n", stdout);
        std::fputs("Please type in the complete file name including", stdout);
        std::fputs(" the directory path\n", stdout);
        std::fputs("for example: a:\\outfile.tga\n\n", stdout);
        read_name(outfileBuffer);
        if (same_file(outfileBuffer, infileBuffer) || same_file(outfileBuffer, infileBuffer2)) {
            ask_again("**", outfileBuffer, " is an input file**");
            continue;
        }
        otherFile.clear();
        otherFile.open(outfileBuffer, std::ios::out | std::ios::binary | std::ios::trunc);
        if (otherFile.is_open() && otherFile.good())
            return;
        otherFile.close();
        ask_again("**Cannot open", outfileBuffer, "**");
    }
}
