#include "app/display_clock.h"

#include <algorithm>
#include <limits>

namespace korvane::app {

namespace {

using std::chrono::nanoseconds;
using std::chrono::seconds;

using std::chrono::microseconds;

// The display moment keeps to the civil years 1 to 9999, whatever the 32-bit day offset asks.
constexpr std::int64_t kFirstSecond =
    date::sys_seconds{date::sys_days{date::year{1} / 1 / 1}}.time_since_epoch().count();
constexpr std::int64_t kLastSecond =
    date::sys_seconds{date::sys_days{date::year{10000} / 1 / 1}}.time_since_epoch().count() - 1;

// `nanos` is the fraction of the second, which the moment keeps to the microsecond.
data::Moment moment_of(std::int64_t second, std::int64_t nanos) {
    if (second < kFirstSecond) return data::Moment{seconds{kFirstSecond}};
    if (second > kLastSecond) return data::Moment{seconds{kLastSecond} + microseconds{999'999}};
    return data::Moment{seconds{second} + std::chrono::floor<microseconds>(nanoseconds{nanos})};
}

// The UTC second of a local second when it exists once or twice (the earlier of two); none for a
// local time that the clocks skip. The board's own rules, which keep daylight saving after 2037.
std::optional<std::int64_t> resolve_local(const data::Zone& zone, std::int64_t local_second) {
    const auto instant = zone.earlier_instant(date::local_seconds{seconds{local_second}});
    if (!instant) return std::nullopt;
    return instant->time_since_epoch().count();
}

}  // namespace

Clocks Clocks::system() {
    return {[] { return std::chrono::system_clock::now(); }, [] { return std::chrono::steady_clock::now(); }};
}

void TestClock::shift_days(std::int64_t days) {
    const std::int64_t shifted =
        std::clamp<std::int64_t>(std::int64_t{day_offset} + days, std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max());
    day_offset = static_cast<std::int32_t>(shifted);
}

void TestClock::reset() {
    day_offset = 0;
    time_override.reset();
    time_text.clear();
}

data::Moment display_moment(std::chrono::system_clock::time_point real, const TestClock& clock,
                            const data::Zone& zone) {
    const auto real_ns = std::chrono::time_point_cast<nanoseconds>(real);
    const auto real_second = std::chrono::floor<seconds>(real_ns);
    const std::int64_t real_s = real_second.time_since_epoch().count();
    const std::int64_t real_frac = (real_ns - real_second).count();
    constexpr std::int64_t kDay = 86'400;

    if (!clock.time_override) {
        if (clock.day_offset == 0) return moment_of(real_s, real_frac);
        return moment_of(real_s + std::int64_t{clock.day_offset} * kDay, real_frac);
    }

    const auto local = zone.to_local(moment_of(real_s, real_frac));
    const std::int64_t local_day = date::floor<date::days>(local).time_since_epoch().count();
    const auto override_ns = std::clamp(*clock.time_override, nanoseconds{0}, nanoseconds{kDay * 1'000'000'000 - 1});
    const std::int64_t override_s = std::chrono::floor<seconds>(override_ns).count();
    const std::int64_t override_frac = (override_ns - seconds{override_s}).count();
    // Kept a day inside the representable span before the zone sees it; the result is clamped again.
    const std::int64_t local_s =
        std::clamp((local_day + clock.day_offset) * kDay + override_s, kFirstSecond + kDay, kLastSecond - kDay);

    if (auto utc = resolve_local(zone, local_s)) return moment_of(*utc, override_frac);
    if (auto utc = resolve_local(zone, local_s + 3600)) return moment_of(*utc, override_frac);
    return moment_of(local_s, override_frac);
}

std::int64_t display_second(data::Moment moment) {
    return std::chrono::floor<seconds>(moment).time_since_epoch().count();
}

std::optional<data::TimeOfDay> shema_row_time(const data::DisplayData& data) {
    // The zmanim rows come in one fixed order whatever the board's language, so the row is
    // known by its place, never by its text.
    constexpr std::size_t kZmanimRows = 10;
    constexpr std::size_t kLatestShemaRow = 3;
    if (data.zmanim.size() != kZmanimRows) return std::nullopt;
    return data.zmanim[kLatestShemaRow].time;
}

}  // namespace korvane::app
