#include "app/settings/remote_page.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "app/settings/drag_types.h"
#include "app/settings/owner_look.h"
#include "app/settings/owner_widgets.h"
#include "core/unicode.h"
#include "remote/pairing.h"
#include "ui/toolkit/toolkit.h"

namespace korvane::app {

namespace {

ImVec4 hex(std::uint32_t rgba) {
    return ImVec4(static_cast<float>((rgba >> 24) & 0xFF) / 255.0f, static_cast<float>((rgba >> 16) & 0xFF) / 255.0f,
                  static_cast<float>((rgba >> 8) & 0xFF) / 255.0f, static_cast<float>(rgba & 0xFF) / 255.0f);
}

constexpr std::uint32_t kGold = 0xD2A33AFF;
constexpr std::uint32_t kCredentialsGreen = 0x9BD394FF;

struct ProtocolChoice {
    std::uint8_t version;
    const char* label;
};
// The drop-down's choices in their order.
constexpr std::array<ProtocolChoice, 2> kProtocolChoices{{
    {2, "Production account platform (v2)"},
    {1, "Legacy single-board companion (v1)"},
}};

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
    ~FontScope() {
        if (font_ == nullptr) return;
        ImGui::SetWindowFontScale(1.0f);
        ImGui::PopFont();
    }
    FontScope(const FontScope&) = delete;
    FontScope& operator=(const FontScope&) = delete;

private:
    ImFont* font_ = nullptr;
};

// The widget after a label stays on its row while the card leaves room for it.
void same_row_if_room(float widget_width) {
    ImGui::SameLine();
    if (ImGui::GetContentRegionAvail().x < widget_width) ImGui::NewLine();
}

void text(std::string_view s) {
    const std::string shown = owner::label_cut(s);
    ImGui::TextUnformatted(shown.data(), shown.data() + shown.size());
}

void coloured(std::uint32_t colour, std::string_view s) {
    ImGui::PushStyleColor(ImGuiCol_Text, hex(colour));
    ImGui::PushTextWrapPos(0.0f);
    text(s);
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

void wrapped(std::string_view s) {
    ImGui::PushTextWrapPos(0.0f);
    text(s);
    ImGui::PopTextWrapPos();
}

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

void ConfigUi::show_owner_remote() {
    owner_page_heading("Remote management",
                       "Pair this display with the Tremaly to update it securely from a phone, tablet, or computer.");
    auto& rm = working_config.remote_management;

    owner_section_frame("This display", [&] {
        text("Display name:");
        same_row_if_room(280.0f);
        {
            DarkTextScope dark;
            ImGui::SetNextItemWidth(280.0f);
            ImGui::InputText("##remote_display_name", &rm.display_name);
        }
        text("Companion service:");
        same_row_if_room(360.0f);
        {
            DarkTextScope dark;
            ImGui::SetNextItemWidth(360.0f);
            ImGui::InputText("##remote_service_url", &rm.service_url);
            owner::outline_if_flagged("remote_management.service_url");
        }
        text("Check for changes every");
        same_row_if_room(90.0f);
        {
            DarkTextScope dark;
            std::uint64_t seconds = std::clamp<std::uint64_t>(rm.poll_seconds, 15, 3600);
            const std::uint64_t min = 15, max = 3600;
            ImGui::SetNextItemWidth(90.0f);
            ImGui::DragScalar("##remote_poll_seconds", ImGuiDataType_U64, &seconds, 0.25f, &min, &max, "%llu",
                              ImGuiSliderFlags_AlwaysClamp);
            settle_typed_negative(seconds, min);
            owner::outline_if_flagged("remote_management.poll_seconds");
            rm.poll_seconds = std::clamp<std::uint64_t>(seconds, 15, 3600);
        }
        ImGui::SameLine();
        text("seconds");
        text("Remote protocol:");
        same_row_if_room(300.0f);
        {
            DarkTextScope dark;
            const char* shown = rm.protocol_version < 2 ? kProtocolChoices[1].label : kProtocolChoices[0].label;
            ImGui::SetNextItemWidth(300.0f);
            if (ImGui::BeginCombo("##remote_protocol", shown)) {
                for (const auto& choice : kProtocolChoices) {
                    const bool selected = (rm.protocol_version < 2) == (choice.version < 2);
                    if (ImGui::Selectable(choice.label, selected)) rm.protocol_version = choice.version;
                }
                ImGui::EndCombo();
            }
            owner::outline_if_flagged("remote_management.protocol_version");
        }
    });

    owner_section_frame("Pair an owner device", [&] {
        if (!rm.board_token.empty()) {
            coloured(kCredentialsGreen, "This display has remote-management credentials.");
            wrapped("Board ID: " + rm.board_id);
        } else {
            wrapped("No Tremaly is paired with this display.");
        }
        ImGui::Dummy(ImVec2(0.0f, 8.0f));
        wrapped("Starting pairing replaces any previous owner connection. The code is valid for ten minutes.");

        const bool running = pairing_rx.has_value();
        const bool enabled = !running && pairing_allowed(rm.service_url);
        // Strong text on gold is dark.
        ImGui::PushStyleColor(ImGuiCol_Text, hex(owner::kDark));
        ImGui::PushStyleColor(ImGuiCol_Button, hex(kGold));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, hex(owner::kHoverFill));
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, hex(kGold));
        ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 0.0f);
        ImGui::BeginDisabled(!enabled);
        bool clicked = false;
        {
            FontScope strong(ui::FontFamily::bold, 16.0f);
            clicked = ImGui::Button(running ? "CONTACTING SERVICE...###remote_pair" : "START PAIRING###remote_pair");
        }
        ImGui::EndDisabled();
        ImGui::PopStyleVar();
        ImGui::PopStyleColor(4);
        if (clicked && enabled) {
            pairing_status = "Requesting a secure pairing code...";
            // A request already running is abandoned with its receiver.
            pairing_rx = remote::start_pairing(config::AppConfig(working_config), http);
        }

        if (pairing_status) {
            ImGui::Dummy(ImVec2(0.0f, 10.0f));
            FontScope strong(ui::FontFamily::bold, 20.0f);
            coloured(kGold, *pairing_status);
        }
        ImGui::Dummy(ImVec2(0.0f, 8.0f));
        wrapped("Tremaly: " + companion_address(rm.service_url));
    });

    if (rm.board_token.empty()) return;
    owner_section_frame("Connection", [&] {
        ImGui::Checkbox("Receive settings from the paired Tremaly", &rm.enabled);
        wrapped("Last applied remote revision: " + std::to_string(rm.applied_revision));
        bool remove = false;
        {
            DarkTextScope dark;  // the button has the light widget fill
            remove = ImGui::Button("REMOVE REMOTE CONNECTION");
        }
        if (remove) {
            rm.enabled = false;
            rm.board_id.clear();
            rm.board_token.clear();
            rm.applied_revision = 0;
            pairing_status = "Remote credentials removed. Select Save & Apply to confirm.";
        }
    });
}

}  // namespace korvane::app
