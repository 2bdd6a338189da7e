#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>

#include "config/presentation_sections.h"
#include "core/channel.h"
#include "core/result.h"
#include "ui/theme.h"
#include "ui/toolkit/fonts.h"
#include "ui/toolkit/layout.h"
#include "ui/video/worker.h"

// The live-stream panel: the newest decoded frame of the stream, or while there is none an
// explanation, the Retry and Open buttons and the status and error lines; behind it the player
// state that starts, drains, retries and stops the decoding worker.
namespace korvane::ui {

struct VideoTexture {
    ImTextureID id = nullptr;
    std::size_t width = 0;
    std::size_t height = 0;
    bool operator==(const VideoTexture&) const = default;
};

// Where frames become GPU textures; the panel's tests put a recording stand-in here.
class VideoTextureStore {
public:
    virtual ~VideoTextureStore() = default;
    virtual std::optional<VideoTexture> create(std::string_view name, const InlineVideoFrame& frame) = 0;
    virtual void update(VideoTexture& texture, const InlineVideoFrame& frame) = 0;
    virtual void free(const VideoTexture& texture) = 0;
};
// OpenGL textures: linear filtering, edge clamping, no mipmaps. Needs the renderer's context.
std::shared_ptr<VideoTextureStore> gl_video_textures();

// The panel's player state, one per board, kept across configuration changes. Only the
// user-interface thread touches it; the worker is reached through the two channels alone.
struct NativeInlineVideoState {
    std::string settings_key;
    std::optional<std::string> status;
    std::optional<std::string> last_error;
    std::optional<FrameReceiver> frames_rx;
    std::optional<StopSender> stop_tx;
    std::optional<VideoTexture> texture;
    std::string texture_name;
    std::optional<VideoClock::time_point> retry_at;
    std::uint32_t retry_attempts = 0;
    bool playing = false;
    bool started = false;
    // While playing: when the attempt is ended unless a picture (or, while resolving, the start of
    // the decoder) arrives first.
    std::optional<VideoClock::time_point> picture_due;
    // The first and the latest picture of the current attempt: whether it was a stream that
    // worked for a while or one that keeps ending (see kSteadyPlayback).
    std::optional<VideoClock::time_point> first_picture_at;
    std::optional<VideoClock::time_point> last_picture_at;
    // The stream's playlist was found live for the current key: once it is found closed, it is a
    // broadcast that has ended, whose last seconds are not shown again as if it were live.
    bool seen_live = false;
    // The panel was drawn in this board frame; see native_inline_video_end_board_frame.
    bool drawn = false;
    // "Open external" in progress: resolving a video-site address can take up to a minute, so it
    // runs on a worker and its outcome is taken when it arrives.
    std::optional<OneshotReceiver<Result<std::string>>> external_open_rx;

    // "Open external"'s outcome, as the two lines showed it, and until when they keep showing it.
    struct HeldLines {
        std::optional<std::string> status;
        std::optional<std::string> last_error;
        VideoClock::time_point until;
    };
    std::optional<HeldLines> external_lines;

    // The repaint that the last drawn frame asked for; none when it asked for none.
    std::optional<std::chrono::milliseconds> repaint_after;
    std::shared_ptr<VideoTextureStore> textures = gl_video_textures();
    // The clock of the retries and the no-picture limit, also handed to the workers.
    VideoNow now = steady_video_now();
    // Every child process of this board's video workers, so that dropping the state ends them.
    std::shared_ptr<VideoChildren> children = std::make_shared<VideoChildren>();

    NativeInlineVideoState() = default;
    NativeInlineVideoState(const NativeInlineVideoState&) = delete;
    NativeInlineVideoState& operator=(const NativeInlineVideoState&) = delete;
    // Ends a running worker (its stop channel closes), kills and reaps every child process of the
    // video workers before it returns, and frees the texture.
    ~NativeInlineVideoState();
};

// How long an attempt may go without a picture, and what the panel then says.
inline constexpr std::chrono::seconds kNoPictureLimit{20};
inline constexpr std::string_view kNoPictureText = "Inline stream: no picture for 20 s";

// Pictures alone do not end the back-off: a recording or a broadcast that has ended shows its last
// seconds again at every retry. An attempt that fails after showing pictures for this long was a
// working stream, and its retry starts the back-off over; one that comes to the stream's end, or
// fails sooner, counts as a failure.
inline constexpr std::chrono::seconds kSteadyPlayback{60};

// The five native inline settings of the section, clamped.
InlineVideoSettings inline_video_settings(const config::ExperimentalConfig& experimental);
// The key of one stream: address, kind, muted flag and the clamped settings.
std::string inline_video_key(std::string_view trimmed_address, config::WebEmbedKind kind, bool muted,
                             const InlineVideoSettings& settings);
// SipHash-1-3 with both keys 0 over the bytes followed by one byte 0xFF.
std::uint64_t inline_video_key_hash(std::string_view key);
// The back-off before the next attempt after `attempts` failures (at least 1).
std::chrono::seconds inline_video_retry_delay(std::uint32_t attempts);
// When the next repaint is wanted for this state.
std::optional<std::chrono::milliseconds> inline_video_repaint_after(const NativeInlineVideoState& state,
                                                                    const InlineVideoSettings& settings,
                                                                    VideoClock::time_point now);

void native_inline_video_reset_if_changed(NativeInlineVideoState& state, std::string_view key);
std::optional<std::string> native_inline_video_start_if_needed(NativeInlineVideoState& state, std::string_view address,
                                                               config::WebEmbedKind kind, bool muted,
                                                               const InlineVideoSettings& settings, bool force);
void native_inline_video_pump(Rect area, NativeInlineVideoState& state);
bool native_inline_video_paint(Rect area, NativeInlineVideoState& state);
void native_inline_video_stop(NativeInlineVideoState& state);
void native_inline_video_schedule_retry(NativeInlineVideoState& state, std::string error);
// Call once after every board frame: a panel that was not drawn in it (the embed switched off,
// or its cell given to another panel) stops its stream at once and starts afresh when it is
// drawn again.
void native_inline_video_end_board_frame(NativeInlineVideoState& state);

// The red error line, `prefix` and `error`, as it fits `height` of wrapped rows `width` wide (at
// least one row): when it is too long the front of the error gives way to "…", so that its end,
// where a failing program says why, is what shows.
std::string error_line_that_fits(std::string_view prefix, std::string_view error, FontRef font, float width,
                                 float height);

// How long "Open external"'s outcome stays on the status and error lines, whatever the player
// writes there meanwhile: long enough to be read.
inline constexpr std::chrono::seconds kExternalOpenShown{2};

// "Open external"'s answer into the status and error lines.
void apply_external_open(NativeInlineVideoState& state, const Result<std::string>& outcome);

// The status and error lines as the panel shows them now.
struct InlineVideoLines {
    std::optional<std::string> status;
    std::optional<std::string> last_error;
    bool operator==(const InlineVideoLines&) const = default;
};
InlineVideoLines inline_video_lines(const NativeInlineVideoState& state);

// What the panel shows and does; one call a frame.
struct WebEmbedRequest {
    std::optional<std::string_view> title;
    std::string_view address;  // untrimmed
    config::WebEmbedKind kind = config::WebEmbedKind::iframe;
    bool autoplay = false;
    bool muted = true;
    bool english = false;
};
void web_embed_panel(Rect area, const ThemePalette& palette, float scale, NativeInlineVideoState& state,
                     const WebEmbedRequest& request, const config::ExperimentalConfig& experimental);

}  // namespace korvane::ui
