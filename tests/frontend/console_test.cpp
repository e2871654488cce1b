#include "support/transcript.h"

#include "support/dem_writer.h"
#include "support/run_program.h"
#include "support/srtm_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <ostream>
#include <filesystem>
#include <poll.h>
#include <stdexcept>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <utmp.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// How long the test waits for any one thing the program should do at once.
constexpr std::chrono::milliseconds patience{10000};
// How often the terminal's settings are looked at while waiting for a change.
constexpr std::chrono::milliseconds settings_poll{2};

constexpr char ctrl_c = '\x03';
constexpr char ctrl_d = '\x04';  // end of input at the start of a canonical line
constexpr char ctrl_z = '\x1a';

// What the process between the terminal and the program saw: the program's
// wait status and the terminal's settings before and after the program ran.
struct Report {
    int status = 0;
    termios before{};
    termios after{};
};

bool same_settings(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

bool key_wait_mode(const termios& t)
{
    return (t.c_lflag & (ICANON | ECHO)) == 0;
}

enum class Console { terminal, pipes };

// The system gives out no pseudo-terminal (no /dev/ptmx in a bare container).
struct NoTerminal {};

// The program run live, its console either a pseudo-terminal of its own or
// a pair of pipes. The child in between runs the program (on a terminal as
// the foreground job, the way a shell does, so that Ctrl-C and Ctrl-Z reach
// the program alone) and reports through a pipe how the program ended and
// the settings it finds on the terminal before and after the program,
// however it ended.
class LiveRun {
public:
    // With `interrupt_ignored`, the program inherits SIGINT ignored, as
    // from a shell that starts it in the background or with nohup-like tools.
    LiveRun(const fs::path& folder, Console console, bool interrupt_ignored = false)
        : terminal_(console == Console::terminal), interrupt_ignored_(interrupt_ignored)
    {
        if (pipe2(report_pipe_, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        try {
            if (terminal_)
                start_on_terminal(folder);
            else
                start_on_pipes(folder);
        } catch (...) {
            close(report_pipe_[0]);
            close(report_pipe_[1]);
            throw;
        }
        close(report_pipe_[1]);
    }

    ~LiveRun()
    {
        const pid_t job = program_group();
        if (job > 0 && job != child_)
            kill(-job, SIGKILL);
        if (child_ > 0) {
            kill(-child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
        close(screen_);
        if (keyboard_ != screen_)
            close(keyboard_);
        close(report_pipe_[0]);
    }

    LiveRun(const LiveRun&) = delete;
    LiveRun& operator=(const LiveRun&) = delete;

    // The settings the terminal had when the program was started.
    const termios& start_settings() const { return start_; }

    termios settings() const
    {
        termios t{};
        tcgetattr(keyboard_, &t);
        return t;
    }

    // Reads the terminal until the text appears after what was found before.
    bool wait_for(const std::string& text)
    {
        const auto deadline = Clock::now() + patience;
        for (;;) {
            const auto found = output_.find(text, seen_);
            if (found != std::string::npos) {
                seen_ = found + text.size();
                return true;
            }
            if (!read_some(deadline))
                return false;
        }
    }

    // The foreground job of the terminal, -1 on pipes.
    pid_t program_group() const { return terminal_ ? tcgetpgrp(keyboard_) : -1; }

    bool wait_for_key_wait() const
    {
        return wait_for_settings(key_wait_mode);
    }

    bool wait_for_settings(bool (*wanted)(const termios&)) const
    {
        const auto deadline = Clock::now() + patience;
        while (!wanted(settings())) {
            if (Clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(settings_poll);
        }
        return true;
    }

    void type(const std::string& keys)
    {
        if (write(keyboard_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
            throw std::runtime_error("cannot type on the terminal");
    }

    const std::string& output() const { return output_; }

    // Waits for the run to end and returns the report, with status -1 when
    // the run did not end in time or the report did not come.
    Report finish()
    {
        Report report;
        report.status = -1;
        const auto deadline = Clock::now() + patience;
        while (read_some(deadline)) {
        }
        int status = 0;
        while (waitpid(child_, &status, WNOHANG) == 0) {
            if (Clock::now() > deadline)
                return report;
            std::this_thread::sleep_for(settings_poll);
        }
        child_ = -1;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
            read(report_pipe_[0], &report, sizeof report) != static_cast<ssize_t>(sizeof report))
            report.status = -1;
        return report;
    }

private:
    // The start settings are read before the fork: read after it, they may
    // already be the key wait's of a program that got there first.
    void start_on_terminal(const fs::path& folder)
    {
        int terminal = -1;
        if (openpty(&keyboard_, &terminal, nullptr, nullptr, nullptr) != 0)
            throw NoTerminal();
        tcgetattr(keyboard_, &start_);
        child_ = fork();
        if (child_ < 0)
            throw std::runtime_error("fork failed");
        if (child_ == 0) {
            close(keyboard_);
            if (login_tty(terminal) != 0)
                _exit(126);
            stand_between(folder);
        }
        close(terminal);
        screen_ = keyboard_;
    }

    // Standard error shares the pipe of standard output, as on a terminal.
    void start_on_pipes(const fs::path& folder)
    {
        int input[2], output[2];
        if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        child_ = fork();
        if (child_ < 0)
            throw std::runtime_error("fork failed");
        if (child_ == 0) {
            setpgid(0, 0);
            dup2(input[0], STDIN_FILENO);
            dup2(output[1], STDOUT_FILENO);
            dup2(output[1], STDERR_FILENO);
            for (const int end : {input[0], input[1], output[0], output[1]})
                close(end);
            stand_between(folder);
        }
        setpgid(child_, child_);
        // Typing into a run that has ended must fail the test, not kill it.
        signal(SIGPIPE, SIG_IGN);
        close(input[0]);
        close(output[1]);
        keyboard_ = input[1];
        screen_ = output[0];
    }

    [[noreturn]] void stand_between(const fs::path& folder)
    {
        close(report_pipe_[0]);
        Report report;
        if (chdir(folder.c_str()) != 0 ||
            (terminal_ && tcgetattr(STDIN_FILENO, &report.before) != 0))
            _exit(126);
        signal(SIGINT, SIG_IGN);
        signal(SIGTTOU, SIG_IGN);
        const pid_t program = fork();
        if (program == 0) {
            if (terminal_) {
                setpgid(0, 0);
                tcsetpgrp(STDIN_FILENO, getpid());
            }
            signal(SIGINT, interrupt_ignored_ ? SIG_IGN : SIG_DFL);
            signal(SIGTTOU, SIG_DFL);
            execl(QUELLTAR_PROGRAM, QUELLTAR_PROGRAM, static_cast<char*>(nullptr));
            _exit(127);
        }
        if (terminal_)
            setpgid(program, program);
        if (program < 0 || waitpid(program, &report.status, 0) != program ||
            (terminal_ && tcgetattr(STDIN_FILENO, &report.after) != 0))
            _exit(126);
        const bool sent = write(report_pipe_[1], &report, sizeof report) ==
                          static_cast<ssize_t>(sizeof report);
        _exit(sent ? 0 : 126);
    }

    // Appends what the terminal shows; false at the deadline or once the
    // terminal has no writer left.
    bool read_some(Clock::time_point deadline)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd watch{screen_, POLLIN, 0};
        if (poll(&watch, 1, static_cast<int>(left.count())) <= 0)
            return false;
        char bytes[4096];
        const ssize_t got = read(screen_, bytes, sizeof bytes);
        if (got <= 0)
            return false;
        output_.append(bytes, static_cast<std::size_t>(got));
        return true;
    }

    bool terminal_;
    bool interrupt_ignored_;
    int keyboard_ = -1;  // written to reach the program's standard input
    int screen_ = -1;    // read to see its standard output and error
    pid_t child_ = -1;
    int report_pipe_[2] = {-1, -1};
    termios start_{};
    std::string output_;
    std::size_t seen_ = 0;
};

// Waits until the process is stopped, as its state in /proc shows.
bool wait_until_stopped(pid_t process)
{
    const auto deadline = Clock::now() + patience;
    const std::string stat_path = "/proc/" + std::to_string(process) + "/stat";
    for (;;) {
        const std::string stat = testsupport::read_file(stat_path);
        const auto name_end = stat.rfind(')');
        if (name_end != std::string::npos && name_end + 2 < stat.size() &&
            stat[name_end + 2] == 'T')
            return true;
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(settings_poll);
    }
}

const std::string banner_key_prompt = "\n  Press any key to continue\n";
const std::string final_key_prompt = "\nPress any key to continue\n";

std::string screen_to_key_wait()
{
    return transcript::on_terminal(transcript::banner(transcript::program_own_lines()) +
                                   banner_key_prompt);
}

class TerminalKeyWait : public ::testing::Test {
protected:
    void SetUp() override { start(false); }

    void start(bool interrupt_ignored)
    {
        testsupport::write_file(dir_ / "a.dem",
                                testsupport::dem_from_columns({{10, 20}, {30, 40}}, 0, 254));
        try {
            run_.emplace(dir_.path(), Console::terminal, interrupt_ignored);
        } catch (const NoTerminal&) {
            GTEST_SKIP() << "no pseudo-terminal available";
        }
    }

    // Ends the run at the input prompt by the end of console input.
    void end_at_the_input_prompt()
    {
        run_->type(std::string(1, ctrl_d));
        EXPECT_TRUE(run_->wait_for(transcript::on_terminal(transcript::input_ended())));
        const Report report = run_->finish();
        ASSERT_NE(report.status, -1) << run_->output();
        EXPECT_TRUE(WIFEXITED(report.status) && WEXITSTATUS(report.status) == 1);
        EXPECT_TRUE(same_settings(report.after, report.before));
    }

    void reach_banner_key_wait()
    {
        ASSERT_TRUE(run_);
        ASSERT_TRUE(run_->wait_for(screen_to_key_wait())) << run_->output();
        ASSERT_TRUE(run_->wait_for_key_wait());
    }

    void reach_final_key_wait()
    {
        reach_banner_key_wait();
        run_->type("k");
        ASSERT_TRUE(run_->wait_for(transcript::on_terminal("enter '2'\n\n")));
        run_->type("1\n");
        ASSERT_TRUE(run_->wait_for(transcript::on_terminal(transcript::input_prompt())));
        run_->type("a.dem\n");
        ASSERT_TRUE(run_->wait_for(transcript::on_terminal(transcript::output_prompt())));
        run_->type("out.tga\n");
        ASSERT_TRUE(run_->wait_for(transcript::on_terminal(final_key_prompt))) << run_->output();
        ASSERT_TRUE(run_->wait_for_key_wait());
    }

    testsupport::TempDir dir_;
    std::optional<LiveRun> run_;
};

struct KeyCase {
    const char* label;
    std::string bytes;  // what the terminal sends for one key press
};

void PrintTo(const KeyCase& key, std::ostream* os)
{
    *os << key.label;
}

class BannerKey : public TerminalKeyWait, public ::testing::WithParamInterface<KeyCase> {};

// The menu that follows must see nothing of the key: a digit is no choice,
// and no byte of a longer key's sequence is rejected as a menu character.
TEST_P(BannerKey, IsOneKeyWithoutEnterOrEchoAndChoosesNoMode)
{
    reach_banner_key_wait();
    EXPECT_EQ(run_->output(), screen_to_key_wait());

    run_->type(GetParam().bytes);
    ASSERT_TRUE(run_->wait_for(transcript::on_terminal(transcript::screen_to_menu())
                                   .substr(screen_to_key_wait().size())));
    EXPECT_EQ(run_->output(), transcript::on_terminal(transcript::screen_to_menu()));
    EXPECT_TRUE(same_settings(run_->settings(), run_->start_settings()));

    run_->type("x\n");
    ASSERT_TRUE(run_->wait_for(transcript::on_terminal("x\n" + transcript::rejected(2))))
        << run_->output();
    EXPECT_EQ(run_->output(), transcript::on_terminal(transcript::screen_to_menu() + "x\n" +
                                                      transcript::rejected(2)));
    run_->type("1\n");
    EXPECT_TRUE(run_->wait_for(transcript::on_terminal("1\n" + transcript::input_prompt())))
        << run_->output();
    end_at_the_input_prompt();
}

INSTANTIATE_TEST_SUITE_P(Keys, BannerKey,
                         ::testing::Values(KeyCase{"DigitOne", "1"}, KeyCase{"DigitTwo", "2"},
                                           KeyCase{"Enter", "\r"},
                                           KeyCase{"ArrowUp", "\x1b[A"},
                                           KeyCase{"FunctionKeyFive", "\x1b[15~"},
                                           KeyCase{"AccentedLetter", "\xc3\xa9"}),
                         [](const auto& info) { return std::string(info.param.label); });

class KeyTypedAhead : public TerminalKeyWait, public ::testing::WithParamInterface<KeyCase> {};

// The key and a menu line arrive together, as from a fast typist or a
// paste: the wait takes the key's bytes only, the menu gets its line.
TEST_P(KeyTypedAhead, IsLeftToTheMenu)
{
    reach_banner_key_wait();
    run_->type(GetParam().bytes + "1\n");
    ASSERT_TRUE(run_->wait_for(transcript::on_terminal(transcript::input_prompt())))
        << run_->output();
    EXPECT_EQ(run_->output(),
              transcript::on_terminal(transcript::screen_to_menu() + transcript::input_prompt()));
    end_at_the_input_prompt();
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyTypedAhead,
                         ::testing::Values(KeyCase{"DigitOne", "1"}, KeyCase{"Enter", "\r"},
                                           KeyCase{"ArrowUp", "\x1b[A"},
                                           KeyCase{"FunctionKeyOne", "\x1bOP"},
                                           KeyCase{"FunctionKeyFive", "\x1b[15~"},
                                           KeyCase{"AltX", "\x1bx"},
                                           KeyCase{"AccentedLetter", "\xc3\xa9"},
                                           KeyCase{"Euro", "\xe2\x82\xac"}),
                         [](const auto& info) { return std::string(info.param.label); });

struct EndingSignal {
    const char* label;
    int number;
};

void PrintTo(const EndingSignal& ending, std::ostream* os)
{
    *os << ending.label;
}

class SignalAtTheKeyWait : public TerminalKeyWait,
                           public ::testing::WithParamInterface<EndingSignal> {};

// Whatever signal ends the program while the terminal is in the key wait's
// settings, the terminal gets its own settings back.
TEST_P(SignalAtTheKeyWait, EndsTheRunWithTheTerminalRestored)
{
    reach_banner_key_wait();
    const pid_t job = run_->program_group();
    ASSERT_GT(job, 0);
    kill(-job, GetParam().number);

    const Report report = run_->finish();
    ASSERT_NE(report.status, -1) << run_->output();
    EXPECT_TRUE(WIFSIGNALED(report.status) && WTERMSIG(report.status) == GetParam().number)
        << report.status;
    EXPECT_TRUE(same_settings(report.after, report.before));
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalAtTheKeyWait,
                         ::testing::Values(EndingSignal{"UserOne", SIGUSR1},
                                           EndingSignal{"UserTwo", SIGUSR2},
                                           EndingSignal{"Alarm", SIGALRM},
                                           EndingSignal{"Termination", SIGTERM},
                                           EndingSignal{"Hangup", SIGHUP},
                                           EndingSignal{"Profiling", SIGPROF},
                                           EndingSignal{"RealTime", SIGRTMIN + 1}),
                         [](const auto& info) { return std::string(info.param.label); });

class InheritedIgnoredInterrupt : public TerminalKeyWait {
protected:
    void SetUp() override { start(true); }
};

// A program started with SIGINT ignored keeps it ignored, in a key wait
// and at the prompts alike.
TEST_F(InheritedIgnoredInterrupt, StaysIgnored)
{
    reach_banner_key_wait();
    run_->type(std::string(1, ctrl_c));
    run_->type("k");
    ASSERT_TRUE(run_->wait_for(transcript::on_terminal("enter '2'\n\n"))) << run_->output();
    run_->type(std::string(1, ctrl_c));
    run_->type("1\n");
    ASSERT_TRUE(run_->wait_for(transcript::on_terminal(transcript::input_prompt())))
        << run_->output();
    end_at_the_input_prompt();
}

// Once a key wait is over, a stop and continue leave the terminal as the
// dialogue has it: echo on, whole lines.
TEST_F(TerminalKeyWait, CtrlZAfterTheWaitLeavesTheTerminalAlone)
{
    reach_banner_key_wait();
    const pid_t job = run_->program_group();
    ASSERT_GT(job, 0);
    run_->type("k");
    ASSERT_TRUE(run_->wait_for(transcript::on_terminal("enter '2'\n\n")));
    ASSERT_TRUE(run_->wait_for_settings([](const termios& t) { return !key_wait_mode(t); }));
    run_->type(std::string(1, ctrl_z));
    ASSERT_TRUE(wait_until_stopped(job));
    kill(-job, SIGCONT);

    run_->type("1\n");
    ASSERT_TRUE(run_->wait_for(transcript::on_terminal("1\n" + transcript::input_prompt())))
        << run_->output();
    EXPECT_TRUE(same_settings(run_->settings(), run_->start_settings()));
    end_at_the_input_prompt();
}

TEST_F(TerminalKeyWait, FinalKeyIsTakenBeforeDoneAndSettingsComeBack)
{
    reach_final_key_wait();
    EXPECT_EQ(run_->output().find("Done"), std::string::npos);

    run_->type("q");
    EXPECT_TRUE(run_->wait_for(transcript::on_terminal("Done\n")));

    const Report report = run_->finish();
    ASSERT_NE(report.status, -1) << run_->output();
    EXPECT_TRUE(WIFEXITED(report.status) && WEXITSTATUS(report.status) == 0);
    EXPECT_TRUE(same_settings(report.after, report.before));
    EXPECT_TRUE(fs::exists(dir_ / "out.tga"));
}

// While the program is stopped the terminal is as before the key wait; once
// continued, the wait takes one key without echo again.
TEST_F(TerminalKeyWait, CtrlZAtTheBannerKeyStopsAndContinuesTheWait)
{
    reach_banner_key_wait();
    const pid_t job = run_->program_group();
    ASSERT_GT(job, 0);
    run_->type(std::string(1, ctrl_z));
    ASSERT_TRUE(run_->wait_for_settings([](const termios& t) { return !key_wait_mode(t); }));
    EXPECT_TRUE(same_settings(run_->settings(), run_->start_settings()));

    kill(-job, SIGCONT);
    ASSERT_TRUE(run_->wait_for_key_wait());
    run_->type("1");
    ASSERT_TRUE(run_->wait_for(transcript::on_terminal("enter '2'\n\n")));
    EXPECT_EQ(run_->output(), transcript::on_terminal(transcript::screen_to_menu()));

    run_->type(std::string(1, ctrl_d));
    const Report report = run_->finish();
    ASSERT_NE(report.status, -1) << run_->output();
    EXPECT_TRUE(WIFEXITED(report.status) && WEXITSTATUS(report.status) == 1);
    EXPECT_TRUE(same_settings(report.after, report.before));
}

TEST_F(TerminalKeyWait, CtrlCAtTheBannerKeyRestoresSettings)
{
    reach_banner_key_wait();
    run_->type(std::string(1, ctrl_c));

    const Report report = run_->finish();
    ASSERT_NE(report.status, -1) << run_->output();
    EXPECT_TRUE(WIFSIGNALED(report.status) && WTERMSIG(report.status) == SIGINT);
    EXPECT_TRUE(same_settings(report.after, report.before));
}

TEST_F(TerminalKeyWait, CtrlCAtTheFinalKeyRestoresSettings)
{
    reach_final_key_wait();
    run_->type(std::string(1, ctrl_c));

    const Report report = run_->finish();
    ASSERT_NE(report.status, -1) << run_->output();
    EXPECT_TRUE(WIFSIGNALED(report.status) && WTERMSIG(report.status) == SIGINT);
    EXPECT_TRUE(same_settings(report.after, report.before));
    EXPECT_EQ(run_->output().find("Done"), std::string::npos);
}

// With standard output on a pipe, stdio would hold back whole blocks; each
// step waits for its text before typing, so text still held back when the
// program starts to read stops the run.
TEST(LiveRunOnPipes, WrittenTextIsVisibleBeforeEachRead)
{
    testsupport::TempDir dir;
    testsupport::write_file(dir / "a.dem", testsupport::dem_from_columns({{10, 20}, {30, 40}}, 0, 254));
    LiveRun run(dir.path(), Console::pipes);
    struct Step {
        std::string typed;
        std::string shown;
    };
    const Step steps[] = {
        {"", transcript::banner(transcript::program_own_lines()) + banner_key_prompt},
        {"k", "enter '2'\n\n"},
        {"x\n", transcript::rejected(2)},
        {"1\n", transcript::input_prompt()},
        {"missing.dem\n", transcript::cannot_open("missing.dem") + transcript::input_prompt()},
        {"a.dem\n", transcript::output_prompt()},
        {"out.tga\n", final_key_prompt},
        {"k", "Done\n"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE("after typing \"" + step.typed + "\"");
        run.type(step.typed);
        ASSERT_TRUE(run.wait_for(step.shown)) << run.output();
    }

    const Report report = run.finish();
    EXPECT_TRUE(WIFEXITED(report.status) && WEXITSTATUS(report.status) == 0) << report.status;
}

}  // namespace

namespace {

// What a run on the command line leaves on a terminal for its standard
// error (or in a file), its standard output a pipe that is read only
// after a pause, so that the run is still writing its image a second on.
struct StalledRun {
    std::string error;  // the bytes written to standard error
    int status = -1;
    int signal = 0;     // the signal that ended it, if any
};

enum class ErrorTo { terminal, file };

// With a `signal_number`, the run gets that signal once its progress shows.
StalledRun run_with_stalled_output(const fs::path& folder, const std::vector<std::string>& arguments,
                                   ErrorTo error_to, int signal_number = 0)
{
    StalledRun result;
    int terminal = -1;
    int screen = -1;
    if (openpty(&screen, &terminal, nullptr, nullptr, nullptr) != 0)
        throw std::runtime_error("no pseudo-terminal");
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    const fs::path error_file = folder / "error.txt";
    const pid_t child = fork();
    if (child == 0) {
        const int error = error_to == ErrorTo::terminal
                              ? terminal
                              : open(error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(output[1], STDOUT_FILENO);
        dup2(error, STDERR_FILENO);
        const int nothing = open("/dev/null", O_RDONLY);
        dup2(nothing, STDIN_FILENO);
        if (chdir(folder.c_str()) != 0)
            _exit(126);
        std::vector<char*> argv = {const_cast<char*>(QUELLTAR_PROGRAM)};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(QUELLTAR_PROGRAM, argv.data());
        _exit(127);
    }
    close(output[1]);
    close(terminal);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    fcntl(screen, F_SETFL, O_NONBLOCK);
    char bytes[65536];
    for (bool open_output = true; open_output;) {
        pollfd ends[2] = {{output[0], POLLIN, 0}, {screen, POLLIN, 0}};
        poll(ends, 2, 1000);
        const ssize_t taken = read(output[0], bytes, sizeof bytes);
        open_output = taken > 0 || (taken < 0 && errno == EINTR);
        for (ssize_t got; (got = read(screen, bytes, sizeof bytes)) > 0;)
            result.error.append(bytes, static_cast<std::size_t>(got));
        if (signal_number != 0 && result.error.find("writing row") != std::string::npos) {
            kill(child, signal_number);
            signal_number = 0;
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    for (ssize_t got; (got = read(screen, bytes, sizeof bytes)) > 0;)
        result.error.append(bytes, static_cast<std::size_t>(got));
    close(output[0]);
    close(screen);
    if (error_to == ErrorTo::file)
        result.error = testsupport::read_file(error_file);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
}

// The lines a terminal shows after the bytes: a carriage return goes back
// to the line's start, and what follows writes over it.
std::vector<std::string> terminal_lines(const std::string& bytes)
{
    std::vector<std::string> lines(1);
    std::size_t column = 0;
    for (const char c : bytes) {
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            lines.emplace_back();
            column = 0;
        } else {
            std::string& line = lines.back();
            if (column >= line.size())
                line.resize(column + 1, ' ');
            line[column++] = c;
        }
    }
    for (std::string& line : lines)
        line.erase(line.find_last_not_of(' ') + 1);
    return lines;
}

class ProgressLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::write_file(folder_.path() / "N45W123.hgt", testsupport::srtm_terrain_tile(1201, 0, 0));
    }
    testsupport::TempDir folder_;
};

// A run still writing after a second shows its rows on the terminal in
// one line, rewritten in place, and leaves the terminal as it was.
TEST_F(ProgressLine, OnATerminalShowsTheRowsAndEndsErased)
{
    const StalledRun run = run_with_stalled_output(folder_.path(), {"N45W123.hgt", "-"}, ErrorTo::terminal);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.error.find("\rquelltar: writing row "), std::string::npos) << run.error;
    EXPECT_NE(run.error.find(" of 1201"), std::string::npos) << run.error;
    EXPECT_EQ(terminal_lines(run.error), std::vector<std::string>{""}) << run.error;
}

// A signal that ends the run erases the line before the run ends by it.
TEST_F(ProgressLine, SignalEndsTheRunWithTheLineErased)
{
    const StalledRun run =
        run_with_stalled_output(folder_.path(), {"N45W123.hgt", "-"}, ErrorTo::terminal, SIGTERM);
    EXPECT_EQ(run.signal, SIGTERM);
    EXPECT_NE(run.error.find("\rquelltar: writing row "), std::string::npos) << run.error;
    EXPECT_EQ(terminal_lines(run.error), std::vector<std::string>{""}) << run.error;
}

// Into a file, or with -q, no progress is written at all.
TEST_F(ProgressLine, NoneIntoAFileNorWithQuiet)
{
    const StalledRun into_file = run_with_stalled_output(folder_.path(), {"N45W123.hgt", "-"}, ErrorTo::file);
    EXPECT_EQ(into_file.status, 0);
    EXPECT_EQ(into_file.error, "");
    const StalledRun quiet = run_with_stalled_output(folder_.path(), {"-q", "N45W123.hgt", "-"}, ErrorTo::terminal);
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.error, "");
}

}  // namespace
