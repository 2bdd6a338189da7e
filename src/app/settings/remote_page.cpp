/*
 * Draws the page that ties this display to a companion service and turns remote failures into
 * sentences for the owner. The fields edit the remote settings of the working copy in place, so
 * the address typed in the first card decides in the same frame whether pairing may start. A press
 * on the pairing button stores a receiver in `pairing_rx`, which keeps the button disabled while
 * it is held, and `pairing_status` carries the message shown below it. An empty board token means
 * unpaired: the page then ends before the connection card.
 */
#include "app/settings/remote_page.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "app/settings/kit.h"
#include "app/settings/owner_look.h"
#include "app/settings/setting_rows.h"
#include "config/document_forms.h"
#include "core/unicode.h"
#include "remote/pairing.h"
#include "ui/toolkit/toolkit.h"

namespace korvane::app {

namespace {

constexpr std::uint32_t kCredentialsGreen = 0x9BD394FF;

// Ties the version number that is stored to the text the owner sees. The drop-down itself works
// with positions in the table, so the two must be converted both ways.
struct ProtocolChoice {
    std::uint8_t version;
    const char* label;
};
// The drop-down's choices in their order.
constexpr std::array<ProtocolChoice, 2> kProtocolChoices{{
    {2, "Production account platform (v2)"},
    {1, "Legacy single-board companion (v1)"},
}};
// Filled by hand from the table in the same order, because a picked position is used as an index
// into the table. A third choice needs its label added here and a new rule for `shown` on the
// page.
const std::array<std::string, 2> kProtocolLabels{kProtocolChoices[0].label, kProtocolChoices[1].label};

// A strong face of `size` points; ImGui's own font when the board's are not built.
class FontScope {
public:
    FontScope(ui::FontFamily family, float size) {
        font_ = ui::toolkit().fonts.font(ui::FontRef{family, size});
        if (font_ != nullptr) {
            ImGui::PushFont(font_);
            // A face's size in points is its pixel size times its scale.
            ImGui::SetWindowFontScale(size / (font_->FontSize * font_->Scale));
        }
    }
    // Undoes only what the constructor did. The scale goes back to 1 rather than to an earlier
    // value, and it belongs to the current window, so a scope should end in the window it began in
    // and not be nested in another.
    ~FontScope() {
        if (font_ == nullptr) return;
        ImGui::SetWindowFontScale(1.0f);
        ImGui::PopFont();
    }
    // A copy would pop the same font twice.
    FontScope(const FontScope&) = delete;
    FontScope& operator=(const FontScope&) = delete;

private:
    // Null when no font was pushed, which tells the destructor to leave ImGui's font stack alone.
    ImFont* font_ = nullptr;
};

// The widget after a label stays on its row while the card leaves room for it.
void same_row_if_room(float widget_width) {
    // The room left can only be measured once the cursor is back on the label's row. With 200 left
    // and a widget of 280, the new line sends the widget to the next row.
    ImGui::SameLine();
    if (ImGui::GetContentRegionAvail().x < widget_width) ImGui::NewLine();
}

void coloured(std::uint32_t colour, std::string_view s) {
    // Zero wraps at the right edge of the content; the pop must follow, or later text would wrap
    // too.
    ImGui::PushTextWrapPos(0.0f);
    kit::label(s, colour);
    ImGui::PopTextWrapPos();
}

// "host//" becomes "host", and a text of slashes alone becomes empty. A blank after the last slash
// stops the removal.
std::string trailing_slashes_removed(std::string_view url) {
    std::string out(url);
    while (!out.empty() && out.back() == '/') out.pop_back();
    return out;
}

}  // namespace

std::string companion_address(std::string_view service_url) {
    return trailing_slashes_removed(service_url) + "/companion/";
}

bool pairing_allowed(std::string_view service_url) {
    return trim(service_url).starts_with("https://");
}

namespace {

// "February 12, 2026 at 10:00:05" in `zone`.
std::string local_moment(std::chrono::system_clock::time_point at, const data::Zone& zone) {
    const auto local = zone.split(std::chrono::time_point_cast<std::chrono::microseconds>(at));
    // Whole seconds since local midnight, with the fraction cut off. For example 36005 gives 36005
    // / 3600 = 10 hours, 600 % 60 = 0 minutes and 36005 % 60 = 5 seconds, shown as 10:00:05.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(local.time_of_day).count();
    return fmt::format("{} at {:02}:{:02}:{:02}", data::civil_date_text(local.date), seconds / 3600, seconds / 60 % 60,
                       seconds % 60);
}

}  // namespace

std::optional<std::string> poll_failure_note(const std::optional<remote::PollFailure>& failure,
                                             const data::Zone& zone) {
    if (!failure) return std::nullopt;
    return fmt::format("Remote management is failing. The last check, on {}, failed: {}",
                       local_moment(failure->at, zone), kit::readable(failure->cause));
}

std::optional<std::string> refusal_note(const std::optional<remote::PollFailure>& refusal, const data::Zone& zone) {
    if (!refusal) return std::nullopt;
    return fmt::format("The last configuration from the service was refused on {}: {}", local_moment(refusal->at, zone),
                       kit::readable(refusal->cause));
}

void ConfigUi::show_owner_remote() {
    owner_page_heading("Remote management",
                       "Pair this display with the Tremaly to update it securely from a phone, tablet, or computer.");
    using config::RemoteManagementConfig;
    auto& rm = working_config.remote_management;

    kit::section_card("This display", [&] {
        kit::label("Display name:");
        same_row_if_room(280.0f);
        kit::text_field("remote_display_name", rm, &RemoteManagementConfig::display_name,
                        {.width = 280.0f, .dark = true});
        kit::label("Companion service:");
        same_row_if_room(360.0f);
        kit::text_field("remote_service_url", rm, &RemoteManagementConfig::service_url,
                        {.width = 360.0f, .dark = true});
        kit::label("Check for changes every");
        same_row_if_room(90.0f);
        kit::number("remote_poll_seconds", rm, &RemoteManagementConfig::poll_seconds,
                    {.width = 90.0f, .format = "%llu", .dark = true});
        ImGui::SameLine();
        kit::label("seconds");
        kit::label("Remote protocol:");
        same_row_if_room(300.0f);
        // Versions 0 and 1 show the legacy entry at position 1, and 2 or higher shows position 0.
        // The stored number changes only when the owner picks an entry.
        const std::size_t shown = rm.protocol_version < 2 ? 1 : 0;
        if (auto picked = kit::choose_index(
                "remote_protocol", kProtocolLabels[shown], kProtocolLabels, shown,
                {.width = 300.0f, .key = kit::key_of(rm, &RemoteManagementConfig::protocol_version), .dark = true}))
            rm.protocol_version = kProtocolChoices[*picked].version;
    });

    kit::section_card("Pair an owner device", [&] {
        // The token alone decides whether the display counts as paired; the board ID is only
        // shown.
        if (!rm.board_token.empty()) {
            coloured(kCredentialsGreen, "This display has remote-management credentials.");
            kit::wrapped_label("Board ID: " + rm.board_id);
            if (poll_failure) coloured(kit::kErrorRed, *poll_failure);
        } else {
            kit::wrapped_label("No Tremaly is paired with this display.");
        }
        ImGui::Dummy(ImVec2(0.0f, 8.0f));
        kit::wrapped_label(
            "Starting pairing replaces any previous owner connection. The code is valid for ten minutes.");

        // Read before the button is drawn, so its label and its enabled state agree within the
        // frame.
        const bool running = pairing_rx.has_value();
        const bool enabled = !running && pairing_allowed(rm.service_url);
        bool clicked = false;
        {
            // Strong text on gold is dark.
            FontScope strong(ui::FontFamily::bold, 16.0f);
            // The text after "###" alone forms the widget's ID, so ImGui sees one and the same
            // button when the label changes.
            clicked = kit::coloured_button(
                running ? "CONTACTING SERVICE...###remote_pair" : "START PAIRING###remote_pair",
                {.label = kit::kDark, .fill = kit::kGold, .outline = kit::kWidgetOutline}, enabled);
        }
        if (clicked) {
            pairing_status = "Requesting a secure pairing code...";
            // A request already running is abandoned with its receiver.
            // The identity goes only to the service it came from: a pairing in this window, or
            // else the saved file's service.
            std::optional<std::string> source = credential_address;
            // An address already in `credential_address` wins. If there is none and the saved text
            // does not parse either, `source` stays empty.
            if (!source)
                if (auto saved = config::document_from_toml_text(baseline_toml))
                    source = saved->remote_management.service_url;
            // Kept apart from the field, which the owner can go on editing while the request runs.
            pairing_address = rm.service_url;
            pairing_rx = remote::start_pairing(remote::pairing_config(working_config, source), http);
        }

        // Drawn after the click is handled, so the new message appears in the same frame.
        if (pairing_status) {
            ImGui::Dummy(ImVec2(0.0f, 10.0f));
            FontScope strong(ui::FontFamily::bold, 20.0f);
            coloured(kit::kGold, *pairing_status);
        }
        ImGui::Dummy(ImVec2(0.0f, 8.0f));
        kit::wrapped_label("Tremaly: " + companion_address(rm.service_url));
    });

    if (rm.board_token.empty()) return;
    kit::section_card("Connection", [&] {
        kit::check("Receive settings from the paired Tremaly", rm, &RemoteManagementConfig::enabled);
        kit::wrapped_label("Last applied remote revision: " + std::to_string(rm.applied_revision));
        bool remove = false;
        remove = kit::dark_button("REMOVE REMOTE CONNECTION");  // the button has the light widget fill
        if (remove) {
            // These fields are cleared together in the working copy only. The pairing card above
            // is already drawn, so it shows the unpaired state and this message from the next
            // frame, when the connection card is gone as well.
            rm.enabled = false;
            rm.board_id.clear();
            rm.board_token.clear();
            rm.applied_revision = 0;
            pairing_status = "Remote credentials removed. Select Save & Apply to confirm.";
        }
    });
}

}  // namespace korvane::app
