#include "frontend/console.h"
#include "frontend/diagnostics.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <ctime>
#include <termios.h>
#include <unistd.h>

namespace console {
namespace {

// What a signal that ends the run undoes, kept where its handler finds it:
// the run's own cleanup, and the terminal settings to put back while a key
// wait has changed them.
void (*volatile run_cleanup)(void*) = nullptr;
void* volatile run_to_clean = nullptr;
struct termios saved_settings;
struct termios key_wait_settings;
volatile std::sig_atomic_t settings_changed = 0;

// The signal mask from before hold_run_signals, and the signals that the
// run's cleanup was given.
sigset_t mask_before_hold;
sigset_t run_signals;

// The transcript this thread's report and diagnostics go into, if any.
thread_local Transcript* capturing = nullptr;

// What a warning does in a strict run, where it is fatal.
void (*fatal_warning)(const char*) = nullptr;

// Which of the standard descriptors the run found closed.
bool standard_closed[3] = {};

// The first failure to write standard output (its errno), and whether it
// has been reported.
int output_error = 0;
bool output_error_reported = false;

// The progress line: whether it is wanted, when the run began and it was
// last drawn, and the columns it takes on the terminal while it stands
// there (0 when it does not), which its erasure covers with blanks.
bool progress_wanted = false;
double progress_began = 0.0;
double progress_drawn = 0.0;
volatile std::sig_atomic_t progress_columns = 0;
std::FILE* dialogue_stream = nullptr;

// The progress line waits a second, and is redrawn at most ten times one.
constexpr double progress_delay = 1.0;
constexpr double progress_interval = 0.1;

// Written with write(2) alone, so that a signal handler may erase.
void put_error_bytes(const char* bytes, std::size_t count)
{
    for (std::size_t done = 0; done < count;) {
        const ssize_t put = write(STDERR_FILENO, bytes + done, count - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return;
        done += static_cast<std::size_t>(put);
    }
}

// A carriage return, blanks over the line, and a carriage return again.
void erase_progress()
{
    const int columns = progress_columns;
    if (columns == 0)
        return;
    char blanks[256];
    const std::size_t count = static_cast<std::size_t>(columns) + 2 < sizeof blanks ? columns + 2 : sizeof blanks;
    std::memset(blanks, ' ', count);
    blanks[0] = '\r';
    blanks[count - 1] = '\r';
    put_error_bytes(blanks, count);
    // Only once the blanks are out: a signal meanwhile erases it again.
    progress_columns = 0;
}

double seconds_now()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Standard output while a progress line may stand on the terminal: every
// write erases it, then goes to the stream standard output was.
ssize_t write_dialogue(void*, const char* bytes, std::size_t size)
{
    erase_progress();
    if (std::fwrite(bytes, 1, size, dialogue_stream) != size || std::fflush(dialogue_stream) != 0)
        return -1;
    return static_cast<ssize_t>(size);
}

// The signals whose default action ends the program and that a handler
// can catch; the real-time signals come on top. A run removes its
// unfinished image on each of them, and a key wait puts the terminal back.
constexpr int ending_signals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGILL,  SIGTRAP,
                                  SIGABRT, SIGBUS,  SIGFPE,    SIGUSR1, SIGSEGV, SIGUSR2,
                                  SIGPIPE, SIGALRM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM,
                                  SIGPROF, SIGIO,   SIGPWR,    SIGSYS};

// The byte that starts the escape sequence of a cursor or function key.
constexpr int escape = 0x1b;

void restore_default(int signal_number)
{
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal_number, &fallback, nullptr);
}

extern "C" void end_by_signal(int signal_number)
{
    erase_progress();
    if (void (*const cleanup)(void*) = run_cleanup)
        cleanup(run_to_clean);
    if (settings_changed)
        tcsetattr(STDIN_FILENO, TCSANOW, &saved_settings);
    restore_default(signal_number);
    sigset_t this_one;
    sigemptyset(&this_one);
    sigaddset(&this_one, signal_number);
    sigprocmask(SIG_UNBLOCK, &this_one, nullptr);
    raise(signal_number);
    // Not reached: the signal's default action has ended the program.
    _exit(128 + signal_number);
}

// Gives the signal to the handler, with every other signal held back while
// it runs, when the signal's disposition is the default action: a signal
// that the program inherited ignored stays ignored. True when it did.
bool take_over(int signal_number, void (*handler)(int), int flags)
{
    struct sigaction current;
    if (sigaction(signal_number, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) ||
        current.sa_handler != SIG_DFL)
        return false;
    struct sigaction wanted {};
    wanted.sa_handler = handler;
    wanted.sa_flags = flags;
    sigfillset(&wanted.sa_mask);
    return sigaction(signal_number, &wanted, nullptr) == 0;
}

// Every signal that would end the program with the terminal left as the
// key wait set it; returns those it took over.
sigset_t catch_ending_signals()
{
    sigset_t caught;
    sigemptyset(&caught);
    const auto take = [&](int signal_number) {
        if (take_over(signal_number, end_by_signal, 0))
            sigaddset(&caught, signal_number);
    };
    for (const int signal_number : ending_signals)
        take(signal_number);
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
        take(signal_number);
    return caught;
}

void release_signals(const sigset_t& caught)
{
    for (int signal_number = 1; signal_number < NSIG; ++signal_number)
        if (sigismember(&caught, signal_number) == 1)
            restore_default(signal_number);
}

// Ctrl-Z during a key wait: the shell gets its terminal back as it was, the
// program stops, and once it is continued the key wait goes on as before.
extern "C" void suspend_key_wait(int signal_number)
{
    const int saved_errno = errno;
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_settings);
    struct sigaction stop {}, own;
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(signal_number, &stop, &own);
    sigset_t unblocked;
    sigemptyset(&unblocked);
    sigaddset(&unblocked, signal_number);
    sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
    kill(getpid(), signal_number);
    sigprocmask(SIG_BLOCK, &unblocked, nullptr);
    sigaction(signal_number, &own, nullptr);
    tcsetattr(STDIN_FILENO, TCSANOW, &key_wait_settings);
    errno = saved_errno;
}

