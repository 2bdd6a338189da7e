#pragma once

// The per-day files beside the configuration: the owner's override file and the Hayom Yom
// dataset file of a date (TOML, checked again at most every 5 s of display time), and the
// history page of a date (HTML, read once per date).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <date/date.h>

#include "config/fields.h"
#include "core/moment.h"
#include "core/result.h"
#include "data/dataset_paths.h"

namespace korvane::data {

using korvane::Moment;

// One optional value per key: a key given in the file replaces its normal source, even when
// empty.
struct DayOverrides {
    std::optional<std::string> yom_chabad_he;
    std::optional<std::string> hayom_yom_he;
    std::optional<std::string> hayom_yom_en;
    std::optional<std::string> tehillim_he;
    std::optional<std::string> shiurei_limud_he;
    std::optional<std::string> jewish_history_he;
    std::optional<std::string> daily_thought_he;
    std::optional<std::string> laws_and_customs_he;
    std::optional<std::vector<std::string>> mispalelim_he;
    std::optional<std::string> ticker_text;
    std::optional<std::string> bottom_status_he;
    bool operator==(const DayOverrides&) const = default;
};

struct HayomYomDataset {
    std::optional<std::string> hayom_yom_he;
    std::optional<std::string> hayom_yom_en;
    bool operator==(const HayomYomDataset&) const = default;
};

// The TOML documents read into the records; the message is the TOML reader's error text.
Result<DayOverrides> parse_day_overrides(std::string_view bytes);
Result<HayomYomDataset> parse_hayom_yom_dataset(std::string_view bytes);

// Which per-day file a watcher follows.
struct DayFileSource {
    bool enabled = true;
    std::string dir;
    std::string_view kind;   // "overrides", "hayom_yom_dataset": the DEBUG lines' name
    std::string_view label;  // "daily override", "hayom yom dataset": the WARN lines' name
};

// Looks at one per-day file: the 5-second limit per date, the modification-time test and the
// failure states. The parse step is the caller's (see DayFileCache).
class DayFileWatcher {
public:
    explicit DayFileWatcher(DayFileSource source) : source_(std::move(source)) {}

    enum class Outcome { unchanged, cleared, read };
    struct Look {
        Outcome outcome = Outcome::unchanged;
        std::string bytes;
        std::filesystem::path path;
    };
    Look look(date::year_month_day day, Moment now, const DatasetLocator& locator);
    // Whether `look` would do more than find the file unchanged: no file is touched.
    bool due(date::year_month_day day, Moment now) const;

    // Logs a parse failure once per file and modification time; the stored time is kept, so the
    // file is not read again until it changes or the date does.
    void parse_failed(const std::filesystem::path& path, std::string_view error);
    void parse_succeeded() { failure_logged_.reset(); }
    // Forgets the date and time of the file last seen, so that the next look reads it again.
    void forget_file() {
        date_.reset();
        mtime_.reset();
    }

    const DayFileSource& source() const { return source_; }
    const std::optional<FileTime>& mtime() const { return mtime_; }
    const std::optional<date::year_month_day>& date() const { return date_; }
    const std::optional<Moment>& checked_at() const { return checked_at_; }

private:
    DayFileSource source_;
    std::optional<FileTime> mtime_;
    std::optional<date::year_month_day> date_;
    std::optional<Moment> checked_at_;
    std::optional<std::pair<std::filesystem::path, std::optional<FileTime>>> failure_logged_;
};

// A watcher and the parsed record of the date. `generation` changes whenever the record does, so
// work derived from it is redone only after a change.
template <class T>
class DayFileCache {
public:
    using Parser = Result<T> (*)(std::string_view);
    DayFileCache(DayFileSource source, Parser parse) : watcher_(std::move(source)), parse_(parse) {}

    // One look with its read and parse, done on a copy of the watcher: it touches nothing of the
    // cache, so it may run on a worker while the cache goes on serving its record.
    struct Reload {
        DayFileWatcher watcher;
        DayFileWatcher::Outcome outcome = DayFileWatcher::Outcome::unchanged;
        std::optional<T> value;  // the file's record when it was read and parsed
    };
    static Reload reload(DayFileWatcher watcher, Parser parse, date::year_month_day day, Moment now,
                         const DatasetLocator& locator) {
        auto look = watcher.look(day, now, locator);
        Reload out{std::move(watcher), look.outcome, std::nullopt};
        if (look.outcome != DayFileWatcher::Outcome::read) return out;
        auto parsed = parse(look.bytes);
        if (parsed) {
            out.value = std::move(*parsed);
            out.watcher.parse_succeeded();
        } else {
            out.watcher.parse_failed(look.path, parsed.error());
        }
        return out;
    }
    void apply(Reload reload) {
        watcher_ = std::move(reload.watcher);
        if (reload.outcome == DayFileWatcher::Outcome::unchanged) return;
        if (reload.value) {
            value_ = std::make_shared<const T>(std::move(*reload.value));
            ++generation_;
            return;
        }
        if (value_) {
            value_.reset();
            ++generation_;
        }
    }

