#pragma once

// The two remote commands that answer later: a screenshot upload and a credential rotation, each
// a job on its own worker that reports one outcome, and the turns they wait for.

#include <cstddef>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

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
// The same for the window's read as OpenGL gives it (rows from the bottom, the framebuffer's
// alpha), which the frame hands on unfinished.
Result<std::string> encode_window_read_png(const CapturedImage& read);
// The upload limit alone: the file, or the text for one that is too large.
Result<std::string> within_upload_limit(std::string png);

// Job outcomes: the success text ("Screenshot uploaded: ...") or the new credential, else the
// failure text.
Result<std::string> run_screenshot_upload(const OwnerRequest& request, const CapturedImage& image,
                                          const platform::HttpOptions& http);
Result<std::string> run_png_upload(const OwnerRequest& request, const std::string& png,
                                   const platform::HttpOptions& http);
Result<std::string> run_credential_rotation(const OwnerRequest& request, const platform::HttpOptions& http);

void spawn_screenshot_upload(OwnerRequest request, std::shared_ptr<const CapturedImage> image,
                             platform::HttpOptions http, OneshotSender<Result<std::string>> tx);
// One window read encoded once on a worker, then uploaded for each request on a worker of its
// own; each request's outcome goes to its own sender.
void spawn_shared_screenshot_uploads(std::vector<std::pair<OwnerRequest, OneshotSender<Result<std::string>>>> uploads,
                                     std::shared_ptr<const CapturedImage> image, platform::HttpOptions http);
void spawn_credential_rotation(OwnerRequest request, platform::HttpOptions http, OneshotSender<Result<std::string>> tx);

// Both always use the second generation's paths, whatever the configuration's generation.
OneshotReceiver<Result<std::string>> start_screenshot_upload(const config::AppConfig& config,
                                                             const std::string& command_id,
                                                             std::shared_ptr<const CapturedImage> image,
                                                             platform::HttpOptions http = {});
OneshotReceiver<Result<std::string>> start_credential_rotation(const config::AppConfig& config,
                                                               const std::string& command_id,
                                                               platform::HttpOptions http = {});

// The jobs of the two commands that answer later, with at most four screenshot uploads and one
// credential rotation running at once; further commands wait their turn in the order they came.
// A screenshot's turn begins with its window capture, so a waiting command holds no picture, and
// comes only once no earlier picture is still being encoded or sent.
// Lives on the user-interface thread.
class CommandJobs {
public:
    static constexpr std::size_t kMaxUploads = 4;
    static constexpr std::size_t kMaxRotations = 1;

    struct Finished {
        std::string id;
        Result<std::string> outcome;
    };

    // Adds a command; false, adding nothing, while a job of that id waits for its own outcome.
    bool add_screenshot(std::string id);
    bool add_rotation(std::string id);

    // The waiting screenshots that come to their turn now, in order: the shell captures the
    // window for each and hands the picture to start_upload.
    std::vector<std::string> take_capture_turns();
    // Starts the upload of a screenshot whose capture was asked for, from the window's read as it
    // came (see encode_window_read_png); any other capture is ignored.
    void start_upload(const std::string& id, std::shared_ptr<const CapturedImage> image,
                      const config::AppConfig& config, const platform::HttpOptions& http);
    // The same for the captures of a frame: the shots of one picture share one encoding.
    void start_uploads(const std::vector<std::pair<std::string, std::shared_ptr<const CapturedImage>>>& shots,
                       const config::AppConfig& config, const platform::HttpOptions& http);
    // Starts the waiting rotations that come to their turn, each with the running configuration's
    // credential of that moment.
    void start_rotations(const config::AppConfig& config, const platform::HttpOptions& http);

    // The jobs that ended since the last look, each once; a worker that ended without answering
    // gives the command's "stopped unexpectedly" text. Never waits.
    std::vector<Finished> take_finished_uploads();
    std::vector<Finished> take_finished_rotations();

    // Captures and uploads under way, and rotations under way.
    std::size_t uploads_running() const;
    std::size_t rotations_running() const;

private:
    struct Job {
        std::string id;
        bool running = false;  // false: its window capture was asked for
        OneshotReceiver<Result<std::string>> rx;
    };
    struct Line {
        std::size_t limit;
        std::set<std::string> ids;        // every id waiting for its outcome
        std::deque<std::string> waiting;  // not started yet, in the order they came
        std::vector<Job> started;         // at most `limit`
    };
    static bool add(Line& line, std::string id);
    static std::vector<Finished> take_finished(Line& line, std::string_view stopped);

    Line uploads_{kMaxUploads, {}, {}, {}};
    Line rotations_{kMaxRotations, {}, {}, {}};
};

}  // namespace korvane::remote
