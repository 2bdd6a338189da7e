// The whole board left alone for a long simulated time: the real application object in a hidden
// window, its clocks running fast, while its configuration file is edited the ways owners edit it,
// day files and datasets come and go, the services on 127.0.0.1 misbehave and recover, the live
// stream's decoder plays, stalls and dies, the settings window opens and closes and remote
// commands arrive. Checked as it runs: no frame fails or takes too long, the heap, the threads
// and the resident memory stay within a bound of their size after the first simulated day, the
// day data equals what korvane-day-data prints, the last-known-good copy loads, a good
// configuration written last runs within 5 s, and no log line repeats within a simulated minute.
//
//   korvane_soak [--days N] [--seed S|random] [--frame-limit-ms M] [--start YYYY-MM-DD] [--leak-mb-per-day L]
//                [--frame-rate-frames F] [--leak-bytes-per-frame B]
//
// After the simulated days, F frames (18000 unless told) are drawn 16 ms apart, as the board
// draws them, and the heap in use must not grow by more than a few bytes a frame over them.
// Exits 0 when every check held; the seed is printed so a failing run can be replayed.

#include <SDL.h>
#include <date/date.h>
#include <date/tz.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/display_clock.h"
#include "app/korvane_app.h"
#include "app/window.h"
#include "config/app_config.h"
#include "config/document_forms.h"
#include "core/log.h"
#include "data/display_json.h"
#include "data/zone.h"
#include "fakes/certificate.h"
#include "fakes/fake_server.h"
#include "fakes/fake_weather.h"
#include "platform/http.h"
#include "platform/process.h"
#include "soak/slow_frame_stacks.h"
#include "support/image_encode.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's own count (GCC ships no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace korvane::soak {
namespace {

struct Options {
    int days = 7;
    std::uint64_t seed = 5787;
    double frame_limit_ms = 0;  // 0: the longest frame is reported, not held to a limit
    date::year_month_day start = date::year{2027} / 1 / 1;
    int leak_mb_per_day = 0;  // the run's own leak, to show that the growth checks judge
    int frame_rate_frames = 18000;
    int leak_bytes_per_frame = 0;  // the same for the frames at the frame rate
};

std::optional<Options> parse_options(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view key = argv[i];
        const std::string value = argv[i + 1];
        try {
            if (key == "--days") {
                o.days = std::stoi(value);
            } else if (key == "--seed") {
                // A seed the project does not use, printed with the run's first line.
                o.seed = value == "random" ? (std::uint64_t{std::random_device{}()} << 32 | std::random_device{}())
                                           : std::stoull(value);
            } else if (key == "--frame-rate-frames") {
                o.frame_rate_frames = std::stoi(value);
            } else if (key == "--leak-bytes-per-frame") {
                o.leak_bytes_per_frame = std::stoi(value);
            } else if (key == "--frame-limit-ms") {
                o.frame_limit_ms = std::stod(value);
            } else if (key == "--leak-mb-per-day") {
                o.leak_mb_per_day = std::stoi(value);
            } else if (key == "--start") {
                std::istringstream in(value);
                date::sys_days day;
                in >> date::parse("%F", day);
                if (in.fail()) return std::nullopt;
                o.start = day;
            } else {
                return std::nullopt;
            }
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    if (argc % 2 == 0 || o.days < 1 || o.days > 400 || o.leak_mb_per_day < 0 || o.leak_mb_per_day > 1024 ||
        o.frame_rate_frames < 0 || o.leak_bytes_per_frame < 0 || o.leak_bytes_per_frame > 4096)
        return std::nullopt;
    return o;
}

// ---------------------------------------------------------------------------------------------
// Services that misbehave on request.

enum class Mode { good, garbage, refuse, stall };
constexpr const char* mode_name(Mode m) {
    switch (m) {
        case Mode::good: return "good";
        case Mode::garbage: return "garbage";
        case Mode::refuse: return "refuse";
        case Mode::stall: return "stall";
    }
    return "?";
}

// One service's behaviour, changed by the run while its server answers on other threads.
class Chaos {
public:
    void set(Mode mode) {
        {
            std::lock_guard lock(mutex_);
            mode_ = mode;
        }
        changed_.notify_all();
    }
    Mode mode() {
        std::lock_guard lock(mutex_);
        return mode_;
    }
    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
    }
    // True when the answer was made here (garbage, a refusal, a stall that gave up); false when
    // the service should answer normally.
    bool intercept(httplib::Response& res) {
        std::unique_lock lock(mutex_);
        // A stalled answer waits until the service recovers; the bound keeps a run from hanging.
        changed_.wait_for(lock, 60s, [&] { return mode_ != Mode::stall || stopping_; });
        switch (mode_) {
            case Mode::good: return false;
            case Mode::garbage:
                res.status = 200;
                res.set_content(std::string("\xff\xfe{[\"", 5), "application/json");
                return true;
            case Mode::refuse:
                res.status = 503;
                res.set_content("<html><body>Service Unavailable</body></html>", "text/html");
                return true;
            case Mode::stall: res.status = 504; return true;
        }
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    Mode mode_ = Mode::good;
    bool stopping_ = false;
};

struct Services {
    fakes::TestCertificate certificate = fakes::make_test_certificate();
    fakes::FakeServer weather;  // plain HTTP, as the weather client allows
    fakes::FakeServer owner{certificate};
    fakes::FakeServer gateway{certificate};
    Chaos weather_chaos, owner_chaos, gateway_chaos;
    platform::HttpOptions http;

    std::mutex mutex;
    std::vector<std::string> sync_answers;  // handed out in turn, then "{}"
    std::atomic<int> screenshots{0}, rotations{0}, impressions{0}, syncs{0};
    // The rebuilds and clock moves that the answers handed out carry.
    std::atomic<std::uint64_t> rebuilding_answers{0};
    std::string next_token;

    explicit Services(const fs::path& dir) {
        http.ca_bundle_path = certificate.write_certificate(dir).string();
        weather.get(R"(/points/(-?[0-9.]+,-?[0-9.]+))", [this](const httplib::Request& req, httplib::Response& res) {
            if (weather_chaos.intercept(res)) return;
            res.set_content(fakes::FakeWeatherService::default_points(weather.base_url(), req.matches[1]).dump(),
                            "application/geo+json");
        });
        weather.get("/gridpoints/OKX/33,35/forecast", [this](const httplib::Request&, httplib::Response& res) {
            if (weather_chaos.intercept(res)) return;
            res.set_content(fakes::FakeWeatherService::default_forecast().dump(), "application/geo+json");
        });
        weather.get("/gridpoints/OKX/33,35/forecast/hourly", [this](const httplib::Request&, httplib::Response& res) {
            if (weather_chaos.intercept(res)) return;
            res.set_content(fakes::FakeWeatherService::default_hourly().dump(), "application/geo+json");
        });
        owner.post("/api/v2/device/sync", [this](const httplib::Request&, httplib::Response& res) {
            ++syncs;
            if (owner_chaos.intercept(res)) return;
            std::string body = "{}";
            {
                std::lock_guard lock(mutex);
                if (!sync_answers.empty()) {
                    body = sync_answers.front();
                    sync_answers.erase(sync_answers.begin());
                    // Each rebuild, and each move of the test clock, may start the weather again.
                    for (const char* word :
                         {"\"config\"", "refresh_data", "reload_display", "enter_test_mode", "exit_test_mode"})
                        for (std::size_t at = body.find(word); at != std::string::npos; at = body.find(word, at + 1))
                            ++rebuilding_answers;
                }
            }
            res.set_content(body, "application/json");
        });
        owner.post("/api/v2/device/screenshots", [this](const httplib::Request&, httplib::Response& res) {
            if (owner_chaos.intercept(res)) return;
            res.set_content(fmt::format(R"({{"id":"shot-{}"}})", ++screenshots), "application/json");
        });
        owner.post("/api/v2/device/credentials/rotate", [this](const httplib::Request&, httplib::Response& res) {
            if (owner_chaos.intercept(res)) return;
            res.set_content(fmt::format(R"({{"board_token":"{}"}})", fmt::format("soak-token-{:030}", ++rotations)),
                            "application/json");
        });
        gateway.post(".*", [this](const httplib::Request&, httplib::Response& res) {
            if (gateway_chaos.intercept(res)) return;
            ++impressions;
            res.set_content("{}", "application/json");
        });
        weather.start();
        owner.start();
        gateway.start();
    }
    ~Services() {
        for (Chaos* c : {&weather_chaos, &owner_chaos, &gateway_chaos}) c->stop();
    }
    // Returns how many answers wait before this one.
    std::size_t queue_sync_answer(std::string body) {
        std::lock_guard lock(mutex);
        sync_answers.push_back(std::move(body));
        return sync_answers.size() - 1;
    }
};

// ---------------------------------------------------------------------------------------------
// The log, read back from the file that standard output was sent to.

class LogTap {
public:
    explicit LogTap(const fs::path& file) {
        std::fflush(stdout);
        const int out = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
        if (out < 0 || ::dup2(out, STDOUT_FILENO) < 0) std::abort();
        ::close(out);
        in_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    }
    // The complete lines written since the last call.
    std::vector<std::string> take() {
        std::fflush(stdout);
        korvane::log::flush();
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(in_, buffer, sizeof buffer);
            if (n <= 0) break;
            partial_.append(buffer, static_cast<std::size_t>(n));
        }
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (std::size_t nl; (nl = partial_.find('\n', start)) != std::string::npos; start = nl + 1)
            lines.push_back(partial_.substr(start, nl - start));
        partial_.erase(0, start);
        return lines;
    }

private:
    int in_ = -1;
    std::string partial_;
};

// ---------------------------------------------------------------------------------------------

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_text(const fs::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Written beside the file and renamed over it, as editors and the board itself save.
void write_atomically(const fs::path& path, std::string_view text) {
    const fs::path temp = path.string() + ".soak-tmp";
    write_text(temp, text);
    fs::rename(temp, path);
}

struct ProcessFigures {
    long rss_kb = 0;
    long threads = 0;
    std::size_t heap = 0;
};

ProcessFigures process_figures() {
    ProcessFigures f;
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("VmRSS:")) f.rss_kb = std::stol(line.substr(6));
        if (line.starts_with("Threads:")) f.threads = std::stol(line.substr(8));
    }
    return f;
}

