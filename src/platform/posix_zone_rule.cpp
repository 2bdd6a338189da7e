/*
 * Turns a POSIX TZ string into a rule and tells which offset from UTC holds at an instant.
 * tzif_footer cuts the string out of a zone file's bytes, and parse_posix_zone_rule walks it once,
 * left to right, with a single Reader. offset_at then dates the rule's two changes in the years
 * around the instant and takes the latest one that has passed. Malformed text yields an empty
 * optional.
 */
#include "platform/posix_zone_rule.h"

#include <array>
#include <cctype>
#include <string>

namespace korvane::platform {

namespace {

using std::chrono::seconds;

// A cursor that never moves back. take() advances only on a match, but the longer reads do not
// rewind when they fail, so a caller must then give up the whole parse.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}
    bool done() const { return pos_ == text_.size(); }
    bool take(char c) {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }

    // A zone abbreviation: three or more letters, or anything between < and > (kept without them).
    bool name(std::string* out = nullptr) {
        if (take('<')) {
            const auto close = text_.find('>', pos_);
            // The search starts at pos_, so close is never before it and the subtraction cannot
            // wrap; "<>" is refused as empty.
            if (close == std::string_view::npos || close - pos_ < 1) return false;
            if (out) *out = std::string(text_.substr(pos_, close - pos_));
            pos_ = close + 1;
            return true;
        }
        const auto start = pos_;
        while (pos_ < text_.size() && std::isalpha(static_cast<unsigned char>(text_[pos_]))) ++pos_;
        if (out) *out = std::string(text_.substr(start, pos_ - start));
        return pos_ - start >= 3;
    }

    std::optional<unsigned> number(unsigned max) {
        const auto start = pos_;
        unsigned value = 0;
        // Stopping at four digits keeps value at 9999 or below, so it cannot overflow; a fifth
        // digit stays unread for the next step.
        while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_])) && pos_ - start < 4) {
            value = value * 10 + static_cast<unsigned>(text_[pos_] - '0');
            ++pos_;
        }
        if (pos_ == start || value > max) return std::nullopt;
        return value;
    }

    // [+-]hh[:mm[:ss]], hours up to 167 as the extended form allows.
    std::optional<seconds> duration() {
        int sign = 1;
        if (take('-')) {
            sign = -1;
        } else {
            take('+');
        }
        const auto h = number(167);
        if (!h) return std::nullopt;
        long total = static_cast<long>(*h) * 3600;
        if (take(':')) {
            const auto m = number(59);
            if (!m) return std::nullopt;
            total += static_cast<long>(*m) * 60;
            if (take(':')) {
                const auto s = number(59);
                if (!s) return std::nullopt;
                total += *s;
            }
        }
        // The sign covers the minutes and seconds too: "-3:30" gives -(10800 + 1800) = -12600
        // seconds.
        return seconds{sign * total};
    }

    std::optional<PosixZoneRule::Change> change() {
        PosixZoneRule::Change c;
        using Form = PosixZoneRule::Change::Form;
        if (take('M')) {
            const auto month = number(12);
            if (!month || *month < 1 || !take('.')) return std::nullopt;
            const auto week = number(5);
            if (!week || *week < 1 || !take('.')) return std::nullopt;
            const auto weekday = number(6);
            if (!weekday) return std::nullopt;
            c.form = Form::month_week_day;
            c.month = *month;
            c.week = *week;
            c.weekday = *weekday;
        } else if (take('J')) {
            const auto day = number(365);
            if (!day || *day < 1) return std::nullopt;
            c.form = Form::julian;
            c.day = *day;
        } else {
            const auto day = number(365);
            if (!day) return std::nullopt;
            c.form = Form::zero_based;
            c.day = *day;
        }
        if (take('/')) {
            const auto time = duration();
            if (!time) return std::nullopt;
            c.time = *time;
        }
        return c;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

bool is_leap(date::year y) {
    return y.is_leap();
}

// The local date on which a change falls in that year.
date::sys_days change_day(const PosixZoneRule::Change& c, date::year y) {
    using Form = PosixZoneRule::Change::Form;
    switch (c.form) {
        case Form::month_week_day: {
            const date::weekday wd{c.weekday};
            // A month may lack a fifth such weekday, so 5 picks the last one, be it the fourth or
            // the fifth.
            if (c.week == 5) return date::sys_days{y / date::month{c.month} / wd[date::last]};
            return date::sys_days{y / date::month{c.month} / wd[c.week]};
        }
        case Form::julian: {
            // Jn never counts 29 February: day 60 is always 1 March.
            const auto jan1 = date::sys_days{y / 1 / 1};
            // J60 adds 59 days in 2023 (31 + 28) and 60 in 2024 (31 + 29).
            const unsigned skip = (is_leap(y) && c.day >= 60) ? 1 : 0;
            return jan1 + date::days{c.day - 1 + skip};
        }
        // Here 29 February counts: day 59 is that date in a leap year and 1 March otherwise.
        case Form::zero_based: break;
    }
    return date::sys_days{y / 1 / 1} + date::days{c.day};
}

}  // namespace

