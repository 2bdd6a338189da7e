#include "app/pictures.h"

#include <array>
#include <string_view>

#include "app/payment_picture.h"

namespace korvane::app {

namespace {

struct PaymentSlot {
    config::PaymentMethod method;
    std::string_view texture_name;
    std::optional<platform::RgbaImage> LoadedPictures::*picture;
};

constexpr std::array<PaymentSlot, 5> kPaymentSlots{{
    {config::PaymentMethod::zelle, "payment_zelle", &LoadedPictures::payment_zelle},
    {config::PaymentMethod::cash_app, "payment_cash_app", &LoadedPictures::payment_cash_app},
    {config::PaymentMethod::venmo, "payment_venmo", &LoadedPictures::payment_venmo},
    {config::PaymentMethod::paypal, "payment_paypal", &LoadedPictures::payment_paypal},
    {config::PaymentMethod::custom, "payment_custom", &LoadedPictures::payment_custom},
}};

}  // namespace

LoadedPictures LoadedPictures::load(const config::AppConfig& config, const std::filesystem::path& config_path,
                                    const ImageSourceOptions& options) {
    LoadedPictures out;
    out.background = load_image_source("background", config.branding.background_image, config_path, options);
    out.logo = load_image_source("logo", config.branding.logo_image, config_path, options);
    if (!config.payments.enabled) return out;
    for (const auto& slot : kPaymentSlots) {
        const auto& account = config::payment_account(config.payments, slot.method);
        if (!account.enabled) continue;
        out.*(slot.picture) =
            load_payment_picture(slot.texture_name, slot.method, account, config.payments, config_path, options);
    }
    return out;
}

const std::optional<platform::RgbaImage>& LoadedPictures::payment(config::PaymentMethod method) const {
    for (const auto& slot : kPaymentSlots)
        if (slot.method == method) return this->*(slot.picture);
    return payment_custom;
}

}  // namespace korvane::app
