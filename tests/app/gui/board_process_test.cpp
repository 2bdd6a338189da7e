#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <set>
#include <thread>

#include "core/file.h"
#include "platform/image.h"
#include "platform/process.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace korvane {
namespace {

const fs::path kBoard = fs::path(KORVANE_BINARY_DIR) / "korvane";

// The built board as a child process with its configuration in a folder of the test's own, its
// log read line by line from its stdout.
class BoardProcess : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("korvane-board-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        config = dir / "config.toml";
        capture = dir / "capture.png";
    }
    void TearDown() override { fs::remove_all(dir); }

    void write_config(const std::string& text) {
        // Through a rename, so the board never reads half a file.
        ASSERT_TRUE(replace_file(config, text, 0644).has_value());
    }

    Result<platform::Child> start() {
        // The board refuses root with another user's home folder; tests run as root in its own.
        const std::optional<std::string> home = environment("HOME");
        if (::geteuid() == 0) ::setenv("HOME", root_home().c_str(), 1);
        ::setenv("KORVANE_CONFIG", config.c_str(), 1);
        ::setenv("KORVANE_TEST_CAPTURE", capture.c_str(), 1);
        ::setenv("KORVANE_LOG", "info", 1);
        auto child =
            platform::spawn(kBoard, {}, {.stdout_mode = platform::Stdio::pipe, .stderr_mode = platform::Stdio::pipe});
        ::unsetenv("KORVANE_CONFIG");
        ::unsetenv("KORVANE_TEST_CAPTURE");
        restore("HOME", home);
        return child;
    }

