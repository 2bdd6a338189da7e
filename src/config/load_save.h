#pragma once

// The configuration file on disk: load with the last-known-good fallback, save through a
// temporary file.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "config/app_config.h"
#include "core/file.h"
#include "core/result.h"

namespace korvane::config {

// The file name of `config_path` followed by ".last-good", in the same folder ("config.toml"
// stands in for a missing or non-UTF-8 file name).
std::filesystem::path last_good_config_path(const std::filesystem::path& config_path);

// The largest configuration file the board reads or writes. One picture imported as a QR code
// makes a file of megabytes; a file of hundreds of them would take the board seconds to parse.
inline constexpr std::size_t config_file_limit_bytes = 32 * 1024 * 1024;

// What a load found, so a hot reload can keep its running document when the file is gone.
struct LoadOutcome {
    AppConfig config;
    bool file_missing = false;    // no file: `config` holds the defaults
    bool used_last_good = false;  // the file did not read or validate; `config` is the copy's
    std::string loaded_bytes;     // the file's bytes when they themselves validated
};

// Whether a load that validates writes the file's bytes to the last-known-good copy itself, or
// leaves that to its caller (`keep_last_good_copy`): the copy is flushed to disk, which a slow
// card can take a good part of a second over.
enum class LastGoodCopy { write, leave };

// AppConfig::load_or_default with the outcome spelled out.
Result<LoadOutcome> load_config(const std::filesystem::path& path, LastGoodCopy keep = LastGoodCopy::write);

// Writes `bytes`, a file that validated, as `config_path`'s last-known-good copy. A text that sets
// no key of the document never replaces a copy with content. A failed write is logged as an ERROR.
void keep_last_good_copy(const std::filesystem::path& config_path, std::string_view bytes);

// Why the last write of a last-known-good copy failed (file and cause), until a later one succeeds.
std::optional<std::string> last_good_copy_failure();

// The bytes of `config_path`'s last-known-good copy when it is a regular file that loads and sets
// at least one key of the document: a setup worth running in place of the file.
std::optional<std::string> last_good_setup_bytes(const std::filesystem::path& config_path);

// Removes what saves of `config_path` and of its last-known-good copy that were cut short (a
// power cut, a kill) left behind: their temporary files, which may hold the board's credential.
// Only regular files under the exact names those saves make are removed; for the start, before
// anything saves.
void remove_stale_temporary_files(const std::filesystem::path& config_path);

// AppConfig::save with the system calls of the target's replacement injectable.
Result<void> save_config(const AppConfig& config, const std::filesystem::path& path, const FileOps& ops);

}  // namespace korvane::config
