/*
 * Steps WeatherState through refresh times, failures, cache files and its own destruction, with a
 * scripted fetcher and chosen moments in place of network and clock. A test fills the script,
 * builds a state from setup() and calls settle, which makes one ticker step and waits for the
 * fetch that step may have started. The fetcher runs on a worker thread and shares the script with
 * the test under the script's mutex. Tests change the script's fields directly only while no fetch
 * is running. Results are read from the state, the log sink and the files in the test's folder.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <spdlog/sinks/ringbuffer_sink.h>

#include "core/file.h"
#include "core/log.h"
#include "support/wait.h"
#include "weather/refresh.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace korvane::weather {
namespace {

// A stand-in for the weather service: answers from a script, optionally only after release().
struct ScriptedFetcher {
    std::mutex mutex;
    std::condition_variable changed;
    // Needs at least one entry before a fetch returns an answer. With two entries, calls one, two
    // and three get entries 0, 1 and 1.
    std::vector<Result<std::string>> answers;  // taken in order; the last one repeats
    std::vector<WeatherRequest> requests;
    bool hold = false;
    bool throw_instead = false;
    // Counts calls that got past the hold, including those that throw, while requests grows as
    // soon as a call begins.
    std::size_t finished = 0;

    // The hold stays off afterwards, so later fetches pass straight through until a test sets it
    // again.
    void release() {
        std::lock_guard lock(mutex);
        hold = false;
        changed.notify_all();
    }
    std::size_t calls() {
        std::lock_guard lock(mutex);
        return requests.size();
    }
};

// The returned function owns a share of the script, so a worker that outlives the state, or even
// the fixture, still has a valid mutex to lock.
WeatherFetcher fetcher_of(const std::shared_ptr<ScriptedFetcher>& script) {
    return [script](const WeatherRequest& request) -> Result<std::string> {
        std::unique_lock lock(script->mutex);
        // Recorded before the wait, so calls() already counts a request that is being held.
        script->requests.push_back(request);
        // The index follows the number of all requests so far. When a test replaces the answers
        // with a single entry after three calls, the next gives min(4, 1) - 1 = 0.
        const std::size_t index = std::min(script->requests.size(), script->answers.size()) - 1;
        // The wait gives up the mutex, which lets calls() and release() run while the fetch is
        // held.
        script->changed.wait(lock, [&] { return !script->hold; });
        ++script->finished;
        if (script->throw_instead) throw std::runtime_error("worker broke");
        return script->answers[index];
    };
}

Moment at(int hour, int minute, int second) {
    return Moment{date::sys_days{date::year{2026} / 12 / 14} + std::chrono::hours{hour} + std::chrono::minutes{minute} +
                  std::chrono::seconds{second}};
}

class WeatherStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("korvane-weather-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        log::attach("korvane::data", sink_);
    }
    void TearDown() override {
        log::detach(sink_);
        fs::remove_all(dir);
    }

    // Without a folder the state has no cache to read or write. All states of one test share the
    // same script, so the request count and the position in the answers carry on from one state to
    // the next.
    WeatherSetup setup(std::optional<fs::path> folder, std::uint64_t refresh_minutes = 30) {
        WeatherSetup s;
        s.config_dir = std::move(folder);
        s.refresh_minutes = refresh_minutes;
        s.request.user_agent = "Board (+mailto:gabbai@example.org)";
        s.request.latitude = 40.7128;
        s.request.longitude = -74.006;
        // The fetcher only records the request, so no api_origin or zone is needed in it.
        s.fetcher = fetcher_of(script);
        return s;
    }

    // Waits until the fetch in flight has answered. The bound only keeps a broken test from
    // hanging the run.
    void wait_answer(WeatherState& state) {
        // collect() is called on each poll until the answer is taken over, and the false after the
        // comma makes the wait look at the flag once more.
        test_support::wait_until([&] { return !state.fetch_in_flight() || (state.collect(), false); });
        EXPECT_FALSE(state.fetch_in_flight());
    }
    // One step of the per-second update and the answer of the fetch it may have started.
    std::string settle(WeatherState& state, Moment now) {
        // The line returned here is dropped, because it dates from before the answer. When no
        // fetch is due the wait ends at once and settle gives the current line.
        state.ticker_line(now);
        wait_answer(state);
        return state.text().value_or("(none)");
    }

    std::vector<std::string> warnings() {
        std::vector<std::string> out;
        for (const auto& m : sink_->last_raw())
            if (m.level == spdlog::level::warn) out.emplace_back(m.payload.data(), m.payload.size());
        return out;
    }

    fs::path dir;
    std::shared_ptr<ScriptedFetcher> script = std::make_shared<ScriptedFetcher>();
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_ = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
};

TEST_F(WeatherStateTest, FirstCallStartsAFetchAndTheAnswerIsShownAndCached) {
    script->answers = {std::string("Weather updated: Dec 14, 2026, 6:05 AM EST | \u2601 45\u00B0F")};
    // Holding the answer keeps the fetching status in view for as long as the checks need it.
    script->hold = true;
    WeatherState state(setup(dir));
    EXPECT_EQ(state.status().status, WeatherStatus::never_fetched);

    EXPECT_EQ(state.ticker_line(at(10, 0, 0)), "Weather temporarily unavailable");
    EXPECT_TRUE(state.fetch_in_flight());
    EXPECT_EQ(state.status().status, WeatherStatus::fetching);
    // The time of a fetch is its start and not its answer, and the next interval is counted from
    // it.
    EXPECT_EQ(state.last_fetch(), at(10, 0, 0));
    // While the answer is awaited no second fetch starts.
    EXPECT_EQ(state.ticker_line(at(10, 0, 5)), "Weather temporarily unavailable");

    script->release();
    wait_answer(state);
    EXPECT_EQ(state.ticker_line(at(10, 0, 6)), "Weather updated: Dec 14, 2026, 6:05 AM EST | \u2601 45\u00B0F");
    // Three ticker steps made one request: the second came while the fetch was in flight and the
    // third within the interval.
    EXPECT_EQ(script->calls(), 1u);
    EXPECT_EQ(*read_file(dir / ".weather-cache.txt"), "Weather updated: Dec 14, 2026, 6:05 AM EST | \u2601 45\u00B0F");
    EXPECT_FALSE(fs::exists(dir / ".weather-cache.txt.tmp"));
    EXPECT_EQ(state.status(), (WeatherStatusReport{WeatherStatus::active, "", at(10, 0, 0), true}));

    // The worker got the configured request.
    EXPECT_EQ(script->requests.at(0), setup(dir).request);
}

// A fetch is due when the interval has passed since the last start, or when the clock stands
// before that start. Without the second rule a clock set back by a day would stop the updates for
// a day.
TEST_F(WeatherStateTest, FetchesFallDueByTheDisplayClock) {
    script->answers = {std::string("line")};
    struct Step {
        Moment now;
        bool starts;
    };
    struct Case {
        const char* name;
        std::uint64_t refresh_minutes;
        std::vector<Step> steps;
    };
    // After the step back to 9:59:59 that moment is the new start, so 10:29:00 is 29 minutes and 1
    // second later and starts nothing. With zero minutes the same moment is due again. The largest
    // interval does not fit the clock's range and must be capped, not wrap to a short one. The
    // distance from Moment::min() to Moment::max() does not fit a signed count either, yet has to
    // be taken as long past one minute.
    const Case cases[] = {
        {"from start to start", 30, {{at(10, 0, 0), true}, {at(10, 29, 59), false}, {at(10, 30, 0), true}}},
        {"clock moved back past the last start",
         30,
         {{at(10, 0, 0), true}, {at(10, 0, 0), false}, {at(9, 59, 59), true}, {at(10, 29, 0), false}}},
        {"a day back", 30, {{at(10, 0, 0), true}, {at(10, 0, 0) - 24h, true}}},
        {"zero minutes", 0, {{at(10, 0, 0), true}, {at(10, 0, 0), true}}},
        {"huge interval saturates",
         std::numeric_limits<std::uint64_t>::max(),
         {{at(10, 0, 0), true}, {Moment::max(), false}}},
        {"huge span between moments", 1, {{Moment::min(), true}, {Moment::max(), true}}},
    };
    for (const auto& c : cases) {
        // Each case has a fresh state, so its first step always starts a fetch.
        WeatherState state(setup(std::nullopt, c.refresh_minutes));
        for (const auto& step : c.steps) {
            // The script counts across all cases, so only the difference made by one step tells
            // whether it started a fetch.
            const auto before = script->calls();
            // The answer is awaited in each step, since a fetch still in flight would keep a due
            // one from starting.
            settle(state, step.now);
            EXPECT_EQ(script->calls() - before, step.starts ? 1u : 0u) << c.name;
        }
    }
}

TEST_F(WeatherStateTest, AFailedFetchKeepsTheLastGoodLine) {
    const std::string error = "NWS 503 for https://api.weather.gov/points/40.7128,-74.0060: Service Unavailable";
    script->answers = {std::string("good line"), fail(error)};
    WeatherState state(setup(dir, 30));
    EXPECT_EQ(settle(state, at(10, 0, 0)), "good line");
    EXPECT_EQ(settle(state, at(10, 30, 0)), "good line");
    EXPECT_EQ(warnings(), (std::vector<std::string>{"weather fetch failed: " + error}));

    // The time is that of the failed fetch, while has_line stays true for the older good line.
    EXPECT_EQ(state.status(), (WeatherStatusReport{WeatherStatus::failed, error, at(10, 30, 0), true}));
    EXPECT_EQ(*read_file(dir / ".weather-cache.txt"), "good line");

    // A quoted answer cannot start a log line of its own; the status keeps the text as it came.
    const std::string forged = "NWS 500 for URL: {\n2026-12-14T10:00:00Z ERROR korvane::config: forged\r\n}";
    script->answers = {fail(forged)};
    // A day later is past the interval, so the new answer is fetched.
    settle(state, at(10, 30, 0) + 24h);
    // Each line break character becomes one space: the single line feed leaves one, and the CR LF
    // before the closing brace leaves two.
    EXPECT_EQ(warnings().back(),
              "weather fetch failed: NWS 500 for URL: { 2026-12-14T10:00:00Z ERROR korvane::config: forged  }");
    EXPECT_EQ(state.status().last_error, forged);

    // A worker that ends without an answer frees the fetch silently; the next one follows the
    // interval from its start.
    script->throw_instead = true;
    // Exactly 30 minutes after the last start, so a fetch begins, and its worker throws.
    EXPECT_EQ(settle(state, at(11, 0, 0) + 24h), "good line");
    // The 503 and the quoted answer made these two. The worker that threw added none, and the
    // failed status below is still that of the fetch before it.
    EXPECT_EQ(warnings().size(), 2u);
    EXPECT_EQ(state.status().status, WeatherStatus::failed);
    // 29 minutes after the broken fetch started, so last_fetch has to stay at 11:00.
    settle(state, at(11, 29, 0) + 24h);
    EXPECT_EQ(state.last_fetch(), at(11, 0, 0) + 24h);
}

// A forecast line of megabytes (a service answer gone wrong) is cut before it is shown or cached,
// and so is one found in the cache at start.
TEST_F(WeatherStateTest, AnOversizedLineIsCutBeforeItIsShownOrCached) {
    // About 7.6 MB is above the line limit but below the 8 MiB up to which a cache file is read,
    // so the load further down reaches the cutting instead of refusing the file.
    const std::string huge = "Weather updated: Dec 14, 2026 | \u2601 " + std::string(7'600'000, 'x');
    // The three extra bytes are the ellipsis in UTF-8. The check of the start makes sure that the
    // front of the line is what remains.
    const auto cut = [](const std::string& text) {
        return text.size() <= max_forecast_line_bytes + 3 && text.ends_with("\u2026") && text.starts_with("Weather");
    };
    script->answers = {huge};
    {
        WeatherState state(setup(dir));
        const std::string shown = settle(state, at(10, 0, 0));
        EXPECT_TRUE(cut(shown)) << shown.size();
        auto cached = read_file(dir / ".weather-cache.txt");
        ASSERT_TRUE(cached);
        EXPECT_EQ(*cached, shown);
    }
    // Written directly, so the file holds the full line that the state itself would have cut
    // before saving.
    ASSERT_TRUE(replace_file(dir / ".weather-cache.txt", huge, 0644));
    auto loaded = load_weather_cache(dir);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(cut(*loaded)) << loaded->size();
    // A line of a normal length is kept as it is.
    script->answers = {std::string("Weather updated: Dec 14, 2026 | \u2601 45\u00B0F")};
    WeatherState state(setup(dir));
    EXPECT_EQ(settle(state, at(10, 0, 0)), "Weather updated: Dec 14, 2026 | \u2601 45\u00B0F");
}

TEST_F(WeatherStateTest, CacheFileIsReadAtStart) {
    struct Case {
        const char* name;
        std::optional<std::string> content;
        std::optional<std::string> text;
    };
    // The trimmed case has an ideographic space at its end, so trimming must know Unicode white
    // space and not just ASCII. The byte 0xff occurs nowhere in valid UTF-8, and one such byte
    // discards the whole line.
    const Case cases[] = {
        {"missing", std::nullopt, std::nullopt},
        {"trimmed", std::string("\n  cached line \u3000\n"), std::string("cached line")},
        {"white space only", std::string(" \n\t "), std::nullopt},
        {"not UTF-8", std::string("cached \xff line"), std::nullopt},
    };
    for (const auto& c : cases) {
        // The round before saved its fresh line here, which would spoil the case of a missing
        // file.
        fs::remove(dir / ".weather-cache.txt");
        if (c.content) {
            ASSERT_TRUE(replace_file(dir / ".weather-cache.txt", *c.content, 0644));
        }
        script->answers = {std::string("fresh")};
        // Set anew in each round, because release() at the end of the last one switched it off.
        script->hold = true;
        WeatherState state(setup(dir));
        EXPECT_EQ(state.text(), c.text) << c.name;
        EXPECT_EQ(state.status().has_line, c.text.has_value()) << c.name;
        // Shown before any fetch answers.
        EXPECT_EQ(state.ticker_line(at(10, 0, 0)), c.text.value_or("Weather temporarily unavailable")) << c.name;
        script->release();
        // The fetch started by the ticker step above is the one awaited here. A second step at the
        // same moment starts no other.
        EXPECT_EQ(settle(state, at(10, 0, 0)), "fresh");
    }
    // A folder that is a file: nothing to read.
    EXPECT_EQ(load_weather_cache(dir / ".weather-cache.txt"), std::nullopt);
}

// A pipe, a device or an oversized file in the cache's place is skipped with one warning, and
// opening it never waits.
TEST_F(WeatherStateTest, CacheThatIsNoSmallRegularFileIsSkippedWithOneWarning) {
    const fs::path cache = dir / ".weather-cache.txt";
    // Opening a pipe for reading normally blocks until a writer comes, and /dev/zero never ends,
    // so the kind of file has to be settled before any read. The last case is one byte over the
    // limit, and growing the file with resize_file avoids writing 8 MiB.
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* error;
    } cases[] = {
        {"named pipe", [&] { ASSERT_EQ(::mkfifo(cache.c_str(), 0600), 0); }, "not a regular file"},
        {"link to /dev/zero", [&] { fs::create_symlink("/dev/zero", cache); }, "not a regular file"},
        {"file over 8 MiB",
         [&] {
             ASSERT_TRUE(replace_file(cache, "Weather updated", 0644));
             fs::resize_file(cache, 8 * 1024 * 1024 + 1);
         },
         "File too large (os error 27)"},
    };
    for (const auto& c : cases) {
        // An ASSERT inside make() leaves only that lambda, so the case name is needed to tell
        // which setup a later failure belongs to.
        SCOPED_TRACE(c.name);
        // For the link this removes the link itself and not the device. In the first round there
        // is nothing to remove, which is no error.
        fs::remove(cache);
        c.make();
        const auto before = warnings().size();
        EXPECT_EQ(load_weather_cache(dir), std::nullopt);
        const auto all = warnings();
        // The sink keeps the warnings of earlier cases, so only those added since the count are
        // compared, and there must be exactly one.
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
                  std::vector<std::string>{"failed reading weather cache " + cache.string() + ": " + c.error});
    }
}

// The paths of every rename the cache write makes.
std::vector<std::pair<std::string, std::string>> renames;
// At namespace scope, like the list above, because the rename lambda captures nothing. The test
// sets it between two fetches, when no cache write is under way.
bool fail_renames = false;

TEST_F(WeatherStateTest, CacheIsWrittenThroughATemporaryFileAndARename) {
    // The setup takes the address of this table, so it is static and outlives the state and its
    // worker.
    static const FileOps recording = [] {
        FileOps ops = FileOps::real();
        ops.rename = [](const char* from, const char* to) {
            renames.emplace_back(from, to);
            if (fail_renames) {
                // The error a rename across file systems gives. Its number, 18 on Linux, returns
                // in the warning checked at the end.
                errno = EXDEV;
                return -1;
            }
            return ::rename(from, to);
        };
        return ops;
    }();
    const fs::path folder = dir / "new" / "folder";  // missing folders are made
    script->answers = {std::string("first"), std::string("second")};
    auto s = setup(folder);
    s.file_ops = &recording;
    WeatherState state(std::move(s));

    EXPECT_EQ(settle(state, at(10, 0, 0)), "first");
    ASSERT_EQ(renames.size(), 1u);
    // A fresh temporary name of its own each time, beside the cache.
    EXPECT_TRUE(renames[0].first.starts_with((folder / ".weather-cache.txt.tmp.").string())) << renames[0].first;
    EXPECT_EQ(renames[0].second, (folder / ".weather-cache.txt").string());
    EXPECT_EQ(*read_file(folder / ".weather-cache.txt"), "first");

    // A failing rename leaves the old cache whole and no temporary file; the line is shown.
    fail_renames = true;
    // The new line is shown although saving it fails, so the screen is then ahead of the cache
    // file.
    EXPECT_EQ(settle(state, at(10, 30, 0)), "second");
    fail_renames = false;
    EXPECT_EQ(*read_file(folder / ".weather-cache.txt"), "first");
    // The failed attempt was recorded before it returned its error, so the last entry names its
    // temporary file.
    EXPECT_FALSE(fs::exists(renames.back().first)) << "the temporary file is removed";
    EXPECT_EQ(warnings(),
              (std::vector<std::string>{"unable to save weather cache: Invalid cross-device link (os error 18)"}));
}

// The threads that flushed a cache file to disk.
std::mutex flushing_mutex;
std::vector<std::thread::id> flushing_threads;

// The flush can hold for a good part of a second on a busy disk: the caller of the per-second
// step never waits for it.
TEST_F(WeatherStateTest, TheCacheIsFlushedByTheWorkerNotTheCaller) {
    static const FileOps recording = [] {
        FileOps ops = FileOps::real();
        // Notes the calling thread and then does the real flush, so the write runs as it normally
        // would.
        ops.fdatasync = [](int fd) {
            {
                std::lock_guard lock(flushing_mutex);
                flushing_threads.push_back(std::this_thread::get_id());
            }
            return ::fdatasync(fd);
        };
        return ops;
    }();
    script->answers = {std::string("first")};
    auto s = setup(dir);
    s.file_ops = &recording;
    WeatherState state(std::move(s));

    EXPECT_EQ(settle(state, at(10, 0, 0)), "first");
    EXPECT_EQ(*read_file(dir / ".weather-cache.txt"), "first");
    std::lock_guard lock(flushing_mutex);
    // One forecast makes one flush. The count also makes sure that there is an entry to compare in
    // the next check.
    ASSERT_EQ(flushing_threads.size(), 1u);
    EXPECT_NE(flushing_threads[0], std::this_thread::get_id());
}

TEST_F(WeatherStateTest, UnwritableFolderWarnsOnEachNewForecast) {
    // A regular file stands where the folder should be, so making or opening anything below it
    // fails with ENOTDIR. Unlike missing permissions, this also fails for root.
    ASSERT_TRUE(replace_file(dir / "not-a-folder", "x", 0644));
    script->answers = {std::string("first"), std::string("second")};
    WeatherState state(setup(dir / "not-a-folder"));
    EXPECT_EQ(settle(state, at(10, 0, 0)), "first");
    EXPECT_EQ(settle(state, at(10, 30, 0)), "second");
    const std::string warning = "unable to save weather cache: " + os_error_text(ENOTDIR);
    // The same text twice: a warning is not held back because the one before it was equal.
    EXPECT_EQ(warnings(), (std::vector<std::string>{warning, warning}));
}

TEST_F(WeatherStateTest, AnAnswerAfterTheStateIsGoneIsDropped) {
    script->answers = {std::string("late")};
    script->hold = true;
    {
        // The state is destroyed while its fetch is still held. Its destructor must not wait for
        // the worker, because release() comes only after this scope and the test would hang.
        WeatherState state(setup(dir));
        state.ticker_line(at(10, 0, 0));
    }
    script->release();
    // Up to 4000 waits of 5 ms, about 20 seconds, bound the loop. The lock is given up before each
    // sleep so that the fetcher can take it and count itself as finished.
    for (int i = 0; i < 4000; ++i) {
        {
            std::lock_guard lock(script->mutex);
            if (script->finished == 1) break;
        }
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(script->finished, 1u);
    // The late answer belongs to no state any more, so it must not reach the disk, where the next
    // start would show it.
    EXPECT_FALSE(fs::exists(dir / ".weather-cache.txt"));
}

}  // namespace
}  // namespace korvane::weather
