#pragma once

// The two remote commands that answer later: a screenshot upload and a credential rotation, each
// a job on its own worker that reports one outcome.

#include <cstddef>
#include <memory>
#include <string>

#include "config/app_config.h"
#include "core/channel.h"
#include "core/result.h"
#include "platform/http.h"
#include "platform/image.h"
#include "remote/protocol.h"

namespace korvane::remote {

inline constexpr std::uint32_t kMaxScreenshotSide = 8192;
inline constexpr std::size_t kMaxScreenshotBytes = 8u * 1024 * 1024;
// A replacement credential shorter than this is refused.
inline constexpr std::size_t kMinRotatedTokenBytes = 40;

// The window's picture as captured: premultiplied RGBA, rows from the top.
using CapturedImage = platform::RgbaImage;

// The picture in straight alpha as a PNG file within the upload limits, or the failure text.
Result<std::string> encode_screenshot_png(const CapturedImage& image);
// The upload limit alone: the file, or the text for one that is too large.
Result<std::string> within_upload_limit(std::string png);

// Job outcomes: the success text ("Screenshot uploaded: ...") or the new credential, else the
// failure text.
Result<std::string> run_screenshot_upload(const OwnerRequest& request, const CapturedImage& image,
                                          const platform::HttpOptions& http);
Result<std::string> run_credential_rotation(const OwnerRequest& request, const platform::HttpOptions& http);

void spawn_screenshot_upload(OwnerRequest request, std::shared_ptr<const CapturedImage> image,
                             platform::HttpOptions http, OneshotSender<Result<std::string>> tx);
void spawn_credential_rotation(OwnerRequest request, platform::HttpOptions http, OneshotSender<Result<std::string>> tx);

// Both always use the second generation's paths, whatever the configuration's generation.
OneshotReceiver<Result<std::string>> start_screenshot_upload(config::AppConfig config, std::string command_id,
                                                             std::shared_ptr<const CapturedImage> image,
                                                             platform::HttpOptions http = {});
OneshotReceiver<Result<std::string>> start_credential_rotation(config::AppConfig config, std::string command_id,
                                                               platform::HttpOptions http = {});

}  // namespace korvane::remote