std::string iso_utc(std::chrono::system_clock::time_point t) {
    return date::format("%FT%TZ", std::chrono::floor<std::chrono::seconds>(t));
}

// A JPEG of `w`×`h` in one colour, the fake decoder's only frame.
std::string make_frame(int w, int h) {
    return test_support::solid_jpeg(w, h, 200, 90, 40, 90);
}

class Soak {
public:
    explicit Soak(const Options& options)
        : options_(options),
          rng_(options.seed),
          dir_(fs::temp_directory_path() / fmt::format("korvane-soak-{}", ::getpid())),
          config_path_(dir_ / "config.toml") {
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "content/days");
        fs::create_directories(dir_ / "content/hayomyom");
        fs::create_directories(dir_ / "bin");
        services_.emplace(dir_);
        install_fake_decoder();
        utc_ = date::sys_days{options.start} + 5h;  // midnight in New York
        end_ = utc_ + date::days{options.days};
        steady_ = std::chrono::steady_clock::time_point{} + 1h;
    }

    ~Soak() {
        app_.reset();
        services_.reset();
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    int run(app::Window& window) {
        window_ = &window;
        good_config_ = base_config();
        write_good(good_config_, /*atomic=*/true);
        auto loaded = config::AppConfig::load_or_default(config_path_);
        if (!loaded) return fault("the soak configuration does not load: " + loaded.error()), finish();
        app::Clocks clocks{[this] { return utc_; }, [this] { return steady_; }};
        app_ = std::make_unique<app::KorvaneApp>(window.context(), *loaded, config_path_, clocks, services_->http,
                                                 services_->weather.base_url());
        std::fprintf(stderr, "soak: seed %llu, %d simulated days from %s\n",
                     static_cast<unsigned long long>(options_.seed), options_.days, iso_utc(utc_).c_str());
        next_event_ = utc_ + 30min;
        next_sample_ = utc_;
        next_compare_ = utc_ + 2h;
        const auto wall_start = std::chrono::steady_clock::now();
        while (utc_ < end_) {
            const bool fine = utc_ < fine_until_ || expectation_;
            step(fine ? fine_step_ : coarse_step_);
            if (!expectation_ && utc_ >= next_event_ && utc_ < end_ - 1h) {
                random_event();
                next_event_ = utc_ + std::chrono::minutes(std::uniform_int_distribution<int>(20, 240)(rng_));
            }
            if (utc_ >= next_sample_) sample();
            if (!expectation_ && utc_ >= fine_until_ && utc_ >= next_compare_) {
                compare_with_tool();
                check_last_good();
                // A long run compares less often, at hours that walk round the clock.
                next_compare_ = utc_ + (options_.days <= 31 ? 6h : 23h);
            }
            if (faults_.size() > 20) break;
        }
        // Everything recovers; the frames go on a little so stalled work can end.
        recover_all();
        for (int i = 0; i < 60; ++i) step(fine_step_);
        sample();
        frame_rate_phase();
        wall_seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
        return finish();
    }

private:
    // ---- the configuration ----

    config::AppConfig base_config() {
        config::AppConfig c;
        c.onboarding_completed = true;
        c.fullscreen = false;
        c.location.name = "New York";
        c.location.latitude = 40.7128;
        c.location.longitude = -74.0060;
        c.timezone = "America/New_York";
        c.weather.enabled = true;
        c.weather.refresh_minutes = 30;
        c.overrides.enabled = true;
        c.overrides.dir = "content/days";
        c.datasets.hayom_yom_enabled = true;
        c.datasets.hayom_yom_dir = "content/hayomyom";
        c.ticker_text = "Soak edit 0";
        c.remote_management.enabled = true;
        c.remote_management.service_url = services_->owner.base_url();
        c.remote_management.board_id = "soak-board";
        c.remote_management.board_token = "soak-token-initial-0123456789abcdefghij";
        c.remote_management.protocol_version = 2;
        c.remote_management.poll_seconds = 30;
        c.payments.enabled = true;
        c.payments.gateway_enabled = true;
        c.payments.gateway_base_url = services_->gateway.base_url();
        c.payments.zelle.enabled = true;
        c.payments.zelle.payment_url = "https://www.zellepay.com/";
        c.experimental.web_embed_enabled = true;
        c.experimental.web_embed_preset = config::WebEmbedPreset::custom;
        c.experimental.web_embed_url = services_->weather.base_url() + "/live/stream.m3u8";
        c.experimental.web_embed_kind = config::WebEmbedKind::iframe;
        c.experimental.web_embed_replace = config::WebEmbedReplacePanel::hayom_yom_english;
        return c;
    }

    std::string toml_of(const config::AppConfig& c) {
        // The board's own writer: a save to a scratch file, read back.
        const fs::path scratch = dir_ / "scratch" / "config.toml";
        fs::create_directories(scratch.parent_path());
        auto saved = c.save(scratch);
        if (!saved) fault("the soak could not write a configuration: " + saved.error());
        return read_text(scratch);
    }

    // A good document with a new marker, written the way `how` says. False when a save of the
    // board's own replaced the file while it was written in place: the writer's rest then went
    // to the file it had open, which no name leads to any more.
    bool write_good(const config::AppConfig& c, bool atomic) {
        const std::string text = toml_of(c);
        bool kept = true;
        if (atomic) {
            write_atomically(config_path_, text);
        } else {
            // In place, as an editor writes: truncated, half written, a frame later the rest.
            std::ofstream out(config_path_, std::ios::binary | std::ios::trunc);
            out << text.substr(0, text.size() / 2) << std::flush;
            struct stat written {};
            const bool known = ::stat(config_path_.c_str(), &written) == 0;
            step(fine_step_);
            out << text.substr(text.size() / 2) << std::flush;
            struct stat now {};
            kept = known && ::stat(config_path_.c_str(), &now) == 0 && now.st_ino == written.st_ino;
            if (!kept) ++overtaken_edits_;
        }
        remember(text);
        return kept;
    }

    // The documents written lately, for an owner who puts an old copy back.
    void remember(std::string text) {
        history_.push_back(std::move(text));
        if (history_.size() > 64) history_.erase(history_.begin());
    }

    config::AppConfig next_good() {
        config::AppConfig c = app_ ? app_->config() : good_config_;
        c.ticker_text = fmt::format("Soak edit {}", ++edits_);
        // Now and then a change that rebuilds the look as well.
        const int look = std::uniform_int_distribution<int>(0, 5)(rng_);
        if (look == 0) c.ui.theme = config::ThemePreset::heritage;
        if (look == 1) c.ui.theme = config::ThemePreset::classic_dark;
        if (look == 2)
            c.ui.language = c.ui.language == config::DisplayLanguage::hebrew ? config::DisplayLanguage::english
                                                                             : config::DisplayLanguage::hebrew;
        return c;
    }

    // The board runs `c`'s marker within 5 s; until then nothing else happens. The file is read on
    // a worker, which a loaded machine may hold up for longer than the simulation takes for 5 s:
    // only a worker still not done after a generous wall time is a fault.
    void expect_running(const std::string& marker, const std::string& what) {
        expectation_ = Expectation{what, [this, marker] { return app_->config().ticker_text == marker; }, utc_ + 5s,
                                   std::chrono::steady_clock::now() + 60s};
    }

    // Within 5 s, waited for at once.
    void expect_running_now(const std::string& marker, const std::string& what) {
        for (int i = 0; i < 5 && app_->config().ticker_text != marker; ++i) step(fine_step_);
        if (app_->config().ticker_text != marker)
            fault(fmt::format("{}: running \"{}\", not the last-known-good copy's \"{}\"", what,
                              app_->config().ticker_text, marker));
    }

    void expect_unchanged(const std::string& what) {
        const std::string marker = app_->config().ticker_text;
        // Three seconds of simulated time in which the running document must stay.
        for (int i = 0; i < 3; ++i) {
            step(fine_step_);
            if (app_->config().ticker_text != marker) {
                fault(what + ": the running configuration changed to \"" + app_->config().ticker_text + "\"");
                return;
            }
        }
    }

    // ---- events ----

    void random_event() {
        fine_until_ = utc_ + 6s;
        const int kind = std::uniform_int_distribution<int>(0, 15)(rng_);
        ++event_counts_[kind];
        static constexpr const char* names[] = {
            "an in-place edit", "an atomic save", "an emptied file", "a broken file",   "an old copy",
            "a deleted file",   "a day file",     "a dataset",       "the weather",     "the owner service",
            "the gateway",      "the decoder",    "the settings",    "remote commands", "a remote configuration",
            "the test clock"};
        log_event(names[kind]);
        switch (kind) {
            case 0: {  // an edit written in place
                auto c = next_good();
                if (write_good(c, false)) expect_running(c.ticker_text, "an in-place edit");
                break;
            }
            case 1: {  // an edit saved atomically
                auto c = next_good();
                write_good(c, true);
                expect_running(c.ticker_text, "an atomic save");
                break;
            }
            case 2: {  // emptied, then the good text a moment later
                write_text(config_path_, "");
                expect_unchanged("an emptied file");
                auto c = next_good();
                write_good(c, true);
                expect_running(c.ticker_text, "a good file after an empty one");
                break;
            }
            case 3: {  // broken, then mended
                // A file that does not read gives way to the last-known-good copy, which after a
                // save of the board's own is the file before it. The copy of the file last
                // reloaded is written by a worker: it is read once written.
                app_->wait_for_config_copy();
                const auto last_good =
                    config::AppConfig::from_validated_toml(read_text(config_path_.string() + ".last-good"));
                write_text(config_path_, "ticker_text = \"unterminated\n[location\nlatitude = 1e999\n");
                if (last_good)
                    expect_running_now(last_good->ticker_text, "a broken file");
                else
                    expect_unchanged("a broken file");
                auto c = next_good();
                write_good(c, true);
                expect_running(c.ticker_text, "a mended file");
                break;
            }
            case 4: {  // an old copy put back
                if (history_.size() < 2) break;
                const std::string old =
                    history_[std::uniform_int_distribution<std::size_t>(0, history_.size() - 2)(rng_)];
                auto parsed = config::AppConfig::from_validated_toml(old);
                if (!parsed) break;
                write_atomically(config_path_, old);
                remember(old);
                expect_running(parsed->ticker_text, "an old copy put back");
                break;
            }
            case 5: {  // deleted, then restored
                fs::remove(config_path_);
                expect_unchanged("a deleted file");
                auto c = next_good();
                write_good(c, true);
                expect_running(c.ticker_text, "a restored file");
                break;
            }
            case 6: day_file_event(); break;
            case 7: dataset_event(); break;
            case 8: service_event(services_->weather_chaos, "weather"); break;
            case 9: service_event(services_->owner_chaos, "owner service"); break;
            case 10: service_event(services_->gateway_chaos, "gateway"); break;
            case 11: decoder_event(); break;
            case 12: settings_event(); break;
            case 13: remote_commands_event(); break;
            case 14: remote_config_event(); break;
            case 15: test_clock_event(); break;
        }
    }

    date::year_month_day local_day(int offset_days = 0) {
        const auto local = date::make_zoned("America/New_York", std::chrono::floor<std::chrono::seconds>(utc_));
        return date::year_month_day{std::chrono::floor<date::days>(local.get_local_time()) + date::days{offset_days}};
    }

    static std::string day_name(date::year_month_day d) { return date::format("%F", d); }

    void day_file_event() {
        const fs::path file =
            dir_ / "content/days" / (day_name(local_day(std::uniform_int_distribution<int>(0, 1)(rng_))) + ".toml");
        switch (std::uniform_int_distribution<int>(0, 3)(rng_)) {
            case 0:
                write_atomically(file, fmt::format("ticker_text = \"Day file {}\"\nbottom_status_he = \"הודעה {}\"\n",
                                                   edits_, edits_));
                break;
            case 1: write_text(file, "tehillim_he = \"broken"); break;
            case 2: write_atomically(file, fmt::format("mispalelim_he = [\"ראובן {}\", \"שמעון\"]\n", edits_)); break;
            default: fs::remove(file); break;
        }
    }

    void dataset_event() {
        const fs::path file =
            dir_ / "content/hayomyom" / (day_name(local_day(std::uniform_int_distribution<int>(0, 1)(rng_))) + ".toml");
        switch (std::uniform_int_distribution<int>(0, 2)(rng_)) {
            case 0:
                write_atomically(
                    file, fmt::format("hayom_yom_he = \"היום יום {}\"\nhayom_yom_en = \"Today is day {}\"\n", edits_,
                                      edits_));
                break;
            case 1: write_text(file, "hayom_yom_en = [1, "); break;
            default: fs::remove(file); break;
        }
    }

    void service_event(Chaos& chaos, const char* name) {
        const Mode mode = static_cast<Mode>(std::uniform_int_distribution<int>(0, 3)(rng_));
        chaos.set(mode);
        log_event(fmt::format("{} answers {}", name, mode_name(mode)));
    }

    void recover_all() {
        for (Chaos* c : {&services_->weather_chaos, &services_->owner_chaos, &services_->gateway_chaos})
            c->set(Mode::good);
        write_text(dir_ / "decoder-mode", "play");
    }

    void install_fake_decoder() {
        write_text(dir_ / "frame.jpg", make_frame(64, 36));
        write_text(dir_ / "decoder-mode", "play");
        const fs::path program = dir_ / "bin" / "ffmpeg";
        write_text(program, fmt::format(R"sh(#!/bin/sh
[ "$1" = -version ] && {{ echo "ffmpeg version soak"; exit 0; }}
case "$(cat '{0}')" in
  stall) exec sleep 600 ;;
  die) exit 1 ;;
esac
while :; do cat '{1}' || exit 0; sleep 1; done
)sh",
                                        (dir_ / "decoder-mode").string(), (dir_ / "frame.jpg").string()));
        fs::permissions(program, fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        ::setenv("PATH", ((dir_ / "bin").string() + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
    }

    void decoder_event() {
        static constexpr const char* modes[] = {"play", "stall", "die"};
        const char* mode = modes[std::uniform_int_distribution<int>(0, 2)(rng_)];
        write_text(dir_ / "decoder-mode", mode);
        log_event(fmt::format("decoder {}", mode));
    }

    void key(SDL_Keycode sym) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = sym;
        // SDL's own key events carry the key's scancode, which the toolkit keeps the key's state by.
        e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
        SDL_PushEvent(&e);
        e.type = SDL_KEYUP;
        SDL_PushEvent(&e);
    }

    void settings_event() {
        if (!app_->settings_open()) key(SDLK_F1);
        const int frames = std::uniform_int_distribution<int>(2, 20)(rng_);
        for (int i = 0; i < frames; ++i) step(fine_step_);
        if (!app_->settings_open()) fault("F1 did not open the settings window");
        key(SDLK_ESCAPE);
        step(fine_step_);
        step(fine_step_);
        if (app_->settings_open()) fault("Escape did not close the settings window");
    }

    void remote_commands_event() {
        static constexpr const char* commands[] = {"capture_screenshot", "refresh_data",    "reload_display",
                                                   "rotate_credentials", "enter_test_mode", "exit_test_mode"};
        nlohmann::json list = nlohmann::json::array();
        const int n = std::uniform_int_distribution<int>(1, 4)(rng_);
        for (int i = 0; i < n; ++i)
            list.push_back({{"id", fmt::format("cmd-{}", ++commands_)},
                            {"command", commands[std::uniform_int_distribution<int>(0, 5)(rng_)]}});
        services_->queue_sync_answer(nlohmann::json{{"commands", list}}.dump());
    }

    void remote_config_event() {
        // A service that sends a configuration is one that answers.
        services_->owner_chaos.set(Mode::good);
        auto c = next_good();
        c.ticker_text = fmt::format("Remote edit {}", edits_);
        const std::uint64_t revision = ++revision_;
        const std::size_t ahead = services_->queue_sync_answer(
            nlohmann::json{{"config", {{"revision", revision}, {"value", config::document_to_json(c)}}}}.dump());
        // One answer a poll: the board saves and applies it within the polls of the answers
        // queued before it and its own.
        const std::string marker = c.ticker_text;
        const auto poll =
            std::chrono::seconds(std::max<std::uint64_t>(app_->config().remote_management.poll_seconds, 15));
        expectation_ =
            Expectation{"a received configuration", [this, marker] { return app_->config().ticker_text == marker; },
                        utc_ + poll * static_cast<long>(ahead + 1) + 10s, std::chrono::steady_clock::now() + 30s};
        remote_pending_ = marker;
    }

    void test_clock_event() {
        static constexpr SDL_Keycode keys[] = {SDLK_PAGEUP, SDLK_PAGEDOWN, SDLK_HOME};
        key(keys[std::uniform_int_distribution<int>(0, 2)(rng_)]);
        step(fine_step_);
    }

    // What the run did last, named in a fault so that it can be followed without a replay.
    void log_event(const std::string& what) {
        ++generation_;
        last_event_ = fmt::format("{} at {}", what, iso_utc(utc_));
        if (std::getenv("KORVANE_SOAK_VERBOSE")) std::fprintf(stderr, "soak: %s\n", last_event_.c_str());
    }

    // ---- the run ----

    struct Expectation {
        std::string what;
        std::function<bool()> met;
        std::chrono::system_clock::time_point deadline;
        // Work done by a worker over the network runs on the wall clock, which simulated time
        // outruns: such an expectation also waits this long in wall time.
        std::optional<std::chrono::steady_clock::time_point> wall_deadline;
    };

    // Page faults of the whole process that read from disk.
    static long pages_read_back() {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        return usage.ru_majflt;
    }

    // The frame thread's own account: its processor time, how often it waited (for the
    // renderer's threads, a lock, the disk) and how often it was put aside for another thread.
    struct ThreadFigures {
        double cpu_ms = 0;
        long waits = 0, preempted = 0;
    };
    static ThreadFigures thread_figures() {
        rusage usage{};
        ::getrusage(RUSAGE_THREAD, &usage);
        timespec cpu{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        return {static_cast<double>(cpu.tv_sec) * 1e3 + static_cast<double>(cpu.tv_nsec) / 1e6, usage.ru_nvcsw,
                usage.ru_nivcsw};
    }

    void step(std::chrono::milliseconds by) {
        utc_ += by;
        steady_ += by;
        const long faults_before = pages_read_back();
        const ThreadFigures thread_before = thread_figures();
        const auto started = std::chrono::steady_clock::now();
        if (frames_ > 20) SlowFrameStacks::frame_begins();
        window_->frame(*app_);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        const long faults = pages_read_back() - faults_before;
        const ThreadFigures thread_after = thread_figures();
        ++frames_;
        // The first frames build fonts and the first textures.
        if (frames_ > 20)
            for (std::size_t i = 0; i < std::size(kFrameBands); ++i)
                if (ms > kFrameBands[i]) ++frames_over_[i];
        if (frames_ > 20 && ms > longest_frame_ms_) {
            longest_frame_ms_ = ms;
            longest_frame_at_ = fmt::format("{}, after {}", iso_utc(utc_), last_event_);
        }
        if (options_.frame_limit_ms > 0 && frames_ > 20 && ms > options_.frame_limit_ms) {
            // Counted rather than ending the run; each of the first ones is printed with where its
            // time went, and the first few are named in the fault. Pages of the program that the
            // system dropped and had to read again make a wait that is the disk's, not the board's.
            if (slow_frames_++ < 50) {
                const auto& t = window_->last_frame_times();
                const std::string example = fmt::format(
                    "{:.1f} ms at {}, after {}{} [events {:.1f}, fonts {:.1f}, update {:.1f}, render {:.1f}, draw "
                    "{:.1f}, capture {:.1f}, copy {:.1f}; processor {:.1f} ms, {} waits, {} times put aside]",
                    ms, iso_utc(utc_), last_event_, faults > 0 ? fmt::format(" ({} pages read back)", faults) : "",
                    t.events, t.fonts, t.update, t.render, t.draw, t.capture, t.copy,
                    thread_after.cpu_ms - thread_before.cpu_ms, thread_after.waits - thread_before.waits,
                    thread_after.preempted - thread_before.preempted);
                std::fprintf(stderr, "soak: a slow frame: %s\n", example.c_str());
                if (slow_examples_.size() < 5) slow_examples_.push_back(example);
            }
        }
        SlowFrameStacks::frame_ends(options_.frame_limit_ms > 0 && ms > options_.frame_limit_ms);
        // A read of the configuration file that the frame started runs on a worker: waited for
        // here, so the next frame applies it however busy the machine is. So is a save of the
        // board's own, during which the file's checks pause: flushed on a slow disk it can take
        // longer in wall time than the simulated seconds that a mended file is given.
        app_->wait_for_config_load();
        app_->wait_for_config_save();
        if (window_->failed_frames() != failed_frames_) {
            failed_frames_ = window_->failed_frames();
            fault(fmt::format("a frame failed at {}", iso_utc(utc_)));
        }
        check_logs();
        if (expectation_) {
            if (expectation_->met()) {
                if (remote_pending_ && expectation_->what == "a received configuration") remote_pending_.reset();
                expectation_.reset();
            } else if (utc_ > expectation_->deadline &&
                       (!expectation_->wall_deadline ||
                        std::chrono::steady_clock::now() > *expectation_->wall_deadline)) {
                fault(fmt::format("{} was not running in time (at {}; running \"{}\")", expectation_->what,
                                  iso_utc(utc_), app_->config().ticker_text));
                expectation_.reset();
            }
        }
    }

    void check_logs() {
        for (std::string& line : log_.take()) {
            ++log_lines_;
            // "timestamp LEVEL target: message key=value": the timestamp goes.
            const auto space = line.find(' ');
            std::string text = space == std::string::npos ? line : line.substr(space + 1);
            if (std::getenv("KORVANE_SOAK_VERBOSE"))
                std::fprintf(stderr, "soak log %s: %s\n", iso_utc(utc_).c_str(), text.c_str());
            if (text.starts_with("WARN")) ++warnings_;
            if (text.starts_with("ERROR")) ++errors_;
            // What a rebuild of the runtime says (a missing picture, the weather's first fetch) it
            // says again after the next rebuild, and two causes (the schedule and a moved clock)
            // may start the same work a moment apart, its answer coming whenever the worker is
            // done. A flood is a line said a fifth time within a simulated minute with no rebuild
            // and no event of the run between: a count of three or four would depend on how fast
            // the machine answers.
            if (text.find("config reloaded: ") != std::string::npos ||
                text.find("applied remote configuration") != std::string::npos)
                ++generation_;
            const std::uint64_t generation = generation_ + services_->rebuilding_answers.load();
            auto [it, fresh] = last_logged_.try_emplace(text, Said{utc_, generation, 0});
            Said& said = it->second;
            if (fresh || said.generation != generation || utc_ - said.first_at >= 60s) said = Said{utc_, generation, 0};
            if (++said.count == kFlood && repeated_.size() < 10)
                repeated_.push_back(fmt::format("{} (a fifth time at {}, after {})", text, iso_utc(utc_), last_event_));
        }
        // The run's own books stay small, so that the memory figures are the board's: a line
        // last said over a minute ago counts afresh anyway.
        if (last_logged_.size() > 2000)
            std::erase_if(last_logged_, [&](const auto& entry) { return utc_ - entry.second.first_at >= 60s; });
    }

    // The sanitizers' allocator keeps its own books; malloc's are empty under it.
    static std::size_t heap_in_use() {
#if defined(__SANITIZE_ADDRESS__)
        return __sanitizer_get_current_allocated_bytes();
#else
        // Large blocks are mapped on their own and counted apart from the arenas.
        const struct mallinfo2 info = ::mallinfo2();
        return info.uordblks + info.hblkhd;
#endif
    }

    // The fake services record every request for tests that look; this run does not.
    void forget_recorded_requests() {
        if (services_)
            for (fakes::FakeServer* server : {&services_->weather, &services_->owner, &services_->gateway})
                server->forget_requests();
    }

    void sample() {
        next_sample_ = utc_ + 1h;
        forget_recorded_requests();
        if (options_.leak_mb_per_day > 0) {
            auto& block = leaked_.emplace_back(static_cast<std::size_t>(options_.leak_mb_per_day) * 1024 * 1024 / 24);
            std::fill(block.begin(), block.end(), '\x5a');
        }
        auto figures = process_figures();
        figures.heap = heap_in_use();
        if (utc_ - (date::sys_days{options_.start} + 5h) < date::days{1} && options_.days > 1) {
            warm_ = figures;  // the first simulated day is the warm-up
            return;
        }
        peak_rss_kb_ = std::max(peak_rss_kb_, figures.rss_kb);
        if (++samples_ % (24 * 7) == 0)
            std::fprintf(stderr, "soak: %s, memory %ld MB (heap in use %zu MB), threads %ld\n", iso_utc(utc_).c_str(),
                         figures.rss_kb / 1024, figures.heap >> 20, figures.threads);
        peak_threads_ = std::max(peak_threads_, figures.threads);
        last_ = figures;
        last_day_.push_back(figures);
        if (last_day_.size() > 24) last_day_.pop_front();
        if (samples_ % 24 == 0) {
            day_least_heap_.push_back(last_day_.front().heap);
            for (const auto& f : last_day_) day_least_heap_.back() = std::min(day_least_heap_.back(), f.heap);
        }
    }

    // MB a day: the least-squares line through the least heap of each of the last `days` days.
    double heap_slope_mb_per_day(std::size_t days) const {
        const std::size_t n = std::min(days, day_least_heap_.size());
        const auto first = day_least_heap_.end() - static_cast<std::ptrdiff_t>(n);
        double mean_x = (static_cast<double>(n) - 1) / 2, mean_y = 0;
        for (auto it = first; it != day_least_heap_.end(); ++it) mean_y += static_cast<double>(*it) / n;
        double sxy = 0, sxx = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double dx = static_cast<double>(i) - mean_x;
            sxy += dx * (static_cast<double>(first[static_cast<std::ptrdiff_t>(i)]) - mean_y);
            sxx += dx * dx;
        }
        return sxx > 0 ? sxy / sxx / (1024.0 * 1024.0) : 0;
    }

    // The frames of the board as it draws them, 16 ms apart with nothing else going on: the
    // simulated days draw a few hundred frames each where the board draws five million, so a
    // leak of a few bytes a frame shows only here. The first third lets what the days left behind
    // settle (caches trimmed, workers ending); the rest is cut into ten windows, each judged by
    // its least heap in use, as workers come and go meanwhile. A leak raises every window over the
    // one before; a block the GL driver or a cache takes once raises one of them: the median of
    // the nine rises is judged.
    void frame_rate_phase() {
        const int frames = options_.frame_rate_frames;
        constexpr int kWindows = 10;
        // Each window holds at least ten frames, so at least one sample: an empty one would judge
        // a rise from nothing.
        if (frames < 150) return;
        const int settle = frames / 3, window = (frames - settle) / kWindows;
        std::vector<std::size_t> least(kWindows, SIZE_MAX);
        const auto wall_start = std::chrono::steady_clock::now();
        for (int i = 0; i < frames; ++i) {
            step(16ms);
            if (options_.leak_bytes_per_frame > 0)
                frame_leaks_.push_back(
                    std::make_unique<char[]>(static_cast<std::size_t>(options_.leak_bytes_per_frame)));
            if (i % 10 != 0 || i < settle) continue;
            forget_recorded_requests();
            auto& in_window = least[static_cast<std::size_t>(std::min((i - settle) / window, kWindows - 1))];
            in_window = std::min(in_window, heap_in_use());
        }
        std::vector<double> rises;
        for (std::size_t w = 1; w < least.size(); ++w)
            rises.push_back((static_cast<double>(least[w]) - static_cast<double>(least[w - 1])) / window);
        std::nth_element(rises.begin(), rises.begin() + static_cast<std::ptrdiff_t>(rises.size() / 2), rises.end());
        const double per_frame = rises[rises.size() / 2];
        std::fprintf(stderr,
                     "soak: %d frames at the frame rate in %.0f s; the least heap in use of their windows went from "
                     "%zu to %zu bytes (a median rise of %.1f bytes a frame)\n",
                     frames, std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count(),
                     least.front(), least.back(), per_frame);
        if (per_frame > kFrameGrowthBytes)
            fault(
                fmt::format("the heap in use grew by {:.1f} bytes a frame over {} frames at the frame rate (at "
                            "most {})",
                            per_frame, frames, kFrameGrowthBytes));
    }

    // The threads once the frames have gone on with nothing new to do: on a loaded machine the
    // workers of the last day's events may outlast its few real seconds, where a leaked thread
    // stays. At most 15 s, ended as soon as the count is back within the limit.
    long settled_threads() {
        const auto until = std::chrono::steady_clock::now() + 15s;
        long threads = process_figures().threads;
        while (threads - warm_.threads > kThreadGrowth && std::chrono::steady_clock::now() < until) {
            step(16ms);
            std::this_thread::sleep_for(10ms);
            threads = process_figures().threads;
        }
        return threads;
    }

    // Growth is judged on the least of each figure over the last simulated day against the
    // warm-up: workers come and go around events, but what leaks stays in the least as well.
    void check_growth() {
        if (last_day_.empty() || warm_.rss_kb == 0) return;
        ProcessFigures least = last_day_.front();
        for (const auto& f : last_day_) {
            least.rss_kb = std::min(least.rss_kb, f.rss_kb);
            least.threads = std::min(least.threads, f.threads);
            least.heap = std::min(least.heap, f.heap);
        }
        const long heap_growth_mb = (static_cast<long>(least.heap) - static_cast<long>(warm_.heap)) >> 20;
        if (heap_growth_mb > kHeapGrowthMb)
            fault(fmt::format("the heap in use grew by {} MB after the warm-up (at most {} MB)", heap_growth_mb,
                              kHeapGrowthMb));
        // A leak goes on growing to the end; the board's caches fill in the first days. Judged on the
        // later half of the days after the warm-up (at least four): a line through their least heap
        // that rises steadily and by more than the day-to-day wander of a few hundred kilobytes.
        const std::size_t judged = std::max<std::size_t>(4, day_least_heap_.size() / 2);
        if (day_least_heap_.size() >= judged) {
            const double slope = heap_slope_mb_per_day(judged);
            const double rise = slope * static_cast<double>(judged - 1);
            std::fprintf(stderr, "soak: the least heap of the last %zu days rose %.2f MB a day\n", judged, slope);
            if (slope > kHeapSlopeMbPerDay && rise > kHeapRiseMb)
                fault(
                    fmt::format("the heap in use grew steadily, by {:.1f} MB a day over the last {} days (at most "
                                "{} MB a day or {} MB in all)",
                                slope, judged, kHeapSlopeMbPerDay, kHeapRiseMb));
        }
        if (least.threads - warm_.threads > kThreadGrowth) least.threads = std::min(least.threads, settled_threads());
        if (least.threads - warm_.threads > kThreadGrowth)
            fault(fmt::format("the threads grew from {} after the warm-up to at least {} (at most {} more)",
                              warm_.threads, least.threads, kThreadGrowth));
        const long rss_growth_mb = (least.rss_kb - warm_.rss_kb) / 1024;
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer's allocator and shadow memory grow by themselves, more the more threads come
        // and go, while the heap above stays flat: the resident memory is judged in the normal build.
        std::fprintf(stderr,
                     "soak: the resident memory grew by %ld MB after the warm-up (judged in the normal build)\n",
                     rss_growth_mb);
#else
        if (rss_growth_mb > kResidentGrowthMb)
            fault(fmt::format("the resident memory grew by {} MB after the warm-up (at most {} MB)", rss_growth_mb,
                              kResidentGrowthMb));
#endif
    }

    // The board's record of its displayed second against the tool's for the same moment and file.
    // The board reads the day's files on a worker and takes their texts in a later frame, so a
    // difference that the next frames make good is that read's delay, not a fault.
    void compare_with_tool() {
        std::optional<std::string> differs = differences_from_tool();
        for (int retry = 0; differs && !differs->empty() && retry < 100; ++retry) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            step(std::chrono::seconds(1));
            differs = differences_from_tool();
        }
        if (differs && !differs->empty()) fault(*differs);
    }

    // None when there was nothing to compare, empty when the two agree, else the fault.
    std::optional<std::string> differences_from_tool() {
        if (!app_->data() || !app_->data_second()) return std::nullopt;
        // Only a file that reads on its own: the board runs its last-known-good copy in place of
        // one that does not, which the tool is not asked for. (Read without the board's loader,
        // which would also write that copy.)
        const std::string file = read_text(config_path_);
        if (file.empty() || !config::AppConfig::from_validated_toml(file)) return std::nullopt;
        const auto second = std::chrono::system_clock::time_point{std::chrono::seconds{*app_->data_second()}};
        static const fs::path tool = fs::read_symlink("/proc/self/exe").parent_path() / "korvane-day-data";
        auto ran = platform::run(tool, {"--config", config_path_.string(), "--at", iso_utc(second)}, {}, 60s);
        ++comparisons_;
        if (!ran || !ran->status.success()) {
            fault("korvane-day-data failed: " + (ran ? ran->stderr_text : ran.error()));
            return std::nullopt;
        }
        auto board = nlohmann::json::parse(data::display_data_json(*app_->data()), nullptr, false);
        auto tool_json = nlohmann::json::parse(ran->stdout_text, nullptr, false);
        // The weather line is the board's own fetch, which the tool does not make.
        if (app_->config().weather.enabled) board.erase("ticker_text"), tool_json.erase("ticker_text");
        if (board == tool_json) return std::string();
        std::string diff;
        for (auto& [key, value] : board.items())
            if (!tool_json.contains(key) || tool_json[key] != value)
                diff += fmt::format("\n    {}: board {} tool {}", key, value.dump(),
                                    tool_json.value(key, nlohmann::json()).dump());
        return fmt::format("the board's day data differs from korvane-day-data at {}:{}", iso_utc(second), diff);
    }

    void check_last_good() {
        const fs::path last_good = config_path_.string() + ".last-good";
        if (!fs::exists(last_good)) return;
        if (!fs::is_regular_file(fs::symlink_status(last_good)))
            fault("the last-known-good copy is not a regular file");
        auto loaded = config::AppConfig::from_validated_toml(read_text(last_good));
        if (!loaded) fault("the last-known-good copy does not load: " + loaded.error());
    }

    void fault(const std::string& what) {
        faults_.push_back(what);
        std::fprintf(stderr, "soak FAULT: %s\n", what.c_str());
    }

    int finish() {
        for (const auto& r : repeated_) fault("a log line repeated within a simulated minute: " + r);
        if (slow_frames_ > 0)
            fault(fmt::format("{} frames took longer than {} ms, the first: {}", slow_frames_, options_.frame_limit_ms,
                              fmt::join(slow_examples_, "; ")));
        check_growth();
        std::fprintf(
            stderr,
            "soak: seed %llu, %d days, %llu frames in %.0f s; longest frame %.1f ms (at %s); frames over 20, 30, "
            "40 ms: %llu, %llu, %llu; "
            "memory %ld MB after warm-up, %ld MB at the end, peak %ld MB; heap in use %zu MB after warm-up, "
            "%zu MB at the end; threads %ld after warm-up, "
            "%ld at the end, peak %ld; %d comparisons with korvane-day-data; %ld log lines (%ld WARN, "
            "%ld ERROR); syncs %d, screenshots %d, rotations %d, impressions %d; in-place edits overtaken by a "
            "save of the board's %d\n",
            static_cast<unsigned long long>(options_.seed), options_.days, static_cast<unsigned long long>(frames_),
            wall_seconds_, longest_frame_ms_, longest_frame_at_.c_str(),
            static_cast<unsigned long long>(frames_over_[0]), static_cast<unsigned long long>(frames_over_[1]),
            static_cast<unsigned long long>(frames_over_[2]), warm_.rss_kb / 1024, last_.rss_kb / 1024,
            peak_rss_kb_ / 1024, warm_.heap >> 20, last_.heap >> 20, warm_.threads, last_.threads, peak_threads_,
            comparisons_, log_lines_, warnings_, errors_, services_ ? services_->syncs.load() : 0,
            services_ ? services_->screenshots.load() : 0, services_ ? services_->rotations.load() : 0,
            services_ ? services_->impressions.load() : 0, overtaken_edits_);
        const bool ok = faults_.empty();
        std::fprintf(stderr, "%d passed, %d failed\n", ok ? 1 : 0, ok ? 0 : 1);
        return ok ? 0 : 1;
    }

    Options options_;
    std::mt19937_64 rng_;
    fs::path dir_;
    fs::path config_path_;
    std::optional<Services> services_;
    app::Window* window_ = nullptr;
    std::unique_ptr<app::KorvaneApp> app_;
    LogTap log_{fs::temp_directory_path() / fmt::format("korvane-soak-{}.log", ::getpid())};

    std::chrono::system_clock::time_point utc_, end_, next_event_, next_sample_, next_compare_, fine_until_;
    std::chrono::steady_clock::time_point steady_;
    // Ten simulated minutes a frame while nothing happens; a second a frame around each event, so
    // the board's timers (the file check, the polls) are seen at their own pace.
    std::chrono::milliseconds coarse_step_{600'000};
    std::chrono::milliseconds fine_step_{1'000};
    std::optional<Expectation> expectation_;
    std::optional<std::string> remote_pending_;
    config::AppConfig good_config_;
    std::vector<std::string> history_;
    int edits_ = 0, commands_ = 0;
    std::uint64_t revision_ = 0;
    std::map<int, int> event_counts_;
    int overtaken_edits_ = 0;
    std::string last_event_ = "the start";

    std::uint64_t frames_ = 0, failed_frames_ = 0;
    double longest_frame_ms_ = 0, wall_seconds_ = 0;
    std::uint64_t slow_frames_ = 0;
    // How near the frames come to a limit.
    static constexpr double kFrameBands[] = {20, 30, 40};
    std::uint64_t frames_over_[std::size(kFrameBands)] = {};
    std::vector<std::string> slow_examples_;
    std::string longest_frame_at_;
    ProcessFigures warm_, last_;
    std::deque<ProcessFigures> last_day_;
    std::vector<std::size_t> day_least_heap_;  // after the warm-up
    std::vector<std::vector<char>> leaked_;
    std::vector<std::unique_ptr<char[]>> frame_leaks_;
    // The least block malloc hands out is 32 bytes: a leak of a few bytes a frame costs that.
    static constexpr double kFrameGrowthBytes = 16;
    // The heap stayed within 5 MB over whole years, and the normal build's resident memory within
    // 25 MB of its warm-up on a loaded machine.
    static constexpr long kHeapGrowthMb = 32, kThreadGrowth = 8, kResidentGrowthMb = 192;
    // Without a leak the days rose 0.2 to 0.4 MB a day over a week, 0.1 to 0.3 over a month; with
    // 4 MB a day planted, 4.1 over a week; with 1 MB a day, 1.1 to 1.3 over a month.
    static constexpr double kHeapSlopeMbPerDay = 0.5, kHeapRiseMb = 4;
    long peak_rss_kb_ = 0, peak_threads_ = 0;
    std::uint64_t samples_ = 0;
    int comparisons_ = 0;
    long log_lines_ = 0, warnings_ = 0, errors_ = 0;
    static constexpr int kFlood = 5;
    struct Said {
        std::chrono::system_clock::time_point first_at;
        std::uint64_t generation = 0;
        int count = 0;
    };
    std::map<std::string, Said> last_logged_;
    // Counts the rebuilds of the runtime and the run's own events, each of which may rightly
    // repeat what the board said before it.
    std::uint64_t generation_ = 0;
    std::vector<std::string> repeated_;
    std::vector<std::string> faults_;
};

}  // namespace
}  // namespace korvane::soak

int main(int argc, char** argv) {
    using namespace korvane;
    const auto options = soak::parse_options(argc, argv);
    if (!options) {
        std::fprintf(stderr,
                     "usage: korvane_soak [--days N] [--seed S|random] [--frame-limit-ms M] [--start YYYY-MM-DD] "
                     "[--leak-mb-per-day L] [--frame-rate-frames F] [--leak-bytes-per-frame B]\n");
        return 2;
    }
    // As the board itself starts.
    mallopt(M_ARENA_MAX, 2);
    int status = 1;
    {
        soak::Soak run(*options);
        log::init();
        platform::http_global_init();
        auto window = app::Window::open(
            {.title = "korvane soak", .fullscreen = false, .hidden = true, .width = 1280, .height = 720});
        if (!window) {
            std::fprintf(stderr, "soak: no window: %s\n", window.error().c_str());
            return 1;
        }
        soak::SlowFrameStacks::start(options->frame_limit_ms);
        status = run.run(**window);
        // Workers may still be inside a request: end the way the board does.
        log::flush();
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(status);
    }
}
