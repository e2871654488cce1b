#include "frontend/command_line.h"
#include "frontend/quelltar.h"

// The program as main makes it, except that every DEM file is read in the
// two passes: the dialogue and the command line alike.
int main(int argc, char* argv[])
{
    if (argc < 2) {
        quelltar Mydem(quelltar::Reading::two_passes);
        return 0;
    }
    command_line::Call call = command_line::parse(argc, argv);
    if (call.form != command_line::Form::conversion)
        return command_line::answer(call);
    call.conversion.reading = quelltar::Reading::two_passes;
    quelltar Mydem(call.conversion);
    return 0;
}
