/*
 * Chooses which payment method is on show and paints its picture above a coloured band. A constant
 * table ties each method to its label, band colour and texture member, and both the choice and the
 * painting look textures up through it. The caller gets a method from `payment_method_shown` and
 * hands it to `payment_panel_body`, which paints a message instead when there is none.
 */
#include "ui/panels/payment.h"

#include <algorithm>
#include <array>

#include "core/unicode.h"
#include "ui/measure.h"
#include "ui/toolkit/text.h"

namespace korvane::ui {

namespace {

using config::DisplayLanguage;
using config::PaymentMethod;

struct MethodLook {
    std::string_view band_label;
    Rgba band;
    // A pointer to member lets the constant table say which texture belongs to a method, while the
    // textures themselves come from the `BoardTextures` passed in.
    const BoardTexture* BoardTextures::*texture;
};

// Entries are found by the numeric value of `PaymentMethod`, so their order must match the
// enumerators.
constexpr std::array<MethodLook, 5> kLooks{{
    {"ZELLE", {108, 48, 190, 255}, &BoardTextures::payment_zelle},
    {"CASH APP", {0, 190, 80, 255}, &BoardTextures::payment_cash_app},
    {"VENMO", {0, 140, 220, 255}, &BoardTextures::payment_venmo},
    {"PAYPAL", {0, 96, 190, 255}, &BoardTextures::payment_paypal},
    {"DONATE", {177, 133, 52, 255}, &BoardTextures::payment_custom},
}};

constexpr std::size_t kSecondaryText = 8;

const MethodLook& look(PaymentMethod m) {
    // There is no range check: the value has to be below the table's size of five.
    return kLooks[static_cast<std::size_t>(m)];
}

std::string_view by_language(DisplayLanguage language, std::string_view hebrew, std::string_view english) {
    return language == DisplayLanguage::english ? english : hebrew;
}

}  // namespace

const BoardTexture* payment_texture(const BoardTextures& textures, PaymentMethod method) {
    return textures.*(look(method).texture);
}

int payment_textures_loaded(const BoardTextures& textures) {
    int loaded = 0;
    // This list is separate from `kLooks`, so a new method has to be added in both places to be
    // counted.
    for (const BoardTexture* t : {textures.payment_zelle, textures.payment_cash_app, textures.payment_venmo,
                                  textures.payment_paypal, textures.payment_custom})
        loaded += t != nullptr ? 1 : 0;
    return loaded;
}

std::optional<PaymentMethod> payment_method_shown(const config::PaymentsConfig& payments, const BoardTextures& textures,
                                                  double seconds) {
    // The predicate leaves out methods whose texture pointer is null, so a turn is not spent on a
    // missing picture.
    auto shown = config::active_payment_method_with(
        payments, [&](PaymentMethod m) { return payment_texture(textures, m) != nullptr; }, seconds);
    if (!shown) return std::nullopt;
    return shown->first;
}

float payment_band_height(float scale, float body_height) {
    // Not std::clamp: on a short body the bounds cross.
    return std::min(std::max(36.0f * scale, 32.0f), 0.24f * body_height);
}

Rect fit_picture(Rect area, ImVec2 picture_size) {
    // A picture height under 1 counts as 1, and the lower limit on the ratio keeps the division by
    // `aspect` below finite.
    const float aspect = std::max(picture_size.x / std::max(picture_size.y, 1.0f), 0.01f);
    // The margins around the picture can turn a very small area inside out; a negative side then
    // counts as 0.
    const float w_avail = std::max(area.width(), 0.0f);
    const float h_avail = std::max(area.height(), 0.0f);
    // The full width is tried first, and the height takes over only if that is too tall: a square
    // picture in 200 by 100 would be 200 high, so it becomes 100 by 100.
    float w = w_avail;
    float h = w / aspect;
    if (h > h_avail) {
        h = h_avail;
        w = h * aspect;
    }
    const ImVec2 c = area.center();
    return {{c.x - w * 0.5f, c.y - h * 0.5f}, {c.x + w * 0.5f, c.y + h * 0.5f}};
}

std::string payment_band_text(PaymentMethod method, const config::PaymentsConfig& payments) {
    std::string text(look(method).band_label);
    const std::string_view account = trim((payments.*(config::payment_method_info(method).account)).account_label);
    if (!account.empty()) {
        text += "  •  ";
        text += account;
    }
    return text;
}

void payment_panel_body(Rect body, std::optional<PaymentMethod> method, DisplayLanguage language,
                        const config::PaymentsConfig& payments, const BoardTextures& textures,
                        const ThemePalette& palette, float scale) {
    if (!method) {
        label(body, by_language(language, "לא הוגדר אמצעי תשלום", "No payment method configured"),
              {.font = {FontFamily::bold, FontRef{}.size},
               .colour = palette[kSecondaryText],
               .align = HAlign::center,
               .valign = VAlign::center,
               .overflow = Overflow::wrap});
        return;
    }
    const MethodLook& m = look(*method);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float band_h = payment_band_height(scale, body.height());
    // The band sits on the bottom edge and the picture gets what is left. In a body of 300 by 300
    // at scale 1 the band starts at 264, leaving 286 by 251 for the picture.
    const Rect band{{body.min.x, body.max.y - band_h}, body.max};
    dl->AddRectFilled(band.min, band.max, to_imgui(m.band));

    const Rect picture_area{{body.min.x + 7 * scale, body.min.y + 7 * scale},
                            {body.max.x - 7 * scale, band.min.y - 6 * scale}};
    // The method comes from the caller and may have no texture, so the pointer is tested again
    // before use.
    if (const BoardTexture* tex = payment_texture(textures, *method)) {
        const Rect r = fit_picture(picture_area, tex->size);
        // White goes under the picture so that its transparent parts do not show the panel's
        // colour.
        dl->AddRectFilled(r.min, r.max, IM_COL32_WHITE);
        dl->AddImage(tex->id, r.min, r.max);
    } else {
        label(picture_area, by_language(language, "יש להוסיף תמונת QR בהגדרות", "Add QR image in Settings"),
              {.font = {FontFamily::proportional, 17 * scale},
               .colour = palette[kSecondaryText],
               .align = HAlign::center,
               .valign = VAlign::center,
               .overflow = Overflow::wrap});
    }

    const std::string text = payment_band_text(*method, payments);
    // Long account labels shrink from 18 to no less than 11 × scale; text still too wide after
    // that is clipped.
    const float size = step_down_fit(text, 18 * scale, 11 * scale, band.width());
    label(band, text,
          {.font = {FontFamily::proportional, size},
           .colour = kWhite,
           .align = HAlign::center,
           .valign = VAlign::center,
           .overflow = Overflow::clip});
}

}  // namespace korvane::ui