// The next byte from the terminal: waited for, or, when `arrived_only`,
// taken only if it is already there. -1 when there is none.
int key_byte(bool arrived_only)
{
    if (arrived_only) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (poll(&input, 1, 0) != 1 || !(input.revents & POLLIN))
            return -1;
    }
    unsigned char byte;
    ssize_t got;
    while ((got = read(STDIN_FILENO, &byte, 1)) < 0 && errno == EINTR) {
    }
    return got == 1 ? byte : -1;
}

// A byte that begins the key after the key press goes back to the console
// input, where the dialogue reads it.
void give_back(int byte)
{
    if (byte >= 0)
        std::ungetc(byte, stdin);
}

// Control sequences: parameter and intermediate bytes, then one final byte.
bool is_sequence_parameter(int byte)
{
    return byte >= 0x20 && byte <= 0x3f;
}

bool is_sequence_final(int byte)
{
    return byte >= 0x40 && byte <= 0x7e;
}

// The bytes that follow the first byte of a UTF-8 character.
int continuation_count(int lead)
{
    return lead >= 0xf0 && lead <= 0xf7 ? 3 : lead >= 0xe0 && lead <= 0xef ? 2
                                            : lead >= 0xc0 && lead <= 0xdf ? 1
                                                                           : 0;
}

bool is_continuation(int byte)
{
    return byte >= 0x80 && byte <= 0xbf;
}

// One key press: its first byte and, of the bytes that came with it, those
// that continue the same key: the rest of a cursor or function key's escape
// sequence, or of a UTF-8 character (after an escape alone, a key pressed
// with Alt). A key typed ahead after it is left to the dialogue.
void take_key_press()
{
    int byte = key_byte(false);
    if (byte == escape) {
        byte = key_byte(true);
        if (byte == '[' || byte == 'O') {
            const bool parameters = byte == '[';
            do
                byte = key_byte(true);
            while (parameters && is_sequence_parameter(byte));
            if (!is_sequence_final(byte))
                give_back(byte);
            return;
        }
    }
    for (int more = continuation_count(byte); more > 0; --more) {
        byte = key_byte(true);
        if (!is_continuation(byte)) {
            give_back(byte);
            return;
        }
    }
}

// The terminal's settings and the signal handlers of the wait change
// together while every signal is held back, so that a signal meets either
// the terminal as it was, or the wait's settings with the handlers that put
// it back; a stop and continue after the wait cannot re-apply its settings.
void wait_on_terminal()
{
    if (tcgetattr(STDIN_FILENO, &saved_settings) != 0) {
        std::getchar();
        return;
    }
    key_wait_settings = saved_settings;
    key_wait_settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    key_wait_settings.c_cc[VMIN] = 1;
    key_wait_settings.c_cc[VTIME] = 0;

    sigset_t every, outside;
    sigfillset(&every);
    sigprocmask(SIG_BLOCK, &every, &outside);
    const sigset_t caught = catch_ending_signals();
    const bool suspending = take_over(SIGTSTP, suspend_key_wait, SA_RESTART);
    settings_changed = 1;
    tcsetattr(STDIN_FILENO, TCSANOW, &key_wait_settings);
    sigprocmask(SIG_SETMASK, &outside, nullptr);

    take_key_press();

    sigprocmask(SIG_BLOCK, &every, nullptr);
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_settings);
    settings_changed = 0;
    if (suspending)
        restore_default(SIGTSTP);
    release_signals(caught);
    sigprocmask(SIG_SETMASK, &outside, nullptr);
}

void flush_dialogue()
{
    if (std::fflush(stdout) != 0 && output_error == 0)
        output_error = errno;
}

std::string formatted(const char* format, std::va_list arguments)
{
    std::va_list measured;
    va_copy(measured, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measured);
    va_end(measured);
    if (length < 0)
        return {};
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, arguments);
    text.pop_back();
    return text;
}

