/*
 * Turns a configured folder and a file name into the path to read, and checks dates against the
 * range of the built-in manifest. The lookup builds a list of candidate folders, leaving out
 * repeats, then stats the file in each in turn and stops at the first success. It reaches the file
 * system and the environment through the function objects in `DatasetLocator`, whose defaults are
 * the system calls wrapped here. File names and warnings share one date format, which is also the
 * form manifest dates are parsed from.
 */
#include "data/dataset_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include <fmt/format.h>

#include "core/file.h"
#include "core/lines.h"
#include "core/log.h"
#include "core/unicode.h"

namespace korvane::data {

namespace fs = std::filesystem;

namespace {

std::expected<std::optional<FileTime>, int> real_stat(const fs::path& path) {
    struct stat st {};
    // errno is taken at once, before another call can overwrite it.
    if (::stat(path.c_str(), &st) != 0) return std::unexpected(errno);
    auto since_epoch = std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
    return FileTime(since_epoch);
}

std::expected<std::string, int> real_read(const fs::path& path) {
    return read_file_errno(path, data_file_limit_bytes);
}

// Equal component by component: a trailing or doubled separator and inner "." make no difference.
std::vector<std::string> components(const fs::path& p) {
    std::vector<std::string> out;
    for (const auto& part : p) {
        std::string s = part.string();
        // A leading "." stays, so "./days" and "days" count as different, and ".." is not
        // resolved. A repeat missed this way costs only one more stat.
        if (s.empty() || (s == "." && !out.empty())) continue;
        out.push_back(std::move(s));
    }
    return out;
}

std::string format_date(date::year_month_day day) {
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                       static_cast<unsigned>(day.day()));
}

std::optional<date::year_month_day> parse_date(std::string_view text) {
    // Indexes the text without a bounds check, so it may be called only after the length test
    // below.
    auto digits = [&](std::size_t from, std::size_t count) -> std::optional<int> {
        int v = 0;
        for (std::size_t k = from; k < from + count; ++k) {
            if (text[k] < '0' || text[k] > '9') return std::nullopt;
            v = v * 10 + (text[k] - '0');
        }
        return v;
    };
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    auto y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
    if (!y || !m || !d) return std::nullopt;
    date::year_month_day day{date::year{*y}, date::month{static_cast<unsigned>(*m)},
                             date::day{static_cast<unsigned>(*d)}};
    // Digits in the right places can still name a day that does not exist, such as 30 February or
    // month 13.
    if (!day.ok()) return std::nullopt;
    return day;
}

}  // namespace

const DatasetFiles& DatasetFiles::real() {
    static const DatasetFiles files{real_stat, real_read};
    return files;
}

const PathEnvironment& PathEnvironment::real() {
    static const PathEnvironment env{
        [](const char* name) -> std::optional<std::string> {
            const char* value = std::getenv(name);
            if (!value) return std::nullopt;
            return std::string(value);
        },
        []() -> std::optional<fs::path> {
            std::error_code ec;
            // The error_code overload lets a failure, such as a deleted working directory, come
            // back as no value instead of an exception.
            auto cwd = fs::current_path(ec);
            if (ec) return std::nullopt;
            return cwd;
        },
        []() -> std::optional<fs::path> {
            std::error_code ec;
            auto exe = fs::read_symlink("/proc/self/exe", ec);
            if (ec || !exe.has_parent_path()) return std::nullopt;
            return exe.parent_path();
        },
    };
    return env;
}

std::optional<fs::path> config_dir_of(const std::optional<fs::path>& config_path) {
    // Only an empty path or a root has no parent; "config.toml" has the empty one.
    if (!config_path || config_path->empty() || *config_path == config_path->root_path()) return std::nullopt;
    return config_path->parent_path();
}

