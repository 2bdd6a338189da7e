/*
 * These tests start real programs such as cat, sleep and sh, and check how they receive arguments,
 * input, signals and descriptors, and how they end. Short cases go through run, which hands back
 * the output and status together; the others spawn a Child and then wait, communicate, kill or
 * detach. What became of a process is judged from outside the Child by its pid: waitpid answers
 * for direct children, while signal 0 and /proc also work for processes further down. The long
 * sleeps outlast every wait here, so a process that is gone was ended and did not just finish.
 */
#include "platform/process.h"
#include "support/wait.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

namespace korvane::platform {
namespace {

using namespace std::chrono_literals;

// Gone, or a zombie that nobody reaps: it no longer runs. The bound only keeps a broken test from
// hanging the run.
bool ends(pid_t pid) {
    // 4000 rounds of 5 ms are about 20 seconds, far less than the 600 that the watched sleeps
    // last.
    for (int i = 0; i < 4000; ++i) {
        // Signal 0 delivers nothing and only asks whether the pid exists. A zombie still counts as
        // existing, so its state is read below.
        if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        // A line looks like "123 (sleep) S 1 ...", with the state two characters after the closing
        // parenthesis. The name may itself contain spaces or parentheses, hence the search from
        // the end. If the process vanishes before the file is opened, the line is empty and the
        // next round sees ESRCH.
        const auto close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z') return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

// One look without waiting, unlike ends(). A missing process leaves the line empty and counts as
// not running, as does a zombie.
bool running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// The first line a child wrote to its output.
pid_t read_pid(Child& child) {
    std::string text;
    // Reading byte by byte takes nothing beyond the newline. End of file and a read error both
    // stop the loop, and with no digits read std::stol throws, which fails the test.
    char c = 0;
    while (child.stdout_pipe().read(&c, 1).value_or(0) == 1 && c != '\n') text += c;
    return static_cast<pid_t>(std::stol(text));
}

// ECHILD means that this process has no such child left to wait for. That says something only
// about a direct child, since any other pid gives the same answer. The call has a side effect: a
// zombie is collected here, and the result is then false.
bool reaped(pid_t pid) {
    int raw = 0;
    return ::waitpid(pid, &raw, WNOHANG) == -1 && errno == ECHILD;
}

TEST(Process, PassesArgumentsLiterallyWithoutAShell) {
    // The printf program repeats its format for each remaining argument, so every argument shows
    // up closed by a bar. The empty last one adds the second bar of "--||".
    auto out = run("printf", {"%s|", "a b", "$(echo x)", "*", "; false", "--", ""});
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(out->stdout_text, "a b|$(echo x)|*|; false|--||");
    EXPECT_TRUE(out->status.success());
    EXPECT_EQ(out->status.text(), "exit status: 0");
}

TEST(Process, FeedsStdinWhileCapturingOutput) {
    // Larger than a pipe's buffer both ways: writing all input before reading would deadlock.
    std::string input;
    // Counting numbers make every line different, so a lost, repeated or swapped block changes the
    // text.
    for (int i = 0; input.size() < 1'000'000; ++i) input += std::to_string(i) + '\n';
    auto echoed = run("cat", {}, input);
    ASSERT_TRUE(echoed) << echoed.error();
    EXPECT_EQ(echoed->stdout_text, input);

    // A program that runs and fails is still a result: the failure is in its status, not in the
    // error of run.
    auto failed = run("cat", {"--", "/nonexistent/korvane"});
    ASSERT_TRUE(failed) << failed.error();
    EXPECT_EQ(failed->status.text(), "exit status: 1");
    EXPECT_NE(failed->stderr_text.find("No such file or directory"), std::string::npos) << failed->stderr_text;
    EXPECT_EQ(failed->stdout_text, "");
}

TEST(Process, ExitStatusTexts) {
    auto f = run("false", {});
    ASSERT_TRUE(f) << f.error();
    EXPECT_FALSE(f->status.success());
    EXPECT_EQ(f->status.text(), "exit status: 1");

    auto sleeper = spawn("sleep", {"30"});
    ASSERT_TRUE(sleeper) << sleeper.error();
    // Two layers: the outer one holds an error of the call itself, the inner one is empty while
    // the child still runs.
    auto running = sleeper->try_wait();
    ASSERT_TRUE(running) << running.error();
    EXPECT_FALSE(*running);
    ASSERT_TRUE(sleeper->kill());
    auto killed = sleeper->wait();
    ASSERT_TRUE(killed) << killed.error();
    EXPECT_EQ(killed->text(), "signal: 9 (SIGKILL)");
    EXPECT_TRUE(sleeper->kill()) << "killing a reaped child leaves it alone";

    // Whether a real crash dumps core depends on the system's limits, so this status is built by
    // hand.
    ExitStatus crashed{ExitStatus::Kind::signaled, SIGSEGV, true};
    EXPECT_EQ(crashed.text(), "signal: 11 (SIGSEGV) (core dumped)");
}

TEST(Process, TimeoutKillsAndReapsTheChild) {
    auto child = spawn("sleep", {"30"}, {Stdio::null, Stdio::pipe, Stdio::pipe});
    ASSERT_TRUE(child) << child.error();
    // Noted before communicate, because afterwards the pid is the only way to ask whether the
    // child was reaped.
    const pid_t pid = child->pid();
    auto out = child->communicate({}, 100ms);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error(), "timed out after 100 ms");
    EXPECT_TRUE(reaped(pid));
}

// Both ways of starting a child: posix_spawn, and clone for a group of its own or the parent-death
// signal.
const SpawnOptions kStartingWays[] = {{}, {.own_process_group = true, .die_with_parent = true}};

// Works on a copy, so the entry of kStartingWays stays as it was and only the three streams
// change.
SpawnOptions piped(SpawnOptions options, Stdio in, Stdio out, Stdio err) {
    options.stdin_mode = in;
    options.stdout_mode = out;
    options.stderr_mode = err;
    return options;
}

TEST(Process, ReportsAProgramThatCannotStart) {
    for (const auto& way : kStartingWays) {
        SCOPED_TRACE(way.die_with_parent ? "clone" : "posix_spawn");
        // The failed exec has to come back through spawn itself, not as a child that starts and
        // then exits with an error status.
        auto missing = spawn("korvane-no-such-program", {}, way);
        ASSERT_FALSE(missing);
        EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");

        // A directory exists but cannot be executed, which gives error 13 instead of 2.
        auto folder = spawn("/usr", {}, way);
        ASSERT_FALSE(folder);
        EXPECT_EQ(folder.error(), "Permission denied (os error 13)");
    }
}

TEST(Process, ChildrenInheritNoneOfOurPipesNorOurSignalSettings) {
    // Ignored and blocked here, on this thread: the program starts with neither.
    struct sigaction ignore {
    }, previous_action{};
    // An ignored signal stays ignored across exec, unlike one with a handler, so it reaches the
    // program unless it is reset.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGUSR2, &ignore, &previous_action);
    sigset_t usr1, previous_mask;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    ::pthread_sigmask(SIG_BLOCK, &usr1, &previous_mask);
    for (const auto& way : kStartingWays) {
        SCOPED_TRACE(way.die_with_parent ? "clone" : "posix_spawn");
        // Stays open while the next children start, so its pipe ends are there to be inherited.
        auto first = spawn("cat", {}, piped(way, Stdio::pipe, Stdio::pipe, Stdio::pipe));
        ASSERT_TRUE(first) << first.error();
        const std::set<int> ours{first->stdin_pipe().get(), first->stdout_pipe().get(), first->stderr_pipe().get()};

        // Here /proc/self is ls, so the listing shows the child's own descriptors.
        auto listing = spawn("ls", {"-1", "/proc/self/fd"}, piped(way, Stdio::null, Stdio::pipe, Stdio::pipe));
        ASSERT_TRUE(listing) << listing.error();
        auto listed = listing->communicate();
        ASSERT_TRUE(listed) << listed.error();
        std::istringstream lines(listed->stdout_text);
        std::set<int> seen;
        for (std::string line; std::getline(lines, line);) seen.insert(std::stoi(line));
        EXPECT_TRUE(seen.contains(0) && seen.contains(1) && seen.contains(2));
        for (int fd : ours) EXPECT_FALSE(seen.contains(fd)) << "descriptor " << fd << " leaked into a child";

        auto status = spawn("grep", {"-E", "^Sig(Ign|Blk)", "/proc/self/status"},
                            piped(way, Stdio::null, Stdio::pipe, Stdio::pipe));
        ASSERT_TRUE(status) << status.error();
        auto signals = status->communicate();
        ASSERT_TRUE(signals) << signals.error();
        std::istringstream fields(signals->stdout_text);
        // The kernel prints SigBlk before SigIgn, whatever the order in the pattern. Both are
        // hexadecimal masks in which bit n-1 stands for signal n, so 3ULL << 31 covers signals 32
        // and 33.
        std::string blocked_name, blocked, ignored_name, ignored;
        fields >> blocked_name >> blocked >> ignored_name >> ignored;
        EXPECT_EQ(blocked, "0000000000000000");
        // posix_spawn leaves the C library's own two signals (32 and 33) ignored.
        EXPECT_EQ(std::stoull(ignored, nullptr, 16) & ~(3ULL << 31), 0u) << ignored;
    }
    ::pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
    ::sigaction(SIGUSR2, &previous_action, nullptr);
}

TEST(Process, ReapsEveryChild) {
    pid_t dropped = -1;
    {
        auto child = spawn("sleep", {"30"});
        ASSERT_TRUE(child) << child.error();
        dropped = child->pid();
    }
    // Asked once, without polling: the kill and the reaping must be over when the destructor
    // returns.
    EXPECT_TRUE(reaped(dropped)) << "a dropped child is killed and reaped";

    auto detached = spawn("true", {});
    ASSERT_TRUE(detached) << detached.error();
    const pid_t pid = detached->pid();
    // From here on the reaping happens at a time the test cannot know, hence the polling. Polling
    // reaped() would prove nothing, as its own waitpid could collect the zombie.
    detached->detach();
    // A zombie still answers kill(pid, 0); only a reaped child is gone. The bound only keeps a
    // broken reaper from hanging the run.
    EXPECT_TRUE(test_support::wait_until([&] { return ::kill(pid, 0) != 0 && errno == ESRCH; }));
}

TEST(Process, WritingToAPipeWithoutReaderIsAnErrorNotASignal) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    UniqueFd reader(fds[0]), writer(fds[1]);
    // Closes the only read end, so the write fails with EPIPE. The SIGPIPE that comes with it
    // would by default end the whole test run.
    reader.reset();
    auto written = writer.write_all("lost");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "Broken pipe (os error 32)");

