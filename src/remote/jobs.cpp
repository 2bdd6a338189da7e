#include "remote/jobs.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace korvane::remote {

namespace {

std::uint8_t unpremultiply(std::uint8_t colour, std::uint8_t alpha) {
    const float value = static_cast<float>(colour) * (255.0f / static_cast<float>(alpha)) + 0.5f;
    return static_cast<std::uint8_t>(std::min(value, 255.0f));
}

}  // namespace

Result<std::string> within_upload_limit(std::string png) {
    if (png.size() > kMaxScreenshotBytes) return fail("encoded screenshot exceeds the 8 MB upload limit");
    return png;
}

Result<std::string> encode_screenshot_png(const CapturedImage& image) {
    // The side checks come first, so the product below cannot overflow.
    if (image.width < 1 || image.width > kMaxScreenshotSide || image.height < 1 || image.height > kMaxScreenshotSide)
        return fail("screenshot dimensions are outside the supported range");
    const std::size_t bytes = std::size_t{image.width} * image.height * 4;
    if (image.pixels.size() < bytes) return fail("screenshot pixel data is invalid");

    platform::RgbaImage straight{image.width, image.height, {}};
    straight.pixels.assign(image.pixels.begin(), image.pixels.begin() + static_cast<std::ptrdiff_t>(bytes));
    for (std::size_t i = 0; i < bytes; i += 4) {
        const std::uint8_t alpha = straight.pixels[i + 3];
        if (alpha == 0 || alpha == 255) continue;
        for (std::size_t c = 0; c < 3; ++c) straight.pixels[i + c] = unpremultiply(straight.pixels[i + c], alpha);
    }
    auto png = platform::encode_png(straight);
    if (!png) return fail("failed to encode screenshot: " + png.error());
    return within_upload_limit(std::move(*png));
}

Result<std::string> run_screenshot_upload(const OwnerRequest& request, const CapturedImage& image,
                                          const platform::HttpOptions& http) {
    auto png = encode_screenshot_png(image);
    if (!png) return png;
    OwnerRequest upload = request;
    upload.body = std::move(*png);
    auto response = send_owner_request(upload, http);
    if (!response) return fail("screenshot upload failed: " + response.error());
    auto id = read_screenshot_upload_response(response->body);
    if (!id) return fail("invalid screenshot upload response: " + id.error());
    return "Screenshot uploaded: " + *id;
}

Result<std::string> run_credential_rotation(const OwnerRequest& request, const platform::HttpOptions& http) {
    auto response = send_owner_request(request, http);
    if (!response) return fail("credential rotation failed: " + response.error());
    auto token = read_credential_rotation_response(response->body);
    if (!token) return fail("invalid credential rotation response: " + token.error());
    if (token->size() < kMinRotatedTokenBytes) return fail("credential rotation returned an invalid token");
    return token;
}

void spawn_screenshot_upload(OwnerRequest request, std::shared_ptr<const CapturedImage> image,
                             platform::HttpOptions http, OneshotSender<Result<std::string>> tx) {
    spawn_worker("screenshot-upload",
                 [request = std::move(request), image = std::move(image), http = std::move(http),
                  tx = std::move(tx)]() mutable { tx.send(run_screenshot_upload(request, *image, http)); });
}

void spawn_credential_rotation(OwnerRequest request, platform::HttpOptions http,
                               OneshotSender<Result<std::string>> tx) {
    spawn_worker("credential-rotation",
                 [request = std::move(request), http = std::move(http), tx = std::move(tx)]() mutable {
                     tx.send(run_credential_rotation(request, http));
                 });
}

OneshotReceiver<Result<std::string>> start_screenshot_upload(config::AppConfig config, std::string command_id,
                                                             std::shared_ptr<const CapturedImage> image,
                                                             platform::HttpOptions http) {
    auto [tx, rx] = oneshot_channel<Result<std::string>>();
    // The body is the encoded picture, made on the worker.
    spawn_screenshot_upload(screenshot_upload_request(config, command_id, {}), std::move(image), std::move(http),
                            std::move(tx));
    return rx;
}

OneshotReceiver<Result<std::string>> start_credential_rotation(config::AppConfig config, std::string command_id,
                                                               platform::HttpOptions http) {
    auto [tx, rx] = oneshot_channel<Result<std::string>>();
    spawn_credential_rotation(credential_rotation_request(config, command_id), std::move(http), std::move(tx));
    return rx;
}

}  // namespace korvane::remote
