#pragma once

#include <memory>
#include <string_view>

#include <spdlog/spdlog.h>

namespace korvane::log {

enum class Stream { stdout_stream, stderr_stream };

// Sets up the one sink and the level filter: KORVANE_LOG in spdlog's level syntax
// ("debug", "warn,korvane::config=debug", ...), default "info". Lines read
// "timestamp LEVEL target: message key=value ...". Safe to call more than once.
void init(Stream stream = Stream::stdout_stream);

// The logger of one target ("korvane::config", ...), made on first use with the shared sink.
std::shared_ptr<spdlog::logger> get(std::string_view target);

// Sends what one target logs to `sink` as well, until detach(sink): for tests that read a
// module's lines while its workers log. Unlike a change to a logger's own sinks, this is safe
// while other threads log. A line reaches `sink` when it passes the target's level and the sink's.
void attach(std::string_view target, spdlog::sink_ptr sink);
// After it returns, `sink` is given no more lines.
void detach(const spdlog::sink_ptr& sink);

// Flushes every logger; used before the process ends with _exit.
void flush();

// Removes a URL's user name and password so it can be logged.
std::string redact_url_credentials(std::string_view url);

}  // namespace korvane::log