    // The same through a child that exits without reading its input.
    auto out = run("true", {}, std::string(1 << 20, 'x'));
    // The input of 1,048,576 bytes exceeds a pipe's usual 64 KiB, so it cannot all be written
    // before the child exits.
    ASSERT_TRUE(out) << out.error();
    EXPECT_TRUE(out->status.success());
}

TEST(Process, FindsProgramsOnTheSearchPath) {
    const auto folder = std::filesystem::path(KORVANE_BINARY_DIR) / "test-tmp" / "find-program";
    // Directories normally carry execute bits too, so a search that looked at permissions alone
    // would take this one for a program.
    std::filesystem::create_directories(folder / "tool-dir");
    std::ofstream(folder / "plain-file") << "not a program";
    ::chmod((folder / "plain-file").c_str(), 0644);
    const std::string search = "/nonexistent/korvane:" + folder.string() + ":/usr/bin";

    EXPECT_EQ(find_program("cat", search), std::filesystem::path("/usr/bin/cat"));
    // A name with a slash is taken as a path, and the search list plays no part.
    EXPECT_EQ(find_program("/usr/bin/cat", "/nowhere"), std::filesystem::path("/usr/bin/cat"));
    EXPECT_TRUE(find_program("printf"));  // the process's own PATH
    for (std::string_view absent : {"korvane-no-such-program", "plain-file", "tool-dir", ""}) {
        SCOPED_TRACE(absent);
        EXPECT_FALSE(find_program(absent, search));
    }
}

TEST(Process, AChildInItsOwnGroupGoesWithEverythingItStarted) {
    // Killed, or ending by itself: a helper that the child left running goes too.
    for (const bool killed : {true, false}) {
        SCOPED_TRACE(killed ? "killed" : "ends by itself");
        // The shell prints the helper's pid from $!. With exec, the child becomes the second sleep
        // and lasts until it is killed; without it, the shell ends at once and leaves the helper
        // behind.
        auto child = spawn("sh", {"-c", killed ? "sleep 600 & echo $!; exec sleep 600" : "sleep 600 & echo $!"},
                           {.stdout_mode = Stdio::pipe, .own_process_group = true});
        ASSERT_TRUE(child) << child.error();
        const pid_t helper = read_pid(*child);
        EXPECT_EQ(::getpgid(child->pid()), child->pid());
        EXPECT_EQ(::getpgid(helper), child->pid());
        if (killed) {
            ASSERT_TRUE(child->kill());
        }
        auto status = child->wait();
        ASSERT_TRUE(status) << status.error();
        EXPECT_EQ(status->text(), killed ? "signal: 9 (SIGKILL)" : "exit status: 0");
        // The helper is a grandchild, which waitpid cannot see, so its end is looked up by pid.
        EXPECT_TRUE(ends(helper));
    }
    // Without the option the child stays in ours.
    auto plain = spawn("sleep", {"600"});
    ASSERT_TRUE(plain) << plain.error();
    EXPECT_EQ(::getpgid(plain->pid()), ::getpgid(0));
}

TEST(Process, AChildThatDiesWithItsParent) {
    struct Case {
        const char* name;
        bool die_with_parent;
        bool from_a_thread;  // started by a thread that then ends, in a process that lives on
    };
    // Linux ties the parent-death signal to the thread that created the child, not to the whole
    // process. The second case therefore expects the child to end while the board lives on.
    const Case cases[] = {
        {"the process is killed", true, false},
        {"the starting thread ends", true, true},
        {"not asked for", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int fds[2];
        ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        UniqueFd read_end(fds[0]), write_end(fds[1]);
        // A stand-in for the board: it starts the child, says its pid, and waits to be killed.
        const pid_t board = ::fork();
        ASSERT_GE(board, 0);
        if (board == 0) {
            read_end.reset();
            auto start = [&] {
                auto child = spawn("sleep", {"600"}, {.die_with_parent = c.die_with_parent});
                // Leaves without running the exit handlers and static destructors that the fork
                // copied from the test program.
                if (!child) ::_exit(3);
                (void)write_end.write_all(std::to_string(child->pid()) + "\n");
                child->detach();  // nobody kills it on the way out
            };
            if (c.from_a_thread)
                std::thread(start).join();
            else
                start();
            for (;;) ::pause();
        }
        // With our copy closed, a board that exits early gives end of file and an empty text;
        // otherwise the read below would wait forever.
        write_end.reset();
        std::string text;
        char ch = 0;
        while (read_end.read(&ch, 1).value_or(0) == 1 && ch != '\n') text += ch;
        ASSERT_FALSE(text.empty());
        const pid_t child = static_cast<pid_t>(std::stol(text));
        // Checked before the board is killed, so only the end of the thread can have ended the
        // child.
        if (c.from_a_thread) {
            EXPECT_TRUE(ends(child));
            EXPECT_EQ(::kill(board, 0), 0) << "the board itself lives on";
        }
        // SIGKILL leaves the board no chance to clean up, so the child's fate is up to the kernel.
        ASSERT_EQ(::kill(board, SIGKILL), 0);
        int raw = 0;
        ASSERT_EQ(::waitpid(board, &raw, 0), board);
        if (c.die_with_parent) {
            EXPECT_TRUE(ends(child));
        } else {
            // Nobody else would end this sleep, so it is killed by hand after the check.
            EXPECT_TRUE(running(child));
            ::kill(child, SIGKILL);
        }
    }
}

}  // namespace
}  // namespace korvane::platform
