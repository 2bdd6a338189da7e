#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "config/presentation_sections.h"
#include "core/channel.h"
#include "platform/process.h"
#include "ui/video/children.h"
#include "ui/video/resolve.h"

// Inline playback's decoding: an ffmpeg child writing JPEG images to a pipe, a reader thread that
// cuts them apart, and a worker thread that decodes them and hands frames to the panel.
namespace korvane::ui {

// The decoding settings, already clamped by the panel.
struct InlineVideoSettings {
    std::uint32_t fps = 12;
    std::uint32_t max_width = 960;
    std::uint8_t jpeg_quality = 6;
    std::size_t queue = 2;
    std::uint64_t repaint_ms = 33;
    bool operator==(const InlineVideoSettings&) const = default;
};

// One decoded picture: rows top down, 4 bytes a pixel (R, G, B, A; opaque).
struct InlineVideoFrame {
    std::vector<std::uint8_t> rgba;
    std::size_t width = 0;
    std::size_t height = 0;
    bool operator==(const InlineVideoFrame&) const = default;
};
struct InlineVideoStatus {
    std::string text;
    bool operator==(const InlineVideoStatus&) const = default;
};
struct InlineVideoError {
    std::string text;
    bool operator==(const InlineVideoError&) const = default;
};
// The address is resolved and the decoder starts: the panel gives it a fresh time for its first
// picture, so slow resolution does not eat into it.
struct InlineVideoDecoding {
    bool operator==(const InlineVideoDecoding&) const = default;
};
// What the stream's playlist says, while the decoder starts: whether it is closed (a recording, or
// a broadcast that has ended) or still live.
struct InlineVideoPlaylist {
    bool closed = false;
    bool operator==(const InlineVideoPlaylist&) const = default;
};
using InlineVideoMsg =
    std::variant<InlineVideoFrame, InlineVideoStatus, InlineVideoError, InlineVideoDecoding, InlineVideoPlaylist>;

using FrameSender = BoundedSender<InlineVideoMsg>;
using FrameReceiver = BoundedReceiver<InlineVideoMsg>;

// The stop channel carries no data and has no bound.
struct StopSignal {};
using StopReceiver = BoundedReceiver<StopSignal>;
using StopSender = BoundedSender<StopSignal>;
std::pair<StopSender, StopReceiver> stop_channel();

inline constexpr std::string_view kFfmpegMissing = "ffmpeg not found. Install with: sudo apt-get install -y ffmpeg";
// ffmpeg's input may use only what a network stream needs: HTTP(S) over TCP and TLS, through a
// proxy when one is configured, with encrypted segments; no local files, devices or other
// protocols that a configured address or a hostile playlist could name.
inline constexpr std::string_view kFfmpegProtocols = "http,https,tls,tcp,crypto,httpproxy";

// What a worker needs beside its channels: the board's video children, its clock and the
// services that resolution may ask.
// Starts a thread running `body`; a thread that cannot start throws std::system_error.
using ThreadStart = std::function<std::thread(std::move_only_function<void()> body)>;
std::thread start_thread(std::move_only_function<void()> body);

struct VideoWorkerEnv {
    std::shared_ptr<VideoChildren> children;
    VideoNow now = steady_video_now();
    StreamLookups lookups;
    // How the frame reader's thread starts; tests stand in one that cannot.
    ThreadStart start_reader = start_thread;
};

// The reader's bound: output holding no complete image is thrown away beyond this.
inline constexpr std::size_t kMjpegBufferLimit = 8388608;
inline constexpr std::size_t kMjpegReadBlock = 16384;

// ffmpeg's picture filter: `fps` pictures a second, each `max_width` wide in its own shape.
std::string picture_filter(const InlineVideoSettings& settings);
// ffmpeg's arguments for one stream (the program name not included).
std::vector<std::string> ffmpeg_arguments(std::string_view address, const InlineVideoSettings& settings);

// Whether an HLS playlist is closed by its end mark; a multi-variant playlist is judged by its
// first variant. None when it cannot be told.
std::optional<bool> hls_playlist_closed(const std::string& address, const platform::HttpOptions& http);

// Cuts a byte stream into whole JPEG images (FF D8 up to the first FF D9 after it).
class MjpegCutter {
public:
    // Appends one read and hands every complete image to `emit`; false from `emit` ends the
    // cutting and the call returns false.
    bool feed(std::string_view chunk, const std::function<bool(std::string image)>& emit);
    std::size_t buffered() const { return buffer_.size(); }

private:
    std::string buffer_;
};

// The frame reader thread's body: reads the decoder's output until it ends, sending every image
// that fits into the channel (a full channel drops it).
void read_mjpeg_frames(platform::UniqueFd output, BoundedSender<std::string> images);

// Runs ffmpeg for a resolved address until the decoder ends, the panel stops the attempt or
// drops its receiver, or the board stops; the decoder is always killed and reaped before this
// returns. An exception ends the attempt with its message sent to the panel.
void run_inline_ffmpeg_worker(const std::string& address, FrameSender frames, StopReceiver stop,
                              const InlineVideoSettings& settings, const VideoWorkerEnv& env = {});

// Starts the detached worker thread of one attempt: the decoder probe, resolution, then the
// decoder.
void native_inline_video_start_worker(FrameSender frames, StopReceiver stop, std::string address,
                                      const InlineVideoSettings& settings, config::WebEmbedKind kind,
                                      VideoWorkerEnv env = {});

}  // namespace korvane::ui
