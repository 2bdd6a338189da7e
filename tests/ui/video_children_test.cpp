/*
 * Runs shell scripts in place of the outside video programs and checks how much of their output is
 * kept and that no process outlives its use. FakePrograms makes its temporary folder the whole
 * PATH, so the names spawned here reach these scripts. The process tests share one order: the
 * script writes its pid to a file, the test waits for that file, and only then brings on the
 * timeout or kill whose effect on that pid it checks.
 */
#include "ui/video/children.h"

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "ui/video/resolve.h"
#include "ui/video/worker.h"
#include "ui/video_fakes.h"

namespace korvane::ui {
namespace {

using namespace std::chrono_literals;
using testing::FakePrograms;

// Ten million bytes of one letter.
std::string flood(char letter, bool to_error_output) {
    return std::string("head -c 10000000 /dev/zero | tr '\\0' ") + letter + (to_error_output ? " >&2\n" : "\n");
}

TEST(VideoChildren, KeepTheHeadOfTheOutputAndTheTailOfTheErrorOutput) {
    FakePrograms programs;
    // Both pipes stay open while ten million bytes go to standard output and then as many to the
    // error output, so a parent reading one pipe to its end before the other would leave the
    // script stuck on a full pipe. BEGIN and END mark the ends that must survive.
    programs.install("talker", "printf BEGIN\n" + flood('o', false) + flood('e', true) + "printf END >&2\nexit 1\n");
    const ChildWatch watch;
    auto child = spawn_watched(watch, "talker", {},
                               {.stdout_mode = platform::Stdio::pipe, .stderr_mode = platform::Stdio::pipe});
    ASSERT_TRUE(child) << child.error();
    auto out = communicate_watched(*child, watch, 60s, {.stdout_head = 65536, .stderr_tail = 1024});
    ASSERT_TRUE(out) << out.error();
    EXPECT_EQ(out->status.text(), "exit status: 1");
    EXPECT_EQ(out->stdout_text, "BEGIN" + std::string(65536 - 5, 'o'));
    EXPECT_TRUE(out->stdout_cut);
    // END fills 3 of the 1024 bytes kept, after the last 1021 letters; likewise BEGIN leaves room
    // for 65531 of the 65536 above.
    EXPECT_EQ(out->stderr_text, std::string(1024 - 3, 'e') + "END");
    EXPECT_TRUE(out->stderr_cut);

    programs.install("quiet", "printf out\nprintf err >&2\n");
    auto small =
        spawn_watched(watch, "quiet", {}, {.stdout_mode = platform::Stdio::pipe, .stderr_mode = platform::Stdio::pipe});
    ASSERT_TRUE(small) << small.error();
    // Limits equal to the output's length: 3 bytes under a limit of 3 are whole and must not be
    // marked as cut.
    auto all = communicate_watched(*small, watch, 60s, {.stdout_head = 3, .stderr_tail = 3});
    ASSERT_TRUE(all) << all.error();
    EXPECT_EQ(all->stdout_text, "out");
    EXPECT_EQ(all->stderr_text, "err");
    EXPECT_FALSE(all->stdout_cut || all->stderr_cut);
}

}  // namespace
}  // namespace korvane::ui

namespace korvane::ui {
namespace {

// Gone, or a zombie that nobody reaps: it no longer runs.
bool ends(pid_t pid) {
    return testing::eventually([pid] {
        if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        // The name in brackets may itself hold spaces or brackets, so the last closing one is
        // taken; the state letter stands two places further on, as in "42 (sleep) Z 1".
        const auto close = line.rfind(')');
        return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
    });
}

TEST(VideoChildren, AResolverThatTimesOutGoesWithTheHelpersItStarted) {
    FakePrograms programs;
    // The helper's pid is written before the resolver's, so once the second file has a whole line
    // the first can be read too. The final wait keeps the resolver alive beside its helper.
    programs.install("yt-dlp", "[ \"$1\" = --version ] && exit 0\nsleep 600 &\necho $! > '" +
                                   programs.file("helper").string() + "'\necho $$ > '" +
                                   programs.file("resolver").string() + "'\nwait\n");
    testing::ManualVideoClock clock;
    const ChildWatch watch{.now = clock.now()};
    StreamLookups lookups;
    Result<std::string> resolved = fail("not yet");
    std::atomic<bool> done{false};
    std::thread resolving([&] {
        resolved = resolve_inline_stream_url("https://youtu.be/abc", {}, lookups, watch);
        done = true;
    });
    ASSERT_TRUE(testing::eventually([&] { return !testing::read_pids(programs, "resolver").empty(); }));
    const pid_t helper = testing::read_pids(programs, "helper").at(0);
    const pid_t resolver = testing::read_pids(programs, "resolver").at(0);
    // The resolver may have started its helper before its parent set its deadline from the clock:
    // the clock goes on past each deadline it may have set until the wait ends.
    const bool ended = testing::eventually([&] {
        clock.advance(lookups.resolver_timeout);
        return done.load();
    });
    // Joined before the assertion below can return, since destroying a joinable thread ends the
    // program; the join also makes it sound to read the result here.
    resolving.join();
    ASSERT_TRUE(ended);
    EXPECT_EQ(resolved, fail("yt-dlp error: timed out after 60000 ms"));
    // The resolver is a direct child and must have been reaped. The helper was the resolver's
    // child, not the test's, so for it a zombie is accepted as ended.
    EXPECT_TRUE(testing::process_gone(resolver));
    EXPECT_TRUE(ends(helper));
}

TEST(VideoChildren, DieWithTheBoardHoweverItEnds) {
    // A stand-in for the board, killed with SIGKILL while a worker waits on each kind of child.
    struct Case {
        const char* name;
        std::function<void()> work;  // runs in the stand-in until it is killed
    };
    FakePrograms programs;
    programs.install("yt-dlp", "[ \"$1\" = --version ] && exit 0\necho $$ >> '" + programs.file("pids").string() +
                                   "'\nexec sleep 600\n");
    programs.install("ffmpeg", "echo $$ >> '" + programs.file("pids").string() + "'\nexec sleep 600\n");
    const Case cases[] = {
        {"a hanging resolver", [] { (void)resolve_inline_stream_url("https://youtu.be/abc", {}); }},
        {"a stalled decoder",
         [] {
             // The receiver and the stop sender stay open in this scope, so no closed channel ends
             // the worker before the kill does.
             auto [tx, rx] = bounded_channel<InlineVideoMsg>(2);
             auto [stop_tx, stop_rx] = stop_channel();
             run_inline_ffmpeg_worker("https://cdn.test/a.m3u8", std::move(tx), std::move(stop_rx), {});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(programs.file("pids"));
        const pid_t board = ::fork();
        ASSERT_GE(board, 0);
        if (board == 0) {
            // Should the work return, _exit skips destructors, so the forked copy of FakePrograms
            // does not delete the folder the test still uses.
            c.work();
            ::_exit(0);
        }
        ASSERT_TRUE(testing::eventually([&] { return testing::read_pids(programs, "pids").size() == 1; }));
        const pid_t child = testing::read_pids(programs, "pids")[0];
        ASSERT_EQ(::kill(board, SIGKILL), 0);
        int raw = 0;
        ASSERT_EQ(::waitpid(board, &raw, 0), board);
        EXPECT_TRUE(ends(child));
    }
}

}  // namespace
}  // namespace korvane::ui
