#include "config/load_save.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spdlog/sinks/ostream_sink.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "config/toml_form.h"
#include "core/log.h"

namespace korvane::config {
namespace {

namespace fs = std::filesystem;

class ConfigFiles : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/korvane-config-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        path = dir / "config.toml";
        copy = dir / "config.toml.last-good";
        sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(log_lines);
        sink->set_pattern("%l %v");
        log::attach("korvane::config", sink);
    }
    void TearDown() override {
        log::detach(sink);
        fs::remove_all(dir);
    }

    static void write(const fs::path& p, std::string_view text, mode_t mode = 0644) {
        std::ofstream(p, std::ios::binary) << text;
        ::chmod(p.c_str(), mode);
    }
    static std::string contents(const fs::path& p) {
        auto r = read_file(p);
        return r ? *r : "<" + r.error() + ">";
    }
    static std::set<std::string> names_in(const fs::path& folder) {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
        return names;
    }
    static mode_t mode_of(const fs::path& p) {
        struct stat st {};
        ::stat(p.c_str(), &st);
        return st.st_mode & 0777;
    }
    static AppConfig titled(std::string title) {
        AppConfig c;
        c.window_title = std::move(title);
        return c;
    }

    fs::path dir, path, copy;
    std::ostringstream log_lines;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink;
};

TEST(LastGoodPath, BesideTheFile) {
    EXPECT_EQ(last_good_config_path("/etc/korvane/config.toml"), fs::path("/etc/korvane/config.toml.last-good"));
    EXPECT_EQ(last_good_config_path("board.toml"), fs::path("board.toml.last-good"));
    EXPECT_EQ(last_good_config_path("/srv/boards/"), fs::path("/srv/boards/config.toml.last-good"));
    EXPECT_EQ(last_good_config_path("/srv/\xff.toml"), fs::path("/srv/config.toml.last-good"));
}

TEST_F(ConfigFiles, MissingFileGivesDefaultsAndNoCopy) {
    auto r = load_config(path);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_TRUE(r->file_missing);
    EXPECT_EQ(r->config, AppConfig{});
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_EQ(AppConfig::load_or_default(path).value(), AppConfig{});
}

TEST_F(ConfigFiles, GoodFileRefreshesAByteIdenticalPrivateCopy) {
    for (std::string text : {"", "config_revision = 1\nwindow_title = \"Shul\"  # legacy\n"}) {
        write(path, text);
        auto r = load_config(path);
        ASSERT_TRUE(r.has_value()) << r.error();
        EXPECT_FALSE(r->file_missing);
        EXPECT_FALSE(r->used_last_good);
        EXPECT_EQ(r->config.config_revision, 2u);
        EXPECT_EQ(r->config.window_title, text.empty() ? "Korvane" : "Shul");
        EXPECT_EQ(contents(copy), text);  // as read, not as normalized
        EXPECT_EQ(mode_of(copy), 0600u);
    }
    EXPECT_EQ(log_lines.str(), "");
}

// An empty file is a valid document of defaults, but as often a file caught between its truncation
// and its new text: it never takes the place of a copy that has content.
TEST_F(ConfigFiles, ZeroByteFileNeverReplacesACopyWithContent) {
    write(copy, "window_title = \"good\"\n");
    write(path, "");
    auto r = load_config(path);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->config, AppConfig{});
    EXPECT_EQ(contents(copy), "window_title = \"good\"\n");

    ASSERT_TRUE(titled("Saved").save(path).has_value());
    EXPECT_EQ(contents(copy), "window_title = \"good\"\n") << "the empty previous file is not kept";
    EXPECT_EQ(contents(path), to_toml(titled("Saved"), TomlLayout::file));
}

