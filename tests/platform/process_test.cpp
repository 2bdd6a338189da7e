#include "platform/process.h"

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

bool reaped(pid_t pid) {
    int raw = 0;
    return ::waitpid(pid, &raw, WNOHANG) == -1 && errno == ECHILD;
}

TEST(Process, PassesArgumentsLiterallyWithoutAShell) {
    auto out = run("printf", {"%s|", "a b", "$(echo x)", "*", "; false", "--", ""});
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(out->stdout_text, "a b|$(echo x)|*|; false|--||");
    EXPECT_TRUE(out->status.success());
    EXPECT_EQ(out->status.text(), "exit status: 0");
}

TEST(Process, FeedsStdinWhileCapturingOutput) {
    // Larger than a pipe's buffer both ways: writing all input before reading would deadlock.
    std::string input;
    for (int i = 0; input.size() < 1'000'000; ++i) input += std::to_string(i) + '\n';
    auto echoed = run("cat", {}, input);
    ASSERT_TRUE(echoed) << echoed.error();
    EXPECT_EQ(echoed->stdout_text, input);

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
    auto running = sleeper->try_wait();
    ASSERT_TRUE(running) << running.error();
    EXPECT_FALSE(*running);
    ASSERT_TRUE(sleeper->kill());
    auto killed = sleeper->wait();
    ASSERT_TRUE(killed) << killed.error();
    EXPECT_EQ(killed->text(), "signal: 9 (SIGKILL)");
    EXPECT_TRUE(sleeper->kill()) << "killing a reaped child leaves it alone";

    ExitStatus crashed{ExitStatus::Kind::signaled, SIGSEGV, true};
    EXPECT_EQ(crashed.text(), "signal: 11 (SIGSEGV) (core dumped)");
}

TEST(Process, TimeoutKillsAndReapsTheChild) {
    auto child = spawn("sleep", {"30"}, {Stdio::null, Stdio::pipe, Stdio::pipe});
    ASSERT_TRUE(child) << child.error();
    const pid_t pid = child->pid();
    auto out = child->communicate({}, 100ms);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error(), "timed out after 100 ms");
    EXPECT_TRUE(reaped(pid));
}

TEST(Process, ReportsAProgramThatCannotStart) {
    auto missing = spawn("korvane-no-such-program", {});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");

    auto folder = spawn("/usr", {});
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error(), "Permission denied (os error 13)");
}

TEST(Process, ChildrenInheritNoneOfOurPipes) {
    auto first = spawn("cat", {}, {Stdio::pipe, Stdio::pipe, Stdio::pipe});
    ASSERT_TRUE(first) << first.error();
    const std::set<int> ours{first->stdin_pipe().get(), first->stdout_pipe().get(), first->stderr_pipe().get()};

    auto listing = run("ls", {"-1", "/proc/self/fd"});
    ASSERT_TRUE(listing) << listing.error();
    std::istringstream lines(listing->stdout_text);
    std::set<int> seen;
    for (std::string line; std::getline(lines, line);) seen.insert(std::stoi(line));
    EXPECT_TRUE(seen.contains(0) && seen.contains(1) && seen.contains(2));
    for (int fd : ours) EXPECT_FALSE(seen.contains(fd)) << "descriptor " << fd << " leaked into a child";
}

TEST(Process, ReapsEveryChild) {
    pid_t dropped = -1;
    {
        auto child = spawn("sleep", {"30"});
        ASSERT_TRUE(child) << child.error();
        dropped = child->pid();
    }
    EXPECT_TRUE(reaped(dropped)) << "a dropped child is killed and reaped";

    auto detached = spawn("true", {});
    ASSERT_TRUE(detached) << detached.error();
    const pid_t pid = detached->pid();
    detached->detach();
    // A zombie still answers kill(pid, 0); only a reaped child is gone. The bound only keeps a
    // broken reaper from hanging the run.
    bool gone = false;
    for (int i = 0; i < 2000 && !gone; ++i) {
        gone = ::kill(pid, 0) != 0 && errno == ESRCH;
        if (!gone) std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(gone);
}

TEST(Process, WritingToAPipeWithoutReaderIsAnErrorNotASignal) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    UniqueFd reader(fds[0]), writer(fds[1]);
    reader.reset();
    auto written = writer.write_all("lost");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "Broken pipe (os error 32)");

    // The same through a child that exits without reading its input.
    auto out = run("true", {}, std::string(1 << 20, 'x'));
    ASSERT_TRUE(out) << out.error();
    EXPECT_TRUE(out->status.success());
}

TEST(Process, FindsProgramsOnTheSearchPath) {
    const auto folder = std::filesystem::path(KORVANE_BINARY_DIR) / "test-tmp" / "find-program";
    std::filesystem::create_directories(folder / "tool-dir");
    std::ofstream(folder / "plain-file") << "not a program";
    ::chmod((folder / "plain-file").c_str(), 0644);
    const std::string search = "/nonexistent/korvane:" + folder.string() + ":/usr/bin";

    EXPECT_EQ(find_program("cat", search), std::filesystem::path("/usr/bin/cat"));
    EXPECT_EQ(find_program("/usr/bin/cat", "/nowhere"), std::filesystem::path("/usr/bin/cat"));
    EXPECT_TRUE(find_program("printf"));  // the process's own PATH
    for (std::string_view absent : {"korvane-no-such-program", "plain-file", "tool-dir", ""}) {
        SCOPED_TRACE(absent);
        EXPECT_FALSE(find_program(absent, search));
    }
}

}  // namespace
}  // namespace korvane::platform
