#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include <imgui.h>

#include "config/payments.h"
#include "config/presentation_sections.h"
#include "config/schedule_sections.h"
#include "data/display_data.h"
#include "ui/justify.h"
#include "ui/rich_html.h"
#include "ui/scroll_state.h"
#include "ui/video/inline_video.h"

namespace korvane::ui {

// A texture the board paints: the renderer's handle and the picture's size in pixels.
struct BoardTexture {
    ImTextureID id = nullptr;
    ImVec2 size{0, 0};
};

// The loaded textures of the frame; an absent entry is a texture that is not loaded.
struct BoardTextures {
    const BoardTexture* background = nullptr;
    const BoardTexture* logo = nullptr;
    const BoardTexture* payment_zelle = nullptr;
    const BoardTexture* payment_cash_app = nullptr;
    const BoardTexture* payment_venmo = nullptr;
    const BoardTexture* payment_paypal = nullptr;
    const BoardTexture* payment_custom = nullptr;
};

// The per-frame settings of the board, built by the caller on its stack; nothing outlives the call.
struct BoardInputs {
    const config::BrandingConfig& branding;
    const config::PaymentsConfig& payments;
    const config::AlertsConfig& alerts;
    const config::ExperimentalConfig& experimental;
    float scroll_speed_multiplier = 0.5f;
    std::int32_t test_day_offset = 0;
    std::optional<std::chrono::seconds> test_time_override;  // time of day
    config::ThemePreset theme = config::ThemePreset::heritage;
    config::DisplayLanguage language = config::DisplayLanguage::hebrew;
};

// The board's drawing state from frame to frame; one value lives as long as the application and
// survives configuration changes.
struct UiState {
    std::uint64_t ticker_text_hash = 0;
    float ticker_offset = 0.0f;
    AutoScrollState hayom_yom_he_scroll;
    AutoScrollState hayom_yom_en_scroll;
    AutoScrollState tehillim_scroll;
    AutoScrollState shiurei_limud_scroll;
    AutoScrollState daily_thought_scroll;
    AutoScrollState jewish_history_scroll;
    AutoScrollState laws_and_customs_scroll;
    AutoScrollState mispalelim_left_scroll;
    AutoScrollState mispalelim_right_scroll;
    ListScrolls list_scrolls;
    AutoScrollState clock_details_scroll;
    JustifyCache hayom_yom_en_justify;
    JustifyCache jewish_history_justify;
    RichHtmlCache history_rich_cache;
    // The live-stream panel's player; dropping it stops a running stream.
    NativeInlineVideoState inline_video;
    // The next frame the last board frame asked for: `kMovingRepaint` while anything on it moves
    // (a scrolling text, the ticker, the Shema flash), 250 ms while payment methods take turns,
    // the live video's own; none when nothing on it changes until the displayed time does.
    std::optional<std::chrono::milliseconds> repaint_after;
};

// The repaint of a board on which something moves: the next frame, at the frame rate.
inline constexpr std::chrono::milliseconds kMovingRepaint{16};
// How often the payment panel looks again while more than one method takes turns.
inline constexpr std::chrono::milliseconds kPaymentRotationRepaint{250};

// Keeps the sooner of the repaint already asked for in this frame and `after`.
void request_repaint(UiState& state, std::chrono::milliseconds after);

// Draws the whole board for one frame from its inputs alone, in a full-window panel of the
// context's display size. `dt` is the frame's time step in seconds (at least 0).
void render(ImGuiContext* context, const data::DisplayData& data, UiState& ui_state, const BoardTextures& textures,
            const BoardInputs& inputs, float dt);

}  // namespace korvane::ui
