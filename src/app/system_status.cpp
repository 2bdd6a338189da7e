/*
 * Turns the configuration, the day's data and the weather report into rows of name, verdict and
 * detail, and draws them in an ImGui window. The rows are built without any drawing, and the
 * window asks for them again in each frame, so nothing is cached here. The window adds the row for
 * a failed copy itself, then lists the configuration's problems and any test settings. It starts
 * no refresh: its return value tells the caller that the button was pressed.
 */
#include "app/system_status.h"

#include <sstream>

#include "core/unicode.h"
#include "data/dataset_paths.h"

namespace korvane::app {

namespace {

std::string preset_name(config::WebEmbedPreset preset) {
    switch (preset) {
        case config::WebEmbedPreset::live_770: return "Live770";
        case config::WebEmbedPreset::kotel: return "Kotel";
        case config::WebEmbedPreset::custom: return "Custom";
    }
    // Reached by a value without a case above, which is then named like a custom address.
    return "Custom";
}

std::string kind_name(config::WebEmbedKind kind) {
    return kind == config::WebEmbedKind::iframe ? "IFrame" : "StreamVuDirectHls";
}

HealthRow weather_row(const config::AppConfig& config, const weather::WeatherStatusReport& weather) {
    // Tested before the status, so a failure left from earlier is not reported once weather is
    // switched off.
    if (!config.weather.enabled) return {"Weather", true, "Disabled"};
    switch (weather.status) {
        case weather::WeatherStatus::failed: {
            // The forecast's messages mostly begin with the words of the request that failed.
            constexpr std::string_view prefix = "NWS request failed";
            const std::string& cause = weather.last_error;
            if (cause.empty()) return {"Weather", false, std::string(prefix)};
            // The prefix is added only where it is lacking: "timeout" becomes "NWS request failed:
            // timeout", while a cause that already begins with it stays as it is.
            return {"Weather", false, cause.starts_with(prefix) ? cause : std::string(prefix) + ": " + cause};
        }
        // Waiting for a forecast counts as OK; only a failed request asks for a check.
        case weather::WeatherStatus::never_fetched:
        case weather::WeatherStatus::fetching: return {"Weather", true, "Loading forecast"};
        case weather::WeatherStatus::active: break;
    }
    return {"Weather", true, "Forecast active"};
}

// Coverage is judged for the date the data shows, read from text such as "March 05, 2025". The UTC
// day passed in serves only when that text cannot be read as a real date.
HealthRow dataset_row(const data::DisplayData& data, date::year_month_day today_utc) {
    date::year_month_day day = today_utc;
    std::istringstream in(data.civil_date);
    date::year_month_day parsed{};
    in >> date::parse("%B %d, %Y", parsed);
    if (!in.fail() && parsed.ok()) day = parsed;
    auto warning = data::dataset_coverage_warning(day);
    if (!warning) return {"Offline dataset", true, "Coverage available"};
    // An approaching end of the data is told but stays OK; any other warning gives CHECK. This
    // hangs on the wording: if the warning's opening words change, they must change here too.
    return {"Offline dataset", warning->starts_with("Offline daily content expires in"), *warning};
}

}  // namespace

std::vector<HealthRow> system_status_rows(const config::AppConfig& config, const data::DisplayData& data,
                                          const weather::WeatherStatusReport& weather, date::year_month_day today_utc) {
    std::vector<HealthRow> rows;
    const auto problems = config.validation_errors();
    rows.push_back({"Configuration", problems.empty(),
                    problems.empty() ? "Valid" : std::to_string(problems.size()) + " issue(s)"});
    rows.push_back({"Zmanim", !data.zmanim.empty(),
                    data.zmanim.empty() ? "Solar calculation unavailable"
                                        : std::to_string(data.zmanim.size()) + " calculated times"});
    const bool study = !is_blank(data.shiurei_limud_he);
    rows.push_back({"Daily study", study, study ? "Loaded" : "No content for effective date"});
    // A lone ellipsis, with or without blanks around it, counts as no content.
    const bool hayom_yom = !is_blank(data.hayom_yom_he) && trim(data.hayom_yom_he) != "\u2026";
    rows.push_back({"Hayom Yom", hayom_yom,
                    hayom_yom ? "Hebrew and English dataset active" : "No dataset content for effective date"});
    rows.push_back(weather_row(config, weather));
    std::size_t automatic = 0;
    for (const auto& rule : config.services.rules) automatic += rule.enabled ? 1 : 0;
    // The verdict rests on the displayed times alone: three enabled rules with nothing displayed
    // still give CHECK.
    rows.push_back(
        {"Tefillah schedule", !data.tefillos.empty(),
         std::to_string(data.tefillos.size()) + " displayed, " + std::to_string(automatic) + " automatic rule(s)"});
    const auto& experimental = config.experimental;
    // This row has no failing state: it tells what is configured, not whether the stream plays.
    rows.push_back({"Live stream", true,
                    experimental.web_embed_enabled
                        ? preset_name(config::web_embed_preset::detect_from_url(experimental.web_embed_url)) + " / " +
                              kind_name(experimental.web_embed_kind)
                        : "Disabled"});
    rows.push_back(dataset_row(data, today_utc));
    return rows;
}

std::optional<std::string> test_offset_label(std::int32_t offset_days) {
    if (offset_days == 0) return std::nullopt;
    // A negative number brings its own sign, so only the plus is added: 3 gives "+3 day(s)" and -2
    // gives "-2 day(s)".
    return std::string("test offset: ") + (offset_days > 0 ? "+" : "") + std::to_string(offset_days) + " day(s)";
}

std::string location_label(const config::AppConfig& config) {
    return config.location.name + " | " +
           (config.timezone && !is_blank(*config.timezone) ? *config.timezone : std::string("system timezone"));
}

}  // namespace korvane::app

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "config/defaults.h"
#include "text/visual.h"
#include "ui/toolkit/imgui_compat.h"
#include "ui/toolkit/toolkit.h"

