#include "data/config_provider.h"

#include <utility>

#include "core/log.h"
#include "core/unicode.h"
#include "data/calendar_lines.h"
#include "data/hebrew_dates.h"
#include "data/shabbos_times.h"
#include "data/status_line.h"
#include "data/time_lists.h"
#include "data/zmanim.h"
#include "schedule/service_times.h"

namespace korvane::data {

ConfigProvider::ConfigProvider(config::AppConfig config, std::optional<std::filesystem::path> config_path,
                               std::string weather_api_origin, DayFileJobs day_file_jobs)
    : config_(std::move(config)),
      day_content_(DayContentSettings{config_.overrides, config_.datasets}, config_.content,
                   DatasetLocator{config_dir_of(config_path)}, std::move(day_file_jobs)) {
    auto logger = log::get("korvane::data");
    for (const auto& problem : config_.validation_errors()) {
        logger->warn("configuration validation: {}", problem);
    }
    time_zone_ = Zone::configured_or_local(config_.timezone);
    // A bare file name has an empty parent: the working directory.
    if (config_path) config_dir_ = config_path->parent_path();

    // A configured zone shows its abbreviation in the forecast's update time, the system's local
    // zone its numeric offset.
    const bool zone_configured = config_.timezone && Zone::named(*config_.timezone);
    weather::WeatherSetup weather;
    weather.config_dir = config_dir_;
    weather.refresh_minutes = config_.weather.refresh_minutes;
    weather.request.zone = {time_zone_.rules(), !zone_configured};
    weather.request.user_agent = config_.weather.user_agent;
    weather.request.max_periods = config_.weather.max_periods;
    weather.request.latitude = config_.location.latitude;
    weather.request.longitude = config_.location.longitude;
    weather.request.api_origin = std::move(weather_api_origin);
    weather_.emplace(std::move(weather));
}

DisplayData ConfigProvider::get(Moment now, std::string ticker_text) {
    DisplayData d;
    const auto& cfg = config_;
    const auto language = cfg.ui.language;

    // 1. Weather: while the forecast is on, its line takes the place of the ticker text.
    std::string base_ticker = cfg.weather.enabled ? weather_->ticker_line(now) : std::move(ticker_text);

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

    // 8. Friday's candle lighting and Saturday's end of Shabbos, from the local sunset.
    const bool english = language == config::DisplayLanguage::english;
    auto shabbos = shabbos_times(local.date, sun ? std::optional(sun->sunset.local()) : std::nullopt,
                                 cfg.zmanim.candle_lighting_minutes_before_sunset,
                                 cfg.zmanim.motzaei_shabbat_minutes_after_sunset, english);
    d.candle_lighting_text = std::move(shabbos.candle_lighting_text);
    d.motzaei_shabbat_text = std::move(shabbos.motzaei_shabbat_text);

    // 9. to 11. The three time lists, each with its next row marked.
    if (sun) d.zmanim = zmanim_rows(*sun, cfg.zmanim, language);
    mark_next(d.zmanim, local.time_of_day);
    std::optional<schedule::LocalSunTimes> local_sun;
    if (sun) local_sun = sun->local();
    d.tefillos = tefillah_rows(schedule::build_service_times(cfg, local.date, local_sun), language);
    mark_next(d.tefillos, local.time_of_day);
    d.classes = class_rows(cfg.classes);
    mark_next(d.classes, local.time_of_day);

    // 12. The Hebrew date of the local civil date and the Shabbos Mevarchim line. The calendar
    // lines are pure, so all of them are computed here once and the rest placed at step 16.
    const auto hebrew = hebrew_date_for_local_date(date::local_days{local.date}, time_zone_.tz());
    d.hebrew_date_he = hebrew_date_text(hebrew);
    auto lines = calendar_lines(local.date, time_zone_, cfg.location.israel);
    d.shabbos_mevarchim_he = std::move(lines.shabbos_mevarchim_he);

    // 13. to 15. The per-day override file and the Hayom Yom file (at most every 5 s, at once on
    // a new date), and the history page (once per date); the board reads them on a worker and
    // goes on with the texts it has until they are in.
    day_content_.refresh(local.date, now, hebrew_day_of(hebrew));

    // 16. Readings, the festival line, Rosh Chodesh, the coming event, Pirkei Avot, and the
    // status line: the season's insertions, the owner's text (the day override's, even empty,
    // else the configured one) and the molad line.
    d.parsha_he = std::move(lines.parsha_he);
    d.holidays_he = std::move(lines.holidays_he);
    d.rosh_chodesh_days_he = std::move(lines.rosh_chodesh_days_he);
    d.upcoming_event_he = std::move(lines.upcoming_event_he);
    d.pirkei_avot_text = pirkei_avot_text(local.date, cfg.location.israel, english);
    d.bottom_status_he =
        bottom_status_he(local.date, hebrew, cfg.location.israel, day_content_.status_text(), lines.molad_he);

    // 17. The daily texts, cleaned once per change of the day's files.
    const DailyTexts& texts = day_content_.texts(hebrew_day_of(hebrew));
    d.yom_chabad_he = texts.yom_chabad_he;
    d.hayom_yom_he = texts.hayom_yom_he;
    d.hayom_yom_en = texts.hayom_yom_en;
    d.tehillim_he = texts.tehillim_he;
    d.shiurei_limud_he = texts.shiurei_limud_he;
    d.jewish_history_he = texts.jewish_history_he;
    d.jewish_history_day_raw = texts.jewish_history_day_raw;
    d.daily_thought_he = texts.daily_thought_he;
    d.laws_and_customs_he = texts.laws_and_customs_he;
    d.mispalelim_he = texts.mispalelim_he;

    // 18. The ticker line; a day override's ticker text, even empty, takes the base text's place.
    if (auto day_ticker = day_content_.ticker_override()) base_ticker = std::string(*day_ticker);
    std::vector<std::string> messages;
    if (!sun) messages.push_back("Configuration error: " + sun.error());
    if (auto coverage = dataset_coverage_warning(local.date)) messages.push_back(std::move(*coverage));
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
