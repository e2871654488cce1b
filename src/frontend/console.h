#pragma once

// The text console under the dialogue: standard input and output through
// stdio, so that what was written is flushed before anything is read.
namespace console {

// One character of console input, or -1 once the input has ended.
int read_char();

// Looks at the next character of console input without taking it.
int peek_char();

// Waits for one key press without echo on a terminal; elsewhere takes one
// byte of input. Returns at once when the input has ended.
void wait_for_key();

}  // namespace console
