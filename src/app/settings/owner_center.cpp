
/*
 * Draws the Owner Center's window and carries out its save, reload, close and reset buttons. The
 * tabs choose a page, the page edits the working copy in place, and the bottom bar decides what
 * becomes of that copy. A save goes out through `pending` only after validation and a comparison
 * with the file as it was when opened or last reloaded. A reload is read on a worker and enters
 * the window later through take_reloaded_file. The timezone text lives beside the document, so
 * code that replaces or saves the document has to bring the two into line.
 */
#include <algorithm>
#include <string>

#include "app/settings/config_ui.h"
#include "app/settings/kit.h"
#include "app/settings/owner_actions.h"
#include "app/settings/owner_look.h"
#include "config/document_forms.h"
#include "ui/toolkit/imgui_compat.h"

namespace korvane::app {

namespace {

// Separators go only between lines: "a" and "b" with a newline give two lines with none trailing,
// and an empty list gives an empty text.
std::string joined(const std::vector<std::string>& lines, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += separator;
        out += lines[i];
    }
    return out;
}

void draw_tabs(ConfigUi& ui, kit::WrapRow& row) {
    using namespace kit;
    for (const OwnerPageInfo& info : owner_pages) {
        // The look is fixed before the press is known. A click therefore changes the page drawn
        // below in this same frame, while the tab's own colours follow in the next.
        const bool selected = info.page == ui.owner_page;
        const ButtonLook look{
            .label = {.strong = true, .colour = selected ? kDark : kLight},
            .fill = selected ? kLight : kDark,
            .outline = selected ? kOutlineGrey : kWidgetOutline,
            .min_size = {104, 32},
        };
        row.next(button_size(info.tab_label, look).x);
        if (drawn_button(info.tab_label, info.tab_label, look)) ui.owner_page = info.page;
    }
}

constexpr kit::TextLook kIssueLook{.colour = 0xFFAE9AFF};
constexpr float kIssuePadding = 8;
constexpr float kMostIssueListHeight = 150;

std::string issue_line(const std::string& issue) {
    return "\u2022 " + issue;
}

// The list's height in the window: all its lines, or a scrolled part of them.
float issue_list_height(const std::vector<std::string>& issues, float width) {
    kit::TextLook look = kIssueLook;
    // This must stay the same sum as in issue_list, or the measured lines would wrap differently
    // from the drawn ones. A width of 700 gives 700 - 16 - 16 = 668.
    look.wrap_width = std::max(width - 2 * kIssuePadding - 16, 80.0f);
    // The padding, the lines and the spacing between them, and a little room so no scroll bar
    // comes up for a rounding.
    float height = 2 * kIssuePadding + 2;
    for (const std::string& issue : issues) height += kit::text_size(issue_line(issue), look).y;
    // Needs at least one issue, since size() - 1 is unsigned; the caller asks only when there are
    // some. Three lines of 15 points with a spacing of 4 come to 18 + 45 + 8 = 71.
    height += static_cast<float>(issues.size() - 1) * ImGui::GetStyle().ItemSpacing.y;
    return std::min(height, kMostIssueListHeight);
}

// Every issue of the working copy, in full, in the warning colour.
void issue_list(const std::vector<std::string>& issues, float width, float height) {
    using namespace kit;
    // Colours and style values are pushed before BeginChild, which draws the background and border
    // with them. The two pops after EndChild must match the two pushes of each kind.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, colour(kDark));
    ImGui::PushStyleColor(ImGuiCol_Border, colour(kErrorRed));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(kIssuePadding, kIssuePadding));
    ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 1.0f);
    ImGui::BeginChild("##issues", ImVec2(width, height), true);
    TextLook look = kIssueLook;
    look.wrap_width = std::max(width - 2 * kIssuePadding - 16, 80.0f);
    for (const std::string& issue : issues) text(issue_line(issue), look);
    ImGui::EndChild();
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(2);
}

void draw_page(ConfigUi& ui, const TestClockAccess& clock) {
    // Every page draws its own heading and sections.
    switch (ui.owner_page) {
        case OwnerPage::home: ui.show_owner_home(); break;
        case OwnerPage::tefillos: ui.show_owner_schedule(); break;
        case OwnerPage::shiurim: ui.show_owner_shiurim(); break;
        case OwnerPage::weekly_content: ui.show_owner_weekly_content(); break;
        case OwnerPage::donations: ui.show_owner_donations(); break;
        case OwnerPage::appearance: ui.show_owner_appearance(); break;
        case OwnerPage::location: ui.show_owner_location(); break;
        case OwnerPage::remote: ui.show_owner_remote(); break;
        case OwnerPage::advanced: ui.show_owner_advanced(clock); break;
    }
}

}  // namespace

// Issues outrank unsaved changes: two issues in an edited copy read "2 issue(s)", not UNSAVED.
SaveState save_state(std::size_t issues, bool dirty) {
    if (issues > 0) return {std::to_string(issues) + " issue(s)", kit::kErrorRed};
    if (dirty) return {"UNSAVED", kit::kGold};
    return {"SAVED", kit::kWidgetFill};
}

