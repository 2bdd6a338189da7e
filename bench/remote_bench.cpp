#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/korvane_app.h"
#include "app/window.h"

#include "core/json_reader.h"
#include "remote/jobs.h"
#include "remote/manager.h"
#include "remote/net/owner_fake.h"
#include "remote/protocol.h"

#include <nlohmann/json.hpp>

namespace {

using namespace korvane;

// A sync answer of `megabytes` MB whose unknown key holds many objects, each with a text of a
// thousand characters: the largest shape of that size whose tree stays within the reader's
// memory budget. The time per byte stays the same from 1 to 60 MB.
std::string sync_answer(std::size_t megabytes) {
    const std::string element = R"({"note":")" + std::string(1000, 'n') + "\"}";
    const std::size_t bytes = megabytes * 1000 * 1000;
    std::string out = R"({"commands":[],"extra":[)";
    out.reserve(bytes + element.size() + 2);
    while (out.size() + element.size() + 2 < bytes) (out += element) += ',';
    out += element;
    out += "]}";
    return out;
}

void BM_ReadSyncAnswerOfManyObjects(benchmark::State& state) {
    const std::string body = sync_answer(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto read = remote::read_sync_response(body);
        if (!read) state.SkipWithError(read.error().c_str());
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_ReadSyncAnswerOfManyObjects)->Arg(1)->Arg(8)->Arg(60)->Unit(benchmark::kMillisecond);

// Small empty objects, the most a text can hold: read until the memory budget refuses them.
void BM_ReadOutsideJsonOfEmptyObjects(benchmark::State& state) {
    std::string body = "[";
    const auto bytes = static_cast<std::size_t>(state.range(0)) * 1000 * 1000;
    while (body.size() + 3 < bytes) body += "{},";
    body += "{}]";
    for (auto _ : state) benchmark::DoNotOptimize(read_outside_json(body));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_ReadOutsideJsonOfEmptyObjects)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

using namespace korvane;

// An answer of `count` commands, each `word`.
std::string commands_answer(std::size_t count, std::string_view word) {
    std::string out = R"({"commands":[)";
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) out += ',';
        out += R"({"id":"c)" + std::to_string(i) + R"(","command":")" + std::string(word) + "\"}";
    }
    return out + "]}";
}

// The worker's read of a sync answer of many commands (4.4 MB for 150,000).
void BM_ReadSyncAnswerOfManyCommands(benchmark::State& state) {
    const std::string body = commands_answer(static_cast<std::size_t>(state.range(0)), "refresh_data");
    for (auto _ : state) {
        auto read = remote::read_sync_response(body);
        if (!read) state.SkipWithError(read.error().c_str());
        benchmark::DoNotOptimize(read);
    }
    state.counters["bytes"] = static_cast<double>(body.size());
}
BENCHMARK(BM_ReadSyncAnswerOfManyCommands)->Arg(30'000)->Arg(150'000)->Unit(benchmark::kMillisecond);

// The frame's part of an answer that acknowledges `n` results and re-sends their `n` commands:
// the tick that takes it.
void BM_TickTakingAnAnswerOfManyAcknowledgements(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    config::AppConfig config;
    config.remote_management.protocol_version = 2;
    for (auto _ : state) {
        state.PauseTiming();
        remote::RemoteManager manager;
        remote::RemoteSync sync;
        for (std::size_t i = 0; i < n; ++i) {
            const std::string id = "c" + std::to_string(i);
            manager.pending_results.push_back({id, true, "Display data reloaded"});
            manager.in_flight_ids.push_back(id);
            sync.commands.push_back({id, "refresh_data"});
        }
        auto [tx, rx] = oneshot_channel<remote::PollOutcome>();
        tx.send(std::move(sync));
        manager.sync_rx = std::move(rx);
        state.ResumeTiming();
        benchmark::DoNotOptimize(manager.tick(config));
    }
}
BENCHMARK(BM_TickTakingAnAnswerOfManyAcknowledgements)->Arg(30'000)->Arg(150'000)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

using namespace korvane;