namespace korvane::app {

namespace {

ImVec4 rgb(int r, int g, int b) {
    return ImVec4(static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f, 1);
}

// The owner palette, whatever the board's theme: light text on a dark card, and verdict colours
// that read on it. Every text colour here has a contrast of at least 4.5:1 with every fill.
const ImVec4 kCard = rgb(0x1F, 0x15, 0x0F);
const ImVec4 kStripe = rgb(0x2B, 0x20, 0x19);
const ImVec4 kBar = rgb(0x3D, 0x32, 0x29);  // title bar and button
const ImVec4 kBarHovered = rgb(0x4E, 0x40, 0x34);
const ImVec4 kBarPressed = rgb(0x5E, 0x4E, 0x40);
const ImVec4 kOutline = rgb(0x9D, 0x9C, 0x92);
const ImVec4 kLight = rgb(0xEC, 0xEB, 0xE0);
const ImVec4 kOk = rgb(0x7B, 0xC4, 0x7F);
const ImVec4 kCheck = rgb(0xFF, 0x8A, 0x80);
const ImVec4 kAmber = rgb(235, 190, 62);

// Pushed whole when the window is drawn and popped by the array's size, so a colour can be added
// here without changing a count elsewhere.
const std::pair<ImGuiCol, ImVec4> kPalette[] = {
    {ImGuiCol_Text, kLight},
    {ImGuiCol_WindowBg, kCard},
    {ImGuiCol_TitleBg, kBar},
    {ImGuiCol_TitleBgActive, kBar},
    {ImGuiCol_TitleBgCollapsed, kBar},
    {ImGuiCol_Border, kOutline},
    {ImGuiCol_Separator, kOutline},
    {ImGuiCol_TableRowBg, kCard},
    {ImGuiCol_TableRowBgAlt, kStripe},
    {ImGuiCol_Button, kBar},
    {ImGuiCol_ButtonHovered, kBarHovered},
    {ImGuiCol_ButtonActive, kBarPressed},
};

#if defined(__APPLE__)
constexpr const char* kSystemName = "macOS";
#else
constexpr const char* kSystemName = "Linux";
#endif

// Values may be Hebrew (a location's name, a configured text inside a message): drawn in display
// order, as the board draws its text.
void text(std::string_view s, std::optional<ImVec4> colour = std::nullopt) {
    // Invisible marks can steer the direction of text, so they are taken out only after the
    // display order is settled. Before "::" the name text means the namespace, although this
    // function shares it.
    const std::string shown = text::remove_invisible_format(text::visual(s));
    if (colour) ImGui::PushStyleColor(ImGuiCol_Text, *colour);
    // Drawn without format parsing, so a percent sign in a name or message is shown as it is.
    ImGui::TextUnformatted(shown.data(), shown.data() + shown.size());
    if (colour) ImGui::PopStyleColor();
}

// The heading style: the bold face at 1.4 times the body size. Returns how far below the row's
// top the heading's baseline lies.
float heading(const char* s) {
    // Rounded to a whole size: a body of 16 gives 22.4, so 22.
    const float size = std::round(ImGui::GetFontSize() * 1.4f);
    ImFont* bold = ui::toolkit().fonts.font(ui::FontRef{ui::FontFamily::bold, size});
    // Without a bold face the heading is drawn in the current font, and the baseline returned is
    // that font's.
    if (bold == nullptr) {
        ImGui::TextUnformatted(s);
        return ImGui::GetFont()->Ascent * ImGui::GetFontSize() / ImGui::GetFont()->FontSize;
    }
    ImGui::PushFont(bold);
    // A face's size in points is its pixel size times its scale (below 1 on a display scale).
    ImGui::SetWindowFontScale(size / (bold->FontSize * bold->Scale));
    ImGui::TextUnformatted(s);
    // The window keeps its font scale until it is set again; left alone, the text after the
    // heading would be scaled too.
    ImGui::SetWindowFontScale(1.0f);
    ImGui::PopFont();
    return bold->Ascent * size / bold->FontSize;
}

// Puts the next body-size item of the row on the heading's baseline.
void on_baseline(float row_top, float baseline) {
    const float ascent = ImGui::GetFont()->Ascent * ImGui::GetFontSize() / ImGui::GetFont()->FontSize;
    // With the heading's baseline at 18 and a body ascent of 13, the item moves down by 5. It is
    // never lifted above the row's top.
    ImGui::SetCursorPosY(row_top + std::max(0.0f, baseline - ascent));
}

// Must be called between BeginTable and EndTable, and fills the three columns in the order they
// were set up.
void health_row(const HealthRow& row) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    text(row.name);
    ImGui::TableNextColumn();
    text(row.ok ? "OK" : "CHECK", row.ok ? kOk : kCheck);
    ImGui::TableNextColumn();
    // A long detail (a failure's cause) is wrapped in its column, never cut at the edge.
    ImGui::PushTextWrapPos(0.0f);
    text(row.detail);
    ImGui::PopTextWrapPos();
}

std::string clock_text(data::TimeOfDay time) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(time).count();
    char buf[16];
    // Hours wrap at a full day and fractions of a second are dropped: 3725 seconds give "01:02:05"
    // and 90000 give "01:00:00".
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600 % 24),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return buf;
}

}  // namespace

