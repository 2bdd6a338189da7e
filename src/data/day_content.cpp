#include "data/daily_texts.h"

#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace korvane::data {

DayFileJobs day_file_worker() {
    // One worker's state for every provider that shares it: the job it runs, and the newest job
    // given meanwhile. A newer job takes the place of one still waiting, which is dropped unrun:
    // its provider was replaced, or its receiver sees a job ended without a result and asks
    // again when next due.
    struct Shared {
        std::mutex mutex;
        bool running = false;
        std::optional<std::move_only_function<void()>> waiting;
    };
    auto shared = std::make_shared<Shared>();
    return [shared](std::move_only_function<void()> job) {
        std::optional<std::move_only_function<void()>> dropped;
        {
            const std::lock_guard lock(shared->mutex);
            if (shared->running) {
                dropped = std::exchange(shared->waiting, std::move(job));
                return;
            }
            shared->running = true;
        }
        spawn_worker("day files", [shared, job = std::move(job)]() mutable {
            for (;;) {
                try {
                    job();
                } catch (const std::exception& e) {
                    detail::log_job_failure("korvane::data", std::string("the day files' read failed: ") + e.what());
                }
                const std::lock_guard lock(shared->mutex);
                if (!shared->waiting) {
                    shared->running = false;
                    return;
                }
                job = std::move(*shared->waiting);
                shared->waiting.reset();
            }
        });
    };
}

DayContent::DayContent(const DayContentSettings& settings, config::ContentConfig content, DatasetLocator locator,
                       DayFileJobs jobs)
    : content_(std::make_shared<const config::ContentConfig>(std::move(content))),
      locator_(std::move(locator)),
      jobs_(std::move(jobs)),
      overrides_(DayFileSource{settings.overrides.enabled, settings.overrides.dir, "overrides", "daily override"},
                 parse_day_overrides),
      hayom_yom_(DayFileSource{settings.datasets.hayom_yom_enabled, settings.datasets.hayom_yom_dir,
                               "hayom_yom_dataset", "hayom yom dataset"},
                 parse_hayom_yom_dataset),
      history_(settings.datasets.day_raw_enabled, settings.datasets.day_raw_dir) {}

