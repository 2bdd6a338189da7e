#include "app/startup.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "config/document_forms.h"
#include "config/load_save.h"
#include "core/file.h"
#include "core/log.h"
#include "core/unicode.h"
#include "weather/refresh.h"

namespace fs = std::filesystem;

namespace korvane {

namespace {

auto logger() {
    return log::get("korvane");
}

// Only a regular file (after following links) counts: a named pipe, a device or a folder at a
// path of the search is passed over as a missing file is, and never opened.
bool file_exists(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

std::string display(const fs::path& p) {
    std::string s = p.string();
    if (!check_utf8(s)) {
        std::string out;
        std::size_t pos = 0;
        while (pos < s.size()) append_utf8(out, decode_utf8(s, pos));
        return out;
    }
    return s;
}

bool blank(const std::optional<std::string>& v) {
    return !v || is_blank(*v);
}

// Copies the file's bytes to a new file with mode 0600: a copy may hold the board's credentials.
std::optional<std::string> copy_private(const fs::path& from, const fs::path& to) {
    auto bytes = read_file(from);
    if (!bytes) return bytes.error();
    if (auto r = replace_file(to, *bytes, 0600); !r) return r.error();
    return std::nullopt;
}

std::optional<std::string> create_folder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return os_error_text(ec.value());
    return std::nullopt;
}

fs::path replace_template(const fs::path& chosen, const StartupEnvironment& env) {
    auto user = user_config_path(env);
    fs::path target = resource_dir(env) && user ? *user : fs::path("config.toml");
    if (file_exists(target)) return target;
    if (auto folder = target.parent_path(); !folder.empty()) {
        if (auto err = create_folder(folder)) {
            logger()->warn("failed to create config directory {}: {}", display(folder), *err);
            return chosen;
        }
    }
    if (auto err = copy_private(chosen, target)) {
        logger()->warn("failed to create writable config {} from {}: {}", display(target), display(chosen), *err);
        return chosen;
    }
    logger()->info("created writable local config {} from {}", display(target), display(chosen));
    return target;
}

fs::path replace_system_file(const fs::path& system, const StartupEnvironment& env) {
    auto user = user_config_path(env);
    if (!user) {
        logger()->warn("config {} is not writable and no user config path could be resolved", display(system));
        return system;
    }
    if (file_exists(*user)) {
        if (env.is_writable(*user)) {
            logger()->info("system config is not writable; using existing user config {}", display(*user));
            return *user;
        }
        logger()->warn("system config is not writable and user config {} is also not writable", display(*user));
        return system;
    }
    auto folder = user->parent_path();
    if (folder.empty()) {
        logger()->warn("invalid user config path {}", display(*user));
        return system;
    }
    if (auto err = create_folder(folder)) {
        logger()->warn("failed to create user config directory {}: {}", display(folder), *err);
        return system;
    }
    if (auto err = copy_private(system, *user)) {
        logger()->warn("failed to copy system config {} to {}: {}", display(system), display(*user), *err);
        return system;
    }
    logger()->info("system config is not writable; copied to user config {}", display(*user));
    return *user;
}

}  // namespace

StartupEnvironment StartupEnvironment::process() {
    StartupEnvironment env;
    env.get = [](const std::string& name) -> std::optional<std::string> {
        const char* v = std::getenv(name.c_str());
        if (!v || !check_utf8(v)) return std::nullopt;
        return std::string(v);
    };
    env.set = [](const std::string& name, const std::string& value) { ::setenv(name.c_str(), value.c_str(), 1); };
    std::error_code ec;
    auto exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) env.executable_path = exe;
    env.is_writable = is_path_writable;
    env.is_root = ::geteuid() == 0;
    if (const passwd* root = ::getpwuid(0); root != nullptr && root->pw_dir != nullptr) env.root_home = root->pw_dir;
    return env;
}