void write_text(const std::string& text)
{
    erase_progress();
    const std::string line = "quelltar: " + text + "\n";
    put_error_bytes(line.data(), line.size());
}

void write_line(const char* format, std::va_list arguments)
{
    write_text(formatted(format, arguments));
}

[[gnu::format(printf, 1, 2)]] void write_unflushed(const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    write_line(format, arguments);
    va_end(arguments);
}

}  // namespace

void start_run(void (*cleanup)(void*), void* run)
{
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        standard_closed[descriptor] = fcntl(descriptor, F_GETFD) < 0 && errno == EBADF;
        if (standard_closed[descriptor])
            open("/dev/null", O_RDWR);  // the lowest free number: this one
    }
    for (const int signal_number : {SIGPIPE, SIGXFSZ})
        std::signal(signal_number, SIG_IGN);
    run_to_clean = run;
    run_cleanup = cleanup;
    run_signals = catch_ending_signals();
}

bool closed_at_start(int descriptor)
{
    return descriptor >= STDIN_FILENO && descriptor <= STDERR_FILENO && standard_closed[descriptor];
}

// Nothing of a run outlives it: the next run in the same process starts
// with warnings as warnings.
void end_run()
{
    run_cleanup = nullptr;
    run_to_clean = nullptr;
    fatal_warning = nullptr;
}

void hold_run_signals()
{
    sigprocmask(SIG_BLOCK, &run_signals, &mask_before_hold);
}

void free_run_signals()
{
    sigprocmask(SIG_SETMASK, &mask_before_hold, nullptr);
}

int read_char()
{
    flush_dialogue();
    const int c = std::getchar();
    return c == EOF ? -1 : c;
}

int peek_char()
{
    flush_dialogue();
    const int c = std::getchar();
    if (c == EOF)
        return -1;
    std::ungetc(c, stdin);
    return c;
}

void wait_for_key()
{
    flush_dialogue();
    if (isatty(STDIN_FILENO))
        wait_on_terminal();
    else
        std::getchar();
}

void make_warnings_fatal(void (*stop)(const char* text))
{
    fatal_warning = stop;
}

void diagnostic(const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    std::string text = formatted(format, arguments);
    va_end(arguments);
    if (capturing) {
        capturing->lines.push_back({true, std::move(text)});
        return;
    }
    if (fatal_warning)
        fatal_warning(text.c_str());
    flush_dialogue();
    write_text(text);
}

void warn(const std::string& text)
{
    diagnostic("%s", text.c_str());
}

void report(const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    if (capturing)
        capturing->lines.push_back({false, formatted(format, arguments)});
    else
        std::vprintf(format, arguments);
    va_end(arguments);
}

void report_text(const char* text)
{
    if (capturing)
        capturing->lines.push_back({false, text});
    else
        std::fputs(text, stdout);
}

void Transcript::give_out() const
{
    for (const Line& line : lines) {
        if (line.diagnostic)
            warn(line.text);
        else
            std::fputs(line.text.c_str(), stdout);
    }
}

Capture::Capture(Transcript& into) : outer_(capturing)
{
    capturing = &into;
}

Capture::~Capture()
{
    capturing = outer_;
}

void final_error(const char* text)
{
    write_unflushed("%s", text);
}

void finish_output()
{
    flush_dialogue();
    if (output_error == 0 && std::ferror(stdout))
        output_error = EIO;
    if (output_error != 0 && !output_error_reported) {
        output_error_reported = true;
        write_unflushed("%s", diagnostics::cannot_write_standard_output(std::strerror(output_error)).c_str());
    }
}

void start_progress()
{
    if (progress_wanted || !isatty(STDERR_FILENO))
        return;
    std::fflush(stdout);
    const cookie_io_functions_t erasing{nullptr, write_dialogue, nullptr, nullptr};
    std::FILE* through = fopencookie(nullptr, "w", erasing);
    if (through == nullptr)
        return;
    if (isatty(fileno(stdout)))
        setvbuf(through, nullptr, _IOLBF, BUFSIZ);
    dialogue_stream = stdout;
    stdout = through;
    progress_wanted = true;
    progress_began = seconds_now();
}

void progress(const char* format, ...)
{
    if (!progress_wanted)
        return;
    const double now = seconds_now();
    if (now - progress_began < progress_delay || now - progress_drawn < progress_interval)
        return;
    progress_drawn = now;
    std::va_list arguments;
    va_start(arguments, format);
    const std::string text = "quelltar: " + formatted(format, arguments);
    va_end(arguments);
    flush_dialogue();
    // Blanks cover what a longer line before left.
    const int before = progress_columns;
    std::string line = "\r" + text;
    if (static_cast<int>(text.size()) < before)
        line += std::string(static_cast<std::size_t>(before) - text.size(), ' ') + "\r" + text;
    // Before a byte is out: a signal meanwhile erases all it may show.
    progress_columns = std::max(before, static_cast<int>(text.size()));
    put_error_bytes(line.data(), line.size());
    progress_columns = static_cast<int>(text.size());
}

void end_progress()
{
    erase_progress();
}

}  // namespace console
