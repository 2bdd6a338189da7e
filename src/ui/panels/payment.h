#pragma once

#include <optional>
#include <string>

#include "config/payments.h"
#include "config/presentation_sections.h"
#include "ui/board.h"
#include "ui/theme.h"
#include "ui/toolkit/layout.h"

// The donation panel: one payment method at a time, its QR picture over a band in the method's
// colour naming it and its account.
namespace korvane::ui {

const BoardTexture* payment_texture(const BoardTextures& textures, config::PaymentMethod method);
// How many of the five payment pictures are loaded.
int payment_textures_loaded(const BoardTextures& textures);

// The method shown at `seconds` of the input clock: the enabled accounts with a loaded picture
// take turns every `rotation_seconds`.
std::optional<config::PaymentMethod> payment_method_shown(const config::PaymentsConfig& payments,
                                                          const BoardTextures& textures, double seconds);

// min(max(36 × scale, 32), 0.24 × height): on a very short body the upper bound wins.
float payment_band_height(float scale, float body_height);

// The largest rectangle of the picture's aspect ratio (at least 0.01) that fits the area, centred.
Rect fit_picture(Rect area, ImVec2 picture_size);

// The method's band label, with "  •  " and the trimmed account label when there is one.
std::string payment_band_text(config::PaymentMethod method, const config::PaymentsConfig& payments);

void payment_panel_body(Rect body, std::optional<config::PaymentMethod> method, config::DisplayLanguage language,
                        const config::PaymentsConfig& payments, const BoardTextures& textures,
                        const ThemePalette& palette, float scale);

}  // namespace korvane::ui
