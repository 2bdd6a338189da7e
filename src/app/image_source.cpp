/*
 * Turns the picture sources named in a configuration into decoded pixels, and packs imported QR
 * pictures as data URIs that can serve as such a source. load_image_source gets encoded bytes from
 * embedded Base64, a download or a file, and all three meet in one decoding step. The 8 MB limit
 * is applied on each route before anything is decoded to pixels. Relative file paths first go
 * through resolve_image_path, which tries several folders in a fixed order. Failures come back as
 * values, and load_image_source is where they are logged.
 */
#include "app/image_source.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "core/file.h"
#include "core/log.h"
#include "core/unicode.h"
#include "platform/base64.h"

namespace korvane::app {
namespace fs = std::filesystem;
using platform::ImageFormat;

namespace {

constexpr std::string_view kDataUriPrefix = "data:image/";

std::optional<std::string> process_variable(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr || !check_utf8(value)) return std::nullopt;
    return std::string(value);
}

// Compares paths by their parts without looking at the disk: "./a/b/" equals "a/b", but "a/../b"
// and "b" stay different because ".." is kept.
bool same_components(const fs::path& a, const fs::path& b) {
    auto tidy = [](const fs::path& p) {
        std::vector<fs::path> parts;
        for (const auto& part : p)
            if (part != "." && !part.empty()) parts.push_back(part);
        return parts;
    };
    return tidy(a) == tidy(b);
}

// The bytes that Base64 text of this length holds, its padding not counted.
std::size_t base64_decoded_size(std::string_view text) {
    std::size_t padding = 0;
    for (std::size_t i = text.size(); i > 0 && padding < 2 && text[i - 1] == '='; --i) ++padding;
    // "TQ==" gives 4 / 4 * 3 - 2 = 1 byte. The min keeps the unsigned subtraction from wrapping on
    // text such as "==", where the first term is 0.
    return text.size() / 4 * 3 - std::min(padding, text.size() / 4 * 3);
}

Result<std::string> download(const std::string& url, const ImageSourceOptions& options) {
    platform::HttpClient client(options.http);
    auto response = platform::require_success(client.get(url));
    if (!response) return fail(response.error());
    // With the default options a body of exactly 8388608 bytes passes, and a longer one is cut at
    // 8388609 and refused. The size test also covers options that set a higher cap without
    // truncation.
    if (response->truncated || response->body.size() > kMaxImageBytes) return fail("image exceeds the 8 MB limit");
    return std::move(response->body);
}

// The whole file, or the size message when it holds more than the limit. Only a regular file is
// read, and opening never waits (a named pipe is refused, not waited on); what lies beyond the
// limit is never read, so a huge file costs no memory or time.
Result<std::string> read_picture_file(const fs::path& path) {
    auto bytes = read_file_errno(path, kMaxImageBytes);
    if (bytes) return std::move(*bytes);
    // EFBIG gets the same words as an oversized download; other error numbers are reported in the
    // system's own text.
    if (bytes.error() == EFBIG) return fail("image exceeds the 8 MB limit");
    return fail(os_error_text(bytes.error()));
}

}  // namespace

ImagePathEnvironment ImagePathEnvironment::process() {
    ImagePathEnvironment env;
    env.get = process_variable;
    // The error-code overloads keep a failure, such as a deleted working directory, from throwing.
    // Each call sets the code afresh, so one failure does not hide the other value. Where /proc is
    // absent, the executable's path stays empty.
    std::error_code ec;
    auto cwd = fs::current_path(ec);
    if (!ec) env.working_dir = cwd;
    auto exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) env.executable_path = exe;
    return env;
}

platform::HttpOptions ImageSourceOptions::default_http() {
    platform::HttpOptions http;
    http.connect_timeout = std::chrono::seconds(10);
    http.total_timeout = std::chrono::seconds(10);
    http.max_body_bytes = kMaxImageBytes + 1;
    http.truncate_at_limit = true;
    return http;
}

Result<platform::RgbaImage> color_image_from_bytes(std::string_view bytes) {
    return platform::decode_image(bytes);
}

Result<std::string> embedded_image_data_uri(std::string_view bytes) {
    if (bytes.size() > kMaxImageBytes) return fail("QR image exceeds the 8 MB limit.");
    // The media type comes from the content, not from a file name.
    auto format = platform::guess_image_format(bytes);
    if (!format) return fail("QR image is not a valid PNG or JPEG.");
    std::string_view media;
    if (*format == ImageFormat::png)
        media = "image/png";
    else if (*format == ImageFormat::jpeg)
        media = "image/jpeg";
    else
        return fail("QR image must be a PNG or JPEG.");
    // Decoded only to be checked: every row and scan is still read, at a small size, so a large
    // picture's pixels are never all in memory.
    constexpr platform::ImageFit check_size{1024, 1024};
    if (auto image = platform::decode_image_to_fit(bytes, check_size); !image)
        return fail("Unable to decode QR image: " + image.error());
    // The original bytes are embedded, not the reduced picture decoded above. Base64 makes 4
    // characters of every 3 bytes, so the text is about a third longer than the file.
    return "data:" + std::string(media) + ";base64," + platform::base64_encode(bytes);
}

