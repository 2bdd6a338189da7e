#include "weather/refresh.h"

#include <cerrno>
#include <system_error>

#include "core/log.h"
#include "core/unicode.h"
#include "weather/forecast.h"

namespace korvane::weather {

namespace {

// Ticks of the display clock's moment in one minute.
constexpr std::uint64_t ticks_per_minute =
    std::chrono::duration_cast<Moment::duration>(std::chrono::minutes(1)).count();

std::shared_ptr<spdlog::logger> logger() {
    return log::get("korvane::data");
}

// An error text may quote the service's answer; its line breaks and other control characters
// become spaces so that an answer cannot forge log lines.
std::string one_log_line(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return out;
}

void save_cache(const std::filesystem::path& folder, const std::string& line, const FileOps& ops) {
    std::error_code ec;
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    Result<void> saved =
        ec ? fail(os_error_text(ec.value()))
           : replace_file_via(folder / weather_cache_file_name, folder / weather_cache_temporary_name, line, 0644, ops);
    if (!saved) logger()->warn("unable to save weather cache: {}", saved.error());
}

}  // namespace

void remove_stale_cache_temporary_files(const std::filesystem::path& config_dir) {
    for (const auto& removed : remove_temporary_files(config_dir, {config_dir / weather_cache_temporary_name}))
        logger()->info("removed the stale temporary file {}", removed.string());
}

std::optional<std::string> load_weather_cache(const std::filesystem::path& config_dir) {
    const auto path = config_dir / weather_cache_file_name;
    auto bytes = read_file_errno(path, data_file_limit_bytes);
    if (!bytes) {
        // Said when the cache's place holds something that is refused unread; missing is usual.
        if (bytes.error() == not_a_regular_file || bytes.error() == EFBIG)
            logger()->warn("failed reading weather cache {}: {}", path.string(), os_error_text(bytes.error()));
        return std::nullopt;
    }
    if (!check_utf8(*bytes)) return std::nullopt;
    auto text = trim(*bytes);
    if (text.empty()) return std::nullopt;
    return excerpt(text, max_forecast_line_bytes);
}

WeatherState::WeatherState(WeatherSetup setup) : setup_(std::move(setup)) {
    if (!setup_.fetcher) setup_.fetcher = fetch_nws_ticker;
    if (setup_.config_dir) text_ = load_weather_cache(*setup_.config_dir);
}

std::string WeatherState::ticker_line(Moment now) {
    collect();
    if (!in_flight_ && due(now)) spawn_fetch(now);
    return text_ ? *text_ : std::string(weather_unavailable_text);
}

WeatherStatusReport WeatherState::status() const {
    WeatherStatusReport report;
    report.last_fetch = last_fetch_;
    report.has_line = text_.has_value();
    report.last_error = last_error_;
    if (in_flight_) {
        report.status = WeatherStatus::fetching;
    } else if (!fetched_) {
        report.status = WeatherStatus::never_fetched;
    } else {
        report.status = last_error_.empty() ? WeatherStatus::active : WeatherStatus::failed;
    }
    return report;
}

void WeatherState::collect() {
    if (!receiver_) return;
    auto received = receiver_->try_recv();
    if (received.status == RecvStatus::empty) return;
    in_flight_ = false;
    receiver_.reset();
    fetched_ = true;
    if (received.status == RecvStatus::disconnected) {
        // The worker ended without an answer; the next attempt follows the usual interval.
        last_error_ = "the weather worker ended without an answer";
        return;
    }
    auto& outcome = *received.value;
    if (!outcome) {
        last_error_ = outcome.error();
        logger()->warn("weather fetch failed: {}", one_log_line(outcome.error()));
        return;
    }
    last_error_.clear();
    text_ = std::move(*outcome);
}

bool WeatherState::due(Moment now) const {
    if (!last_fetch_) return true;
    // A display clock moved back past the last start (the test clock) makes a refresh due at once.
    if (now < *last_fetch_) return true;
    // Unsigned arithmetic keeps the difference exact across the whole range of moments, and a
    // huge refresh interval simply never falls due instead of overflowing.
    const auto elapsed = static_cast<std::uint64_t>(now.time_since_epoch().count()) -
                         static_cast<std::uint64_t>(last_fetch_->time_since_epoch().count());
    return elapsed / ticks_per_minute >= setup_.refresh_minutes;
}

void WeatherState::spawn_fetch(Moment now) {
    last_fetch_ = now;
    auto [sender, receiver] = oneshot_channel<Result<std::string>>();
    receiver_ = std::move(receiver);
    in_flight_ = true;
    // The new line is saved here, before it is handed over: the flush to disk can take longer than
    // a frame. A provider that has gone away dropped its receiver; its outcome is then discarded
    // unsaved.
    spawn_worker("weather", [fetcher = setup_.fetcher, request = setup_.request, folder = setup_.config_dir,
                             ops = setup_.file_ops ? *setup_.file_ops : FileOps::real(),
                             alive = std::weak_ptr<const bool>(alive_), sender = std::move(sender)]() mutable {
        Result<std::string> outcome = fetcher(request);
        if (outcome && outcome->size() > max_forecast_line_bytes) outcome = excerpt(*outcome, max_forecast_line_bytes);
        if (outcome && folder && !alive.expired()) save_cache(*folder, *outcome, ops);
        sender.send(std::move(outcome));
    });
}

}  // namespace korvane::weather
