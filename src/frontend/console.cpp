#include "console.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <iterator>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace console {
namespace {

// The terminal settings to put back, and those of the key wait, kept where
// a signal handler finds them.
struct termios saved_settings;
struct termios key_wait_settings;
volatile std::sig_atomic_t settings_changed = 0;

constexpr int restored_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The most bytes one key press sends: a character in UTF-8 or the escape
// sequence of a cursor or function key, modifiers included.
constexpr std::size_t key_press_bytes = 16;

void restore_terminal()
{
    if (settings_changed) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved_settings);
        settings_changed = 0;
    }
}

extern "C" void restore_and_reraise(int signal_number)
{
    restore_terminal();
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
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

// A key that sends several bytes, such as an arrow key, delivers them
// together; one read takes them all, so that none of them reaches the menu.
void take_key_press()
{
    unsigned char key[key_press_bytes];
    while (read(STDIN_FILENO, key, sizeof key) < 0 && errno == EINTR) {
    }
}

void wait_on_terminal()
{
    struct termios raw;
    if (tcgetattr(STDIN_FILENO, &saved_settings) != 0) {
        std::getchar();
        return;
    }
    raw = saved_settings;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    key_wait_settings = raw;

    struct sigaction handler {}, suspend {}, previous[std::size(restored_signals)], previous_stop;
    handler.sa_handler = restore_and_reraise;
    sigemptyset(&handler.sa_mask);
    for (std::size_t k = 0; k < std::size(restored_signals); ++k)
        sigaction(restored_signals[k], &handler, &previous[k]);
    suspend.sa_handler = suspend_key_wait;
    sigemptyset(&suspend.sa_mask);
    sigaction(SIGTSTP, &suspend, &previous_stop);

    settings_changed = 1;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    take_key_press();
    restore_terminal();

    sigaction(SIGTSTP, &previous_stop, nullptr);
    for (std::size_t k = 0; k < std::size(restored_signals); ++k)
        sigaction(restored_signals[k], &previous[k], nullptr);
}

}  // namespace

int read_char()
{
    std::fflush(stdout);
    const int c = std::getchar();
    return c == EOF ? -1 : c;
}

int peek_char()
{
    std::fflush(stdout);
    const int c = std::getchar();
    if (c == EOF)
        return -1;
    std::ungetc(c, stdin);
    return c;
}

void wait_for_key()
{
    std::fflush(stdout);
    if (isatty(STDIN_FILENO))
        wait_on_terminal();
    else
        std::getchar();
}

}  // namespace console
