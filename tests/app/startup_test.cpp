#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <set>

#include "app/startup.h"
#include "core/file.h"

namespace fs = std::filesystem;

namespace korvane {
namespace {

class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("korvane-startup-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "work");
        old_cwd = fs::current_path();
        fs::current_path(root / "work");
        env.get = [this](const std::string& name) -> std::optional<std::string> {
            auto it = vars.find(name);
            if (it == vars.end()) return std::nullopt;
            return it->second;
        };
        env.set = [this](const std::string& name, const std::string& value) { vars[name] = value; };
        env.is_writable = [this](const fs::path& p) { return !read_only.contains(p.lexically_normal()); };
        env.system_config = root / "etc" / "korvane" / "config.toml";
        env.executable_path = root / "bin" / "korvane";
    }
    void TearDown() override {
        fs::current_path(old_cwd);
        fs::remove_all(root);
    }
    void write(const fs::path& p, const std::string& text) {
        if (p.has_parent_path()) fs::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }
    static std::string contents(const fs::path& p) { return read_file(p).value_or("<missing>"); }
    static unsigned mode(const fs::path& p) {
        struct stat st {};
        ::stat(p.c_str(), &st);
        return st.st_mode & 0777;
    }

    fs::path root, old_cwd;
    std::map<std::string, std::string> vars;
    std::set<fs::path> read_only;
    StartupEnvironment env;
};

TEST_F(Startup, NothingAnywhereGivesBareConfigToml) {
    vars["HOME"] = (root / "home").string();
    EXPECT_EQ(prepare_config_path(env), fs::path("config.toml"));
    EXPECT_EQ(fs::current_path(), root / "work");
    EXPECT_FALSE(fs::exists(root / "home"));
}

// A save cut short by a power cut leaves its temporary file beside the configuration; the start
// removes it, whichever folder the search settles on.
TEST_F(Startup, StaleTemporaryFilesOfTheConfigurationAreRemovedAtStart) {
    vars["HOME"] = (root / "home").string();
    const auto user = root / "home" / ".config" / "korvane" / "config.toml";
    write(user, "user");
    const auto folder = user.parent_path();
    write(folder / ".config.toml.tmp.Ab12Cd34", "board_token = \"secret\"");
    write(folder / ".config.toml.last-good.tmp.Ab12Cd34", "board_token = \"secret\"");
    write(folder / "notes.txt", "kept");
    EXPECT_EQ(prepare_config_path(env), user);
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"config.toml", "notes.txt"}));
}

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

TEST_F(Startup, UserConfigPathPrecedence) {
    struct Case {
        std::map<std::string, std::string> vars;
        std::optional<fs::path> expected;
    } cases[] = {
        {{}, std::nullopt},
        {{{"HOME", "/h"}}, fs::path("/h/.config/korvane/config.toml")},
        {{{"HOME", "/h"}, {"XDG_CONFIG_HOME", "/x"}}, fs::path("/x/korvane/config.toml")},
        {{{"HOME", "/h"}, {"XDG_CONFIG_HOME", "  "}}, fs::path("/h/.config/korvane/config.toml")},
        {{{"XDG_CONFIG_HOME", "/x"}, {"KORVANE_USER_CONFIG", "   "}}, fs::path("/x/korvane/config.toml")},
        {{{"XDG_CONFIG_HOME", "/x"}, {"KORVANE_USER_CONFIG", " /u.toml"}}, fs::path(" /u.toml")},
    };
    for (const auto& c : cases) {
        vars = c.vars;
        EXPECT_EQ(user_config_path(env), c.expected);
    }
}

TEST_F(Startup, TemplateIsCopiedBesideItPrivately) {
    write("config.standard.toml", "template");
    ::chmod("config.standard.toml", 0644);
    EXPECT_EQ(prepare_config_path(env), fs::path("config.toml"));
    EXPECT_EQ(contents("config.toml"), "template");
    EXPECT_EQ(mode("config.toml"), 0600u);
    // Next start: the copy is found in second place and nothing is copied again.
    write("config.standard.toml", "changed template");
    EXPECT_EQ(prepare_config_path(env), fs::path("config.toml"));
    EXPECT_EQ(contents("config.toml"), "template");
}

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
    EXPECT_EQ(fs::current_path(), user.parent_path());
    // Next start, from the original folder: the per-user copy is found in third place.
    fs::current_path(root / "work");
    EXPECT_EQ(find_config_path(env), user);
}

TEST_F(Startup, NamedFileIsNeverReplaced) {
    write("config.standard.toml", "template");
    vars["KORVANE_CONFIG"] = (root / "missing.toml").string();
    EXPECT_EQ(resolve_writable_config_path(find_config_path(env), env), fs::path("config.standard.toml"));
    EXPECT_FALSE(fs::exists("config.toml"));
    vars["KORVANE_CONFIG"] = (root / "work" / "config.standard.toml").string();
    EXPECT_EQ(prepare_config_path(env), root / "work" / "config.standard.toml");
    EXPECT_FALSE(fs::exists("config.toml"));
}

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
    EXPECT_EQ(resolve_writable_config_path(env.system_config, env), env.system_config);
}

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

TEST_F(Startup, RelativeNamedPathEntersItsFolder) {
    write("sub/board.toml", "x");
    vars["KORVANE_CONFIG"] = "sub/board.toml";
    EXPECT_EQ(prepare_config_path(env), root / "work" / "sub" / "board.toml");
    EXPECT_EQ(fs::current_path(), root / "work" / "sub");
}

TEST(PathWritable, MissingFileAndFolderAreNotWritable) {
    EXPECT_FALSE(is_path_writable("/nonexistent/korvane/config.toml"));
    EXPECT_FALSE(is_path_writable(fs::temp_directory_path()));
}

}  // namespace
}  // namespace korvane