// A template of comments, a blank file or one of misspelt sections reads as the defaults: neither a
// load nor a save over it puts that text in place of a copy that holds a setup.
TEST_F(ConfigFiles, ATextThatSetsNoSettingNeverReplacesACopyWithContent) {
    const std::string setup = "window_title = \"Antwerp\"\n";
    for (const std::string text : {"", "\n  \n", "# The board's configuration.\n", "[locaton]\nname = \"x\"\n"}) {
        SCOPED_TRACE(text);
        write(copy, setup);
        write(path, text);
        auto r = load_config(path);
        ASSERT_TRUE(r.has_value()) << r.error();
        EXPECT_EQ(contents(copy), setup);
        ASSERT_TRUE(titled("Saved").save(path).has_value());
        EXPECT_EQ(contents(copy), setup);
        // Without a copy there is nothing to lose: the text is kept as a good load's is.
        fs::remove(copy);
        write(path, text);
        ASSERT_TRUE(load_config(path).has_value());
        EXPECT_EQ(contents(copy), text);
    }
}

TEST_F(ConfigFiles, AFailedWriteOfTheCopyIsAnErrorNamingTheFileAndTheCause) {
    write(path, "window_title = \"Shul\"\n");
    fs::create_directories(copy / "inside");  // a folder where the copy goes: the rename cannot replace it
    ASSERT_TRUE(load_config(path).has_value());
    const std::string expected = "cannot write the last-known-good copy " + copy.string() + ": ";
    EXPECT_NE(log_lines.str().find("error " + expected), std::string::npos) << log_lines.str();
    ASSERT_TRUE(last_good_copy_failure().has_value());
    EXPECT_TRUE(last_good_copy_failure()->starts_with(expected)) << *last_good_copy_failure();
    // The save's own copy of the previous file says so too.
    log_lines.str("");
    ASSERT_TRUE(titled("Saved").save(path).has_value());
    EXPECT_NE(log_lines.str().find("error " + expected), std::string::npos) << log_lines.str();
    // A later copy that is written clears it.
    fs::remove_all(copy);
    ASSERT_TRUE(load_config(path).has_value());
    EXPECT_EQ(last_good_copy_failure(), std::nullopt);
}

TEST_F(ConfigFiles, BrokenFileFallsBackToAGoodCopyWithOneErrorLine) {
    write(copy, "window_title = \"From copy\"\n");
    write(path, "window_title = \n");
    auto r = load_config(path);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_TRUE(r->used_last_good);
    EXPECT_EQ(r->config.window_title, "From copy");
    const std::string parse_error = AppConfig::from_validated_toml("window_title = \n").error();
    EXPECT_EQ(log_lines.str(), "error configuration " + path.string() + " is invalid (" + parse_error +
                                   "); using last-known-good " + copy.string() + "\n");
    EXPECT_EQ(contents(path), "window_title = \n");
    EXPECT_EQ(contents(copy), "window_title = \"From copy\"\n");
}

TEST_F(ConfigFiles, FileErrorsWinOverTheCopy) {
    const std::string latitude = "configuration validation failed:\nLatitude must be between -90 and 90.";
    write(path, "[location]\nlatitude = 91\n");
    EXPECT_EQ(load_config(path).error(), latitude);  // no copy at all

    write(copy, "[location]\nlongitude = 181\n");
    EXPECT_EQ(load_config(path).error(), latitude);  // the copy is invalid too: the file's own error

    write(copy, "window_title = \"good\"\n");
    fs::remove(path);
    fs::create_directory(path);  // unreadable as a file, whatever the copy holds
    EXPECT_EQ(load_config(path).error(), os_error_text(EISDIR));
    EXPECT_EQ(log_lines.str(), "");
}

// Opening never waits: a named pipe is refused at once, and a link to a device is not read.
TEST_F(ConfigFiles, ConfigFileThatIsNoRegularFileIsRefused) {
    write(copy, "window_title = \"good\"\n");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    EXPECT_EQ(load_config(path).error(), "not a regular file");
    fs::remove(path);
    fs::create_symlink("/dev/zero", path);
    EXPECT_EQ(load_config(path).error(), "not a regular file");
}