    static std::optional<std::string> environment(const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    }
    static void restore(const char* name, const std::optional<std::string>& value) {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    static std::string root_home() {
        const passwd* root = ::getpwuid(0);
        return root != nullptr && root->pw_dir != nullptr ? root->pw_dir : "/root";
    }

    // A board of a desktop user whose home folder is `home`: as root (tests and CI run as root),
    // the board runs as the user nobody, who owns `home` and may use the display.
    Result<platform::Child> spawn_as_desktop_user(const fs::path& board, const fs::path& home) {
        std::vector<std::string> args;
        fs::path program = board;
        const std::optional<std::string> authority = environment("XAUTHORITY");
        std::optional<std::string> shared_authority;
        if (::geteuid() == 0) {
            program = "/usr/bin/setpriv";
            args = {"--reuid=65534", "--regid=65534", "--clear-groups", "--", board.string()};
            for (const auto& entry : fs::recursive_directory_iterator(home))
                if (::lchown(entry.path().c_str(), 65534, 65534) != 0) return fail("chown " + entry.path().string());
            if (::chown(home.c_str(), 65534, 65534) != 0) return fail("chown " + home.string());
            if (authority) {
                // xvfb-run's cookie is root's own; the user gets a copy of it.
                const fs::path copy = dir / "Xauthority";
                auto cookie = read_file(*authority);
                if (!cookie || !replace_file(copy, *cookie, 0644)) return fail("cannot copy " + *authority);
                shared_authority = copy.string();
            }
        }
        const std::optional<std::string> home_before = environment("HOME");
        ::setenv("HOME", home.c_str(), 1);
        if (shared_authority) ::setenv("XAUTHORITY", shared_authority->c_str(), 1);
        auto child = platform::spawn(program, args, {.stdout_mode = platform::Stdio::pipe});
        restore("HOME", home_before);
        restore("XAUTHORITY", authority);
        return child;
    }

    // This build installed into a folder of the test's own, as a package or `make install` lays it out.
    fs::path install_board() {
        const fs::path stage = dir / "stage";
        ::setenv("DESTDIR", stage.c_str(), 1);
        auto installed =
            platform::run(KORVANE_CMAKE_COMMAND, {"--install", KORVANE_BINARY_DIR, "--prefix", "/usr/local"}, {}, 300s);
        ::unsetenv("DESTDIR");
        EXPECT_TRUE(installed.has_value()) << installed.error();
        if (installed) {
            EXPECT_TRUE(installed->status.success()) << installed->stdout_text << installed->stderr_text;
        }
        return stage / "usr" / "local";
    }

    // Limits are generous: the sanitizer build under a full parallel test run draws slowly. They
    // only keep a broken board from hanging the test; the times are printed, not asserted.
    // Reads the log until a line holds `text` (searching from `from`); the whole log so far is in
    // `log`. False when the time runs out or the board's stdout ends.
    bool wait_for(platform::Child& child, std::string_view text, std::chrono::milliseconds limit = 120s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (log.find(text, from) != std::string::npos) {
                from = log.find(text, from) + text.size();
                return true;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left <= 0ms) return false;
            pollfd p{child.stdout_pipe().get(), POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char buffer[4096];
            auto n = child.stdout_pipe().read(buffer, sizeof buffer);
            if (!n || *n == 0) return false;
            log.append(buffer, *n);
        }
    }

    fs::path dir, config, capture;
    std::string log;
    std::size_t from = 0;
};

TEST_F(BoardProcess, StartsDrawsAndFollowsItsFile) {
    write_config("onboarding_completed = true\nwindow_title = \"Board under test\"\nticker_text = \"first\"\n");
    auto child = start();
    ASSERT_TRUE(child.has_value()) << child.error();

    ASSERT_TRUE(wait_for(*child, "INFO korvane: using config: " + config.string())) << log;
    ASSERT_TRUE(wait_for(*child, "test capture written to " + capture.string())) << log;

    auto bytes = read_file(capture);
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    auto picture = platform::decode_image(*bytes);
    ASSERT_TRUE(picture.has_value()) << picture.error();
    ASSERT_GT(picture->width, 0u);
    // The board fills the whole window: no quarter of it is left black, and it holds text.
    std::set<std::uint32_t> colours;
    std::array<bool, 4> quarter_drawn{};
    for (std::uint32_t y = 0; y < picture->height; ++y) {
        for (std::uint32_t x = 0; x < picture->width; ++x) {
            const std::uint8_t* p = &picture->pixels[(std::size_t{y} * picture->width + x) * 4];
            colours.insert(std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2]);
            if (p[0] + p[1] + p[2] > 0) quarter_drawn[(y * 2 / picture->height) * 2 + x * 2 / picture->width] = true;
        }
    }
    EXPECT_EQ(quarter_drawn, (std::array<bool, 4>{true, true, true, true}));
    EXPECT_GT(colours.size(), 50u) << "anti-aliased text has many shades";

    // A valid edit is applied.
    write_config("onboarding_completed = true\nwindow_title = \"Board under test\"\nticker_text = \"second\"\n");
    const auto edited = std::chrono::steady_clock::now();
    ASSERT_TRUE(wait_for(*child, "INFO korvane::app: config reloaded: " + config.string(), 60s)) << log;
    std::cout
        << "valid edit applied after "
        << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - edited).count()
        << " ms\n";

    // An invalid edit gives way to the last-known-good copy, which is what runs on.
    write_config("[location]\nlatitude = 91.0\n");
    ASSERT_TRUE(wait_for(*child, "ERROR korvane::config: configuration " + config.string() + " is invalid", 60s))
        << log;
    ASSERT_TRUE(wait_for(*child, "config reloaded", 60s)) << log;

    // A removed file keeps the running document; the board goes on.
    fs::remove(config);
    ASSERT_TRUE(wait_for(*child, "WARN korvane::app: config file " + config.string() + " cannot be read", 60s)) << log;
    std::this_thread::sleep_for(1s);
    auto running = child->try_wait();
    ASSERT_TRUE(running.has_value());
    EXPECT_EQ(*running, std::nullopt) << "the board still runs";
    EXPECT_EQ(log.find("ERROR korvane::app"), std::string::npos) << log;

    // Closing the window (SDL turns SIGTERM into a quit request) ends the board normally.
    ASSERT_EQ(::kill(child->pid(), SIGTERM), 0);
    auto status = child->wait();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->success()) << status->text();
}

