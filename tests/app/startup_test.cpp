/*
 * Checks how the board finds, copies, loads and locks its configuration file when it starts. Each
 * test gets a scratch folder as its working folder and a StartupEnvironment answered from the
 * fixture's own members, so it sets the scene by writing files and filling vars. Some tests call
 * the search and the choice of a writable path separately; others go through prepare_config_path
 * and pass its result to load_startup_config, with the log captured to see why a copy was used.
 * The working folder belongs to the whole process and some calls change it, so tests put it back
 * between steps and the fixture does so at the end.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <map>
#include <set>
#include <sstream>

#include "app/startup.h"
#include "config/app_config.h"
#include "config/load_save.h"
#include "core/file.h"
#include "core/log.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace korvane {
namespace {

// The functions in env capture this fixture, so env must not be used after the test ends.
class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep test programs running side by side out of each
        // other's folders.
        root = fs::temp_directory_path() / ("korvane-startup-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was cut short may have left a folder of the same name.
        fs::remove_all(root);
        fs::create_directories(root / "work");
        // Has to be read before the working folder changes, since TearDown goes back to it.
        old_cwd = fs::current_path();
        fs::current_path(root / "work");
        // Variables come from vars alone, so the HOME of whoever runs the tests plays no part. A
        // name not in the map gives nullopt, which differs from an empty value.
        env.get = [this](const std::string& name) -> std::optional<std::string> {
            auto it = vars.find(name);
            if (it == vars.end()) return std::nullopt;
            return it->second;
        };
        // Writes go to the same map, where tests can read what the start has set.
        env.set = [this](const std::string& name, const std::string& value) { vars[name] = value; };
        // Every path counts as writable, even a missing one, unless read_only lists it. The lookup
        // uses the normal form, so paths must be inserted in that form too.
        env.is_writable = [this](const fs::path& p) { return !read_only.contains(p.lexically_normal()); };
        env.system_config = root / "etc" / "korvane" / "config.toml";
        env.executable_path = root / "bin" / "korvane";
    }
    void TearDown() override {
        // Step out of the folder before it is removed.
        fs::current_path(old_cwd);
        fs::remove_all(root);
    }
    void write(const fs::path& p, const std::string& text) {
        // A bare name such as "config.toml" has no parent folder to make.
        if (p.has_parent_path()) fs::create_directories(p.parent_path());
        // The stream is a temporary that closes at the end of the statement, so the text is in the
        // file before the next call reads it. Existing text is replaced.
        std::ofstream(p) << text;
    }
    // Anything read_file cannot read, a folder included, gives the same "<missing>".
    static std::string contents(const fs::path& p) { return read_file(p).value_or("<missing>"); }
    static unsigned mode(const fs::path& p) {
        // Zeroed first, so a failed stat gives mode 0 and cannot pass for 0600.
        struct stat st {};
        ::stat(p.c_str(), &st);
        // Keeps the nine permission bits and drops the file type.
        return st.st_mode & 0777;
    }

    fs::path root, old_cwd;
    std::map<std::string, std::string> vars;
    std::set<fs::path> read_only;
    StartupEnvironment env;
};

// With no file and no template the answer is a name only: the working folder stays and no home
// folder is made on the way.
TEST_F(Startup, NothingAnywhereGivesBareConfigToml) {
    vars["HOME"] = (root / "home").string();
    EXPECT_EQ(prepare_config_path(env), fs::path("config.toml"));
    EXPECT_EQ(fs::current_path(), root / "work");
    EXPECT_FALSE(fs::exists(root / "home"));
}

// A save cut short by a power cut leaves its temporary file beside the configuration; the start
// removes it, whichever folder the search settles on; so too a write of the weather cache's.
TEST_F(Startup, StaleTemporaryFilesOfTheConfigurationAreRemovedAtStart) {
    vars["HOME"] = (root / "home").string();
    const auto user = root / "home" / ".config" / "korvane" / "config.toml";
    write(user, "user");
    const auto folder = user.parent_path();
    write(folder / ".config.toml.tmp.Ab12Cd34", "board_token = \"secret\"");
    write(folder / ".config.toml.last-good.tmp.Ab12Cd34", "board_token = \"secret\"");
    write(folder / ".weather-cache.txt.tmp.Ab12Cd34", "Sunny");
    // Matches none of the temporary names, so it shows that the clearing takes those files and not
    // the whole folder.
    write(folder / "notes.txt", "kept");
    EXPECT_EQ(prepare_config_path(env), user);
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"config.toml", "notes.txt"}));
}

// Files are added from the last place to the first, and each new one has to win over all those
// already there. The order is the named file, the working folder, the user's file, the system
// file, then the folder of the executable.
TEST_F(Startup, SearchOrder) {
    vars["HOME"] = (root / "home").string();
    auto user = root / "home" / ".config" / "korvane" / "config.toml";
    auto beside_exe = root / "bin" / "config.toml";
    write(beside_exe, "exe");
    EXPECT_EQ(find_config_path(env), beside_exe);
    write(env.system_config, "system");
    EXPECT_EQ(find_config_path(env), env.system_config);
    write(user, "user");
    EXPECT_EQ(find_config_path(env), user);
    write("config.toml", "local");
    EXPECT_EQ(find_config_path(env), fs::path("config.toml"));
    vars["KORVANE_CONFIG"] = (root / "named.toml").string();
    EXPECT_EQ(find_config_path(env), fs::path("config.toml"));  // named file missing: search goes on
    write(root / "named.toml", "named");
    EXPECT_EQ(find_config_path(env), root / "named.toml");
}

// KORVANE_USER_CONFIG comes first, then XDG_CONFIG_HOME, then .config under HOME. A value of
// blanks counts as unset, but one that is used is not trimmed: " /u.toml" keeps its leading space.
TEST_F(Startup, UserConfigPathPrecedence) {
    struct Case {
        std::map<std::string, std::string> vars;
        std::optional<fs::path> expected;
    } cases[] = {
        {{}, std::nullopt},
        {{{"HOME", "/h"}}, fs::path("/h/.config/korvane/config.toml")},
        {{{"HOME", "/h"}, {"XDG_CONFIG_HOME", "/x"}}, fs::path("/x/korvane/config.toml")},
        {{{"HOME", "/h"}, {"XDG_CONFIG_HOME", "  "}}, fs::path("/h/.config/korvane/config.toml")},
        // A relative folder would be taken from wherever the board was started.
        {{{"HOME", "/h"}, {"XDG_CONFIG_HOME", "x"}}, fs::path("/h/.config/korvane/config.toml")},
        {{{"HOME", "/h"}, {"XDG_CONFIG_HOME", "./.config"}}, fs::path("/h/.config/korvane/config.toml")},
        {{{"XDG_CONFIG_HOME", "x"}}, std::nullopt},
        {{{"XDG_CONFIG_HOME", "/x"}, {"KORVANE_USER_CONFIG", "   "}}, fs::path("/x/korvane/config.toml")},
        {{{"XDG_CONFIG_HOME", "/x"}, {"KORVANE_USER_CONFIG", " /u.toml"}}, fs::path(" /u.toml")},
    };
    for (const auto& c : cases) {
        // Replaces the whole map, so no variable carries over from the case before.
        vars = c.vars;
        EXPECT_EQ(user_config_path(env), c.expected);
    }
}

TEST_F(Startup, TemplateIsCopiedBesideItPrivately) {
    write("config.standard.toml", "template");
    ::chmod("config.standard.toml", 0644);
    EXPECT_EQ(prepare_config_path(env), fs::path("config.toml"));
    EXPECT_EQ(contents("config.toml"), "template");
    // The template was set to 0644, so 0600 shows that the copy does not take over its
    // permissions.
    EXPECT_EQ(mode("config.toml"), 0600u);
    // Next start: the copy is found in second place and nothing is copied again.
    write("config.standard.toml", "changed template");
    EXPECT_EQ(prepare_config_path(env), fs::path("config.toml"));
    // Still the first text, though the template has changed since: a copy once made belongs to the
    // owner.
    EXPECT_EQ(contents("config.toml"), "template");
}

// In an app bundle the executable lies in Contents/MacOS and the template in Contents/Resources.
// The copy goes to the user path and not beside the template, unlike for a template in the working
// folder.
TEST_F(Startup, BundleTemplateGoesToTheUserPath) {
    auto app = root / "Korvane.app" / "Contents";
    env.executable_path = app / "MacOS" / "korvane";
    write(app / "Resources" / "config.standard.toml", "bundled");
    vars["XDG_CONFIG_HOME"] = (root / "xdg").string();
    auto user = root / "xdg" / "korvane" / "config.toml";
    EXPECT_EQ(prepare_config_path(env), user);
    EXPECT_EQ(vars["KORVANE_RESOURCE_DIR"], (app / "Resources").string());
    EXPECT_EQ(contents(user), "bundled");
    EXPECT_EQ(mode(user), 0600u);
    // The start moves into the folder of the file it settled on; the path it returns is absolute
    // and holds from there too.
    EXPECT_EQ(fs::current_path(), user.parent_path());
    // Next start, from the original folder: the per-user copy is found in third place.
    fs::current_path(root / "work");
    EXPECT_EQ(find_config_path(env), user);
}

// While KORVANE_CONFIG is set, the template is used in place and no config.toml is made from it.
// This holds both when the named file is missing and the search falls through to the template, and
// when the variable names the template itself.
TEST_F(Startup, NamedFileIsNeverReplaced) {
    write("config.standard.toml", "template");
    vars["KORVANE_CONFIG"] = (root / "missing.toml").string();
    EXPECT_EQ(resolve_writable_config_path(find_config_path(env), env), fs::path("config.standard.toml"));
    EXPECT_FALSE(fs::exists("config.toml"));
    vars["KORVANE_CONFIG"] = (root / "work" / "config.standard.toml").string();
    EXPECT_EQ(prepare_config_path(env), root / "work" / "config.standard.toml");
    EXPECT_FALSE(fs::exists("config.toml"));
}

// The system file goes through each case in turn, and the steps build on each other: the user copy
// made in the second is edited in the third, and read_only keeps growing.
TEST_F(Startup, SystemFile) {
    write(env.system_config, "system");
    vars["HOME"] = (root / "home").string();
    auto user = root / "home" / ".config" / "korvane" / "config.toml";

    // Writable: used in place.
    EXPECT_EQ(resolve_writable_config_path(env.system_config, env), env.system_config);
    EXPECT_FALSE(fs::exists(user));

    // Read-only, no user copy yet: copied there privately.
    read_only.insert(env.system_config.lexically_normal());
    EXPECT_EQ(resolve_writable_config_path(env.system_config, env), user);
    EXPECT_EQ(contents(user), "system");
    EXPECT_EQ(mode(user), 0600u);

    // A writable user copy is used; a read-only one leaves the system file.
    write(user, "edited");
    EXPECT_EQ(resolve_writable_config_path(env.system_config, env), user);
    EXPECT_EQ(contents(user), "edited");
    read_only.insert(user.lexically_normal());
    EXPECT_EQ(resolve_writable_config_path(env.system_config, env), env.system_config);

    // No user path at all.
    vars.clear();
    // The system file is still listed as read-only, but without HOME there is nowhere to copy it,
    // so it is used as it is.
    EXPECT_EQ(resolve_writable_config_path(env.system_config, env), env.system_config);
}

// XDG_CONFIG_HOME names a regular file here, so the user path would be
// config.standard.toml/korvane/config.toml, and no folder can be made below a file. The start then
// goes on with the template itself.
TEST_F(Startup, FailedCopyFallsBackToTheTemplate) {
    write("config.standard.toml", "template");
    fs::create_directories("config.toml/inner");  // a folder where the copy should go
    // The target exists (as a folder), so it is used as found; a file below a file cannot be made.
    vars["XDG_CONFIG_HOME"] = (root / "work" / "config.standard.toml").string();
    auto app = root / "B.app" / "Contents";
    env.executable_path = app / "MacOS" / "korvane";
    fs::create_directories(app / "Resources");
    EXPECT_EQ(resolve_writable_config_path("config.standard.toml", env), fs::path("config.standard.toml"));
}

// The result has to be absolute because the working folder changes to sub; the relative name would
// then lead to sub/sub/board.toml.
TEST_F(Startup, RelativeNamedPathEntersItsFolder) {
    write("sub/board.toml", "x");
    vars["KORVANE_CONFIG"] = "sub/board.toml";
    EXPECT_EQ(prepare_config_path(env), root / "work" / "sub" / "board.toml");
    EXPECT_EQ(fs::current_path(), root / "work" / "sub");
}

TEST_F(Startup, AnInstalledBoardCopiesItsTemplateToTheUserFile) {
    // The executable in a bin folder beside share/korvane, as `make install` and the package lay it out.
    const auto prefix = root / "usr";
    // The resource folder is worked out from this path: usr/bin/korvane leads to
    // usr/share/korvane.
    env.executable_path = prefix / "bin" / "korvane";
    const auto resources = prefix / "share" / "korvane";
    write(resources / "config.standard.toml", "installed template");
    vars["HOME"] = (root / "home").string();
    const auto user = root / "home" / ".config" / "korvane" / "config.toml";

    EXPECT_EQ(prepare_config_path(env), user);
    EXPECT_EQ(vars["KORVANE_RESOURCE_DIR"], resources.string());
    EXPECT_EQ(contents(user), "installed template");
    EXPECT_EQ(mode(user), 0600u);
    // Started again from another folder (a login, a service): the same file, not copied again.
    write(user, "the owner's settings");
    fs::create_directories(root / "elsewhere");
    fs::current_path(root / "elsewhere");
    EXPECT_EQ(prepare_config_path(env), user);
    // The text differs from the template's, so a second copy would show here.
    EXPECT_EQ(contents(user), "the owner's settings");

    // A bin folder without share/korvane beside it is no installed board.
    vars.clear();
    // Nothing was made at opt/share/korvane, so neither a template nor a resource folder turns up
    // and the bare name comes back.
    env.executable_path = root / "opt" / "bin" / "korvane";
    fs::current_path(root / "work");
    EXPECT_EQ(find_config_path(env), fs::path("config.toml"));
    EXPECT_FALSE(vars.contains("KORVANE_RESOURCE_DIR"));
}

// Runs the search on a thread of its own, so that a search blocked on a named pipe fails the
// test instead of hanging it: the pipe is then opened from here, which lets a blocked open end.
fs::path prepare_unblocking(const StartupEnvironment& env, const fs::path& pipe) {
    // The thread holds env by reference, which is sound because this function returns only after
    // the search has ended.
    auto search = std::async(std::launch::async, [&env] { return prepare_config_path(env); });
    if (search.wait_for(60s) != std::future_status::ready) {
        ADD_FAILURE() << "the search blocked on " << pipe;
        // Repeated until the search ends, since it may open the pipe more than once.
        while (search.wait_for(10ms) != std::future_status::ready) {
            // Opening a pipe for both reading and writing does not wait for another side on Linux,
            // and it supplies the side that a blocked open is waiting for.
            int fd = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        }
    }
    return search.get();
}

TEST_F(Startup, APipeOrAFolderAtASearchPathIsSkippedAsAMissingFileIs) {
    // The real writability check: it is the one that opens the file.
    env.is_writable = is_path_writable;
    vars["HOME"] = (root / "home").string();
    const auto user = root / "home" / ".config" / "korvane" / "config.toml";
    // Three search paths, each taken once by a pipe and once by a folder.
    for (const fs::path& at : {user, env.system_config, root / "bin" / "config.toml"}) {
        for (const bool pipe : {true, false}) {
            SCOPED_TRACE(at.string() + (pipe ? " (pipe)" : " (folder)"));
            fs::current_path(root / "work");
            // The copy made in the round before would be found first, and the search would end
            // before reaching the path under test.
            fs::remove("config.toml");
            write("config.standard.toml", "template");
            fs::create_directories(at.parent_path());
            if (pipe)
                ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
            else
                fs::create_directories(at);
            // The obstacle is passed over and the template in the working folder is copied, just
            // as with nothing at that path.
            EXPECT_EQ(prepare_unblocking(env, at), fs::path("config.toml"));
            EXPECT_EQ(contents("config.toml"), "template");
            fs::remove_all(at);
        }
    }
}

// Captures the lines of the configuration's log target.
class StartupLoad : public Startup {
protected:
    void SetUp() override {
        Startup::SetUp();
        // The sink writes into lines by reference, so lines has to outlive it.
        sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(lines);
        // Level, then message, so a captured line begins "error configuration ...", the form the
        // tests look for.
        sink->set_pattern("%l %v");
        log::attach("korvane::config", sink);
    }
    void TearDown() override {
        // Detached before the fixture and its stream go away, so later log lines do not reach
        // them.
        log::detach(sink);
        Startup::TearDown();
    }
    std::ostringstream lines;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink;
};

// An empty file still loads, as the defaults. It gives way only to a copy that is itself valid and
// not empty; in the other three cases the defaults run and no error is logged.
TEST_F(StartupLoad, AnEmptyFileWithAGoodCopyBesideItRunsTheCopy) {
    const fs::path path = root / "work" / "config.toml";
    const fs::path copy = config::last_good_config_path(path);
    const std::string good = "onboarding_completed = true\nticker_text = \"kept\"\n";
    struct Case {
        const char* name;
        // Text of the last-good copy; nullopt means there is no such file, while "" means an empty
        // one.
        std::optional<std::string> copy;
        bool copy_runs;
    } cases[] = {
        {"good copy", good, true},
        {"no copy", std::nullopt, false},
        {"invalid copy", "[location]\nlatitude = 91.0\n", false},
        {"empty copy", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lines.str("");
        write(path, "");
        // Without this the "no copy" case would find the copy of the case before it.
        fs::remove(copy);
        if (c.copy) write(copy, *c.copy);
        auto loaded = load_startup_config(path);
        ASSERT_TRUE(loaded.has_value()) << loaded.error();
        EXPECT_EQ(loaded->ticker_text, c.copy_runs ? "kept" : config::AppConfig{}.ticker_text);
        EXPECT_EQ(loaded->onboarding_completed, c.copy_runs);
        if (c.copy_runs)
            EXPECT_NE(lines.str().find("error configuration " + path.string() +
                                       " is invalid (the file is empty); using last-known-good " + copy.string()),
                      std::string::npos)
                << lines.str();
        else
            EXPECT_EQ(lines.str().find("error"), std::string::npos) << lines.str();
        // The file stays as it is, and so does a copy that was there.
        EXPECT_EQ(contents(path), "");
        if (c.copy) {
            EXPECT_EQ(contents(copy), *c.copy);
        }
    }
}

// A file lost, emptied, left as the template or made unreadable while its copy holds the owner's
// setup: at every path of the search the copy runs and stays as it was, byte for byte.
TEST_F(StartupLoad, TheSetupInTheCopyRunsAtEveryPathOfTheSearch) {
    vars["HOME"] = (root / "home").string();
    // Differs from the defaults in several settings, so a start that fell back to defaults could
    // not pass for one that ran the copy.
    const std::string setup =
        "onboarding_completed = true\nticker_text = \"Antwerp\"\n\n[location]\nname = \"Antwerp\"\n";
    // The first path is reached through KORVANE_CONFIG alone, and the second is the one the search
    // returns as a bare name; the code below picks them out by index.
    const fs::path at_paths[] = {root / "named" / "config.toml", root / "work" / "config.toml",
                                 root / "home" / ".config" / "korvane" / "config.toml", env.system_config,
                                 root / "bin" / "config.toml"};
    struct State {
        const char* name;
        // Puts the file at the path into the state named, and does nothing for "missing". The
        // largest file is the limit plus three bytes: "# " before the filler and a line end after
        // it.
        std::function<void(const fs::path&)> make;
        // The words expected in brackets in the log line.
        std::string reason;
    } states[] = {
        {"missing", [](const fs::path&) {}, "the file is missing"},
        {"empty", [this](const fs::path& p) { write(p, ""); }, "the file is empty"},
        {"blank", [this](const fs::path& p) { write(p, "\n  \n"); }, "the file sets no setting"},
        {"template", [this](const fs::path& p) { write(p, "# The board's configuration.\n# comments only\n"); },
         "the file sets no setting"},
        {"unknown keys only", [this](const fs::path& p) { write(p, "[locaton]\nname = \"x\"\n"); },
         "the file sets no setting"},
        {"folder", [](const fs::path& p) { fs::create_directories(p); },
         "the file cannot be read: Is a directory (os error 21)"},
        {"over 32 MiB",
         [this](const fs::path& p) { write(p, "# " + std::string(config::config_file_limit_bytes, 'x') + "\n"); },
         "the file is larger than 32 MiB"},
    };
    // Five paths by seven states make 35 starts, each from a clean set of files.
    for (const fs::path& at : at_paths) {
        for (const auto& state : states) {
            SCOPED_TRACE(at.string() + ": " + state.name);
            // An earlier start may have moved into the folder of its file, and both the template
            // and the bare name count from the working folder.
            fs::current_path(root / "work");
            // All five places are emptied, not just the one under test, because a file restored in
            // an earlier round could win the search.
            for (const fs::path& p : at_paths) {
                fs::remove_all(p);
                fs::remove(config::last_good_config_path(p));
            }
            // Left set, it would send the search for the other four paths to the named one.
            vars.erase("KORVANE_CONFIG");
            if (at == at_paths[0]) vars["KORVANE_CONFIG"] = at.string();
            // A template within reach is the temptation here: it must not be taken while a copy
            // holds the owner's setup.
            write("config.standard.toml", "# template\n");
            const fs::path copy = config::last_good_config_path(at);
            // Writing the copy also makes the folder, which has to exist before the state is set
            // up in it.
            write(copy, setup);
            state.make(at);
            // Emptied just before the start, so the line found below comes from this round.
            lines.str("");

            // The working folder's file is named as the search found it.
            const fs::path shown = at == at_paths[1] ? fs::path("config.toml") : at;
            const fs::path path = prepare_config_path(env);
            EXPECT_EQ(path, shown);
            auto loaded = load_startup_config(path);
            ASSERT_TRUE(loaded.has_value()) << loaded.error();
            EXPECT_EQ(loaded->location.name, "Antwerp");
            EXPECT_TRUE(loaded->onboarding_completed);
            EXPECT_EQ(contents(copy), setup);
            EXPECT_NE(lines.str().find("error configuration " + shown.string() + " is invalid (" + state.reason +
                                       "); using last-known-good " + config::last_good_config_path(shown).string()),
                      std::string::npos)
                << lines.str();
            // A lost file is the copy again, for the watcher and the next save; any other is left as found.
            if (std::string_view(state.name) == "missing") {
                EXPECT_EQ(contents(at), setup);
                EXPECT_EQ(mode(at), 0600u);
            }
            // The template's text must not have landed here. A folder reads as "<missing>" and
            // passes too.
            EXPECT_NE(contents(at), "# template\n");
        }
    }
}

TEST_F(StartupLoad, ALoadErrorNamesTheFileAndTheCause) {
    // The load is given only the bare name, so this full path in the message shows that the name
    // was resolved against the working folder.
    const fs::path shown = root / "work" / "config.toml";
    struct Case {
        const char* name;
        std::function<void()> make;
        // Only the beginning of the cause. For the broken TOML that is just the indent, which
        // leaves the parser's wording open.
        std::string cause;
    } cases[] = {
        {"folder", [] { fs::create_directories("config.toml"); }, "    Is a directory (os error 21)"},
        {"invalid", [this] { write("config.toml", "[location]\nlatitude = 91.0\n"); },
         "    configuration validation failed:\n    "},
        {"unreadable TOML", [this] { write("config.toml", "window_title = \n"); }, "    "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all and not remove, because the first case leaves a folder under this name.
        fs::remove_all("config.toml");
        c.make();
        // The bare name the search gives is shown as the file it is.
        auto loaded = load_startup_config("config.toml");
        ASSERT_FALSE(loaded.has_value());
        EXPECT_TRUE(
            loaded.error().starts_with("cannot load configuration " + shown.string() + "\nCaused by:\n" + c.cause))
            << loaded.error();
    }
}

// Root is turned away when HOME is set and leads to a folder other than root's own. Without HOME
// it may start, and SUDO_USER is not needed for a refusal, as the relative home shows.
TEST_F(Startup, RootIsRefusedOnlyWithTheHomeFolderOfAnotherUser) {
    const fs::path root_home = root / "root-home";
    const fs::path user_home = root / "anna";
    fs::create_directories(root_home);
    fs::create_directories(user_home);
    // A link to root's home has to count as that home, so comparing the paths as text would not
    // do.
    fs::create_directory_symlink(root_home, root / "root-link");
    env.root_home = root_home;
    struct Case {
        const char* name;
        bool is_root;
        std::map<std::string, std::string> vars;
        bool refused;
    } cases[] = {
        {"the desktop user", false, {{"HOME", user_home.string()}}, false},
        {"root in its own session", true, {{"HOME", root_home.string()}}, false},
        {"root's home through a link", true, {{"HOME", (root / "root-link").string()}}, false},
        {"root without a home", true, {}, false},
        {"sudo from the user's terminal", true, {{"HOME", user_home.string()}, {"SUDO_USER", "anna"}}, true},
        {"root with a relative home", true, {{"HOME", "anna"}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env.is_root = c.is_root;
        vars = c.vars;
        auto refusal = root_start_refusal(env);
        ASSERT_EQ(refusal.has_value(), c.refused);
        // The wording is checked only for refused cases; each of those sets HOME, which the at()
        // below relies on.
        if (!refusal) continue;
        EXPECT_NE(refusal->find("Start it as the desktop user"), std::string::npos) << *refusal;
        EXPECT_NE(refusal->find("as root with the home folder " + c.vars.at("HOME")), std::string::npos) << *refusal;
    }
    // The advice ends with the very folder the start would have used: .config/korvane under HOME
    // here, and korvane under XDG_CONFIG_HOME once that is set below.
    vars = {{"HOME", user_home.string()}, {"SUDO_USER", "anna"}};
    env.is_root = true;
    EXPECT_TRUE(root_start_refusal(env)->ends_with("give them back with: sudo chown -R anna: " +
                                                   (user_home / ".config" / "korvane").string()));
    vars["XDG_CONFIG_HOME"] = (user_home / "settings").string();
    EXPECT_TRUE(
        root_start_refusal(env)->ends_with("sudo chown -R anna: " + (user_home / "settings" / "korvane").string()));
}

// Two boards on one file would save over each other: the second start ends, naming the file. The
// lock goes with the process that holds it (tested with the real board in the window tests).
TEST_F(Startup, ASecondHoldOfTheLockIsRefusedNamingTheFile) {
    const fs::path path = root / "work" / "config.toml";
    const fs::path lock = root / "work" / "config.toml.lock";
    EXPECT_EQ(config_lock_path(path), lock);
    // Without a configuration file there is nothing to guard, so the call succeeds and makes no
    // lock file.
    EXPECT_TRUE(hold_config_lock(path).has_value());
    EXPECT_FALSE(fs::exists(lock)) << "no file, no lock left beside it";
    write(path, "onboarding_completed = true\n");
    // The returned value is dropped at once and the next call is still refused, so holding the
    // lock does not depend on keeping it.
    ASSERT_TRUE(hold_config_lock(path).has_value());
    EXPECT_EQ(mode(lock), 0600u);
    // Made from the same process as the first hold, and refused all the same.
    auto second = hold_config_lock(path);
    ASSERT_FALSE(second.has_value());
    EXPECT_TRUE(second.error().starts_with("another board is already running on the configuration file " +
                                           path.string() + " (it holds " + lock.string() + ")"))
        << second.error();
}

// A folder is not writable in this sense even if files may be created in it, because the question
// is about the configuration file itself.
TEST(PathWritable, MissingFileAndFolderAreNotWritable) {
    EXPECT_FALSE(is_path_writable("/nonexistent/korvane/config.toml"));
    EXPECT_FALSE(is_path_writable(fs::temp_directory_path()));
}

}  // namespace
}  // namespace korvane
