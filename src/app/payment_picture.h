#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/image_source.h"
#include "config/payments.h"
#include "core/result.h"
#include "platform/image.h"

namespace korvane::app {

// A QR code of `payload` at level M: 8 × 8 pixels a module, a quiet zone of 4 modules, black on white.
Result<platform::RgbaImage> payment_qr_image(std::string_view payload);

// The picture of one payment method: the imported picture, else the generated QR code of its
// payload, else its configured picture. Failures are WARNs of korvane::app naming `name`.
std::optional<platform::RgbaImage> load_payment_picture(std::string_view name, config::PaymentMethod method,
                                                        const config::PaymentAccountConfig& account,
                                                        const config::PaymentsConfig& payments,
                                                        const std::filesystem::path& config_path,
                                                        const ImageSourceOptions& options = {});

}  // namespace korvane::app