// The menu entry clicked while the autostart board runs: the second board on the same file ends
// with a message naming it, and the first goes on. A board that crashed holds nothing.
TEST_F(BoardProcess, ASecondBoardOnTheSameFileEndsNamingItAndACrashLetsGo) {
    write_config("onboarding_completed = true\nwindow_title = \"Board under test\"\n");
    auto first = start();
    ASSERT_TRUE(first.has_value()) << first.error();
    ASSERT_TRUE(wait_for(*first, "first frame drawn")) << log;

    auto second = start();
    ASSERT_TRUE(second.has_value()) << second.error();
    auto refused = second->communicate({}, 120s);
    ASSERT_TRUE(refused.has_value()) << refused.error();
    EXPECT_EQ(refused->status.text(), "exit status: 1");
    EXPECT_TRUE(refused->stderr_text.starts_with("Error: another board is already running on the configuration file " +
                                                 config.string() + " (it holds " + config.string() + ".lock)"))
        << refused->stderr_text;
    auto running = first->try_wait();
    ASSERT_TRUE(running.has_value());
    EXPECT_EQ(*running, std::nullopt) << "the first board goes on";

    ASSERT_TRUE(first->kill().has_value());  // a crash: no exit of its own
    ASSERT_TRUE(first->wait().has_value());
    log.clear();
    from = 0;
    auto third = start();
    ASSERT_TRUE(third.has_value()) << third.error();
    ASSERT_TRUE(wait_for(*third, "first frame drawn")) << log;
    ASSERT_EQ(::kill(third->pid(), SIGTERM), 0);
    auto status = third->wait();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->success()) << status->text();
}

TEST_F(BoardProcess, TheLiveStreamsChildrenEndWhenItIsSwitchedOffAndWhenTheBoardCloses) {
    // Outside programs of the test's own: each answers its probe, writes its pid and then never
    // returns by itself.
    const fs::path bin = dir / "bin";
    fs::create_directories(bin);
    auto install = [&](const std::string& name, const std::string& probe) {
        const fs::path path = bin / name;
        std::ofstream(path) << "#!/bin/sh\n[ \"$1\" = " << probe << " ] && exit 0\necho $$ >> '"
                            << (dir / (name + ".pids")).string() << "'\nexec /bin/sleep 600\n";
        fs::permissions(path, fs::perms::owner_all);
    };
    install("ffmpeg", "-version");
    install("yt-dlp", "--version");
    auto stream_config = [](bool enabled, const std::string& url) {
        return std::string("onboarding_completed = true\n[experimental]\nweb_embed_enabled = ") +
               (enabled ? "true" : "false") + "\nweb_embed_url = \"" + url +
               "\"\nweb_embed_kind = \"iframe\"\nweb_embed_autoplay = true\n";
    };
    // The pids a program wrote, once there are `count`. Limits are generous: they only keep a
    // broken board from hanging the test.
    auto started = [&](const std::string& name, std::size_t count) {
        std::vector<pid_t> found;
        for (auto end = std::chrono::steady_clock::now() + 120s; std::chrono::steady_clock::now() < end;) {
            found.clear();
            std::ifstream in(dir / (name + ".pids"));
            for (pid_t pid = 0; in >> pid;) found.push_back(pid);
            if (found.size() >= count) break;
            std::this_thread::sleep_for(10ms);
        }
        return found;
    };
    auto gone = [](pid_t pid) { return ::kill(pid, 0) == -1 && errno == ESRCH; };

    write_config(stream_config(true, "https://cdn.test/live.m3u8"));
    const std::string saved_path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    ::setenv("PATH", bin.c_str(), 1);
    auto child = start();
    ::setenv("PATH", saved_path.c_str(), 1);
    ASSERT_TRUE(child.has_value()) << child.error();
    const auto decoders = started("ffmpeg", 1);
    ASSERT_EQ(decoders.size(), 1u);

    // Switched off: the decoder, which has no limit of its own, is ended while the board goes on.
    write_config(stream_config(false, "https://cdn.test/live.m3u8"));
    ASSERT_TRUE(wait_for(*child, "config reloaded")) << log;
    for (auto end = std::chrono::steady_clock::now() + 120s;
         !gone(decoders[0]) && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(gone(decoders[0]));

    // Switched on with a video-site address: closing the board while the resolver runs ends it
    // before the board ends.
    write_config(stream_config(true, "https://youtu.be/abc"));
    ASSERT_TRUE(wait_for(*child, "config reloaded")) << log;
    const auto resolvers = started("yt-dlp", 1);
    ASSERT_EQ(resolvers.size(), 1u);
    ASSERT_EQ(::kill(child->pid(), SIGTERM), 0);
    auto status = child->wait();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->success()) << status->text();
    // Killed and reaped by the board, not left to run on (nor left to the system to reap).
    for (pid_t pid : {decoders[0], resolvers[0]}) {
        const bool ended = gone(pid);
        EXPECT_TRUE(ended) << pid;
        if (!ended) ::kill(pid, SIGKILL);
    }
}

