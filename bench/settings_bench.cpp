#include <benchmark/benchmark.h>

#include "app/settings/config_ui.h"
#include "app/settings/owner_actions.h"

namespace {

using namespace korvane;

// What an open settings window recomputes every frame from its state alone: the effective
// configuration, its issues and the dirty test against the baseline. It must stay well inside a
// frame of the board (16 ms).
void BM_SettingsWindowPerFrameState(benchmark::State& state) {
    config::AppConfig running;
    running.onboarding_completed = true;
    running.timezone = "America/New_York";
    for (int i = 0; i < 20; ++i) running.classes.items.push_back({"20:00", "שיעור בתניא"});
    app::ConfigUi ui = app::ConfigUi::create(running, "/nonexistent/config.toml");
    ui.toggle(running);
    ui.working_config.ticker_text = "An edit";
    for (auto _ : state) {
        benchmark::DoNotOptimize(app::save_state(ui.issues().size(), ui.dirty()));
    }
}
BENCHMARK(BM_SettingsWindowPerFrameState)->Unit(benchmark::kMicrosecond);

// The settings state of an open Owner Center in a frame without an edit, with an imported QR
// picture of 8 MiB in the working copy: nothing is copied, validated or written out.
void BM_OwnerCenterStateOfAFrameWithoutAnEdit(benchmark::State& state) {
    config::AppConfig running;
    running.onboarding_completed = true;
    running.timezone = "America/New_York";
    running.payments.cash_app.qr_image_data = "data:image/png;base64," + std::string(8u << 20, 'A');
    app::ConfigUi ui = app::ConfigUi::create(running, "/nonexistent/config.toml");
    ui.toggle(running);
    ui.begin_state_frame();
    ui.end_state_frame(false, false);
    for (auto _ : state) {
        ui.begin_state_frame();
        benchmark::DoNotOptimize(app::save_state(ui.shown_state.issues.size(), ui.shown_state.dirty));
        ui.end_state_frame(false, false);
    }
}
BENCHMARK(BM_OwnerCenterStateOfAFrameWithoutAnEdit)->Unit(benchmark::kMicrosecond);

// The same state recomputed after a button press, which may change the pictures: what a
// pressing frame costs with the import present.
void BM_OwnerCenterStateOfAPressFrame(benchmark::State& state) {
    config::AppConfig running;
    running.onboarding_completed = true;
    running.payments.cash_app.qr_image_data = "data:image/png;base64," + std::string(8u << 20, 'A');
    app::ConfigUi ui = app::ConfigUi::create(running, "/nonexistent/config.toml");
    ui.toggle(running);
    ui.begin_state_frame();
    for (auto _ : state) {
        ui.begin_state_frame();
        ui.end_state_frame(false, true);
    }
}
BENCHMARK(BM_OwnerCenterStateOfAPressFrame)->Unit(benchmark::kMillisecond);

// A keystroke into a field of an Owner Center holding an imported picture of 8 MiB: the letter
// lands in the working copy and the frame's settings state is taken again. It must stay within
// 5 ms, a third of the board's frame, so the clock and the ticker keep their pace.
void BM_OwnerCenterStateOfAKeystrokeFrameWithAnImport(benchmark::State& state) {
    config::AppConfig running;
    running.onboarding_completed = true;
    running.timezone = "America/New_York";
    running.payments.enabled = true;
    running.payments.cash_app.enabled = true;
    running.payments.cash_app.qr_image_data = "data:image/png;base64," + std::string(8u << 20, 'A');
    app::ConfigUi ui = app::ConfigUi::create(running, "/nonexistent/config.toml");
    ui.toggle(running);
    ui.begin_state_frame();
    ui.end_state_frame(false, false);
    for (auto _ : state) {
        ui.working_config.location.name.push_back('x');
        ui.begin_state_frame();
        ui.end_state_frame(true, false);
        benchmark::DoNotOptimize(ui.shown_state.dirty);
        if (ui.working_config.location.name.size() > 64) ui.working_config.location.name.clear();
    }
}
BENCHMARK(BM_OwnerCenterStateOfAKeystrokeFrameWithAnImport)->Unit(benchmark::kMillisecond);

}  // namespace
