#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "platform/http.h"
#include "platform/image.h"

namespace korvane::app {

// Downloads, picture files and imported QR pictures are refused above this size.
inline constexpr std::size_t kMaxImageBytes = 8u * 1024 * 1024;

// What resolving a relative picture path reads of the process, behind a seam for tests.
struct ImagePathEnvironment {
    // A variable's value; nothing when unset or not valid UTF-8.
    std::function<std::optional<std::string>(const std::string& name)> get;
    std::optional<std::filesystem::path> working_dir;
    std::optional<std::filesystem::path> executable_path;

    static ImagePathEnvironment process();
};

struct ImageSourceOptions {
    ImagePathEnvironment environment = ImagePathEnvironment::process();
    // Web pictures: a 10 s limit for the whole download and a body capped one byte over the limit,
    // so an oversized answer is recognised without reading it whole.
    platform::HttpOptions http = default_http();
    // Stands in for `color_image_from_bytes`, so a loader can decode one picture at a time and
    // fit it to the window. Nothing means the load was given up: no picture and no log line.
    std::function<std::optional<Result<platform::RgbaImage>>(std::string_view bytes)> decode;

    static platform::HttpOptions default_http();
};

// Guesses the format from the content and decodes it to straight RGBA, 8 bits a channel.
Result<platform::RgbaImage> color_image_from_bytes(std::string_view bytes);

// A data URI for an imported QR picture, or a message for the owner.
Result<std::string> embedded_image_data_uri(std::string_view bytes);

// The file a relative picture path names: the first candidate that exists, else the path as written.
std::filesystem::path resolve_image_path(const std::filesystem::path& path, const std::filesystem::path& config_path,
                                         const ImagePathEnvironment& env);

// The picture a source names (data URI, web address or file path), decoded. Every failure is a
// WARN of target korvane::app naming the picture, and gives nothing; a blank source logs nothing.
std::optional<platform::RgbaImage> load_image_source(std::string_view name, const std::optional<std::string>& source,
                                                     const std::filesystem::path& config_path,
                                                     const ImageSourceOptions& options = {});

// The PNG and JPEG files of a folder as full paths, sorted by byte order; nothing when unreadable.
std::vector<std::string> list_image_paths(const std::filesystem::path& folder);

}  // namespace korvane::app