// A board set up and paired with `owner`, its weather off, in New York's zone.
config::AppConfig board_paired_with(const remote::testing::OwnerFake& owner) {
    config::AppConfig config = remote::testing::paired_board({}, owner.base_url());
    config.onboarding_completed = true;
    config.timezone = "America/New_York";
    config.weather.enabled = false;
    return config;
}

app::Window* bench_window() {
    static app::Window* window = [] {  // never closed: Mesa stays loaded
        auto opened = app::Window::open(
            {.title = "korvane bench", .fullscreen = false, .hidden = true, .width = 1280, .height = 720});
        return opened ? opened->release() : nullptr;
    }();
    return window;
}

// The board's frames around a sync answer of `count` commands (0: reload words, 1: a word that
// changes only the test clock): the frame that takes the answer and carries out its commands,
// against the median frame before it. Run under an X server (xvfb-run -a).
void BM_FramesTakingAnAnswerOfCommands(benchmark::State& state) {
    app::Window* window = bench_window();
    if (window == nullptr) {
        state.SkipWithError("no window");
        return;
    }
    const auto count = static_cast<std::size_t>(state.range(0));
    const std::string_view word = state.range(1) == 0 ? "refresh_data" : "exit_test_mode";
    remote::testing::OwnerFake owner;
    fakes::Gate& gate = owner.new_gate();
    owner.answers("/api/v2/device/sync", {{200, commands_answer(count, word), &gate}, {200, "{}"}});
    const config::AppConfig config = board_paired_with(owner);
    const auto path = owner.dir() / "config.toml";
    if (!config.save(path)) {
        state.SkipWithError("no configuration file");
        return;
    }
    double answer_ms = 0, worst_ms = 0, usual_ms = 0;
    bool polled = false;
    std::size_t results = 0;
    for (auto _ : state) {
        app::KorvaneApp board(window->context(), config, path, app::Clocks::system(), owner.http);
        std::vector<double> warm;
        warm.reserve(60);
        auto timed = [&] {
            const auto started = std::chrono::steady_clock::now();
            window->frame(board);
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        };
        for (int i = 0; i < 60; ++i) warm.push_back(timed());  // fonts baked; the poll waits at the gate
        std::sort(warm.begin() + 30, warm.end());
        usual_ms = warm[45];
        gate.release();
        polled = board.remote().sync_rx.has_value();
        bool taken = false;
        for (int i = 0; i < 20000 && !taken; ++i) {
            const double ms = timed();
            taken = polled && !board.remote().sync_rx;
            worst_ms = std::max(worst_ms, ms);
            if (taken) answer_ms = ms;
            // The answer is read on the worker meanwhile.
            if (!taken) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        results = board.remote().pending_results.size();
        for (int i = 0; i < 5; ++i) worst_ms = std::max(worst_ms, timed());
    }
    state.counters["answer_frame_ms"] = answer_ms;
    state.counters["worst_frame_ms"] = worst_ms;
    state.counters["usual_frame_ms"] = usual_ms;
    state.counters["polled"] = polled;
    state.counters["results"] = static_cast<double>(results);
}
BENCHMARK(BM_FramesTakingAnAnswerOfCommands)
    ->Args({30'000, 0})
    ->Args({150'000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The resident memory of the process, in MiB.
double resident_mib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// Four screenshot uploads and a credential rotation at once, each answered with 20 MB (a long
// text): the memory before and once they are done, with how many the shared budget let through.
void BM_MemoryAfterFiveConcurrentAnswers(benchmark::State& state) {
    remote::testing::OwnerFake owner;
    // NOLINTNEXTLINE(bugprone-string-constructor): a 20 MB answer is what this measures
    const std::string pad(20'000'000, 'p');
    std::string body = R"({"id":"shot","board_token":")" + std::string(48, 'n') + R"(","pad":")" + pad + "\"}";
    auto shared = std::make_shared<const std::string>(std::move(body));
    owner.stream("/api/v2/device/screenshots", shared);
    owner.stream("/api/v2/device/credentials/rotate", shared);
    const config::AppConfig config = remote::testing::paired_board({}, owner.base_url());
    auto image = std::make_shared<remote::CapturedImage>(
        remote::CapturedImage{64, 64, std::vector<std::uint8_t>(64 * 64 * 4, 255)});
    const double before = resident_mib();
    double after = 0;
    int answered = 0;
    for (auto _ : state) {
        std::vector<OneshotReceiver<Result<std::string>>> jobs;
        jobs.reserve(5);
        for (int i = 0; i < 4; ++i)
            jobs.push_back(remote::start_screenshot_upload(config, "s" + std::to_string(i), image, owner.http));
        jobs.push_back(remote::start_credential_rotation(config, "r", owner.http));
        answered = 0;
        for (auto& rx : jobs)
            if (auto got = remote::testing::wait_for(rx, std::chrono::seconds(120)); got && *got) ++answered;
        // The workers give their memory back after sending their outcome.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        after = resident_mib();
    }
    state.counters["rss_before_mib"] = before;
    state.counters["rss_after_mib"] = after;
    // What the allocator holds after: in use by the program, and free but kept from the system.
    const struct mallinfo2 heap = mallinfo2();
    state.counters["heap_in_use_mib"] = static_cast<double>(heap.uordblks + heap.hblkhd) / (1024.0 * 1024.0);
    state.counters["heap_free_kept_mib"] = static_cast<double>(heap.fordblks) / (1024.0 * 1024.0);
    state.counters["answers_read"] = answered;
}
BENCHMARK(BM_MemoryAfterFiveConcurrentAnswers)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The cores a full-HD board takes for `range(0)` seconds of frames, paced as the board's own loop
// paces them, while every sync answer asks for a screenshot (range(1) = 1) or for nothing (0): each
// result makes the next poll at once. The fake service runs in the same process and is counted
// too (its side of the TLS uploads). Run under an X server (xvfb-run -a).
void BM_CpuOfAScreenshotEveryPoll(benchmark::State& state) {
    static app::Window* window = [] {  // never closed: Mesa stays loaded
        auto opened = app::Window::open(
            {.title = "korvane bench", .fullscreen = false, .hidden = true, .width = 1920, .height = 1080});
        return opened ? opened->release() : nullptr;
    }();
    if (window == nullptr) {
        state.SkipWithError("no window");
        return;
    }
    const auto seconds = std::chrono::seconds(state.range(0));
    const bool shots = state.range(1) == 1;
    remote::testing::OwnerFake owner;
    std::atomic<int> asked{0};
    owner.respond("/api/v2/device/sync", [&](const httplib::Request&, httplib::Response& res) {
        nlohmann::json answer = nlohmann::json::object();
        if (shots)
            answer["commands"] = {{{"id", "shot-" + std::to_string(++asked)}, {"command", "capture_screenshot"}}};
        res.set_content(answer.dump(), "application/json");
    });
    std::atomic<int> uploads{0};
    owner.respond("/api/v2/device/screenshots", [&](const httplib::Request&, httplib::Response& res) {
        ++uploads;
        res.set_content(R"({"id":"s"})", "application/json");
    });
    const config::AppConfig config = board_paired_with(owner);
    const auto path = owner.dir() / "config.toml";
    if (!config.save(path)) {
        state.SkipWithError("no configuration file");
        return;
    }
    double cores = 0;
    for (auto _ : state) {
        app::KorvaneApp board(window->context(), config, path, app::Clocks::system(), owner.http);
        for (int i = 0; i < 30; ++i) window->frame(board);  // fonts baked
        const double cpu_before = process_cpu_seconds();
        const auto wall_before = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - wall_before < seconds) {
            const auto started = std::chrono::steady_clock::now();
            window->frame(board);
            const auto due = app::next_frame_at(started, board.repaint_at());
            if (due <= started + app::kFramePeriod)
                std::this_thread::sleep_until(due);
            else
                window->wait_for_event_until(due);
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_before).count();
        cores = (process_cpu_seconds() - cpu_before) / wall;
    }
    state.counters["cores"] = cores;
    state.counters["uploads"] = uploads.load();
}
BENCHMARK(BM_CpuOfAScreenshotEveryPoll)
    ->Args({120, 0})
    ->Args({120, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
