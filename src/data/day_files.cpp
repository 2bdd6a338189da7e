/*
 * Finds the file of a date through the locator and reports or keeps what it holds. A watcher's
 * look goes from cheap tests to dear ones: the switch, the time limit, the path, the modification
 * time and only then the read. It hands out the bytes; the caller parses them and reports a
 * failure through parse_failed. A history page is read and stored by load, which joins due, reload
 * and apply.
 */
#include "data/day_files.h"

#include <cerrno>

#include "core/file.h"
#include "core/log.h"
#include "core/unicode.h"
#include "data/history_text.h"
#include "data/text_lines.h"

namespace korvane::data {

namespace {

constexpr auto recheck_interval = std::chrono::seconds(5);

// Errors that a retry cannot cure while the file stays as it is; look keeps the modification time
// for them.
bool refused_unread(int error) {
    return error == not_a_regular_file || error == EISDIR || error == EFBIG;
}

}  // namespace

bool DayFileWatcher::due(date::year_month_day day, Moment now) const {
    // Switched off, a look only clears the date's record, once per date.
    if (!source_.enabled) return date_ != day;
    // Has to stay the exact opposite of the early return in look.
    return !(date_ == day && checked_at_ && now >= *checked_at_ && now - *checked_at_ < recheck_interval);
}

DayFileWatcher::Look DayFileWatcher::look(date::year_month_day day, Moment now, const DatasetLocator& locator) {
    auto cleared = [&] {
        date_ = day;
        mtime_.reset();
        return Look{Outcome::cleared, {}, {}};
    };
    if (!source_.enabled) return cleared();

    // A clock moved backwards (the test clock) makes the look due at once.
    if (date_ == day && checked_at_ && now >= *checked_at_ && now - *checked_at_ < recheck_interval) return {};
    // Set before the search, so a missing file is also looked for once per interval: after a look
    // at 12:00:00, one at 12:00:04 for the same date returns unchanged and one at 12:00:05
    // searches again.
    checked_at_ = now;

    auto path = resolve_dataset_file(source_.dir, dataset_file_name(day, ".toml"), source_.kind, locator);
    if (!path) return cleared();

    auto logger = log::get("korvane::data");
    auto stat = locator.files.stat(*path);
    if (!stat) {
        if (stat.error() != ENOENT) {
            logger->warn("failed stat {} {}: {}", source_.label, path->string(), os_error_text(stat.error()));
        }
        return cleared();
    }
    const std::optional<FileTime>& mtime = *stat;
    if (date_ == day && mtime == mtime_) return {};

    date_ = day;
    // Taken from the stat before the read, so a file rewritten in between shows another time at
    // the next look.
    mtime_ = mtime;
    auto bytes = locator.files.read(*path);
    if (!bytes) {
        if (bytes.error() != ENOENT) {
            logger->warn("failed reading {} {}: {}", source_.label, path->string(), os_error_text(bytes.error()));
        }
        // What is no small regular file stays so until it changes: it is not read again before.
        if (!refused_unread(bytes.error())) mtime_.reset();
        return Look{Outcome::cleared, {}, *path};
    }
    return Look{Outcome::read, std::move(*bytes), *path};
}

void DayFileWatcher::parse_failed(const std::filesystem::path& path, std::string_view error) {
    auto key = std::make_pair(path, mtime_);
    if (failure_logged_ == key) return;
    failure_logged_ = std::move(key);
    log::get("korvane::data")->warn("failed parsing {} {}: {}", source_.label, path.string(), error);
}

void HistoryPageCache::load(date::year_month_day day, const DatasetLocator& locator) {
    if (due(day)) apply(reload(enabled_, dir_, day, locator));
}

HistoryPageCache::Reload HistoryPageCache::reload(bool enabled, const std::string& dir, date::year_month_day day,
                                                  const DatasetLocator& locator) {
    Reload out{day, {}};
    if (!enabled) return out;
    auto path = resolve_dataset_file(dir, dataset_file_name(day, ".html"), "day_raw", locator);
    if (!path) return out;
    auto bytes = locator.files.read(*path);
    if (!bytes) {
        if (refused_unread(bytes.error()))
            log::get("korvane::data")
                ->warn("failed reading history page {}: {}", path->string(), os_error_text(bytes.error()));
        return out;
    }
    out.text = parse_history_page(lossy_utf8(*bytes));
    return out;
}

void HistoryPageCache::apply(Reload reload) {
    // Has to come first, as it also empties date_. The date is then stored even for an empty text,
    // so a missing page is not tried again for it.
    clear();
    date_ = reload.day;
    if (reload.text.empty()) return;
    text_ = std::make_shared<const std::string>(std::move(reload.text));
    ++generation_;
}

}  // namespace korvane::data