// A file over 32 MiB is refused before anything is read (one of hundreds of imported pictures held
// a frame for seconds), and no save writes one.
TEST_F(ConfigFiles, AFileOver32MiBIsRefusedWithAMessage) {
    write(copy, "window_title = \"good\"\n");
    write(path, "window_title = \"big\"\n");
    fs::resize_file(path, config_file_limit_bytes + 1);
    EXPECT_EQ(load_config(path).error(), "configuration file " + path.string() + " is larger than 32 MiB");
    EXPECT_EQ(AppConfig::load_or_default(path).error(),
              "configuration file " + path.string() + " is larger than 32 MiB");
    // At the limit it is read; this one does not parse, so the copy stands in.
    fs::resize_file(path, config_file_limit_bytes);
    const auto at_limit = load_config(path);
    ASSERT_TRUE(at_limit.has_value()) << at_limit.error();
    EXPECT_TRUE(at_limit->used_last_good);

    // Four imported pictures of 8 MiB are refused together before anything is written.
    AppConfig huge;
    for (auto* account : {&huge.payments.zelle, &huge.payments.cash_app, &huge.payments.venmo, &huge.payments.paypal})
        // NOLINTNEXTLINE(bugprone-string-constructor): pictures near their bound are what this checks
        account->qr_image_data = "data:image/png;base64," + std::string(11'000'000, 'A');
    EXPECT_EQ(huge.save(path).error(),
              "configuration is invalid:\nPictures together make the configuration larger than 32 MiB; use smaller "
              "pictures.");
    EXPECT_EQ(fs::file_size(path), config_file_limit_bytes);
}

// Links planted at the names of the temporary files: neither the save nor the copy writes
// through them or moves them into place, and the copy stays a regular file.
TEST_F(ConfigFiles, LinksAtTheTemporaryNamesAreNotFollowed) {
    const fs::path victim = dir / "victim";
    write(victim, "victim's own");
    fs::create_symlink(victim, dir / ".config.toml.tmp");
    fs::create_symlink(victim, dir / ".config.toml.last-good.tmp");

    AppConfig with_token = titled("First");
    with_token.remote_management.board_token = std::string(40, 't');
    ASSERT_TRUE(with_token.save(path).has_value());
    ASSERT_TRUE(load_config(path).has_value());  // refreshes the copy
    ASSERT_TRUE(titled("Second").save(path).has_value());

    EXPECT_EQ(contents(victim), "victim's own");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(copy)));
    EXPECT_EQ(contents(copy), to_toml(with_token, TomlLayout::file));
    EXPECT_EQ(mode_of(copy), 0600u);
}

TEST_F(ConfigFiles, OtherFileNameHasItsOwnCopy) {
    const fs::path board = dir / "board.toml";
    write(board, "sample_mode = true\n");
    ASSERT_TRUE(load_config(board).has_value());
    EXPECT_EQ(contents(dir / "board.toml.last-good"), "sample_mode = true\n");
}

TEST_F(ConfigFiles, SaveWritesTheFileLayoutPrivatelyAndKeepsThePreviousFile) {
    ASSERT_TRUE(titled("First").save(path).has_value());
    EXPECT_EQ(contents(path), to_toml(titled("First"), TomlLayout::file));
    EXPECT_EQ(mode_of(path), 0600u);
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_EQ(names_in(dir), std::set<std::string>{"config.toml"}) << "no temporary file is left";

    ::chmod(path.c_str(), 0644);
    write(dir / ".config.toml.tmp", "leftover of an earlier failed save", 0644);
    ASSERT_TRUE(titled("Second").save(path).has_value());
    EXPECT_EQ(contents(path), to_toml(titled("Second"), TomlLayout::file));
    EXPECT_EQ(contents(copy), to_toml(titled("First"), TomlLayout::file));
    EXPECT_EQ(mode_of(path), 0600u);
    EXPECT_EQ(mode_of(copy), 0600u);
    // Each save writes a file of its own, so the leftover is neither reused nor in the way.
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"config.toml", "config.toml.last-good", ".config.toml.tmp"}));
    EXPECT_EQ(AppConfig::load_or_default(path).value(), titled("Second"));
    EXPECT_EQ(log_lines.str(), "");
}