    // Drops the record, and the watcher forgets the file it saw: the next look reads it again
    // even unchanged, as when the date shown leaves and comes back.
    void clear() {
        watcher_.forget_file();
        if (!value_) return;
        value_.reset();
        ++generation_;
    }

    void maybe_reload(date::year_month_day day, Moment now, const DatasetLocator& locator) {
        apply(reload(watcher_, parse_, day, now, locator));
    }
    bool due(date::year_month_day day, Moment now) const { return watcher_.due(day, now); }
    Parser parser() const { return parse_; }

    const T* get() const { return value_.get(); }
    // The record, shared with work that runs apart from the cache.
    std::shared_ptr<const T> shared() const { return value_; }
    std::uint64_t generation() const { return generation_; }
    const DayFileWatcher& watcher() const { return watcher_; }

private:
    DayFileWatcher watcher_;
    Parser parse_;
    std::shared_ptr<const T> value_;
    std::uint64_t generation_ = 0;
};

// The history entries of a date, from its saved page; read once per date.
class HistoryPageCache {
public:
    HistoryPageCache(bool enabled, std::string dir) : enabled_(enabled), dir_(std::move(dir)) {}

    void load(date::year_month_day day, const DatasetLocator& locator);

    // The page of a date read and parsed apart from the cache (it may run on a worker), then
    // taken in.
    struct Reload {
        date::year_month_day day;
        std::string text;
    };
    bool due(date::year_month_day day) const { return date_ != day; }
    static Reload reload(bool enabled, const std::string& dir, date::year_month_day day, const DatasetLocator& locator);
    void apply(Reload reload);
    // Drops the page and the date it was read for: it is read again when next asked for.
    void clear() {
        date_.reset();
        if (text_->empty()) return;
        text_ = empty_text();
        ++generation_;
    }
    bool enabled() const { return enabled_; }
    const std::string& dir() const { return dir_; }

    const std::string& text() const { return *text_; }
    // The page, shared with work that runs apart from the cache.
    std::shared_ptr<const std::string> shared_text() const { return text_; }
    const std::optional<date::year_month_day>& date() const { return date_; }
    std::uint64_t generation() const { return generation_; }

private:
    bool enabled_;
    static std::shared_ptr<const std::string> empty_text() { return std::make_shared<const std::string>(); }
    std::string dir_;
    std::shared_ptr<const std::string> text_ = empty_text();
    std::optional<date::year_month_day> date_;
    std::uint64_t generation_ = 0;
};

}  // namespace korvane::data

template <>
struct korvane::config::RecordInfo<korvane::data::DayOverrides> {
    using R = korvane::data::DayOverrides;
    static constexpr std::string_view name = "DayOverrides";
    static constexpr auto fields = std::make_tuple(
        field("yom_chabad_he", &R::yom_chabad_he), field("hayom_yom_he", &R::hayom_yom_he),
        field("hayom_yom_en", &R::hayom_yom_en), field("tehillim_he", &R::tehillim_he),
        field("shiurei_limud_he", &R::shiurei_limud_he), field("jewish_history_he", &R::jewish_history_he),
        field("daily_thought_he", &R::daily_thought_he), field("laws_and_customs_he", &R::laws_and_customs_he),
        field("mispalelim_he", &R::mispalelim_he), field("ticker_text", &R::ticker_text),
        field("bottom_status_he", &R::bottom_status_he));
};

template <>
struct korvane::config::RecordInfo<korvane::data::HayomYomDataset> {
    using R = korvane::data::HayomYomDataset;
    static constexpr std::string_view name = "HayomYomDataset";
    static constexpr auto fields =
        std::make_tuple(field("hayom_yom_he", &R::hayom_yom_he), field("hayom_yom_en", &R::hayom_yom_en));
};