bool is_path_writable(const fs::path& path) {
    // Without O_NONBLOCK opening a named pipe for writing waits for a reader.
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

std::optional<fs::path> user_config_path(const StartupEnvironment& env) {
    if (auto v = env.get("KORVANE_USER_CONFIG"); !blank(v)) return fs::path(*v);
    // A relative XDG_CONFIG_HOME is ignored: it would tie the configuration to the folder the board
    // was started from.
    if (auto v = env.get("XDG_CONFIG_HOME"); !blank(v) && fs::path(*v).is_absolute())
        return fs::path(*v) / "korvane" / "config.toml";
    if (auto v = env.get("HOME"); !blank(v)) return fs::path(*v) / ".config" / "korvane" / "config.toml";
    return std::nullopt;
}

namespace {

bool same_folder(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    if (fs::equivalent(a, b, ec)) return true;
    return a.lexically_normal() == b.lexically_normal();
}

// Whose home folder it is, for the command that gives the files back.
std::string home_owner(const fs::path& home, const StartupEnvironment& env) {
    struct stat st {};
    if (::stat(home.c_str(), &st) == 0 && st.st_uid != 0) {
        if (const passwd* owner = ::getpwuid(st.st_uid); owner != nullptr && owner->pw_name != nullptr)
            return owner->pw_name;
    }
    if (auto sudo_user = env.get("SUDO_USER"); !blank(sudo_user) && *sudo_user != "root") return *sudo_user;
    return "USER";
}

}  // namespace

std::optional<std::string> root_start_refusal(const StartupEnvironment& env) {
    if (!env.is_root) return std::nullopt;
    auto home = env.get("HOME");
    if (blank(home) || same_folder(*home, env.root_home)) return std::nullopt;
    const auto user_file = user_config_path(env);
    const fs::path folder = user_file ? user_file->parent_path() : fs::path(*home) / ".config" / "korvane";
    return "the board was started as root with the home folder " + display(*home) +
           ", which is not root's own: the files it makes there would belong to root, and the board started by "
           "the desktop user could not read them. Start it as the desktop user, without sudo. Should a start as "
           "root have made its files already, give them back with: sudo chown -R " +
           home_owner(*home, env) + ": " + display(folder);
}

std::optional<fs::path> macos_bundle_resource_dir(const StartupEnvironment& env) {
    if (!env.executable_path) return std::nullopt;
    auto contents = env.executable_path->parent_path().parent_path();
    if (contents.filename() != "Contents") return std::nullopt;
    auto resources = contents / "Resources";
    std::error_code ec;
    if (!fs::is_directory(resources, ec)) return std::nullopt;
    return resources;
}

std::optional<fs::path> installed_resource_dir(const StartupEnvironment& env) {
    if (!env.executable_path) return std::nullopt;
    auto bin = env.executable_path->parent_path();
    if (bin.filename() != "bin") return std::nullopt;
    auto resources = bin.parent_path() / "share" / "korvane";
    std::error_code ec;
    if (!fs::is_directory(resources, ec)) return std::nullopt;
    return resources;
}

std::optional<fs::path> resource_dir(const StartupEnvironment& env) {
    if (auto bundle = macos_bundle_resource_dir(env)) return bundle;
    return installed_resource_dir(env);
}

fs::path find_config_path(const StartupEnvironment& env) {
    std::vector<fs::path> candidates;
    if (auto v = env.get("KORVANE_CONFIG")) candidates.emplace_back(*v);
    candidates.emplace_back("config.toml");
    if (auto user = user_config_path(env)) candidates.push_back(*user);
    if (auto resources = resource_dir(env)) candidates.push_back(*resources / "config.standard.toml");
    candidates.push_back(env.system_config);
    if (env.executable_path) candidates.push_back(env.executable_path->parent_path() / "config.toml");
    candidates.emplace_back("config.standard.toml");
    // A file gone with its setup still in the copy beside it is the board's file: a later path
    // (the template above all) would give the defaults and overwrite that copy.
    for (const auto& c : candidates)
        if (file_exists(c) || config::last_good_setup_bytes(c)) return c;
    return "config.toml";
}

fs::path resolve_writable_config_path(const fs::path& chosen, const StartupEnvironment& env) {
    if (env.get("KORVANE_CONFIG")) return chosen;
    if (chosen.filename() == "config.standard.toml") return replace_template(chosen, env);
    if (chosen.lexically_normal() == env.system_config.lexically_normal() && !env.is_writable(chosen))
        return replace_system_file(chosen, env);
    return chosen;
}

fs::path enter_config_folder(const fs::path& path) {
    fs::path p = path;
    if (p.has_parent_path() && p.is_relative()) {
        std::error_code ec;
        auto cwd = fs::current_path(ec);
        if (!ec) p = cwd / p;
    }
    if (auto folder = p.parent_path(); !folder.empty() && path.has_parent_path()) {
        std::error_code ec;
        fs::current_path(folder, ec);
        if (ec)
            logger()->warn("failed to set current dir to config dir {}: {}", display(folder),
                           os_error_text(ec.value()));
    }
    return p;
}

fs::path locate_config_path(const StartupEnvironment& env) {
    if (auto resources = resource_dir(env)) env.set("KORVANE_RESOURCE_DIR", resources->string());
    return enter_config_folder(resolve_writable_config_path(find_config_path(env), env));
}

fs::path take_config_path(const fs::path& path) {
    config::remove_stale_temporary_files(path);
    weather::remove_stale_cache_temporary_files(path.parent_path());
    logger()->info("using config: {}", display(path));
    return path;
}

fs::path prepare_config_path(const StartupEnvironment& env) {
    return take_config_path(locate_config_path(env));
}

fs::path config_lock_path(const fs::path& path) {
    std::string name = path.filename().string();
    if (name.empty() || !check_utf8(name)) name = "config.toml";
    return path.parent_path() / (name + ".lock");
}

Result<void> hold_config_lock(const fs::path& path) {
    // No file yet (a first start with nothing anywhere): no lock file is left in the folder.
    if (!file_exists(path) && !file_exists(config::last_good_config_path(path))) return {};
    const fs::path lock = config_lock_path(path);
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0) {
        // A folder the board may not write to: it cannot save there either.
        logger()->warn("cannot create the lock {}: {}", display(lock), os_error_text(errno));
        return {};
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK)
            return fail("another board is already running on the configuration file " + display(path) + " (it holds " +
                        display(lock) +
                        "); only one board may run on a file, as each would save over the other. Close the other "
                        "board first.");
        logger()->warn("cannot lock {}: {}", display(lock), os_error_text(err));
        return {};
    }
    // Held, open, for the rest of the process: the system lets go of it at exit, also after a crash.
    return {};
}

