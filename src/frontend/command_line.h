#pragma once

#include "frontend/quelltar.h"

#include <string>

// The command line: with file names the program converts without a
// dialogue, for scripts and batches; it also answers for its usage and
// version. The options are parsed by getopt_long, and may stand anywhere
// among the names whatever the environment; "--" ends them.
namespace command_line {

enum class Form { conversion, help, version, usage_error };

struct Call {
    Form form = Form::conversion;
    quelltar::Conversion conversion;
    // What was wrong, for a usage error; empty where getopt_long has
    // already said it.
    std::string error;
};

// Reads the arguments after the program's name; there is at least one.
Call parse(int argc, char* argv[]);

// Writes the usage, the version or the usage error that the call asks
// for, and returns the exit status.
int answer(const Call& call);

}  // namespace command_line