TEST_F(BoardProcess, InvalidFileWithoutAGoodCopyEndsStartUp) {
    write_config("[location]\nlatitude = 91.0\n");
    auto child = start();
    ASSERT_TRUE(child.has_value()) << child.error();
    auto output = child->communicate({}, 120s);
    ASSERT_TRUE(output.has_value()) << output.error();
    EXPECT_EQ(output->status.text(), "exit status: 1");
    EXPECT_TRUE(output->stderr_text.starts_with("Error: cannot load configuration " + config.string() +
                                                "\nCaused by:\n    configuration validation failed:\n"))
        << output->stderr_text;
    EXPECT_TRUE(output->stderr_text.ends_with("\n"));
    EXPECT_NE(output->stdout_text.find("using config: " + config.string()), std::string::npos);
    EXPECT_FALSE(fs::exists(capture)) << "no window was opened";
}

TEST_F(BoardProcess, WithoutAReachableDisplayStartUpEndsWithAnError) {
    write_config("onboarding_completed = true\n");
    const char* current = std::getenv("DISPLAY");
    const std::optional<std::string> display = current != nullptr ? std::optional<std::string>(current) : std::nullopt;
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("SDL_VIDEODRIVER");
    for (const char* value : {static_cast<const char*>(nullptr), ":987"}) {
        SCOPED_TRACE(value != nullptr ? value : "DISPLAY unset");
        if (value != nullptr)
            ::setenv("DISPLAY", value, 1);
        else
            ::unsetenv("DISPLAY");
        auto child = start();
        if (display)
            ::setenv("DISPLAY", display->c_str(), 1);
        else
            ::unsetenv("DISPLAY");
        ASSERT_TRUE(child.has_value()) << child.error();
        // A board drawing into no screen runs for ever; the limit ends this test in that case.
        auto output = child->communicate({}, 60s);
        ASSERT_TRUE(output.has_value()) << output.error();
        EXPECT_EQ(output->status.text(), "exit status: 1");
        const std::string& err = output->stderr_text;
        const auto last_line = err.rfind('\n', err.size() >= 2 ? err.size() - 2 : 0);
        const std::string last = err.substr(last_line == std::string::npos ? 0 : last_line + 1);
        EXPECT_TRUE(last.starts_with("Error: ")) << err;
        EXPECT_EQ(output->stdout_text.find("first frame drawn"), std::string::npos) << output->stdout_text;
    }
}