namespace {

// Shared by SAVE & APPLY and KEEP MY COPY, which differ only in whether a changed file stops the
// save. Validation comes first for both, so an invalid copy cannot replace the file even when the
// owner chooses to keep it.
void save_working_copy(ConfigUi& ui, std::optional<config::AppConfig>& pending, bool over_a_changed_file) {
    // Done before validation so that the zone checked is the zone saved. It stays in the working
    // copy even if the save is then refused.
    ui.working_config.timezone = timezone_from_text(ui.timezone_text);
    std::vector<std::string> problems;
    for (config::ValidationProblem& problem : ui.problems_of(ui.working_config))
        problems.push_back(std::move(problem.message));
    if (!problems.empty()) {
        ui.error_text = joined(problems, "\n");
        return;
    }
    // An edit of the file made meanwhile would be lost unseen.
    if (!over_a_changed_file && configuration_file_bytes(ui.config_path) != ui.file_at_open) {
        ui.file_changed_under_window = true;
        ui.error_text = std::string(kFileChangedUnderWindow);
        return;
    }
    // Copied, not moved, so the window's own copy stays whole after the document is handed over.
    pending = ui.working_config;
    ui.open = false;
    ui.reload_rx.reset();  // the owner chose this copy over the file
    ui.file_changed_under_window = false;
    ui.error_text.reset();
}

}  // namespace

void save_and_apply(ConfigUi& ui, std::optional<config::AppConfig>& pending) {
    save_working_copy(ui, pending, false);
}

void keep_own_copy(ConfigUi& ui, std::optional<config::AppConfig>& pending) {
    save_working_copy(ui, pending, true);
}

void reload_from_file(ConfigUi& ui) {
    if (ui.reload_rx) return;  // the read under way answers this press too
    // The job gets its own copies of the reader and the path and does not touch `ui`, which the
    // frame goes on using while the file is read.
    ui.reload_rx = spawn_job("reading the configuration file", "korvane::app",
                             [read = ui.read_file, path = ui.config_path]() -> Result<ConfigUi::ReloadedFile> {
                                 std::optional<std::string> bytes = read(path);
                                 if (!bytes) return fail("the file cannot be read");
                                 auto document = config::AppConfig::from_validated_toml(*bytes);
                                 if (!document) return fail(std::move(document.error()));
                                 // The bytes travel with the document parsed from them. They
                                 // become file_at_open, so the next save compares the file with
                                 // exactly what was loaded.
                                 return ConfigUi::ReloadedFile{std::move(*bytes), std::move(*document)};
                             });
}

void take_reloaded_file(ConfigUi& ui, Result<ConfigUi::ReloadedFile> read) {
    // On failure the working copy and the changed-file flag stay as they were, so the owner can
    // still try the reload again or keep this copy.
    if (!read) {
        ui.error_text = "The configuration file cannot be loaded: " + read.error();
        return;
    }
    // After this move the document in `read` is spent, so the zone and the baseline below are
    // taken from working_config.
    ui.working_config = std::move(read->document);
    ui.timezone_text = ui.working_config.timezone.value_or("");
    ui.baseline_toml = config::document_to_toml(ui.working_config, config::TomlLayout::compact);
    ui.file_at_open = std::move(read->bytes);
    ui.file_changed_under_window = false;
    ui.error_text.reset();
    ui.note_change();
}

// Only closes the window: `pending` stays unset, and the edits are not undone in the working copy
// here.
void close_without_saving(ConfigUi& ui) {
    ui.open = false;
    ui.error_text.reset();
}

void reset_changes(ConfigUi& ui) {
    // Parsed into a separate value first, so a baseline that cannot be read leaves the edits
    // alone. file_at_open is not reset either: a file changed meanwhile is still noticed at the
    // next save.
    auto baseline = config::document_from_toml_text(ui.baseline_toml);
    if (!baseline) return;
    ui.working_config = std::move(*baseline);
    ui.timezone_text = ui.working_config.timezone.value_or("");
    ui.note_change();
    ui.error_text.reset();
}

