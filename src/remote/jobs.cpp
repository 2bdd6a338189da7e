/*
 * Turns a captured picture into a PNG and posts it, or asks the service for a new credential, on
 * worker threads that answer through one-shot channels. CommandJobs queues ids on the caller's
 * side: a screenshot goes from waiting to a capture turn, then to a running upload once its
 * picture is handed in, and leaves when its outcome is collected, while a rotation goes straight
 * from waiting to running. The caller has to keep calling the take and start methods, because a
 * finished worker frees its slot only when its outcome is taken. Workers share just the const
 * picture and the encoded file.
 */
#include "remote/jobs.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <utility>

#include "platform/gl_read.h"

namespace korvane::remote {

// Measures the finished file, since compression makes its size unknowable from the dimensions. The
// limit is inclusive: 8388608 bytes pass, one more fails.
Result<std::string> within_upload_limit(std::string png) {
    if (png.size() > kMaxScreenshotBytes) return fail("encoded screenshot exceeds the 8 MB upload limit");
    return png;
}

namespace {

// Alpha must not be zero, as it is the divisor. Adding 0.5 before the truncating cast rounds to
// nearest: colour 64 at alpha 128 gives 127.5 + 0.5, so 128. A colour above its alpha would leave
// the byte range, so 200 at alpha 100 is held at 255.
std::uint8_t unpremultiply(std::uint8_t colour, std::uint8_t alpha) {
    const float value = static_cast<float>(colour) * (255.0f / static_cast<float>(alpha)) + 0.5f;
    return static_cast<std::uint8_t>(std::min(value, 255.0f));
}

Result<std::string> encode(const CapturedImage& image, bool window_read) {
    // The side checks come first, so the product below cannot overflow.
    if (image.width < 1 || image.width > kMaxScreenshotSide || image.height < 1 || image.height > kMaxScreenshotSide)
        return fail("screenshot dimensions are outside the supported range");
    // The first factor is widened, so the whole product is computed as size_t; the largest
    // accepted picture, 8192 by 8192, comes to 268435456 bytes.
    const std::size_t bytes = std::size_t{image.width} * image.height * 4;
    if (image.pixels.size() < bytes) return fail("screenshot pixel data is invalid");

    platform::RgbaImage straight{image.width, image.height, {}};
    // The picture is const and may be shared with other holders, so the conversion works on a
    // copy. Bytes beyond the stated dimensions are left behind.
    straight.pixels.assign(image.pixels.begin(), image.pixels.begin() + static_cast<std::ptrdiff_t>(bytes));
    // Has to run before the loop, which takes its alpha values from whatever this call leaves in
    // the pixels.
    if (window_read) platform::make_gl_read_upright(straight);
    for (std::size_t i = 0; i < bytes; i += 4) {
        const std::uint8_t alpha = straight.pixels[i + 3];
        // Alpha 0 would divide by zero, and alpha 255 scales by one, so both keep their bytes.
        if (alpha == 0 || alpha == 255) continue;
        for (std::size_t c = 0; c < 3; ++c) straight.pixels[i + c] = unpremultiply(straight.pixels[i + c], alpha);
    }
    auto png = platform::encode_png(straight);
    if (!png) return fail("failed to encode screenshot: " + png.error());
    return within_upload_limit(std::move(*png));
}

}  // namespace

Result<std::string> encode_screenshot_png(const CapturedImage& image) {
    return encode(image, false);
}

Result<std::string> encode_window_read_png(const CapturedImage& read) {
    return encode(read, true);
}

Result<std::string> run_screenshot_upload(const OwnerRequest& request, const CapturedImage& image,
                                          const platform::HttpOptions& http) {
    // An encoding failure ends the job here, before any request is sent.
    auto png = encode_screenshot_png(image);
    if (!png) return png;
    return run_png_upload(request, *png, http);
}

Result<std::string> run_png_upload(const OwnerRequest& request, const std::string& png,
                                   const platform::HttpOptions& http) {
    // The caller's request stays as it was; the copy takes the PNG as its body in place of the
    // empty one the request was built with.
    OwnerRequest upload = request;
    upload.body = png;
    auto response = send_owner_request(upload, http);
    if (!response) return fail(quoted_text("screenshot upload failed: " + response.error()));
    auto id = read_screenshot_upload_response(response->body);
    if (!id) return fail(quoted_text("invalid screenshot upload response: " + id.error()));
    return quoted_text("Screenshot uploaded: " + *id);
}

Result<std::string> run_credential_rotation(const OwnerRequest& request, const platform::HttpOptions& http) {
    auto response = send_owner_request(request, http);
    if (!response) return fail(quoted_text("credential rotation failed: " + response.error()));
    auto token = read_credential_rotation_response(response->body);
    if (!token) return fail(quoted_text("invalid credential rotation response: " + token.error()));
    // Exactly 40 bytes are enough. The failure text leaves the token out, and an accepted token is
    // returned without passing through quoted_text, since it has to stay usable as a credential.
    if (token->size() < kMinRotatedTokenBytes || !usable_credential(*token))
        return fail("credential rotation returned an invalid token");
    return token;
}

void spawn_screenshot_upload(OwnerRequest request, std::shared_ptr<const CapturedImage> image,
                             platform::HttpOptions http, OneshotSender<Result<std::string>> tx) {
    // The lambda owns all it uses, so the caller may return at once; its share of the picture
    // keeps the pixels alive while they are encoded.
    spawn_worker("screenshot-upload", [request = std::move(request), image = std::move(image), http = std::move(http),
                                       tx = std::move(tx)]() mutable {
        tx.send(run_screenshot_upload(request, *image, http));
        return_answer_memory();
    });
}

void spawn_shared_screenshot_uploads(std::vector<std::pair<OwnerRequest, OneshotSender<Result<std::string>>>> uploads,
                                     std::shared_ptr<const CapturedImage> image, platform::HttpOptions http) {
    spawn_worker("screenshot-encode", [uploads = std::move(uploads), image = std::move(image),
                                       http = std::move(http)]() mutable {
        auto png = encode_window_read_png(*image);
        // The encoded file replaces the pixels from here on. Dropping this reference lets up to
        // 256 MiB go before the uploads start, provided no one else holds the picture.
        image.reset();
        if (!png) {
            // One failed encoding answers every request that shared it, so each receiver gets the
            // real cause and not a disconnected channel.
            for (auto& [request, tx] : uploads) tx.send(fail(png.error()));
            return;
        }
        // Each command's upload on a worker of its own, side by side, all with the one file.
        auto file = std::make_shared<const std::string>(std::move(*png));
        // The list dies with this worker, so each request and sender is moved into its upload
        // worker. The file is shared by reference count and goes with its last holder.
        for (auto& [request, tx] : uploads) {
            spawn_worker("screenshot-upload", [request = std::move(request), tx = std::move(tx), file, http]() mutable {
                tx.send(run_png_upload(request, *file, http));
                return_answer_memory();
            });
        }
    });
}

void spawn_credential_rotation(OwnerRequest request, platform::HttpOptions http,
                               OneshotSender<Result<std::string>> tx) {
    spawn_worker("credential-rotation",
                 [request = std::move(request), http = std::move(http), tx = std::move(tx)]() mutable {
                     tx.send(run_credential_rotation(request, http));
                     return_answer_memory();
                 });
}

// Takes a picture whose rows already run from the top, because this path encodes with
// encode_screenshot_png; CommandJobs goes through the window-read encoder instead.
OneshotReceiver<Result<std::string>> start_screenshot_upload(const config::AppConfig& config,
                                                             const std::string& command_id,
                                                             std::shared_ptr<const CapturedImage> image,
                                                             platform::HttpOptions http) {
    auto [tx, rx] = oneshot_channel<Result<std::string>>();
    // The body is the encoded picture, made on the worker.
    spawn_screenshot_upload(screenshot_upload_request(config, command_id, {}), std::move(image), std::move(http),
                            std::move(tx));
    return rx;
}

OneshotReceiver<Result<std::string>> start_credential_rotation(const config::AppConfig& config,
                                                               const std::string& command_id,
                                                               platform::HttpOptions http) {
    auto [tx, rx] = oneshot_channel<Result<std::string>>();
    spawn_credential_rotation(credential_rotation_request(config, command_id), std::move(http), std::move(tx));
    return rx;
}

bool CommandJobs::add(Line& line, std::string id) {
    // The set, not the queue, decides on duplicates: an id stays in it from here until
    // take_finished collects the outcome, so a repeat is refused while the first is waiting, being
    // captured or uploading.
    if (!line.ids.insert(id).second) return false;
    line.waiting.push_back(std::move(id));
    return true;
}

bool CommandJobs::add_screenshot(std::string id) {
    return add(uploads_, std::move(id));
}

bool CommandJobs::add_rotation(std::string id) {
    return add(rotations_, std::move(id));
}

// With six waiting and nothing started, the first call returns four ids. The other two stay queued
// while those four hold the slots, and also as long as one of them is uploading.
std::vector<std::string> CommandJobs::take_capture_turns() {
    std::vector<std::string> turns;
    // The window is read and the picture encoded only as fast as the service takes them: while a
    // picture is on its way the screenshots asked for since wait, and then share the next capture.
    const bool sending =
        std::any_of(uploads_.started.begin(), uploads_.started.end(), [](const Job& job) { return job.running; });
    while (!sending && uploads_.started.size() < uploads_.limit && !uploads_.waiting.empty()) {
        // The copy must be made first, as the next line moves the string out of the queue.
        turns.push_back(uploads_.waiting.front());
        // The slot is taken at once, with running still false. Such a job counts against the limit
        // but not as sending, which is why one call can hand out several turns.
        uploads_.started.push_back(Job{std::move(uploads_.waiting.front()), false, {}});
        uploads_.waiting.pop_front();
    }
    return turns;
}

void CommandJobs::start_upload(const std::string& id, std::shared_ptr<const CapturedImage> image,
                               const config::AppConfig& config, const platform::HttpOptions& http) {
    start_uploads({{id, std::move(image)}}, config, http);
}

void CommandJobs::start_uploads(const std::vector<std::pair<std::string, std::shared_ptr<const CapturedImage>>>& shots,
                                const config::AppConfig& config, const platform::HttpOptions& http) {
    // The shots of one picture, in the order they came, share its encoding.
    std::vector<std::pair<std::shared_ptr<const CapturedImage>,
                          std::vector<std::pair<OwnerRequest, OneshotSender<Result<std::string>>>>>>
        pictures;
    for (const auto& [id, image] : shots) {
        // Only a job still waiting for its picture matches, so an id listed twice in one call
        // starts once. A null picture leaves its job as it was, and a later call can still start
        // it.
        auto job = std::find_if(uploads_.started.begin(), uploads_.started.end(),
                                [&](const Job& j) { return j.id == id && !j.running; });
        if (job == uploads_.started.end() || !image) continue;
        auto [tx, rx] = oneshot_channel<Result<std::string>>();
        job->rx = std::move(rx);
        job->running = true;
        // Pictures are matched by pointer, not by content: four shots holding the same pointer
        // give one encoding and four uploads, while equal pixels in two separate objects are
        // encoded twice.
        auto picture = std::find_if(pictures.begin(), pictures.end(), [&](const auto& p) { return p.first == image; });
        if (picture == pictures.end()) {
            pictures.emplace_back();
            picture = std::prev(pictures.end());
            picture->first = image;
        }
        // The body is the encoded picture, made on the worker.
        picture->second.emplace_back(screenshot_upload_request(config, id, {}), std::move(tx));
    }
    // Workers start only after the grouping is complete, since each takes its picture's whole list
    // of uploads.
    for (auto& [image, uploads] : pictures) spawn_shared_screenshot_uploads(std::move(uploads), image, http);
}

void CommandJobs::start_rotations(const config::AppConfig& config, const platform::HttpOptions& http) {
    // With a limit of one, a second rotation builds its request only after the first has been
    // collected, and so from the configuration passed in at that later call.
    while (rotations_.started.size() < rotations_.limit && !rotations_.waiting.empty()) {
        std::string id = std::move(rotations_.waiting.front());
        rotations_.waiting.pop_front();
        auto rx = start_credential_rotation(config::AppConfig(config), id, http);
        rotations_.started.push_back(Job{std::move(id), true, std::move(rx)});
    }
}

// Outcomes come in the order the jobs were started, not the order they ended. A job whose worker
// is still busy stays for the next call.
std::vector<CommandJobs::Finished> CommandJobs::take_finished(Line& line, std::string_view stopped) {
    std::vector<Finished> finished;
    std::erase_if(line.started, [&](Job& job) {
        // A job without a picture has no channel yet, so there is nothing to ask.
        if (!job.running) return false;
        auto got = job.rx.try_recv();
        if (got.status == RecvStatus::empty) return false;
        // Must precede the moves below, which empty job.id. From here the same id may be added
        // again.
        line.ids.erase(job.id);
        if (got.status == RecvStatus::ready)
            finished.push_back({std::move(job.id), std::move(*got.value)});
        else
            finished.push_back({std::move(job.id), fail(std::string(stopped))});
        return true;
    });
    return finished;
}

std::vector<CommandJobs::Finished> CommandJobs::take_finished_uploads() {
    return take_finished(uploads_, "screenshot upload worker stopped unexpectedly");
}

std::vector<CommandJobs::Finished> CommandJobs::take_finished_rotations() {
    return take_finished(rotations_, "credential rotation worker stopped unexpectedly");
}

std::size_t CommandJobs::uploads_running() const {
    // Also counts uploads that have ended but whose outcome has not been taken yet.
    return uploads_.started.size();
}

std::size_t CommandJobs::rotations_running() const {
    return rotations_.started.size();
}

}  // namespace korvane::remote
