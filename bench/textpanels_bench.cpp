/*
 * Times whole frames of the board, layout and draw lists, with long daily texts in its panels, and
 * counts how much cached text work is done again. The texts are built once from a fixed moment.
 * The same frame function then runs twice to warm the caches and after that in the timed loop. The
 * counters are differences between a snapshot before the loop and one after it, so whatever
 * earlier runs left in the layout totals drops out.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "data/sample_provider.h"
#include "ui/board.h"
#include "ui/fonts.h"
#include "ui/theme.h"
#include "ui/toolkit/text.h"
#include "ui/toolkit/toolkit.h"

namespace {

using namespace korvane;

std::string repeated(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// Every daily-text panel shown and full: long Hebrew and English texts, an HTML history page.
data::DisplayData full_texts() {
    data::DisplayData d = data::SampleProvider().get(data::Moment{std::chrono::seconds(1'770'000'000)}, "Welcome");
    d.hayom_yom_he = repeated("אדמו\"ר הזקן אמר: כל יהודי צריך ללמוד בכל יום שיעור בתורה, ולהתפלל בכוונה. ", 20);
    // Each of the six lines ends in a newline, so the extra one leaves an empty line before the
    // second paragraph, which runs on without a break.
    d.hayom_yom_en = repeated("The Alter Rebbe said that every Jew should study a portion of Torah each day.\n", 6) +
                     "\n" + repeated("A second paragraph follows, justified to both edges like the first. ", 12);
    d.jewish_history_day_raw = repeated(
        "<p><b>5541 (1781)</b> &ndash; A community opened its <a>first</a> "
        "school &amp; library.<br>Its doors were open to all.</p>",
        20);
    d.show_jewish_history_panel = true;
    d.tehillim_he = repeated("פרק קמה: תהלה לדוד ארוממך אלוקי המלך ואברכה שמך לעולם ועד.\n", 20);
    d.shiurei_limud_he = "חומש: פרשת וישב, שלישי\nתניא: פרק כ\"ה\nרמב\"ם: הלכות שבת פרק ג\nGemara: Berachos 5";
    d.mispalelim_he = {repeated("ר' משה בן ר' אברהם ז\"ל\nכ\"ו שבט\n", 12), repeated("מרת שרה בת ר' יעקב\n", 12)};
    d.daily_thought_he = repeated("A thought for the day: small deeds done each day build a life of meaning. ", 8);
    d.show_daily_thought_panel = true;
    d.laws_and_customs_he = repeated("נוהגים להדליק נרות חנוכה בבית הכנסת בין מנחה למעריב. ", 10);
    d.show_laws_and_customs_panel = true;
    return d;
}

// One whole frame of the board at 1920 x 1080 without a GPU, every text panel full and scrolling.
// The counters show the text layouts built per steady frame (cache misses) and how often the
// history page was converted: both stay at the first frames' values while the texts do not change.
void BM_BoardWithFullTextPanels(benchmark::State& state) {
    const auto theme = static_cast<config::ThemePreset>(state.range(0));
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // Without a file name ImGui neither loads nor saves window settings, so one run can't
    // influence the next.
    io.IniFilename = nullptr;
    // No platform backend fills in the size and time step, so both must be set before the first
    // NewFrame.
    io.DisplaySize = {1920, 1080};
    io.DeltaTime = 1.0f / 60.0f;
    ui::install_fonts(context, {});
    ui::install_style(context, theme);
    ui::prepare_frame();
    // No renderer uploads the font atlas here, so it gets a non-null id by hand; nothing is ever
    // drawn with it.
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(1)));

    const data::DisplayData data = full_texts();
    config::BrandingConfig branding;
    config::PaymentsConfig payments;
    config::AlertsConfig alerts;
    config::ExperimentalConfig experimental;
    const ui::BoardInputs inputs{.branding = branding,
                                 .payments = payments,
                                 .alerts = alerts,
                                 .experimental = experimental,
                                 .scroll_speed_multiplier = 1.0f,
                                 .theme = theme,
                                 .language = config::DisplayLanguage::english};
    ui::UiState ui_state;
    const ui::BoardTextures textures;
    // The state is captured by reference, so what one frame leaves in it is there for the next.
    // The step passed to render equals io.DeltaTime.
    auto one_frame = [&] {
        ImGui::NewFrame();
        ui::render(context, data, ui_state, textures, inputs, 1.0f / 60.0f);
        ImGui::Render();
    };
    one_frame();
    one_frame();
    const ui::LayoutStats before = ui::layout_stats();
    const std::uint64_t builds_before = ui_state.history_rich_cache.builds;
    std::int64_t frames = 0;
    for (auto _ : state) {
        one_frame();
        ++frames;
    }
    const ui::LayoutStats after = ui::layout_stats();
    // Misses per timed frame: 30 new misses over 10 frames give 3. The lower bound of 1 keeps the
    // division defined if no frame ran.
    state.counters["layouts_built_per_frame"] =
        static_cast<double>(after.misses - before.misses) / static_cast<double>(std::max<std::int64_t>(frames, 1));
    // A total for the whole run, not divided by frames.
    state.counters["history_conversions"] = static_cast<double>(ui_state.history_rich_cache.builds - builds_before);
    // The toolkit is told to forget the context while the pointer is still valid, hence before the
    // destroy.
    ui::forget_toolkit(context);
    ImGui::DestroyContext(context);
}
BENCHMARK(BM_BoardWithFullTextPanels)
    ->Arg(static_cast<int>(config::ThemePreset::heritage))
    ->Arg(static_cast<int>(config::ThemePreset::classic_dark))
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