void ConfigUi::show_owner_center(std::optional<config::AppConfig>& pending, const TestClockAccess& clock) {
    using namespace kit;
    OwnerPaletteScope palette;
    begin_state_frame();
    set_flagged_fields(shown_state.flagged, static_cast<int>(owner_page));
    owner_masthead();

    // Taken once, before the page is drawn, so the header, the issue list and the save button
    // agree for the whole frame. An edit made during the frame can make them out of date, which is
    // one reason saving validates again.
    const std::size_t n = shown_state.issues.size();
    const bool changed = shown_state.dirty;

    const float w = ImGui::GetContentRegionAvail().x;
    framed({.fill = kDark, .outline = kOutlineGrey, .padding = {6, 5}, .min_content_width = std::max(w - 14, 120.0f)},
           [&] {
               WrapRow row(std::max(w - 14, 120.0f));
               draw_tabs(*this, row);
               row_separator(row);
               const SaveState state = save_state(n, changed);
               const TextLook look{.strong = true, .colour = state.colour};
               const ImVec2 size = text_size(state.text, look);
               // Placed before the cursor is moved down, since a wrap would change the height to
               // start from. Text 18 points high then goes 7 points lower.
               row.next(size.x);
               // Centred on the 32-point tabs beside it.
               ImGui::SetCursorPosY(ImGui::GetCursorPosY() + std::max(0.0f, (32 - size.y) / 2));
               text(state.text, look);
           });
    gap(10);

    const float h = ImGui::GetContentRegionAvail().y;
    float most = owner_page == OwnerPage::advanced ? std::max(h - 90, 120.0f) : std::max(h - 100, 180.0f);
    // What follows the page must fit below it too, or the whole window would scroll.
    const float spacing = ImGui::GetStyle().ItemSpacing.y;
    // The bar is 36 points of button and 7 of padding above and below, which makes 50; 8 is the
    // gap before it. With a spacing of 4 that is 70. An issue list of 150 adds 164, so of 700
    // points the page gets at most 466.
    float below = 8 + 50 + 3 * spacing;
    if (error_text) below += 10 + owner_message_box_height(*error_text, w) + spacing;
    // Measured before the page because the page's height depends on it, then passed to issue_list
    // so that the space kept is the space used.
    const float issues_height = n > 0 ? issue_list_height(shown_state.issues, w) : 0;
    if (n > 0) below += 10 + issues_height + spacing;
    most = std::min(most, std::max(h - below, 120.0f));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    // One scroll area serves every page: each page, and the window each time it opens, starts at the top,
    // with the keyboard's focus on its first field.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID shown_key = ImGui::GetID("##owner_page_shown");
    // The tabs have already run, so a click on one resets the scroll in the same frame. The
    // default of -1 stands for no page shown yet.
    if (ImGui::IsWindowAppearing() || storage->GetInt(shown_key, -1) != static_cast<int>(owner_page)) {
        ImGui::SetNextWindowScroll(ImVec2(0, 0));
        ask_focus();
    }
    storage->SetInt(shown_key, static_cast<int>(owner_page));
    // The arrow keys cross between the page and the tabs and bottom bar around it.
    ImGui::BeginChild("##owner_page", ImVec2(0, std::min(h, most)), false, ImGuiWindowFlags_NavFlattened);
    draw_page(*this, clock);
    ImGui::EndChild();
    // The result is not used here: unlike in the setup window, no button takes the focus when a
    // page has no field for it.
    end_focus_ask();
    ImGui::PopStyleColor();

    if (error_text) {
        gap(10);
        owner_message_box(*error_text, w);
    }
    if (n > 0) {
        gap(10);
        issue_list(shown_state.issues, w, issues_height);
    }
    gap(8);

    // Presses are only noted while the bar is drawn and acted on after it, so no action changes
    // the flag or the error in the middle of the layout. The last two stay false when their
    // buttons are not drawn.
    bool save = false, close = false, reset = false, reload = false, keep = false;
    framed({.fill = kDark, .outline = kGold, .padding = {10, 7}, .min_content_width = std::max(w - 22, 120.0f)}, [&] {
        WrapRow row(std::max(w - 22, 120.0f));
        const ButtonLook save_look{
            .label = {.strong = true, .colour = kDark}, .fill = kGold, .outline = kLight, .min_size = {150, 36}};
        const ButtonLook plain{.label = {.colour = kLight}, .fill = kWidgetOutline, .outline = kWidgetOutline};
        row.next(button_size("SAVE & APPLY", save_look).x);
        save = drawn_button("save", "SAVE & APPLY", save_look, n == 0);
        row.next(button_size("CLOSE WITHOUT SAVING", plain).x);
        close = drawn_button("close", "CLOSE WITHOUT SAVING", plain);
        row.next(button_size("RESET CHANGES", plain).x);
        reset = drawn_button("reset", "RESET CHANGES", plain);
        if (file_changed_under_window) {
            row.next(button_size("RELOAD FROM FILE", plain).x);
            reload = drawn_button("reload", "RELOAD FROM FILE", plain);
            report_seen("RELOAD FROM FILE", WidgetKind::button);
            row.next(button_size("KEEP MY COPY", plain).x);
            keep = drawn_button("keep", "KEEP MY COPY", plain);
            report_seen("KEEP MY COPY", WidgetKind::button);
        }
        if (n > 0) {
            const std::string fix = "Fix " + std::to_string(n) + " highlighted configuration issue(s) before saving.";
            const TextLook look{.colour = 0xFFAE9AFF};
            row.next(text_size(fix, look).x);
            text(fix, look);
        }
    });

    if (save) save_and_apply(*this, pending);
    if (close) close_without_saving(*this);
    if (reset) reset_changes(*this);
    if (reload) reload_from_file(*this);
    if (keep) keep_own_copy(*this, pending);
    // Read after the actions, so end_state_frame closes the frame with the working copy as a reset
    // or save left it.
    const FrameEdits edits = frame_edits();
    end_state_frame(edits.value_edited, edits.button_pressed);
}

}  // namespace korvane::app