TEST_F(BoardProcess, AnUnreadableFileEndsStartUpNamingTheFileAndTheCause) {
    // Left behind by a first start as root: the owner's own board may not read it.
    write_config("onboarding_completed = true\n");
    fs::path program = kBoard;
    std::vector<std::string> args;
    if (::geteuid() == 0) {
        ::chmod(config.c_str(), 0600);
        program = "/usr/bin/setpriv";
        args = {"--reuid=65534", "--regid=65534", "--clear-groups", "--", kBoard.string()};
    } else {
        ::chmod(config.c_str(), 0);
    }
    ::setenv("KORVANE_CONFIG", config.c_str(), 1);
    auto output = platform::run(program, args, {}, 120s);
    ::unsetenv("KORVANE_CONFIG");
    ASSERT_TRUE(output.has_value()) << output.error();
    EXPECT_EQ(output->status.text(), "exit status: 1") << output->stderr_text;
    EXPECT_EQ(output->stderr_text, "Error: cannot load configuration " + config.string() +
                                       "\nCaused by:\n    Permission denied (os error 13)\n");
}

// The same file with the owner's setup in the copy beside it: the board runs the copy and says
// why, instead of ending (under the user unit, every 5 s onto a dark screen).
TEST_F(BoardProcess, AnUnreadableFileWithAGoodCopyRunsTheCopy) {
    write_config("onboarding_completed = true\n");
    const fs::path copy = dir / "config.toml.last-good";
    ASSERT_TRUE(replace_file(copy, "onboarding_completed = true\nticker_text = \"From the copy\"\n", 0644));
    const fs::path home = dir / "home";
    fs::create_directories(home);
    if (::geteuid() == 0) {
        ::chmod(config.c_str(), 0600);  // root's: the user may not read it
        ASSERT_EQ(::chown(copy.c_str(), 65534, 65534), 0);
    } else {
        ::chmod(config.c_str(), 0);
    }
    ::setenv("KORVANE_CONFIG", config.c_str(), 1);
    ::setenv("KORVANE_LOG", "info", 1);
    auto child = spawn_as_desktop_user(kBoard, home);
    ::unsetenv("KORVANE_CONFIG");
    ASSERT_TRUE(child.has_value()) << child.error();
    ASSERT_TRUE(wait_for(*child, "ERROR korvane::config: configuration " + config.string() +
                                     " is invalid (the file cannot be read: Permission denied (os error 13)); "
                                     "using last-known-good " +
                                     copy.string()))
        << log;
    ASSERT_TRUE(wait_for(*child, "first frame drawn")) << log;
    ASSERT_EQ(::kill(child->pid(), SIGTERM), 0);
    auto status = child->wait();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->success()) << status->text() << log;
}

TEST_F(BoardProcess, AnEmptyVideoDriverCountsAsUnset) {
    // Without a display an empty SDL_VIDEODRIVER must not open the way to SDL's off-screen driver.
    write_config("onboarding_completed = true\n");
    const char* current = std::getenv("DISPLAY");
    const std::optional<std::string> display = current != nullptr ? std::optional<std::string>(current) : std::nullopt;
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("SDL_VIDEODRIVER", "", 1);
    auto child = start();
    ::unsetenv("SDL_VIDEODRIVER");
    if (display) ::setenv("DISPLAY", display->c_str(), 1);
    ASSERT_TRUE(child.has_value()) << child.error();
    // A board drawing into no screen runs for ever; the limit ends this test in that case.
    auto output = child->communicate({}, 60s);
    ASSERT_TRUE(output.has_value()) << output.error();
    EXPECT_EQ(output->status.text(), "exit status: 1");
    EXPECT_NE(output->stderr_text.find("Error: cannot start SDL: x11,wayland not available"), std::string::npos)
        << output->stderr_text;
    EXPECT_EQ(output->stdout_text.find("first frame drawn"), std::string::npos) << output->stdout_text;
}

