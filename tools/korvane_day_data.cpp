// Prints, for each moment, the DisplayData that the configured provider returns: one JSON object
// per line on stdout; log lines go to stderr.
//
//   korvane-day-data --config FILE --at ISO-8601-UTC [--days N]

#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <date/date.h>

#include "config/config.h"
#include "core/file.h"
#include "core/log.h"
#include "data/config_provider.h"
#include "data/display_json.h"
#include "data/sample_provider.h"

namespace {

using korvane::data::Moment;

constexpr long max_days = 100000;

// Workers (the weather fetch) may still be inside a request: as the board does, the logs are
// flushed and the process ends here, so no static destructor runs under them.
[[noreturn]] void finish(int status) {
    std::cout.flush();
    std::cerr.flush();
    korvane::log::flush();
    _exit(status);
}

// As the board does: a path with a folder is made absolute and its folder entered, so the day's
// files are found beside the configuration, never beside the caller.
std::filesystem::path enter_config_folder(const std::filesystem::path& path) {
    std::error_code ec;
    auto absolute = std::filesystem::absolute(path, ec);
    if (ec || !path.has_parent_path()) return path;
    std::filesystem::current_path(absolute.parent_path(), ec);
    if (ec)
        korvane::log::get("korvane")->warn("failed to set current dir to config dir {}: {}",
                                           absolute.parent_path().string(), korvane::os_error_text(ec.value()));
    return absolute;
}

int usage(std::string_view problem) {
    std::cerr << "korvane-day-data: " << problem << "\n"
              << "usage: korvane-day-data --config FILE --at YYYY-MM-DDTHH:MM:SS[.fff]Z [--days N]\n"
              << "  --at    a UTC moment in ISO 8601 form, for example 2026-12-15T17:00:00Z\n"
              << "  --days  how many moments to print, one whole day apart (1 to " << max_days << ", default 1)\n";
    return 2;
}

// Reads digits[width] at pos; -1 when they are not there.
long digits(std::string_view text, std::size_t pos, std::size_t width) {
    if (pos + width > text.size()) return -1;
    for (std::size_t i = pos; i < pos + width; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
    }
    long value = 0;
    const auto [end, ec] = std::from_chars(text.data() + pos, text.data() + pos + width, value);
    return ec == std::errc() && end == text.data() + pos + width ? value : -1;
}

// YYYY-MM-DDTHH:MM:SS, an optional fraction of up to nine digits, then Z or +00:00.
std::optional<Moment> parse_utc(std::string_view text) {
    if (text.ends_with('Z') || text.ends_with('z')) {
        text.remove_suffix(1);
    } else if (text.ends_with("+00:00")) {
        text.remove_suffix(6);
    } else {
        return std::nullopt;
    }
    if (text.size() < 19 || text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != 't') ||
        text[13] != ':' || text[16] != ':')
        return std::nullopt;
    const long y = digits(text, 0, 4), mo = digits(text, 5, 2), d = digits(text, 8, 2);
    const long h = digits(text, 11, 2), mi = digits(text, 14, 2), s = digits(text, 17, 2);
    if (y < 1 || mo < 0 || d < 0 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59) return std::nullopt;
    const date::year_month_day day{date::year{static_cast<int>(y)}, date::month{static_cast<unsigned>(mo)},
                                   date::day{static_cast<unsigned>(d)}};
    if (!day.ok()) return std::nullopt;
    std::chrono::nanoseconds fraction{0};
    if (text.size() > 19) {
        const std::size_t width = text.size() - 20;
        if (text[19] != '.' || width < 1 || width > 9) return std::nullopt;
        long value = digits(text, 20, width);
        if (value < 0) return std::nullopt;
        for (std::size_t i = width; i < 9; ++i) value *= 10;
        fraction = std::chrono::nanoseconds{value};
    }
    return Moment{date::sys_days{day}} + std::chrono::hours{h} + std::chrono::minutes{mi} + std::chrono::seconds{s} +
           std::chrono::floor<std::chrono::microseconds>(fraction);
}

std::optional<long> parse_days(std::string_view text) {
    long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 1 || value > max_days) return std::nullopt;
    return value;
}

int run(int argc, char** argv) {
    std::optional<std::string> config_path;
    std::optional<Moment> at;
    long days = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg != "--config" && arg != "--at" && arg != "--days")
            return usage("unknown argument: " + std::string(arg));
        if (i + 1 >= argc) return usage(std::string(arg) + " needs a value");
        const std::string_view value = argv[++i];
        if (arg == "--config") {
            config_path = std::string(value);
        } else if (arg == "--at") {
            at = parse_utc(value);
            if (!at) return usage("--at is not an ISO 8601 UTC moment: " + std::string(value));
        } else {
            const auto parsed = parse_days(value);
            if (!parsed) return usage("--days is not a whole number from 1 to " + std::to_string(max_days));
            days = *parsed;
        }
    }
    if (!config_path) return usage("--config is missing");
    if (!at) return usage("--at is missing");
    // The calendar covers civil years 1 to 9999; a day's margin leaves room for any zone offset.
    const Moment first_supported{date::sys_days{date::year{1} / 1 / 2}};
    const Moment last_supported{date::sys_days{date::year{9999} / 12 / 31}};
    if (*at < first_supported || *at + date::days{days - 1} >= last_supported)
        return usage("the moments must lie between 0001-01-02 and 9999-12-30");

    const auto path = enter_config_folder(*config_path);
    // The file is read and validated as start-up would, but nothing is written beside it (no
    // last-known-good copy): this tool only looks.
    const auto bytes = korvane::read_file(path);
    if (!bytes) {
        std::cerr << "Error: cannot read configuration file " << *config_path << ": " << bytes.error() << "\n";
        return 1;
    }
    auto config = korvane::config::AppConfig::from_validated_toml(*bytes);
    if (!config) {
        std::cerr << "Error: " << config.error() << "\n";
        return 1;
    }

    std::unique_ptr<korvane::data::DataProvider> provider;
    if (config->sample_mode) {
        provider = std::make_unique<korvane::data::SampleProvider>();
    } else {
        provider = std::make_unique<korvane::data::ConfigProvider>(*config, path);
    }
    for (long day = 0; day < days; ++day) {
        const auto data = provider->get(*at + date::days{day}, config->ticker_text);
        std::cout << korvane::data::display_data_json(data) << "\n";
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    korvane::log::init(korvane::log::Stream::stderr_stream);
    finish(run(argc, argv));
}
