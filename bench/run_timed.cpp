// Runs a program once and prints its wall time and its peak memory:
//
//   bench_run_timed [--feed TEXT] PROGRAM [ARGUMENT...]
//
// prints "MICROSECONDS PEAK_KIB" on one line. With --feed the program's
// standard input is a pipe that carries TEXT, as a script feeds the
// dialogue; otherwise it is /dev/null. Its standard output goes to
// /dev/null and its standard error is kept. The exit status is the
// program's (128 + the signal's number if a signal ended it).
//
// The time runs from just before the fork to the end of the wait; the peak
// is the child's largest resident set (getrusage), which is never below
// this small program's own, since the child starts as its copy.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

long long now_microseconds()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000LL + t.tv_nsec / 1000;
}

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "bench_run_timed: %s: %s\n", what, std::strerror(errno));
    _exit(125);
}

}  // namespace

int main(int argc, char** argv)
{
    int first = 1;
    const char* feed = nullptr;
    if (argc > 2 && std::strcmp(argv[1], "--feed") == 0) {
        feed = argv[2];
        first = 3;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: %s [--feed TEXT] PROGRAM [ARGUMENT...]\n", argv[0]);
        return 2;
    }
    int pipe_ends[2] = {-1, -1};
    if (feed && pipe(pipe_ends) != 0)
        fail("pipe");

    const long long start = now_microseconds();
    const pid_t child = fork();
    if (child < 0)
        fail("fork");
    if (child == 0) {
        const int input = feed ? pipe_ends[0] : open("/dev/null", O_RDONLY);
        const int output = open("/dev/null", O_WRONLY);
        if (input < 0 || output < 0 || dup2(input, STDIN_FILENO) < 0 ||
            dup2(output, STDOUT_FILENO) < 0)
            fail("redirect");
        if (feed) {
            close(pipe_ends[0]);
            close(pipe_ends[1]);
        }
        execvp(argv[first], argv + first);
        fail(argv[first]);
    }
    if (feed) {
        close(pipe_ends[0]);
        const std::size_t length = std::strlen(feed);
        if (write(pipe_ends[1], feed, length) != static_cast<ssize_t>(length))
            fail("feed");
        close(pipe_ends[1]);
    }
    int status;
    rusage usage;
    while (wait4(child, &status, 0, &usage) < 0)
        if (errno != EINTR)
            fail("wait");
    const long long elapsed = now_microseconds() - start;

    std::printf("%lld %ld\n", elapsed, usage.ru_maxrss);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}
