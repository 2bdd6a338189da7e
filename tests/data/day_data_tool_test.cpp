/*
 * Starts the built command-line tool as a child process and judges it from outside: by exit
 * status, by the JSON lines on its standard output and by the text on its standard error. The
 * tests go through run, which returns these in a Run, and then usually through json_lines, which
 * turns the output into one object per day. Two tests start the hebcal program the same way and
 * compare its sunrise and sunset with the tool's. Others write a configuration into a temporary
 * Folder, so that the working directory and the environment of the child can be chosen.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// POSIX leaves this declaration to the program; run copies the list into the child's environment.
extern char** environ;

namespace {

// The defaults describe a program that never started. A status of -1 also stands for a child that
// did not exit normally, so started tells the two apart.
struct Run {
    bool started = false;
    int status = -1;
    std::string out;
    std::string err;
};

// Reads until end of file, which a pipe reports only once every write end is closed. A read error
// ends the loop too and returns what came before it.
std::string drain(int fd) {
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
    return text;
}

// Where a run starts and what it adds to the environment.
struct Place {
    std::string cwd;                     // empty: the test's own
    std::vector<std::string> extra_env;  // "NAME=value"
};

// Runs a program found on the search path with an argument vector; stderr goes to a file so
// that neither pipe can fill while the other is read.
Run run(std::vector<std::string> args, const Place& place = {}) {
    Run result;
    int out[2];
    // Close-on-exec keeps both pipe ends out of the program; the copy that dup2 makes on
    // descriptor 1 does not inherit the flag and stays open.
    if (::pipe2(out, O_CLOEXEC) != 0) return result;
    char err_path[] = "/tmp/korvane-day-data-test-XXXXXX";
    const int err_fd = ::mkstemp(err_path);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
    if (!place.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, place.cwd.c_str());
    // The pointers lead into the strings of args, which was taken by value and so is writable and
    // lives until the spawn is over. The list must end with a null pointer.
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The additions come before the inherited variables because a name may then occur twice, and
    // the usual getenv takes the first match.
    std::vector<std::string> env_text(place.extra_env);
    for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
    std::vector<char*> env;
    env.reserve(env_text.size() + 1);
    for (auto& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp returns the error number instead of setting errno; a program that cannot be
    // found leaves started false, which the hebcal tests report as a missing package.
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc == 0) {
        result.started = true;
        // The parent's own write end is closed by now; with it open, drain would never see the
        // end. Draining comes before waitpid because a child that fills the pipe blocks until
        // someone reads, and so would never exit.
        result.out = drain(out[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        ::lseek(err_fd, 0, SEEK_SET);
        // The child wrote through a copy of this descriptor, and copies share one file offset.
        // Without the rewind to 0 the read would start behind the last byte written and find
        // nothing.
        result.err = drain(err_fd);
    }
    ::close(out[0]);
    ::close(err_fd);
    ::unlink(err_path);
    return result;
}

const std::string tool = std::string(KORVANE_BINARY_DIR) + "/korvane-day-data";
const std::string new_york = std::string(KORVANE_SOURCE_DIR) + "/tests/fixtures/new-york-height-0.toml";

// Each line must be a complete JSON document: parse throws on anything else, a blank line
// included, and the test fails. Empty output gives an empty list, so callers check the size before
// they index.
std::vector<nlohmann::json> json_lines(const std::string& out) {
    std::vector<nlohmann::json> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
}

// Seconds are ignored, because stoi stops at the second colon: "07:16:45" gives 7 * 60 + 16 = 436,
// the same as "7:16". There is no am or pm, so both sides must use the 24-hour clock.
int minutes_of(const std::string& hh_mm) {
    return std::stoi(hh_mm.substr(0, hh_mm.find(':'))) * 60 + std::stoi(hh_mm.substr(hh_mm.find(':') + 1));
}

TEST(DayDataTool, NewYorkDayAgreesWithHebcal) {
    // 17:00 UTC is noon in New York in December, five hours behind, hence the 12:00:00 pm below.
    const auto ours = run({tool, "--config", new_york, "--at", "2026-12-15T17:00:00Z"});
    ASSERT_TRUE(ours.started);
    ASSERT_EQ(ours.status, 0) << ours.err;
    const auto lines = json_lines(ours.out);
    ASSERT_EQ(lines.size(), 1u);
    const auto& d = lines[0];
    EXPECT_EQ(d["current_time_text"], "12:00:00 pm");
    EXPECT_EQ(d["weekday_en"], "Tuesday");
    EXPECT_EQ(d["civil_date"], "December 15, 2026");
    EXPECT_EQ(d["hebrew_date_he"], "ה׳ טבת תשפ״ז");  // hebcal: 5th of Tevet, 5787
    EXPECT_EQ(d["ticker_text"], "Welcome");
    EXPECT_TRUE(d["sof_zman_ksh_countdown"].is_null());
    ASSERT_EQ(d["zmanim"].size(), 10u);
    EXPECT_EQ(d["zmanim"][2]["label"], "זריחת החמה");
    EXPECT_THAT(d["zmanim"][2]["time"].get<std::string>(), ::testing::MatchesRegex("0[0-9]:[0-5][0-9]:[0-5][0-9]"));
    // The whole object is compared, so a missing or additional key fails as well as a wrong value.
    EXPECT_EQ(
        d["tefillos"][3],
        (nlohmann::json{{"time_text", "5:00 pm"}, {"label", "מנחה חול"}, {"time", "17:00:00"}, {"is_next", true}}));

    // The place is 40°45' north and 74°0' west; hebcal counts longitude positive to the west.
    const auto hebcal =
        run({"hebcal", "-O", "-E", "-l", "40,45", "-L", "74,0", "-z", "America/New_York", "12", "15", "2026"});
    ASSERT_TRUE(hebcal.started) << "the hebcal program is missing: install the Debian package hebcal";
    ASSERT_EQ(hebcal.status, 0) << hebcal.err;
    std::smatch m;
    // The matches in m are iterators into hebcal.out, so that string must stay alive and unchanged
    // while m is used.
    ASSERT_TRUE(std::regex_search(hebcal.out, m, std::regex(R"(Sunrise: *(\d+:\d\d); Sunset: *(\d+:\d\d))")))
        << hebcal.out;
    const auto shown = [&](int row) { return minutes_of(d["zmanim"][row]["time"].get<std::string>()); };
    // The tool's seconds are cut off, so 07:12:59 counts as 7:12 while a rounded reference would
    // print 7:13. One minute of difference is therefore allowed.
    EXPECT_LE(std::abs(shown(2) - minutes_of(m[1])), 1) << "sunrise " << d["zmanim"][2]["time"] << " vs " << m[1];
    EXPECT_LE(std::abs(shown(8) - minutes_of(m[2])), 1) << "sunset " << d["zmanim"][8]["time"] << " vs " << m[2];
}

// Every day of a year with both daylight-saving changes: the local date, its sun and both offsets.
TEST(DayDataTool, NewYorkYearAgreesWithHebcal) {
    // 17:00 UTC is 12:00 or 13:00 in New York, depending on daylight saving, so the local date
    // equals the UTC date at either offset.
    const auto ours = run({tool, "--config", new_york, "--at", "2026-01-01T17:00:00Z", "--days", "365"});
    ASSERT_EQ(ours.status, 0) << ours.err;
    const auto lines = json_lines(ours.out);
    ASSERT_EQ(lines.size(), 365u);

    const auto hebcal =
        run({"hebcal", "-O", "-E", "-g", "-h", "-x", "-l", "40,45", "-L", "74,0", "-z", "America/New_York", "2026"});
    ASSERT_TRUE(hebcal.started) << "the hebcal program is missing: install the Debian package hebcal";
    ASSERT_EQ(hebcal.status, 0) << hebcal.err;
    // The groups are year, month, day, sunrise and sunset, used below as m[1] to m[5].
    const std::regex row(R"((\d{4})-(\d\d)-(\d\d) Sunrise: *(\d+:\d\d); Sunset: *(\d+:\d\d))");
    std::vector<std::smatch> days;
    for (std::sregex_iterator it(hebcal.out.begin(), hebcal.out.end(), row), end; it != end; ++it) days.push_back(*it);
    ASSERT_EQ(days.size(), 365u) << hebcal.out.substr(0, 200);

    const char* months[] = {"January", "February", "March",     "April",   "May",      "June",
                            "July",    "August",   "September", "October", "November", "December"};
    for (std::size_t i = 0; i < days.size(); ++i) {
        const auto& m = days[i];
        const auto& d = lines[i];
        // stoi drops the leading zero that the civil date does not have: "2026-03-05" becomes
        // months[2], 5 and 2026, or "March 5, 2026".
        const std::string civil =
            std::string(months[std::stoi(m[2]) - 1]) + " " + std::to_string(std::stoi(m[3])) + ", " + m[1].str();
        // The two lists are paired by index alone. A wrong date stops the test here, since a
        // shifted list would fail on all the days after it.
        ASSERT_EQ(d["civil_date"], civil);
        const auto shown = [&](int r) { return minutes_of(d["zmanim"][r]["time"].get<std::string>()); };
        EXPECT_LE(std::abs(shown(2) - minutes_of(m[4])), 1) << civil << " sunrise " << d["zmanim"][2]["time"];
        EXPECT_LE(std::abs(shown(8) - minutes_of(m[5])), 1) << civil << " sunset " << d["zmanim"][8]["time"];
    }
}

TEST(DayDataTool, DaysStepByWholeDays) {
    // The span crosses a year's end, and the quarter second must be accepted without showing:
    // 16:30:00.25 UTC is still 11:30:00 am on the last line.
    const auto r = run({tool, "--config", new_york, "--at", "2026-12-31T16:30:00.25Z", "--days", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = json_lines(r.out);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["civil_date"], "December 31, 2026");
    EXPECT_EQ(lines[1]["civil_date"], "January 1, 2027");
    EXPECT_EQ(lines[2]["civil_date"], "January 2, 2027");
    EXPECT_EQ(lines[2]["current_time_text"], "11:30:00 am");
}

TEST(DayDataTool, SampleModeGivesTheSample) {
    const std::string sample = std::string(KORVANE_SOURCE_DIR) + "/tests/fixtures/sample-mode.toml";
    // The moment is the one of the New York test, whose Hebrew date was the 5th of Teves. The
    // different date expected here shows that sample mode does not follow the clock.
    const auto r = run({tool, "--config", sample, "--at", "2026-12-15T17:00:00Z"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = json_lines(r.out);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["parsha_he"], "יתרו");
    EXPECT_EQ(lines[0]["hebrew_date_he"], "ט״ו שבט תשפ״ו");
    EXPECT_EQ(lines[0]["zmanim"].size(), 10u);
    EXPECT_EQ(lines[0]["ticker_text"], "demo");
}

// A folder of the test's own, removed at the end.
struct Folder {
    std::filesystem::path root;
    Folder() {
        // mkdtemp replaces the X's in place, so the pattern must be a writable array and not a
        // literal.
        char pattern[] = "/tmp/korvane-day-data-XXXXXX";
        root = ::mkdtemp(pattern);
    }
    // As a destructor this also runs when a failed ASSERT returns from the test early.
    ~Folder() { std::filesystem::remove_all(root); }
    // An existing file is replaced. The stream is a temporary that closes at the end of the
    // statement, so a program started afterwards reads the whole text.
    void put(const std::filesystem::path& relative, const std::string& text) const {
        std::filesystem::create_directories((root / relative).parent_path());
        std::ofstream(root / relative) << text;
    }
};

// A file that cannot be opened gives an empty string, not an error.
std::string fixture_text(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// As the board does, the tool reads a day's files beside its configuration: a content folder
// beside the caller is not the board's.
TEST(DayDataTool, WorksInItsConfigurationsFolder) {
    Folder folder;
    folder.put("board/config.toml", fixture_text(new_york));
    // A decoy: its text would appear if the tool looked for content under the folder it was
    // started in. Writing it also creates the caller folder, which run needs as a working
    // directory.
    folder.put("caller/content/days/2026-12-15.toml", "ticker_text = \"the caller's\"\n");
    const auto from_caller = run({tool, "--config", "../board/config.toml", "--at", "2026-12-15T17:00:00Z"},
                                 {(folder.root / "caller").string(), {}});
    ASSERT_EQ(from_caller.status, 0) << from_caller.err;
    EXPECT_EQ(json_lines(from_caller.out).at(0)["ticker_text"], "Welcome");

    // The second run repeats the command exactly, so only this new file can account for the
    // changed ticker.
    folder.put("board/content/days/2026-12-15.toml", "ticker_text = \"the board's\"\n");
    const auto from_board = run({tool, "--config", "../board/config.toml", "--at", "2026-12-15T17:00:00Z"},
                                {(folder.root / "caller").string(), {}});
    ASSERT_EQ(from_board.status, 0) << from_board.err;
    EXPECT_EQ(json_lines(from_board.out).at(0)["ticker_text"], "the board's");
}

// The weather worker is still inside its request when the tool is done: the tool ends as the
// board does, without waiting for it and without running the process's finalizers under it (the
// dynamic loader reports each one it calls). The request goes to a proxy of the test's own that
// never answers.
TEST(DayDataTool, EndsWithoutWaitingForItsWorkers) {
    const int proxy = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(proxy, 0);
    // The port stays zero, which lets the kernel choose a free one at bind; getsockname reads it
    // back for the proxy's address.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(proxy, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Nothing calls accept, yet the kernel completes connections up to the backlog. A client
    // therefore connects and then waits for an answer instead of being refused.
    ASSERT_EQ(::listen(proxy, 8), 0);
    ASSERT_EQ(::getsockname(proxy, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string proxy_url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));

    Folder folder;
    folder.put("config.toml", fixture_text(new_york) + "\n[weather]\nenabled = true\n");
    // LD_DEBUG=files makes the dynamic loader report on standard error, which run captures. The
    // proxy is given in both spellings, and run puts these ahead of inherited values.
    const auto r =
        run({tool, "--config", (folder.root / "config.toml").string(), "--at", "2026-12-15T17:00:00Z", "--days", "2"},
            {"", {"https_proxy=" + proxy_url, "HTTPS_PROXY=" + proxy_url, "no_proxy=", "NO_PROXY=", "LD_DEBUG=files"}});
    ::close(proxy);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(json_lines(r.out).size(), 2u);
    EXPECT_EQ(json_lines(r.out).at(0)["ticker_text"], "Weather temporarily unavailable");
    // Guards the next check, which would also pass if the loader had reported nothing at all.
    EXPECT_THAT(r.err, ::testing::HasSubstr("calling init")) << "the loader's report is on";
    EXPECT_THAT(r.err, ::testing::Not(::testing::HasSubstr("calling fini")));
}

// Status 1 goes with a configuration that cannot be used, status 2 with a wrong command line.
// February 30 has the right form but is no date, and three days from December 29, 9999 end on
// December 31.
TEST(DayDataTool, BadInputExitsWithAClearMessage) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    const std::string invalid = std::string(KORVANE_SOURCE_DIR) + "/tests/fixtures/invalid-latitude.toml";
    const Case cases[] = {
        {{tool, "--config", invalid, "--at", "2026-12-15T17:00:00Z"}, 1, "Latitude must be between -90 and 90."},
        {{tool, "--config", "/nonexistent/config.toml", "--at", "2026-12-15T17:00:00Z"}, 1, "No such file"},
        {{tool, "--config", new_york}, 2, "--at is missing"},
        {{tool, "--config", new_york, "--at", "2026-12-15 17:00"}, 2, "not an ISO 8601 UTC moment"},
        {{tool, "--config", new_york, "--at", "2026-02-30T17:00:00Z"}, 2, "not an ISO 8601 UTC moment"},
        {{tool, "--config", new_york, "--at", "2026-12-15T17:00:00Z", "--days", "0"}, 2, "--days"},
        {{tool, "--config", new_york, "--at", "9999-12-29T17:00:00Z", "--days", "3"}, 2, "must lie between"},
        {{tool, "--config", new_york, "--at", "0001-01-01T17:00:00Z"}, 2, "must lie between"},
        {{tool, "--config", new_york, "--at", "2026-12-15T17:00:00Z", "--days"}, 2, "--days needs a value"},
        {{tool, "--verbose"}, 2, "unknown argument: --verbose"},
    };
    for (const auto& c : cases) {
        const auto r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.message;
        EXPECT_THAT(r.err, ::testing::HasSubstr(c.message));
        // Output must be empty, so that a reader of the JSON never gets part of a failed run.
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
