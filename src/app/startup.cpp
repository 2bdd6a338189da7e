#include "app/startup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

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
    if (auto v = env.get("XDG_CONFIG_HOME"); !blank(v)) return fs::path(*v) / "korvane" / "config.toml";
    if (auto v = env.get("HOME"); !blank(v)) return fs::path(*v) / ".config" / "korvane" / "config.toml";
    return std::nullopt;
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
    for (const auto& c : candidates)
        if (file_exists(c)) return c;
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

fs::path prepare_config_path(const StartupEnvironment& env) {
    if (auto resources = resource_dir(env)) env.set("KORVANE_RESOURCE_DIR", resources->string());
    auto path = resolve_writable_config_path(find_config_path(env), env);
    path = enter_config_folder(path);
    config::remove_stale_temporary_files(path);
    weather::remove_stale_cache_temporary_files(path.parent_path());
    logger()->info("using config: {}", display(path));
    return path;
}

namespace {

// An empty file is as likely one caught between its truncation and its new text as one meant to
// hold the defaults: with a copy beside it that loads, the copy runs, as it does for a broken file.
std::optional<config::AppConfig> copy_in_place_of_empty_file(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0) return std::nullopt;
    const auto copy_path = config::last_good_config_path(path);
    auto bytes = read_file(copy_path);
    if (!bytes || bytes->empty()) return std::nullopt;
    auto copy = config::AppConfig::from_validated_toml(*bytes);
    if (!copy) return std::nullopt;
    log::get("korvane::config")
        ->error("configuration {} is invalid (the file is empty); using last-known-good {}", display(path),
                display(copy_path));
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
    if (auto copy = copy_in_place_of_empty_file(path)) return std::move(*copy);
    auto loaded = config::AppConfig::load_or_default(path);
    if (loaded) return loaded;
    std::error_code ec;
    auto shown = fs::absolute(path, ec);
    if (ec) shown = path;
    return fail("cannot load configuration " + display(shown) + "\nCaused by:\n" + indented(loaded.error()));
}

}  // namespace korvane