fs::path resolve_image_path(const fs::path& path, const fs::path& config_path, const ImagePathEnvironment& env) {
    std::vector<fs::path> candidates;
    // Keeps the first of two equal candidates, so the order of the calls below is the order of
    // preference: as written, beside the configuration file, under the two variables, in the
    // working directory, beside the executable. Joining an absolute path to a folder gives back
    // that path, so it would leave a single candidate.
    auto add = [&](fs::path candidate) {
        for (const auto& known : candidates)
            if (same_components(known, candidate)) return;
        candidates.push_back(std::move(candidate));
    };
    add(path);
    if (!config_path.parent_path().empty()) add(config_path.parent_path() / path);
    for (const char* name : {"KORVANE_RESOURCE_DIR", "KORVANE_CONFIG_DIR"}) {
        // Calling an empty std::function would throw, so without a reader the variables are
        // skipped.
        if (!env.get) break;
        auto value = env.get(name);
        if (value && !is_blank(*value)) add(fs::path(std::string(trim(*value))) / path);
    }
    if (env.working_dir) add(*env.working_dir / path);
    if (env.executable_path && !env.executable_path->parent_path().empty())
        add(env.executable_path->parent_path() / path);
    for (const auto& candidate : candidates) {
        std::error_code ec;
        // Links are followed, and anything that exists is accepted, even a directory. Whether it
        // can be read as a picture shows only in the later read.
        const auto st = fs::status(candidate, ec);
        if (!ec && st.type() != fs::file_type::not_found) return candidate;
    }
    // With no match the caller still gets a path to open, and its failure message then names the
    // picture as it was written.
    return path;
}

std::optional<platform::RgbaImage> load_image_source(std::string_view name, const std::optional<std::string>& source,
                                                     const fs::path& config_path, const ImageSourceOptions& options) {
    if (!source || is_blank(*source)) return std::nullopt;
    auto logger = log::get("korvane::app");
    const std::string trimmed(trim(*source));
    std::string bytes;
    if (trimmed.size() >= 11 && trimmed.starts_with(kDataUriPrefix)) {
        // The payload starts after the first comma. What stands before it is not examined, as the
        // decoder finds the format in the bytes.
        auto comma = trimmed.find(',');
        if (comma == std::string::npos) {
            logger->warn("failed decoding embedded image {}: invalid embedded image", name);
            return std::nullopt;
        }
        const std::string_view text = std::string_view(trimmed).substr(comma + 1);
        // The size of the picture follows from the length of its text, so one too large is refused
        // before it is decoded, as a file is before it is read.
        if (base64_decoded_size(text) > kMaxImageBytes) {
            logger->warn("failed decoding embedded image {}: image exceeds the 8 MB limit", name);
            return std::nullopt;
        }
        auto decoded = platform::base64_decode(text);
        if (!decoded) {
            logger->warn("failed decoding embedded image {}: invalid base64 image: {}", name, decoded.error());
            return std::nullopt;
        }
        bytes = std::move(*decoded);
    } else if (trimmed.starts_with("https://") || trimmed.starts_with("http://")) {
        auto body = download(trimmed, options);
        if (!body) {
            // A web address can carry a user name and password, so it is redacted before it
            // reaches the log.
            logger->warn("failed downloading image {}: {}", log::redact_url_credentials(trimmed), body.error());
            return std::nullopt;
        }
        bytes = std::move(*body);
    } else {
        fs::path path(trimmed);
        if (path.is_relative()) path = resolve_image_path(path, config_path, options.environment);
        auto content = read_picture_file(path);
        if (!content) {
            logger->warn("failed reading image {}: {}", path.string(), content.error());
            return std::nullopt;
        }
        bytes = std::move(*content);
    }
    // There are two layers here: an empty optional is a load given up and returns silently, while
    // an optional holding an error is a failed decode and is logged.
    auto decoded = options.decode ? options.decode(bytes) : std::optional(color_image_from_bytes(bytes));
    if (!decoded) return std::nullopt;
    auto& image = *decoded;
    if (!image) {
        logger->warn("failed decoding image {}: {}", name, image.error());
        return std::nullopt;
    }
    return std::move(*image);
}

std::vector<std::string> list_image_paths(const fs::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return out;
    // An error part-way ends the walk, and the paths gathered so far are still sorted and
    // returned.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const auto& entry = *it;
        // A separate code, so an entry that cannot be examined, such as a dangling link, is
        // skipped without ending the walk. A link to a regular file counts as one.
        std::error_code type_ec;
        if (!fs::is_regular_file(entry.path(), type_ec)) continue;
        std::string ext = entry.path().extension().string();
        // The extension includes its dot, so a size below 2 means there is none or only the dot.
        // After the next steps ".PNG" is compared as "png".
        if (ext.size() < 2 || !check_utf8(ext)) continue;
        ext.erase(0, 1);
        // tolower is undefined for negative values, which a plain char can hold for bytes above
        // 127; hence the unsigned parameter.
        std::ranges::transform(ext, ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (ext != "png" && ext != "jpg" && ext != "jpeg") continue;
        out.push_back(entry.path().string());
    }
    // Directory order is unspecified, so sorting makes the list repeatable. Byte order puts
    // "10.png" before "2.png".
    std::ranges::sort(out);
    return out;
}

}  // namespace korvane::app