std::optional<fs::path> resolve_dataset_file(std::string_view dir, std::string_view name, std::string_view kind,
                                             const DatasetLocator& locator) {
    std::string_view folder_text = trim(dir);
    if (folder_text.empty()) return std::nullopt;
    const fs::path folder(folder_text);

    // The folder as written comes first; when it is relative, the system resolves it against the
    // working directory, ahead of the configuration folder.
    std::vector<fs::path> candidates{folder};
    std::vector<std::vector<std::string>> seen{components(folder)};
    auto add = [&](const fs::path& base) {
        // Joining needs a relative folder, since an absolute right-hand side would discard the
        // base: "/etc/board" and "days" give "/etc/board/days".
        fs::path candidate = base / folder;
        auto parts = components(candidate);
        for (const auto& s : seen)
            if (s == parts) return;
        seen.push_back(std::move(parts));
        candidates.push_back(std::move(candidate));
    };
    if (folder.is_relative()) {
        if (locator.config_dir && !locator.config_dir->empty()) add(*locator.config_dir);
        for (const char* var : {"KORVANE_RESOURCE_DIR", "KORVANE_CONFIG_DIR"}) {
            // Calling an empty function object would throw, so a missing one counts as an unset
            // variable.
            auto value = locator.env.variable ? locator.env.variable(var) : std::nullopt;
            if (!value || !check_utf8(*value)) continue;
            std::string_view trimmed = trim(*value);
            if (!trimmed.empty()) add(fs::path(trimmed));
        }
        if (auto cwd = locator.env.working_dir ? locator.env.working_dir() : std::nullopt) add(*cwd);
        if (auto exe = locator.env.executable_dir ? locator.env.executable_dir() : std::nullopt) add(*exe);
    }

    auto logger = log::get("korvane::data");
    for (const auto& candidate : candidates) {
        fs::path path = candidate / fs::path(name);
        // Any stat failure, permission denied included, moves on to the next folder. A success
        // without a modification time still counts as found.
        if (locator.files.stat(path)) {
            logger->debug("resolved {} path {} from configured dir '{}'", kind, path.string(), folder_text);
            return path;
        }
    }
    // No candidate held the file just now, so reading the path returned here can fail.
    fs::path fallback = folder / fs::path(name);
    logger->debug("using fallback {} path {} (file not found in resolved candidates)", kind, fallback.string());
    return fallback;
}

std::string dataset_file_name(date::year_month_day day, std::string_view extension) {
    return format_date(day) + std::string(extension);
}

// Both end dates are covered: three years with one leap day make 3 × 365 + 1 = 1096 days.
const std::string_view DATASET_MANIFEST =
    "schema_version = 1\n"
    "generated_at = \"2026-02-13\"\n"
    "source = \"https://content.korvane.example/daily\"\n"
    "start_date = \"2026-02-12\"\n"
    "end_date = \"2029-02-11\"\n"
    "expected_days = 1096\n";

std::optional<date::year_month_day> dataset_manifest_date(std::string_view key) {
    for (std::string_view line : lines_of(DATASET_MANIFEST, LineBreak::lf, LastBreak::ends_line)) {
        std::size_t eq = line.find('=');
        // The key must match exactly once blanks are trimmed. The first match decides: if its
        // value is no date, the result is none and later lines are not tried.
        if (eq == std::string_view::npos || trim(line.substr(0, eq)) != key) continue;
        std::string_view value = trim(line.substr(eq + 1));
        while (value.starts_with('"')) value.remove_prefix(1);
        while (value.ends_with('"')) value.remove_suffix(1);
        return parse_date(value);
    }
    return std::nullopt;
}

std::optional<std::string> dataset_coverage_warning(date::year_month_day day) {
    auto start = dataset_manifest_date("start_date");
    auto end = dataset_manifest_date("end_date");
    if (!start || !end) return std::nullopt;
    if (day < *start) return fmt::format("Offline daily content starts on {}", format_date(*start));
    if (day > *end) return fmt::format("Offline daily content expired on {}", format_date(*end));
    // Cannot be negative, since days past the end returned above. On the last covered day it is 0
    // and still warns; 90 warns too, 91 does not.
    auto left = (date::sys_days(*end) - date::sys_days(day)).count();
    if (left <= 90) return fmt::format("Offline daily content expires in {} days ({})", left, format_date(*end));
    return std::nullopt;
}

}  // namespace korvane::data