void DayContent::refresh(date::year_month_day local_date, Moment now, std::optional<HebrewDay> hebrew_day) {
    // From the first frame of a new date the last date's texts are gone; a read started before
    // is dropped when it lands, even when the date is back by then (the test clock's keys), and
    // the files are read again as if never seen.
    if (records_date_ != local_date) {
        if (records_date_) {
            overrides_.clear();
            hayom_yom_.clear();
            history_.clear();
        }
        records_date_ = local_date;
        ++date_changes_;
    }
    // One read at a time: what falls due meanwhile is looked at once it is in.
    poll();
    if (reading_.valid()) return;
    const bool overrides = overrides_.due(local_date, now);
    const bool hayom_yom = hayom_yom_.due(local_date, now);
    const bool history = history_.due(local_date);
    if (!overrides && !hayom_yom && !history) return;

    // The job works on copies only: the provider may be gone before it ends.
    auto [sender, receiver] = oneshot_channel<Reads>();
    reading_ = std::move(receiver);
    std::optional<DayFileWatcher> overrides_watcher, hayom_yom_watcher;
    if (overrides) overrides_watcher = overrides_.watcher();
    if (hayom_yom) hayom_yom_watcher = hayom_yom_.watcher();
    std::optional<std::pair<bool, std::string>> history_source;
    if (history) history_source.emplace(history_.enabled(), history_.dir());
    // What the read does not replace, shared, so that the texts are cleaned on the worker too.
    auto kept_overrides = overrides_.shared();
    auto kept_hayom_yom = hayom_yom_.shared();
    auto kept_history = history_.shared_text();
    auto job = [sender = std::move(sender), overrides_watcher = std::move(overrides_watcher),
                overrides_parser = overrides_.parser(), hayom_yom_watcher = std::move(hayom_yom_watcher),
                hayom_yom_parser = hayom_yom_.parser(), history_source = std::move(history_source), locator = locator_,
                local_date, now, hebrew_day, date_changes = date_changes_, content = content_, warnings = warnings_,
                kept_overrides = std::move(kept_overrides), kept_hayom_yom = std::move(kept_hayom_yom),
                kept_history = std::move(kept_history)]() mutable {
        Reads reads;
        reads.date_changes = date_changes;
        if (overrides_watcher)
            reads.overrides = DayFileCache<DayOverrides>::reload(std::move(*overrides_watcher), overrides_parser,
                                                                 local_date, now, locator);
        if (hayom_yom_watcher)
            reads.hayom_yom = DayFileCache<HayomYomDataset>::reload(std::move(*hayom_yom_watcher), hayom_yom_parser,
                                                                    local_date, now, locator);
        if (history_source)
            reads.history =
                HistoryPageCache::reload(history_source->first, history_source->second, local_date, locator);
        using Outcome = DayFileWatcher::Outcome;
        const bool overrides_changed = reads.overrides && reads.overrides->outcome != Outcome::unchanged;
        const bool hayom_yom_changed = reads.hayom_yom && reads.hayom_yom->outcome != Outcome::unchanged;
        if (hebrew_day && (overrides_changed || hayom_yom_changed || reads.history)) {
            const DayOverrides* ov = overrides_changed ? (reads.overrides->value ? &*reads.overrides->value : nullptr)
                                                       : kept_overrides.get();
            const HayomYomDataset* ds = hayom_yom_changed
                                            ? (reads.hayom_yom->value ? &*reads.hayom_yom->value : nullptr)
                                            : kept_hayom_yom.get();
            const std::string& page = reads.history ? reads.history->text : *kept_history;
            reads.warnings = std::move(warnings);
            reads.texts.emplace(*hebrew_day, select_daily_texts(ov, ds, *content, *hebrew_day, page, &reads.warnings));
        }
        sender.send(std::move(reads));
    };
    if (jobs_)
        jobs_(std::move(job));
    else
        job();
    poll();
}

bool DayContent::poll() {
    if (!reading_.valid()) return false;
    auto received = reading_.try_recv();
    if (received.status == RecvStatus::empty) return false;
    // A job that ended without a result is tried again when next due.
    reading_ = {};
    if (!received.value) return false;
    // A read started before the date shown last changed is dropped: the next refresh reads the
    // files again, so it is asked for even where the shown second stands still.
    if (received.value->date_changes != date_changes_) return true;
    return apply(std::move(*received.value));
}

bool DayContent::apply(Reads reads) {
    const Key before{overrides_.generation(), hayom_yom_.generation(), history_.generation(), {}};
    if (reads.overrides) overrides_.apply(std::move(*reads.overrides));
    if (reads.hayom_yom) hayom_yom_.apply(std::move(*reads.hayom_yom));
    if (reads.history) history_.apply(std::move(*reads.history));
    const Key after{overrides_.generation(), hayom_yom_.generation(), history_.generation(), {}};
    if (reads.texts) {
        warnings_ = std::move(reads.warnings);
        texts_ = std::move(reads.texts->second);
        texts_key_ = Key{after.overrides, after.hayom_yom, after.history, reads.texts->first};
    }
    return before != after;
}

const DailyTexts& DayContent::texts(const HebrewDay& hebrew_day) {
    Key key{overrides_.generation(), hayom_yom_.generation(), history_.generation(), hebrew_day};
    if (texts_key_ != key) {
        texts_ =
            select_daily_texts(overrides_.get(), hayom_yom_.get(), *content_, hebrew_day, history_.text(), &warnings_);
        texts_key_ = key;
        ++cleaned_on_frame_;
    }
    return texts_;
}

std::optional<std::string_view> DayContent::ticker_override() const {
    if (const auto* ov = overrides_.get(); ov && ov->ticker_text) return *ov->ticker_text;
    return std::nullopt;
}

std::string_view DayContent::status_text() const {
    if (const auto* ov = overrides_.get(); ov && ov->bottom_status_he) return *ov->bottom_status_he;
    return content_->bottom_status_he;
}

}  // namespace korvane::data
