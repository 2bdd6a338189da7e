#pragma once

// The daily texts of the board: per-day override, then the Hayom Yom dataset, then the
// configured texts, each cleaned after the choice. Cleaning runs once per change of the day's
// files, not on every displayed second.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <date/date.h>

#include "config/presentation_sections.h"
#include "core/channel.h"
#include "data/dataset_paths.h"
#include "data/day_files.h"
#include "data/history_text.h"
#include "platform/hebrew_calendar.h"

namespace korvane::data {

// Chapters of Tehillim for a Hebrew day of the month in the monthly cycle; empty outside 1..30.
std::string tehillim_of_day(unsigned day, bool month_has_30_days);

// What the daily texts need of the Hebrew date of the local date.
struct HebrewDay {
    unsigned day = 0;                // day of the Hebrew month
    bool month_has_30_days = false;  // the calendar accepts day 30 of this month and year
    bool non_leap_adar = false;      // Adar of a 12-month year
    bool operator==(const HebrewDay&) const = default;
};

HebrewDay hebrew_day_of(const platform::HebrewDate& date);

struct DailyTexts {
    std::string yom_chabad_he;
    std::string hayom_yom_he;
    std::string hayom_yom_en;
    std::string tehillim_he;
    std::string shiurei_limud_he;
    std::string jewish_history_he;
    std::string jewish_history_day_raw;
    std::string daily_thought_he;
    std::string laws_and_customs_he;
    std::vector<std::string> mispalelim_he;
    bool operator==(const DailyTexts&) const = default;
};

// Chooses and cleans every daily text. Absent records count as not present.
DailyTexts select_daily_texts(const DayOverrides* overrides, const HayomYomDataset* dataset,
                              const config::ContentConfig& content, const HebrewDay& hebrew_day,
                              std::string_view day_raw_history, NavigationWarnings* warnings = nullptr);

// Where the day files are and whether each is used.
struct DayContentSettings {
    config::OverridesConfig overrides;
    config::DatasetsConfig datasets;
};

// Runs a job that reads the day's files. The board hands each to a worker (`day_file_worker`);
// without one the job runs at once, inside the call that needs it.
using DayFileJobs = std::function<void(std::move_only_function<void()>)>;
// One worker, shared by every provider given it: one read at a time, the newest job waiting
// behind it; a job given while another waits takes its place, and that one never runs.
DayFileJobs day_file_worker();

// The provider's per-day file state: the override file, the Hayom Yom file and the history page
// of the local date, and the daily texts derived from them.
class DayContent {
public:
    DayContent(const DayContentSettings& settings, config::ContentConfig content, DatasetLocator locator,
               DayFileJobs jobs = {});

    // Looks at the day files as due: the two TOML files at most every 5 s per date and at once on
    // a new date or a clock moved backwards, the history page once per date. With a worker the
    // files are read there, and until its result is in, the texts stay those read before; on a
    // new date the last date's records are dropped at once, so the configured texts show until
    // the new date's are in. With `hebrew_day`, texts that arrive are cleaned with their read.
    void refresh(date::year_month_day local_date, Moment now, std::optional<HebrewDay> hebrew_day = std::nullopt);
    // Takes in the result of a finished read; true when it changed what the day's files give, or
    // when it dropped a read started before the date last changed, which the next refresh redoes.
    bool poll();

    // The daily texts for the day refreshed last.
    const DailyTexts& texts(const HebrewDay& hebrew_day);

    // The override's ticker text when the day's file sets it (even empty).
    std::optional<std::string_view> ticker_override() const;
    // The input of the status line: the override's text, else the configured one.
    std::string_view status_text() const;

    // How often the texts were cleaned in `texts` rather than with a read.
    std::uint64_t cleaned_on_frame() const { return cleaned_on_frame_; }

    const DayFileCache<DayOverrides>& day_overrides() const { return overrides_; }
    const DayFileCache<HayomYomDataset>& hayom_yom_dataset() const { return hayom_yom_; }
    const HistoryPageCache& day_raw() const { return history_; }
    const DatasetLocator& locator() const { return locator_; }

private:
    struct Reads {
        std::uint64_t date_changes = 0;  // as counted when the read started
        std::optional<DayFileCache<DayOverrides>::Reload> overrides;
        std::optional<DayFileCache<HayomYomDataset>::Reload> hayom_yom;
        std::optional<HistoryPageCache::Reload> history;
        // The texts cleaned from what the read gives, for this Hebrew day.
        std::optional<std::pair<HebrewDay, DailyTexts>> texts;
        NavigationWarnings warnings;
    };
    bool apply(Reads reads);

    std::shared_ptr<const config::ContentConfig> content_;
    DatasetLocator locator_;
    DayFileJobs jobs_;
    DayFileCache<DayOverrides> overrides_;
    DayFileCache<HayomYomDataset> hayom_yom_;
    HistoryPageCache history_;
    OneshotReceiver<Reads> reading_;  // valid while a read is under way
    NavigationWarnings warnings_;

    struct Key {
        std::uint64_t overrides = 0, hayom_yom = 0, history = 0;
        HebrewDay hebrew_day;
        bool operator==(const Key&) const = default;
    };
    std::optional<Key> texts_key_;
    DailyTexts texts_;
    std::optional<date::year_month_day> records_date_;  // the date the records were read for
    std::uint64_t date_changes_ = 0;                    // how often records_date_ changed
    std::uint64_t cleaned_on_frame_ = 0;
};

}  // namespace korvane::data
