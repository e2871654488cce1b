#pragma once

// The text console under the dialogue: standard input and output through
// stdio, so that what was written is flushed before anything is read; the
// program's diagnostics on standard error; and the signals that end a run.
#include <string>
#include <vector>

namespace console {

// Prepares the process for a run. Standard input, output and error are
// opened on /dev/null where they are closed, so that no file of the run
// takes their numbers. SIGPIPE and SIGXFSZ are ignored, so that a broken
// pipe or the file-size limit fails the write instead of killing the run.
// Every other signal that would end the program calls `cleanup(run)`, puts
// the terminal back and then ends the program by the same signal, except
// those that the program inherited ignored, which stay ignored. `cleanup`
// must do only what a signal handler may.
void start_run(void (*cleanup)(void*), void* run);

// Whether standard input, output or error (0, 1 or 2) was closed when the
// run started, before start_run opened it on /dev/null.
bool closed_at_start(int descriptor);

// The run that start_run was given is over: no signal calls its cleanup.
void end_run();

// Holds back the signals that call the cleanup, and lets them through
// again, so that a file that the run names and what the cleanup needs to
// remove it come into being together.
void hold_run_signals();
void free_run_signals();

// One character of console input, or -1 once the input has ended.
int read_char();

// Looks at the next character of console input without taking it.
int peek_char();

// Waits for one key press without echo on a terminal; elsewhere takes one
// byte of input. Returns at once when the input has ended.
void wait_for_key();

// Writes "quelltar: ", the formatted text and a line end on standard error.
// Standard output is flushed first, so that on one file or pipe the line
// follows the dialogue text it belongs to.
[[gnu::format(printf, 1, 2)]] void diagnostic(const char* format, ...);
// As diagnostic, for a text made whole (see diagnostics.h).
void warn(const std::string& text);

// What a tile's reading on another of the run's threads writes, kept for
// the run's own thread to give out in the tile's turn, so that the report
// and the diagnostics come in the order one thread gives them.
struct Transcript {
    struct Line {
        bool diagnostic;  // else report text, as it goes to standard output
        std::string text;
    };
    std::vector<Line> lines;
    // Every line written as it would have been; a warning made fatal ends
    // the run there, as it would have.
    void give_out() const;
};

// While a Capture lives, the report text and the diagnostics of its thread
// go into its transcript instead of to the streams.
class Capture {
public:
    explicit Capture(Transcript& into);
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

private:
    Transcript* outer_;
};

// Report text on standard output, or into the thread's transcript.
[[gnu::format(printf, 1, 2)]] void report(const char* format, ...);
void report_text(const char* text);

// With a `stop`, every later diagnostic is a warning made fatal: instead of
// writing its line, it calls `stop` with its text, which must not return
// (it throws the run's error). Without one, diagnostics are written.
void make_warnings_fatal(void (*stop)(const char* text));

// The error that ends the run, written as diagnostic writes its lines but
// before standard output is flushed: a full or stalled standard output
// cannot hold it back.
void final_error(const char* text);

// Flushes standard output and, when any of the dialogue could not be
// written, says so once on standard error with the system's reason.
void finish_output();

// The progress line of a long run on the command line: when standard
// error is a terminal, start_progress begins the clock, and progress()
// shows its text as "quelltar: TEXT" on one line, rewritten in place, once
// the run has gone on for a second. The line is erased before anything
// else is written to standard output or error, at end_progress and on a
// signal that ends the run. Standard output goes through a stream that
// erases it first, so start_progress comes before the report is written.
void start_progress();
void progress(const char* format, ...) [[gnu::format(printf, 1, 2)]];
void end_progress();

}  // namespace console