namespace {

// Why start-up runs the last-known-good copy in place of the file: it is missing, cannot be read,
// or reads as the defaults (empty, comments only, unknown keys only), which with a setup in the
// copy is far more likely a file lost or truncated than a board meant to start afresh.
struct FileUnusable {
    std::string reason;
    bool missing = false;
};

FileUnusable unreadable_file(int read_error) {
    if (read_error == ENOENT) return {"the file is missing", true};
    if (read_error == EFBIG) return {"the file is larger than 32 MiB", false};
    return {"the file cannot be read: " + os_error_text(read_error), false};
}

// Whether a document read from a file may come from one that sets no key: only the defaults can.
bool reads_as_defaults(const config::AppConfig& config) {
    static const config::AppConfig defaults = [] {
        config::AppConfig d;
        d.normalize_runtime(false);
        return d;
    }();
    return config == defaults;
}

std::optional<config::AppConfig> copy_in_place_of(const fs::path& path, const FileUnusable& why) {
    auto bytes = config::last_good_setup_bytes(path);
    if (!bytes) return std::nullopt;
    auto copy = config::AppConfig::from_validated_toml(*bytes);
    if (!copy) return std::nullopt;
    const auto copy_path = config::last_good_config_path(path);
    log::get("korvane::config")
        ->error("configuration {} is invalid ({}); using last-known-good {}", display(path), why.reason,
                display(copy_path));
    // The copy becomes the file again, so the watcher and the next save have the owner's setup.
    if (why.missing) {
        if (auto written = replace_file(path, *bytes, 0600); !written)
            log::get("korvane::config")
                ->error("cannot write {} from its last-known-good copy: {}", display(path), written.error());
        else
            log::get("korvane::config")->info("wrote {} from its last-known-good copy", display(path));
    }
    return std::move(*copy);
}

// "    " before every line of a cause.
std::string indented(std::string_view text) {
    std::string out = "    ";
    for (char c : text) {
        out += c;
        if (c == '\n') out += "    ";
    }
    return out;
}

}  // namespace

Result<config::AppConfig> load_startup_config(const fs::path& path) {
    const auto named_failure = [&](std::string_view cause) -> Result<config::AppConfig> {
        std::error_code ec;
        auto shown = fs::absolute(path, ec);
        if (ec) shown = path;
        return fail("cannot load configuration " + display(shown) + "\nCaused by:\n" + indented(cause));
    };
    auto bytes = read_file_errno(path, config::config_file_limit_bytes);
    if (!bytes) {
        const FileUnusable why = unreadable_file(bytes.error());
        if (auto copy = copy_in_place_of(path, why)) return std::move(*copy);
        if (why.missing) return config::AppConfig{};
        if (bytes.error() == EFBIG)
            return named_failure("configuration file " + path.string() + " is larger than 32 MiB");
        return named_failure(os_error_text(bytes.error()));
    }
    if (bytes->empty()) {
        if (auto copy = copy_in_place_of(path, {"the file is empty", false})) return std::move(*copy);
    }
    auto loaded = config::load_config(path, config::LastGoodCopy::leave);
    if (!loaded) return named_failure(loaded.error());
    if (loaded->used_last_good || loaded->file_missing) return std::move(loaded->config);
    if (reads_as_defaults(loaded->config) && !config::toml_sets_a_document_key(loaded->loaded_bytes)) {
        if (auto copy = copy_in_place_of(path, {"the file sets no setting", false})) return std::move(*copy);
    }
    // The bytes that were validated, not a second read: nothing unchecked reaches the copy.
    config::keep_last_good_copy(path, loaded->loaded_bytes);
    return std::move(loaded->config);
}

}  // namespace korvane
