#pragma once

#include <filesystem>
#include <optional>

#include "app/image_source.h"
#include "config/app_config.h"
#include "platform/image.h"

namespace korvane::app {

// The board's seven pictures decoded to RGBA, loaded whole at start and at every rebuild; what
// failed stays absent until the next rebuild. Uploading them as textures comes on top of these.
struct LoadedPictures {
    std::optional<platform::RgbaImage> background;
    std::optional<platform::RgbaImage> logo;
    std::optional<platform::RgbaImage> payment_zelle;
    std::optional<platform::RgbaImage> payment_cash_app;
    std::optional<platform::RgbaImage> payment_venmo;
    std::optional<platform::RgbaImage> payment_paypal;
    std::optional<platform::RgbaImage> payment_custom;

    // Branding first, then each enabled payment method while payments are on.
    static LoadedPictures load(const config::AppConfig& config, const std::filesystem::path& config_path,
                               const ImageSourceOptions& options = {});

    const std::optional<platform::RgbaImage>& payment(config::PaymentMethod method) const;
    bool payment_loaded(config::PaymentMethod method) const { return payment(method).has_value(); }
};

}  // namespace korvane::app