std::chrono::seconds PosixZoneRule::offset_at(date::sys_seconds instant) const {
    if (!daylight_offset) return standard_offset;
    const auto utc_year = date::year_month_day{date::floor<date::days>(instant)}.year();
    // The last change at or before the instant decides; the year before covers the turn of a
    // year in zones where daylight saving spans New Year.
    std::optional<date::sys_seconds> latest;
    seconds offset = standard_offset;
    // The year after is needed too: a change at 02:00 on 1 January in a zone ten hours east falls
    // at 16:00 UTC on 31 December.
    for (int dy = -1; dy <= 1; ++dy) {
        const date::year y = utc_year + date::years{dy};
        // Each change is written in the local time in force just before it, so that offset is
        // subtracted to reach UTC. For EST5EDT a start at 02:00 is 07:00 UTC and an end at 02:00
        // is 06:00 UTC.
        const auto begins = change_day(start, y) + start.time - standard_offset;
        const auto ends = change_day(end, y) + end.time - *daylight_offset;
        for (const auto& [at, after] : {std::pair{begins, *daylight_offset}, std::pair{ends, standard_offset}}) {
            if (at <= instant && (!latest || at > *latest)) {
                latest = at;
                offset = after;
            }
        }
    }
    return offset;
}

std::optional<PosixZoneRule> parse_posix_zone_rule(std::string_view text) {
    Reader r(text);
    PosixZoneRule rule;
    if (!r.name(&rule.standard_name)) return std::nullopt;
    const auto std_west = r.duration();
    if (!std_west) return std::nullopt;
    // POSIX counts hours west as positive, so "EST5" reads as 18000 and is stored as -18000.
    rule.standard_offset = -*std_west;
    if (r.done()) return rule;
    if (!r.name(&rule.daylight_name)) return std::nullopt;
    rule.daylight_offset = rule.standard_offset + std::chrono::hours{1};
    // At the end peek() gives a null character, which also differs from a comma, hence the done()
    // check.
    if (r.peek() != ',' && !r.done()) {
        const auto dst_west = r.duration();
        if (!dst_west) return std::nullopt;
        rule.daylight_offset = -*dst_west;
    }
    // Without dates POSIX leaves the changes to the implementation; the US rule is the usual one.
    if (r.done()) {
        rule.start = {PosixZoneRule::Change::Form::month_week_day, 3, 2, 0, 0, seconds{7200}};
        rule.end = {PosixZoneRule::Change::Form::month_week_day, 11, 1, 0, 0, seconds{7200}};
        return rule;
    }
    if (!r.take(',')) return std::nullopt;
    const auto start = r.change();
    if (!start || !r.take(',')) return std::nullopt;
    const auto end = r.change();
    if (!end || !r.done()) return std::nullopt;
    rule.start = *start;
    rule.end = *end;
    return rule;
}

std::optional<std::string_view> tzif_footer(std::string_view file) {
    // The size is tested first so that file[4], the version byte, exists; version 1 files hold a
    // null there, which is below '2'.
    if (file.size() < 6 || !file.starts_with("TZif") || file[4] < '2') return std::nullopt;
    if (!file.ends_with('\n')) return std::nullopt;
    // With the final newline gone, rfind lands on the one that opens the footer. An empty footer
    // gives an empty view, which the parser refuses for want of a name. The view points into the
    // caller's bytes.
    file.remove_suffix(1);
    const auto open = file.rfind('\n');
    if (open == std::string_view::npos) return std::nullopt;
    return file.substr(open + 1);
}

}  // namespace korvane::platform
