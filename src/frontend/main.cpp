/*
 * Constructing a quelltar from the parsed call does the whole conversion; other calls return
 * command_line::answer's result as exit status.
 */
#include "frontend/command_line.h"
#include "frontend/quelltar.h"

int main(int argc, char* argv[])
{
    if (argc < 2) {
        quelltar Mydem;
        return 0;
    }
    const command_line::Call call = command_line::parse(argc, argv);
    if (call.form != command_line::Form::conversion)
        return command_line::answer(call);
    quelltar Mydem(call.conversion);
    return 0;
}