bool show_system_status_window(bool& open, const SystemStatusInputs& inputs) {
    // Leaves before any style is pushed, so there is nothing to undo.
    if (!open || inputs.config == nullptr || inputs.data == nullptr) return false;
    bool refresh = false;
    for (const auto& [slot, colour] : kPalette) ImGui::PushStyleColor(slot, colour);
    // A height of 0 lets the window fit its contents. The size applies only on first use, so one
    // chosen by the user is kept.
    ImGui::SetNextWindowSize({560, 0}, ImGuiCond_FirstUseEver);
    // Begin gives false for a collapsed window, yet End and the colour pop must still follow, so
    // both stand outside this block. The close button clears the caller's flag.
    if (ImGui::Begin("System Status", &open)) {
        const auto& config = *inputs.config;
        const auto& data = *inputs.data;
        // Taken before the heading moves the cursor, as both later items of the row are placed
        // from it.
        const float row_top = ImGui::GetCursorPosY();
        const float baseline = heading("Korvane");
        ImGui::SameLine();
        on_baseline(row_top, baseline);
        text("v" + std::string(config::program_version));
        ImGui::SameLine(0, 6);
        ImGui::SeparatorEx(ImGuiSeparatorFlags_Vertical);
        ImGui::SameLine(0, 6);
        // Needed again because SameLine puts the cursor back at the line's own height.
        on_baseline(row_top, baseline);
        text(kSystemName);
        text(location_label(config));
        ImGui::Dummy({0, 8});
        // Set before the table begins, which reads its cell padding then, and popped whether or
        // not the table is drawn.
        ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, {7, 4});
        if (ImGui::BeginTable("health", 3, ImGuiTableFlags_RowBg)) {
            // The names and verdicts as wide as they need; the details take the rest.
            ImGui::TableSetupColumn("name", ImGuiTableColumnFlags_WidthFixed);
            ImGui::TableSetupColumn("verdict", ImGuiTableColumnFlags_WidthFixed);
            ImGui::TableSetupColumn("detail", ImGuiTableColumnFlags_WidthStretch);
            for (const auto& row : system_status_rows(config, data, inputs.weather, inputs.today_utc)) health_row(row);
            // Until a copy is written again, a broken edit of the file would fall back to an older setup.
            if (inputs.copy_failure) health_row({"Last-known-good copy", false, *inputs.copy_failure});
            ImGui::EndTable();
        }
        ImGui::PopStyleVar();
        // The table shows only the number of problems; here each one is written out.
        const auto problems = config.validation_errors();
        if (!problems.empty()) {
            ImGui::Dummy({0, 8});
            text("Configuration issues", kCheck);
            for (const auto& problem : problems) text("- " + problem);
        }
        ImGui::Dummy({0, 10});
        ImGui::Separator();
        text("Effective date: " + data.civil_date);
        if (auto offset = test_offset_label(inputs.test_day_offset)) {
            ImGui::SameLine();
            text(*offset, kAmber);
        }
        if (inputs.test_time_override) {
            ImGui::SameLine();
            text("test time: " + clock_text(*inputs.test_time_override), kAmber);
        }
        // True only in the frame of the click, so one press asks for one refresh.
        refresh = ImGui::Button("Refresh data sources");
        ImGui::SameLine();
        text("Recreates providers and retries weather/content immediately.");
    }
    ImGui::End();
    ImGui::PopStyleColor(static_cast<int>(std::size(kPalette)));
    return refresh;
}

}  // namespace korvane::app
