#include "data/daily_texts.h"

namespace korvane::data {

DayContent::DayContent(const DayContentSettings& settings, config::ContentConfig content, DatasetLocator locator)
    : content_(std::move(content)),
      locator_(std::move(locator)),
      overrides_(DayFileSource{settings.overrides.enabled, settings.overrides.dir, "overrides", "daily override"},
                 parse_day_overrides),
      hayom_yom_(DayFileSource{settings.datasets.hayom_yom_enabled, settings.datasets.hayom_yom_dir,
                               "hayom_yom_dataset", "hayom yom dataset"},
                 parse_hayom_yom_dataset),
      history_(settings.datasets.day_raw_enabled, settings.datasets.day_raw_dir) {}

void DayContent::refresh(date::year_month_day local_date, Moment now) {
    overrides_.maybe_reload(local_date, now, locator_);
    hayom_yom_.maybe_reload(local_date, now, locator_);
    history_.load(local_date, locator_);
}

const DailyTexts& DayContent::texts(const HebrewDay& hebrew_day) {
    Key key{overrides_.generation(), hayom_yom_.generation(), history_.generation(), hebrew_day};
    if (texts_key_ != key) {
        texts_ =
            select_daily_texts(overrides_.get(), hayom_yom_.get(), content_, hebrew_day, history_.text(), &warnings_);
        texts_key_ = key;
    }
    return texts_;
}

std::optional<std::string_view> DayContent::ticker_override() const {
    if (const auto* ov = overrides_.get(); ov && ov->ticker_text) return *ov->ticker_text;
    return std::nullopt;
}

std::string_view DayContent::status_text() const {
    if (const auto* ov = overrides_.get(); ov && ov->bottom_status_he) return *ov->bottom_status_he;
    return content_.bottom_status_he;
}

}  // namespace korvane::data
