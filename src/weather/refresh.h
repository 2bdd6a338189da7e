#pragma once

// The weather state a day data provider owns: the last good line, its cache file beside the
// configuration, the one fetch in flight and when the last one started. Polled once a second on
// the user-interface thread; it never waits for a fetch, nor for the cache's flush to disk, which
// the fetch's worker makes before it hands the line over.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/channel.h"
#include "core/file.h"
#include "core/moment.h"
#include "core/result.h"
#include "weather/fetch.h"

namespace korvane::weather {

using korvane::Moment;

inline constexpr std::string_view weather_unavailable_text = "Weather temporarily unavailable";
inline constexpr std::string_view weather_cache_file_name = ".weather-cache.txt";
// The start of its temporary files' names; each write adds a fresh suffix.
inline constexpr std::string_view weather_cache_temporary_name = ".weather-cache.txt.tmp";

// What the forecast is doing, for the System Status window.
enum class WeatherStatus { never_fetched, fetching, failed, active };

struct WeatherStatusReport {
    WeatherStatus status = WeatherStatus::never_fetched;
    std::string last_error;            // the last failed fetch's text; empty after a good one
    std::optional<Moment> last_fetch;  // start of the last fetch
    bool has_line = false;             // a forecast line is shown (from a fetch or the cache)
    bool operator==(const WeatherStatusReport&) const = default;
};

// Blocking; runs on the worker thread. Tests replace it.
using WeatherFetcher = std::function<Result<std::string>(const WeatherRequest&)>;

struct WeatherSetup {
    std::optional<std::filesystem::path> config_dir;  // none: no cache file
    WeatherRequest request;
    std::uint64_t refresh_minutes = 30;
    WeatherFetcher fetcher;             // empty: fetch_nws_ticker
    const FileOps* file_ops = nullptr;  // null: the real system calls
};

// Reads the cache file of a configuration folder: its text trimmed, none when it is missing,
// unreadable, no regular file of at most 8 MiB (logged), not UTF-8 or blank.
std::optional<std::string> load_weather_cache(const std::filesystem::path& config_dir);

// Removes the temporary files that writes of the cache cut short (a kill) left in a
// configuration folder; for the start, before the first fetch.
void remove_stale_cache_temporary_files(const std::filesystem::path& config_dir);

class WeatherState {
public:
    // Loads the cache file, so the last forecast shows before the first fetch answers.
    explicit WeatherState(WeatherSetup setup);

    // The step of the per-second update while the forecast is switched on: takes a finished
    // fetch's outcome, starts a fetch when one is due, and returns the line to show.
    std::string ticker_line(Moment now);
    // Only the first part of that step: takes a finished fetch's outcome, if there is one.
    void collect();

    const std::optional<std::string>& text() const { return text_; }
    std::optional<Moment> last_fetch() const { return last_fetch_; }
    bool fetch_in_flight() const { return in_flight_; }
    WeatherStatusReport status() const;

private:
    bool due(Moment now) const;
    void spawn_fetch(Moment now);

    WeatherSetup setup_;
    // The fetch's worker saves the cache only while the state it fetched for is there.
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
    std::optional<std::string> text_;
    std::optional<Moment> last_fetch_;
    bool in_flight_ = false;
    std::optional<OneshotReceiver<Result<std::string>>> receiver_;
    bool fetched_ = false;  // a fetch has ended, well or not
    std::string last_error_;
};

}  // namespace korvane::weather
