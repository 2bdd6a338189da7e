/*
 * Finds the picture for a payment method by trying its sources in turn, and can draw a QR code
 * into an RGBA buffer itself. How a step fails decides what follows: an imported picture that does
 * not load or a payload error still lets a later source be tried, while a QR encoding error ends
 * the search with no picture.
 */
#include "app/payment_picture.h"

#include "core/log.h"
#include "core/unicode.h"
#include "platform/qr.h"

namespace korvane::app {

namespace {
constexpr std::uint32_t kModulePixels = 8;
constexpr std::uint32_t kQuietModules = 4;
}  // namespace

Result<platform::RgbaImage> payment_qr_image(std::string_view payload) {
    auto qr = platform::encode_qr(payload, platform::QrErrorCorrection::medium);
    if (!qr) return fail(qr.error());
    const auto side = (static_cast<std::uint32_t>(qr->size) + 2 * kQuietModules) * kModulePixels;
    // A code of 21 modules gives (21 + 8) * 8 = 232 pixels a side and 232 * 232 * 4 = 215,296
    // bytes. Filling them with 255 makes the whole picture opaque white, so only dark modules need
    // painting, and their alpha byte is left alone.
    platform::RgbaImage image{side, side, std::vector<std::uint8_t>(std::size_t{side} * side * 4, 255)};
    for (int y = 0; y < qr->size; ++y)
        for (int x = 0; x < qr->size; ++x) {
            if (!qr->dark(x, y)) continue;
            for (std::uint32_t dy = 0; dy < kModulePixels; ++dy)
                for (std::uint32_t dx = 0; dx < kModulePixels; ++dx) {
                    // The first module starts behind the quiet zone, at pixel (0 + 4) * 8 = 32,
                    // and covers pixels 32 to 39.
                    const std::size_t px = (static_cast<std::uint32_t>(x) + kQuietModules) * kModulePixels + dx;
                    const std::size_t py = (static_cast<std::uint32_t>(y) + kQuietModules) * kModulePixels + dy;
                    std::uint8_t* p = &image.pixels[(py * side + px) * 4];
                    p[0] = p[1] = p[2] = 0;
                }
        }
    return image;
}

std::optional<platform::RgbaImage> load_payment_picture(std::string_view name, config::PaymentMethod method,
                                                        const config::PaymentAccountConfig& account,
                                                        const config::PaymentsConfig& payments,
                                                        const std::filesystem::path& config_path,
                                                        const ImageSourceOptions& options) {
    const bool imported = account.qr_image_data && !is_blank(*account.qr_image_data);
    if (imported)
        if (auto image = load_image_source(name, account.qr_image_data, config_path, options)) return image;
    auto logger = log::get("korvane::app");
    auto payload = config::payment_display_payload(method, account, payments);
    if (!payload) {
        logger->warn("failed normalizing {} payment link: {}", name, payload.error());
    } else if (*payload) {
        auto image = payment_qr_image(**payload);
        if (!image) {
            logger->warn("failed generating {} QR code: {}", name, image.error());
            return std::nullopt;
        }
        return std::move(*image);
    }
    // Reached when there is no payload or it could not be normalized. The configured `qr_image` is
    // used only where `qr_image_data` is absent or blank.
    return load_image_source(name, imported ? account.qr_image_data : std::optional(account.qr_image), config_path,
                             options);
}

}  // namespace korvane::app
