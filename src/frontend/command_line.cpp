#include "command_line.h"

#include "console.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <vector>
#include <unistd.h>

namespace command_line {
namespace {

// Exit status of a call the program cannot make sense of.
constexpr int usage_status = 2;

constexpr const char* usage =
    "Usage: quelltar [-q] IN.dem OUT.tga\n"
    "       quelltar [-q] WEST.dem EAST.dem OUT.tga\n"
    "       quelltar --help | --version\n";

constexpr const char* description =
    "\n"
    "Converts a USGS DEM file into a 24-bit TGA height field for POV-Ray, or\n"
    "two DEM files side by side into one, WEST on the left. Without arguments\n"
    "it asks for the files in a dialogue.\n"
    "\n"
    "  -q          write nothing on standard output (no header report)\n"
    "  -h, --help  show this help\n"
    "  --version   show the version\n";

Call usage_error(std::string error)
{
    Call call;
    call.form = Form::usage_error;
    call.error = std::move(error);
    return call;
}

Call asking(Form form)
{
    Call call;
    call.form = form;
    return call;
}

bool is_option(const std::string& argument)
{
    return argument.size() > 1 && argument[0] == '-';
}

std::string wrong_count(std::size_t count)
{
    if (count == 0)
        return "no file names given";
    return std::to_string(count) + (count == 1 ? " file name" : " file names") +
           " given, 2 or 3 expected";
}

}  // namespace

Call parse(int argc, char* argv[])
{
    Call call;
    std::vector<std::string> names;
    for (int k = 1; k < argc; ++k) {
        const std::string argument = argv[k];
        if (argument == "--help" || argument == "-h")
            return asking(Form::help);
        if (argument == "--version")
            return asking(Form::version);
        if (!is_option(argument))
            names.push_back(argument);
        else if (argument != "-q")
            return usage_error("unknown option " + argument);
        else if (!names.empty())
            return usage_error("-q must come before the file names");
        else
            call.conversion.quiet = true;
    }
    if (names.size() < 2 || names.size() > 3)
        return usage_error(wrong_count(names.size()));
    call.conversion.output = names.back();
    names.pop_back();
    call.conversion.inputs = names;
    return call;
}

int answer(const Call& call)
{
    if (call.form == Form::usage_error) {
        console::diagnostic("%s", call.error.c_str());
        std::fputs(usage, stderr);
        return usage_status;
    }
    if (call.form == Form::help)
        std::printf("%s%s", usage, description);
    else
        std::printf("quelltar %s\n", QUELLTAR_VERSION);
    if (std::fflush(stdout) != 0) {
        console::diagnostic("cannot write standard output: %s", std::strerror(errno));
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}

}  // namespace command_line

namespace {

// A quiet run writes its report into nothing.
void silence_standard_output()
{
    std::fflush(stdout);
    const int nothing = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nothing < 0 || dup2(nothing, STDOUT_FILENO) < 0)
        throw quelltar::Failure(std::string("cannot open /dev/null: ") + std::strerror(errno));
    if (nothing != STDOUT_FILENO)
        close(nothing);
}

}  // namespace

quelltar::quelltar(const Conversion& conversion) : quelltar(unattended)
{
    Take_Conversion(conversion);
    Run([&] {
        if (conversion.quiet)
            silence_standard_output();
        Convert();
    });
}

void quelltar::Take_Conversion(const Conversion& conversion)
{
    names_given = true;
    infileName = conversion.inputs.at(0);
    if (conversion.inputs.size() > 1)
        infileName2 = conversion.inputs[1];
    outfileName = conversion.output;
    toggle = conversion.inputs.size() > 1 ? '2' : '1';
}

// Names given on the command line are opened as given; where the dialogue
// would ask again, the run ends with the reason.
void quelltar::Open_Given_Input(std::ifstream& someFile)
{
    const std::string refusal = Open_Input(someFile, Whole_Name_Of(someFile), Status_Of(someFile));
    if (!refusal.empty())
        throw Failure(refusal);
}

void quelltar::Open_Given_Output(std::ofstream& otherFile)
{
    std::string refusal;
    if (Open_Output(otherFile, outfileName, refusal) != Output_Open::opened)
        throw Failure(refusal);
}
