#include "data/config_provider.h"

#include <utility>

#include "core/log.h"
#include "core/unicode.h"
#include "data/hebrew_dates.h"
#include "data/time_lists.h"
#include "data/zmanim.h"
#include "schedule/service_times.h"

namespace korvane::data {

ConfigProvider::ConfigProvider(config::AppConfig config, std::optional<std::filesystem::path> config_path)
    : config_(std::move(config)) {
    auto logger = log::get("korvane::data");
    for (const auto& problem : config_.validation_errors()) {
        logger->warn("configuration validation: {}", problem);
    }
    time_zone_ = Zone::configured_or_local(config_.timezone);
    if (config_path && config_path->has_parent_path()) config_dir_ = config_path->parent_path();
}

DisplayData ConfigProvider::get(Moment now, std::string ticker_text) {
    DisplayData d;
    const auto& cfg = config_;
    const auto language = cfg.ui.language;

    // 1. The weather step goes here: while the forecast is on, its line takes the place of the
    // ticker text passed in.
    std::string base_ticker = std::move(ticker_text);

    // 2. Local now, with the offset in force at this very instant.
    const LocalMoment local = time_zone_.split(now);

    // 3. The clock.
    d.current_time_text = time_text_hms_ampm(local.time_of_day);

    // 4. and 5. Sun and the Shema countdown.
    const auto sun = sun_times(cfg.location, local.date, time_zone_);
    if (sun) d.sof_zman_ksh_countdown = shema_countdown(*sun, cfg.alerts, now);

    // 6. and 7. Weekday and civil date.
    d.weekday_en = weekday_name_en(local.weekday);
    d.weekday_he = weekday_name_he(local.weekday);
    d.civil_date = civil_date_text(local.date);

    // 8. Friday and Saturday lines (candle lighting, end of Shabbos) go here.

    // 9. to 11. The three time lists, each with its next row marked.
    if (sun) d.zmanim = zmanim_rows(*sun, cfg.zmanim, language);
    mark_next(d.zmanim, local.time_of_day);
    std::optional<schedule::LocalSunTimes> local_sun;
    if (sun) local_sun = sun->local();
    d.tefillos = tefillah_rows(schedule::build_service_times(cfg, local.date, local_sun), language);
    mark_next(d.tefillos, local.time_of_day);
    d.classes = class_rows(cfg.classes);
    mark_next(d.classes, local.time_of_day);

    // 12. The Hebrew date of the local civil date; the Shabbos Mevarchim line follows it.
    d.hebrew_date_he = hebrew_date_text(date::local_days{local.date}, time_zone_.tz());

    // 13. to 15. The per-day override file, the Hayom Yom file and the history page are
    // refreshed here (at most every 5 s, and at once when the local date changes).

    // 16. Holidays, readings, Rosh Chodesh lines, the coming event, Pirkei Avot, the seasonal
    // insertions and the status line go here.

    // 17. The daily texts go here.

    // 18. The ticker line; a day override's ticker text will take the base text's place.
    std::vector<std::string> messages;
    if (!sun) messages.push_back("Configuration error: " + sun.error());
    d.ticker_text = compose_ticker_line(std::move(base_ticker), messages);

    // 19. Assembly.
    d.hayom_yom_title_he = "היום יום";
    d.hayom_yom_title_en = "HAYOM YOM";
    d.show_jewish_history_panel = cfg.content.show_jewish_history_panel;
    d.show_daily_thought_panel = cfg.content.show_daily_thought_panel;
    d.show_laws_and_customs_panel = cfg.content.show_laws_and_customs_panel;
    return d;
}

std::string compose_ticker_line(std::string ticker_text, const std::vector<std::string>& messages) {
    if (messages.empty()) return ticker_text;
    std::string line;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (i > 0) line += " | ";
        line += messages[i];
    }
    if (!is_blank(ticker_text)) {
        line += " | ";
        line += ticker_text;
    }
    return line;
}

}  // namespace korvane::data
