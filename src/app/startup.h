#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "config/app_config.h"
#include "core/result.h"

namespace korvane {

// What start-up reads of the process, behind a seam so tests can run the search on a table of
// environments. Tests run as root, where every file is writable, so the writability check is
// injectable too.
struct StartupEnvironment {
    // A variable's value; nothing when it is unset or not valid UTF-8.
    std::function<std::optional<std::string>(const std::string& name)> get;
    std::function<void(const std::string& name, const std::string& value)> set;
    std::optional<std::filesystem::path> executable_path;
    std::function<bool(const std::filesystem::path&)> is_writable;
    std::filesystem::path system_config = "/etc/korvane/config.toml";
    bool is_root = false;                       // the effective user is root
    std::filesystem::path root_home = "/root";  // root's own home folder, from the user database

    static StartupEnvironment process();
};

// True when the file can be opened for writing; it is neither created nor truncated.
bool is_path_writable(const std::filesystem::path& path);

std::optional<std::filesystem::path> user_config_path(const StartupEnvironment& env);
std::optional<std::filesystem::path> macos_bundle_resource_dir(const StartupEnvironment& env);
// The board's own files beside an installed executable: `share/korvane` beside its `bin` folder.
std::optional<std::filesystem::path> installed_resource_dir(const StartupEnvironment& env);
// The bundle's Resources folder, else an installed board's share/korvane. It stands in the
// search where the bundle does: its template is copied to the per-user file.
std::optional<std::filesystem::path> resource_dir(const StartupEnvironment& env);

// Why a start as root must not go on: root with the HOME of another user (sudo from that user's
// terminal) would leave root's files in the user's folders, which the user's own board then cannot
// read. Nothing when the start may go on (not root, or root in its own home folder).
std::optional<std::string> root_start_refusal(const StartupEnvironment& env);

// The first configuration file that exists, in the board's search order; "config.toml" otherwise.
std::filesystem::path find_config_path(const StartupEnvironment& env);

// Replaces a template or a read-only system file by a writable copy (mode 0600). Failures are
// logged and fall back to the file found.
std::filesystem::path resolve_writable_config_path(const std::filesystem::path& chosen, const StartupEnvironment& env);

// Makes a path with a relative folder absolute and enters its folder; a bare file name stays.
std::filesystem::path enter_config_folder(const std::filesystem::path& path);

// The whole search: the resource folder, search, writable replacement, working directory, and the
// "using config:" line. Returns the path that the board loads, watches and saves.
std::filesystem::path prepare_config_path(const StartupEnvironment& env);
// The same in two parts, for the lock between them: the path found and its folder entered; then
// its stale temporary files removed and the "using config:" line.
std::filesystem::path locate_config_path(const StartupEnvironment& env);
std::filesystem::path take_config_path(const std::filesystem::path& path);

// One board per configuration file: a lock beside it ("config.toml.lock"), held until the process
// ends however it ends. Fails, naming the file, when another board holds it; a lock that cannot be
// made (a folder the board may not write to) is logged and the start goes on.
std::filesystem::path config_lock_path(const std::filesystem::path& path);
Result<void> hold_config_lock(const std::filesystem::path& path);

// Loads the file that start-up found, as AppConfig::load_or_default does. With a last-known-good
// copy beside it that holds a setup, a file that is missing (written back from the copy), empty,
// sets no key of the document or cannot be read gives the copy, with an ERROR line; the copy is
// refreshed only from a file that sets a key. An error names the file.
Result<config::AppConfig> load_startup_config(const std::filesystem::path& path);

}  // namespace korvane
