#include "core/log.h"

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include <spdlog/cfg/helpers.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_sinks.h>

namespace korvane::log {

namespace {

// Level words as the board's logs spell them.
class LevelWord final : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
        std::string_view word;
        switch (msg.level) {
            case spdlog::level::trace: word = "TRACE"; break;
            case spdlog::level::debug: word = "DEBUG"; break;
            case spdlog::level::info: word = "INFO"; break;
            case spdlog::level::warn: word = "WARN"; break;
            case spdlog::level::err: word = "ERROR"; break;
            case spdlog::level::critical: word = "ERROR"; break;
            default: word = "OFF"; break;
        }
        dest.append(word.data(), word.data() + word.size());
    }
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<LevelWord>(); }
};

std::mutex g_mutex;
spdlog::sink_ptr g_sink;

struct Tap {
    std::string target;
    spdlog::sink_ptr sink;
};
// Kept apart from the loggers: a logger's own list of sinks is read unguarded by every thread
// that logs, so it never changes once the logger is registered. Never destroyed, as a worker may
// still log while the process exits.
struct Taps {
    std::mutex mutex;
    std::vector<Tap> list;
};
Taps& taps() {
    static Taps* const all = new Taps;
    return *all;
}

// The one output, and the sinks attached to a target.
class Output final : public spdlog::sinks::sink {
public:
    explicit Output(spdlog::sink_ptr out) : out_(std::move(out)) {}
    void log(const spdlog::details::log_msg& msg) override {
        out_->log(msg);
        std::lock_guard lock(taps().mutex);
        for (const Tap& tap : taps().list)
            if (tap.target == std::string_view(msg.logger_name.data(), msg.logger_name.size()) &&
                tap.sink->should_log(msg.level))
                tap.sink->log(msg);
    }
    void flush() override {
        out_->flush();
        std::lock_guard lock(taps().mutex);
        for (const Tap& tap : taps().list) tap.sink->flush();
    }
    // The board's form is for its own output; an attached sink keeps the one it was given.
    void set_pattern(const std::string& pattern) override { out_->set_pattern(pattern); }
    void set_formatter(std::unique_ptr<spdlog::formatter> formatter) override {
        out_->set_formatter(std::move(formatter));
    }

private:
    spdlog::sink_ptr out_;
};

std::unique_ptr<spdlog::formatter> make_formatter() {
    auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::utc);
    formatter->add_flag<LevelWord>('*').set_pattern("%Y-%m-%dT%H:%M:%S.%fZ %* %n: %v");
    return formatter;
}

spdlog::sink_ptr make_sink(Stream stream) {
    if (stream == Stream::stderr_stream)
        return std::make_shared<Output>(std::make_shared<spdlog::sinks::stderr_sink_mt>());
    return std::make_shared<Output>(std::make_shared<spdlog::sinks::stdout_sink_mt>());
}

}  // namespace

void init(Stream stream) {
    std::lock_guard lock(g_mutex);
    g_sink = make_sink(stream);
    spdlog::drop_all();
    spdlog::set_formatter(make_formatter());
    const char* filter = std::getenv("KORVANE_LOG");
    spdlog::cfg::helpers::load_levels(filter && *filter ? filter : "info");
}

std::shared_ptr<spdlog::logger> get(std::string_view target) {
    std::string name(target);
    if (auto existing = spdlog::get(name)) return existing;
    std::lock_guard lock(g_mutex);
    if (auto existing = spdlog::get(name)) return existing;
    if (!g_sink) {
        g_sink = make_sink(Stream::stdout_stream);
        spdlog::set_formatter(make_formatter());
        const char* filter = std::getenv("KORVANE_LOG");
        spdlog::cfg::helpers::load_levels(filter && *filter ? filter : "info");
    }
    auto logger = std::make_shared<spdlog::logger>(name, g_sink);
    // Registration installs the registry's formatter, the board's own since the sink was made,
    // and the configured level of this target. Once registered, other threads find it, so nothing
    // may be set on it afterwards.
    spdlog::initialize_logger(logger);
    return logger;
}

void attach(std::string_view target, spdlog::sink_ptr sink) {
    std::lock_guard lock(taps().mutex);
    taps().list.push_back({std::string(target), std::move(sink)});
}

void detach(const spdlog::sink_ptr& sink) {
    std::lock_guard lock(taps().mutex);
    std::erase_if(taps().list, [&](const Tap& tap) { return tap.sink == sink; });
}

void flush() {
    spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& l) { l->flush(); });
}

std::string redact_url_credentials(std::string_view url) {
    auto scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos) return std::string(url);
    auto authority_start = scheme_end + 3;
    auto authority_end = url.find_first_of("/?#", authority_start);
    if (authority_end == std::string_view::npos) authority_end = url.size();
    auto at = url.rfind('@', authority_end - 1);
    if (at == std::string_view::npos || at < authority_start) return std::string(url);
    std::string out(url.substr(0, authority_start));
    out += url.substr(at + 1);
    return out;
}

}  // namespace korvane::log