TEST_F(BoardProcess, AnInstalledBoardUsesOneConfigurationWhereverItStarts) {
    const fs::path prefix = install_board();
    ASSERT_FALSE(HasFailure());
    const fs::path board = prefix / "bin" / "korvane";
    const fs::path template_path = prefix / "share" / "korvane" / "config.standard.toml";
    for (const fs::path& file : {board, prefix / "bin" / "korvane-day-data", template_path,
                                 prefix / "share" / "applications" / "korvane.desktop",
                                 prefix / "share" / "korvane" / "autostart" / "korvane.desktop",
                                 prefix / "share" / "korvane" / "korvane.service"})
        EXPECT_TRUE(fs::is_regular_file(file)) << file;

    // A fresh user: nothing in the home folder, nothing in either working folder.
    const fs::path home = dir / "home";
    const fs::path user = home / ".config" / "korvane" / "config.toml";
    fs::create_directories(home);
    for (const char* name : {"XDG_CONFIG_HOME", "KORVANE_USER_CONFIG", "KORVANE_CONFIG"}) ::unsetenv(name);
    ::setenv("KORVANE_LOG", "info", 1);
    const fs::path old_cwd = fs::current_path();
    for (const std::string folder : {"terminal", "login"}) {
        SCOPED_TRACE(folder);
        fs::create_directories(dir / folder);
        fs::current_path(dir / folder);
        auto child = spawn_as_desktop_user(board, home);
        fs::current_path(old_cwd);
        ASSERT_TRUE(child.has_value()) << child.error();
        log.clear();
        from = 0;
        ASSERT_TRUE(wait_for(*child, "INFO korvane: using config: " + user.string())) << log;
        // The first start makes the owner's file from the template (a line before the one above);
        // the second finds it.
        EXPECT_EQ(log.find("INFO korvane: created writable local config " + user.string() + " from " +
                           template_path.string()) != std::string::npos,
                  folder == "terminal")
            << log;
        ASSERT_TRUE(wait_for(*child, "first frame drawn")) << log;
        ASSERT_EQ(::kill(child->pid(), SIGTERM), 0);
        auto status = child->wait();
        ASSERT_TRUE(status.has_value());
        EXPECT_TRUE(status->success()) << status->text() << log;
        EXPECT_EQ(read_file(user).value_or("<missing>"), read_file(template_path).value_or("<no template>"));
    }
}

// `sudo make install` after `make board` as the user only copies what was built: nothing in the
// build folder is configured, built or made as root, so the user's next build goes on.
TEST_F(BoardProcess, TheInstallTargetCopiesWhatWasBuiltAndLeavesTheBuildFolderItsOwners) {
    const std::vector<std::string> make_args = {"-s",
                                                "-C",
                                                KORVANE_SOURCE_DIR,
                                                std::string("BUILD=") + KORVANE_BINARY_DIR,
                                                "DESTDIR=" + (dir / "stage").string(),
                                                "install"};
    std::vector<std::string> dry = make_args;
    dry.insert(dry.begin(), "-n");
    auto planned = platform::run("make", dry, {}, 120s);
    ASSERT_TRUE(planned.has_value()) << planned.error();
    ASSERT_TRUE(planned->status.success()) << planned->stderr_text;
    EXPECT_NE(planned->stdout_text.find("cmake --install"), std::string::npos) << planned->stdout_text;
    for (const char* step : {"cmake -S", "cmake --build", "install-deps"})
        EXPECT_EQ(planned->stdout_text.find(step), std::string::npos) << step << "\n" << planned->stdout_text;

    // The list of installed files, made by the configure, stays its maker's when root installs.
    const fs::path manifest = fs::path(KORVANE_BINARY_DIR) / "install_manifest.txt";
    ASSERT_TRUE(fs::is_regular_file(manifest));
    struct stat before {};
    ASSERT_EQ(::stat(manifest.c_str(), &before), 0);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(manifest.c_str(), 65534, 65534), 0);
    }
    auto installed = platform::run("make", make_args, {}, 300s);
    struct stat after {};
    ASSERT_EQ(::stat(manifest.c_str(), &after), 0);
    if (::geteuid() == 0) {
        EXPECT_EQ(after.st_uid, 65534u);
        EXPECT_EQ(::chown(manifest.c_str(), before.st_uid, before.st_gid), 0);
    }
    ASSERT_TRUE(installed.has_value()) << installed.error();
    EXPECT_TRUE(installed->status.success()) << installed->stdout_text << installed->stderr_text;
    EXPECT_TRUE(fs::is_regular_file(dir / "stage" / "usr" / "local" / "bin" / "korvane"));
}