TEST_F(ConfigFiles, InvalidDocumentIsNotSaved) {
    AppConfig bad;
    bad.location.latitude = 91;
    bad.location.longitude = 181;
    EXPECT_EQ(bad.save(path).error(),
              "configuration is invalid:\nLatitude must be between -90 and 90.\n"
              "Longitude must be between -180 and 180.");
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(ConfigFiles, BrokenPreviousFileNeverReplacesAGoodCopy) {
    write(copy, "window_title = \"good\"\n");
    write(path, "window_title = [broken\n");
    ASSERT_TRUE(titled("New").save(path).has_value());
    EXPECT_EQ(contents(copy), "window_title = \"good\"\n");
    EXPECT_EQ(contents(path), to_toml(titled("New"), TomlLayout::file));
}

TEST_F(ConfigFiles, SaveChecksThePreviousFileWithoutLogging) {
    // It loads, but only once normalization has turned weather off and replaced a non-finite
    // opacity, each with a WARN of the load: the save's check logs neither.
    const std::string previous =
        "[weather]\nenabled = true\nuser_agent = \"Board (set contact)\"\n[branding]\nlogo_opacity = nan\n";
    write(path, previous);
    ASSERT_TRUE(titled("New").save(path).has_value());
    EXPECT_EQ(contents(copy), previous);
    EXPECT_EQ(log_lines.str(), "");
}

struct FailingOps {
    static inline int failing_errno = 0;
    static inline bool fail_write = false, fail_sync = false, fail_rename = false;
    static ssize_t write(int fd, const void* data, size_t size) {
        if (fail_write) return errno = failing_errno, -1;
        return ::write(fd, data, size);
    }
    static int fdatasync(int fd) {
        if (fail_sync) return errno = failing_errno, -1;
        return ::fdatasync(fd);
    }
    static int rename(const char* from, const char* to) {
        if (fail_rename) return errno = failing_errno, -1;
        return ::rename(from, to);
    }
};

TEST_F(ConfigFiles, FailingSaveLeavesFileAndCopyWhole) {
    ASSERT_TRUE(titled("Old copy").save(path).has_value());
    ASSERT_TRUE(titled("Old").save(path).has_value());
    const std::string old_file = contents(path), old_copy = contents(copy);

    FileOps ops = FileOps::real();
    ops.write = FailingOps::write;
    ops.fdatasync = FailingOps::fdatasync;
    ops.rename = FailingOps::rename;
    struct Case {
        bool* flag;
        int err;
    };
    for (auto [flag, err] : {Case{&FailingOps::fail_write, ENOSPC}, Case{&FailingOps::fail_sync, EIO},
                             Case{&FailingOps::fail_rename, EXDEV}}) {
        *flag = true;
        FailingOps::failing_errno = err;
        EXPECT_EQ(save_config(titled("New"), path, ops).error(), os_error_text(err));
        *flag = false;
        EXPECT_EQ(contents(path), old_file);
        EXPECT_EQ(names_in(dir), (std::set<std::string>{"config.toml", "config.toml.last-good"}));
    }
    // The copy may only ever hold a file that loads: the old file or the one before.
    EXPECT_TRUE(contents(copy) == old_copy || contents(copy) == old_file);

    ops.open = [](const char*, int, mode_t) { return errno = EACCES, -1; };  // no temporary file can be made
    EXPECT_EQ(save_config(titled("New"), path, ops).error(), os_error_text(EACCES));
    EXPECT_EQ(contents(path), old_file);
}

// A save that is cut short leaves its temporary file, with the credential in it. At the next start
// those of the file and of its copy are removed, and nothing else: not a look-alike name, another
// file's, a link at such a name or a folder.
TEST_F(ConfigFiles, StaleTemporaryFilesOfCutShortSavesAreRemoved) {
    AppConfig with_token = titled("Running");
    with_token.remote_management.board_token = std::string(40, 't');
    ASSERT_TRUE(with_token.save(path).has_value());
    ASSERT_TRUE(load_config(path).has_value());
    const std::string token_text = to_toml(with_token, TomlLayout::file);
    std::set<std::string> stale;
    for (const fs::path& prefix : {temporary_path_for(path), temporary_path_for(copy)}) {
        for (int k = 0; k < 2; ++k) {
            auto made = create_temporary_file(prefix, 0600);
            ASSERT_TRUE(made.has_value());
            ASSERT_EQ(::write(made->fd, token_text.data(), token_text.size()), static_cast<ssize_t>(token_text.size()));
            ::close(made->fd);
            stale.insert(made->path.filename().string());
        }
    }
    const std::set<std::string> kept = {"config.toml",
                                        "config.toml.last-good",
                                        ".config.toml.tmp",
                                        ".config.toml.tmp.short",
                                        ".config.toml.tmp.AbCd12345",
                                        ".config.toml.tmp.AbCd-123",
                                        ".board.toml.tmp.AbCd1234",
                                        "config.toml.tmp.AbCd1234",
                                        ".config.toml.tmp.LinkLink",
                                        ".config.toml.last-good.tmp.Folder00"};
    write(dir / ".config.toml.tmp", "x");
    write(dir / ".config.toml.tmp.short", "x");
    write(dir / ".config.toml.tmp.AbCd12345", "x");
    write(dir / ".config.toml.tmp.AbCd-123", "x");
    write(dir / ".board.toml.tmp.AbCd1234", "x");
    write(dir / "config.toml.tmp.AbCd1234", "x");
    const fs::path victim = dir / "elsewhere";
    fs::create_directory(victim);
    write(victim / "kept", "x");
    fs::create_symlink(victim / "kept", dir / ".config.toml.tmp.LinkLink");
    fs::create_directory(dir / ".config.toml.last-good.tmp.Folder00");
    std::set<std::string> before = kept;
    before.insert(stale.begin(), stale.end());
    before.insert("elsewhere");
    ASSERT_EQ(names_in(dir), before);

    remove_stale_temporary_files(path);
    std::set<std::string> after = kept;
    after.insert("elsewhere");
    EXPECT_EQ(names_in(dir), after);
    EXPECT_TRUE(fs::exists(victim / "kept"));
    EXPECT_EQ(contents(path), token_text);
    EXPECT_EQ(contents(copy), token_text);
    for (const auto& name : stale)
        EXPECT_NE(log_lines.str().find("info removed the stale temporary file " + (dir / name).string()),
                  std::string::npos)
            << log_lines.str();
}

TEST_F(ConfigFiles, KilledSaveLeavesTheOldOrTheNewDocument) {
    const AppConfig documents[] = {titled("Even"), titled(std::string(20000, 'x'))};
    ASSERT_TRUE(documents[0].save(path).has_value());
    std::mt19937 random(12345);
    for (int round = 0; round < 50; ++round) {
        int done[2];
        ASSERT_EQ(::pipe(done), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(done[0]);
            for (unsigned i = 1;; ++i)
                if (documents[i % 2].save(path)) (void)!::write(done[1], "s", 1);
        }
        ::close(done[1]);
        // Wait for the child's first finished save, so the kill lands inside the saves that follow
        // however slow the flushes are on this machine.
        pollfd first{done[0], POLLIN, 0};
        const bool saved = ::poll(&first, 1, 30000) == 1;
        if (saved) ::usleep(std::uniform_int_distribution<useconds_t>(0, 60000)(random));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ::close(done[0]);
        ASSERT_TRUE(saved) << "round " << round << ": the child finished no save";

        auto bytes = read_file(path);
        ASSERT_TRUE(bytes.has_value()) << bytes.error();
        auto loaded = AppConfig::from_validated_toml(*bytes);
        ASSERT_TRUE(loaded.has_value()) << "round " << round << ": " << loaded.error();
        EXPECT_TRUE(*loaded == documents[0] || *loaded == documents[1]) << "round " << round;
        if (fs::exists(copy)) {
            EXPECT_TRUE(AppConfig::from_validated_toml(contents(copy)).has_value()) << "round " << round;
        }
    }
}

}  // namespace
}  // namespace korvane::config
