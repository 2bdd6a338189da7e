#pragma once

// Where the day's dataset files are found, and the date range the offline content covers.

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <date/date.h>

namespace korvane::data {

// Modification time of a file, as the system reports it.
using FileTime = std::chrono::sys_time<std::chrono::nanoseconds>;

// The file-system calls of the dataset lookups, so tests can inject failures and benchmarks can
// count them. Failures carry the errno value.
struct DatasetFiles {
    // Metadata, following symbolic links: the modification time, or none when the system gives none.
    std::function<std::expected<std::optional<FileTime>, int>(const std::filesystem::path&)> stat;
    std::function<std::expected<std::string, int>(const std::filesystem::path&)> read;
    static const DatasetFiles& real();
};

// What a relative dataset folder is searched against besides the configuration folder.
struct PathEnvironment {
    std::function<std::optional<std::string>(const char* name)> variable;
    std::function<std::optional<std::filesystem::path>()> working_dir;
    std::function<std::optional<std::filesystem::path>()> executable_dir;
    static const PathEnvironment& real();
};

// Everything `resolve_dataset_file` looks at.
struct DatasetLocator {
    std::optional<std::filesystem::path> config_dir;
    PathEnvironment env = PathEnvironment::real();
    DatasetFiles files = DatasetFiles::real();
};

// The folder of the configuration file; none without a path or a parent. A bare file name has
// an empty parent: the working directory, which is searched anyway.
std::optional<std::filesystem::path> config_dir_of(const std::optional<std::filesystem::path>& config_path);

// The day's file `name` under the configured folder `dir`: an absolute folder as it is, a
// relative one searched beside the configuration, in KORVANE_RESOURCE_DIR, KORVANE_CONFIG_DIR,
// the working directory and the executable's folder. The first that holds the file wins; when
// none does, the folder as written. None only for a blank folder. `kind` names the dataset in
// the DEBUG lines.
std::optional<std::filesystem::path> resolve_dataset_file(std::string_view dir, std::string_view name,
                                                          std::string_view kind, const DatasetLocator& locator);

// "2026-03-05" and the extension: the name of a date's file.
std::string dataset_file_name(date::year_month_day day, std::string_view extension);

// The built-in record of what the offline content covers.
extern const std::string_view DATASET_MANIFEST;

std::optional<date::year_month_day> dataset_manifest_date(std::string_view key);

// The ticker's and System Status window's warning for a local date outside the covered range or
// in its last 90 days.
std::optional<std::string> dataset_coverage_warning(date::year_month_day day);

}  // namespace korvane::data