// The owner's file gone (a clean-up, a restore of the home folder) while the copy beside it holds
// the setup: the installed board starts on that setup and says so, and the copy stays byte for
// byte; the template never takes its place.
TEST_F(BoardProcess, AnInstalledBoardWithOnlyItsCopyStartsOnTheSetupAndKeepsIt) {
    const fs::path prefix = install_board();
    ASSERT_FALSE(HasFailure());
    const fs::path home = dir / "home";
    const fs::path user = home / ".config" / "korvane" / "config.toml";
    const fs::path copy = user.parent_path() / "config.toml.last-good";
    fs::create_directories(user.parent_path());
    const std::string setup =
        "onboarding_completed = true\ntimezone = \"Europe/Brussels\"\nticker_text = \"Antwerp shul\"\n\n"
        "[location]\nname = \"Antwerp\"\nlatitude = 51.2194\nlongitude = 4.4025\n";
    ASSERT_TRUE(replace_file(copy, setup, 0600).has_value());
    for (const char* name : {"XDG_CONFIG_HOME", "KORVANE_USER_CONFIG", "KORVANE_CONFIG"}) ::unsetenv(name);
    ::setenv("KORVANE_LOG", "info", 1);
    const fs::path old_cwd = fs::current_path();
    fs::current_path(home);
    auto child = spawn_as_desktop_user(prefix / "bin" / "korvane", home);
    fs::current_path(old_cwd);
    ASSERT_TRUE(child.has_value()) << child.error();
    ASSERT_TRUE(wait_for(*child, "ERROR korvane::config: configuration " + user.string() +
                                     " is invalid (the file is missing); using last-known-good " + copy.string()))
        << log;
    ASSERT_TRUE(wait_for(*child, "first frame drawn")) << log;
    EXPECT_EQ(log.find("created writable local config"), std::string::npos) << log;
    ASSERT_EQ(::kill(child->pid(), SIGTERM), 0);
    auto status = child->wait();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->success()) << status->text() << log;
    EXPECT_EQ(read_file(copy).value_or("<missing>"), setup);
    EXPECT_EQ(read_file(user).value_or("<missing>"), setup) << "the copy is the owner's file again";
}

// Started with sudo from the desktop user's terminal, root keeps that user's HOME: the board ends
// before it makes any file there, and says what to do.
TEST_F(BoardProcess, RootWithAnotherUsersHomeIsRefusedBeforeItWritesThere) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    const fs::path home = dir / "anna";
    fs::create_directories(home);
    const std::optional<std::string> own_home = environment("HOME");
    ::setenv("HOME", home.c_str(), 1);
    for (const char* name : {"XDG_CONFIG_HOME", "KORVANE_USER_CONFIG", "KORVANE_CONFIG"}) ::unsetenv(name);
    ::setenv("SUDO_USER", "anna", 1);
    fs::create_directories(dir / "work");
    const fs::path old_cwd = fs::current_path();
    fs::current_path(dir / "work");
    auto output = platform::run(kBoard, {}, {}, 120s);
    fs::current_path(old_cwd);
    ::unsetenv("SUDO_USER");
    restore("HOME", own_home);
    ASSERT_TRUE(output.has_value()) << output.error();
    EXPECT_EQ(output->status.text(), "exit status: 1");
    EXPECT_TRUE(output->stderr_text.starts_with("Error: the board was started as root with the home folder " +
                                                home.string() + ", which is not root's own"))
        << output->stderr_text;
    EXPECT_NE(output->stderr_text.find("sudo chown -R anna: " + (home / ".config" / "korvane").string()),
              std::string::npos)
        << output->stderr_text;
    EXPECT_FALSE(fs::exists(home / ".config"));
    EXPECT_TRUE(fs::is_empty(dir / "work"));
}

}  // namespace
}  // namespace korvane
