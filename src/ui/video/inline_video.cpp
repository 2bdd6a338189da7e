/*
 * Plays a web stream inside a board panel and keeps retrying it when it ends. For each drawn frame
 * `web_embed_panel` compares the settings key, starts a worker if one is due, drains the worker's
 * messages and paints the newest picture, or texts and buttons when there is none. The worker's
 * messages and its stop travel through channels, and what the panel knows is held in
 * `NativeInlineVideoState`. An attempt that ends goes through `end_attempt`, which sets the time
 * that the start function waits for. `native_inline_video_end_board_frame` has to follow the
 * panel's drawing, since it stops a stream that was not drawn.
 */
#include "ui/video/inline_video.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "core/log.h"
#include "core/text_hash.h"
#include "core/unicode.h"
#include "ui/gl/frame_damage.h"
#include "ui/gl/texture.h"
#include "ui/panels/framed.h"
#include "ui/toolkit/text.h"
#include "ui/video/external.h"

namespace korvane::ui {

namespace {

using config::WebEmbedKind;
using namespace std::chrono_literals;

constexpr Rgba kErrorRed{0xFF, 0x80, 0x80, 0xFF};
constexpr Rgba kBlack{0, 0, 0, 0xFF};

class GlVideoTextures final : public VideoTextureStore {
public:
    std::optional<VideoTexture> create(std::string_view, const InlineVideoFrame& frame) override {
        const std::uint32_t id = gl::create_bound_texture(gl::TextureFilter::linear, gl::TextureEdges::clamp);
        if (id == 0) return std::nullopt;
        glBindTexture(GL_TEXTURE_2D, 0);
        // The size starts at 0 by 0, which differs from the non-empty frames the pump hands over,
        // so the first `update` does not take the texture for one that already has the frame's
        // size.
        VideoTexture texture{gl::texture_handle(id), 0, 0};
        update(texture, frame);
        return texture;
    }

    void update(VideoTexture& texture, const InlineVideoFrame& frame) override {
        glBindTexture(GL_TEXTURE_2D, gl::texture_id(texture.id));
        // The last argument compares with the size of the previous upload, so the new size may be
        // stored only after this call.
        gl::upload_rgba(frame.width, frame.height, frame.rgba.data(),
                        texture.width == frame.width && texture.height == frame.height);
        glBindTexture(GL_TEXTURE_2D, 0);
        note_texture_written(texture.id);  // the panel is drawn again with the new frame
        texture.width = frame.width;
        texture.height = frame.height;
    }

    void free(const VideoTexture& texture) override { gl::delete_texture(gl::texture_id(texture.id)); }
};

void drop_texture(NativeInlineVideoState& state) {
    if (state.texture && state.textures) state.textures->free(*state.texture);
    state.texture.reset();
}

// A decoder limit held within the bounds its descriptor declares.
template <class T, class M>
T clamp_to(const config::ExperimentalConfig& e, M config::ExperimentalConfig::*member) {
    // Both bounds are dereferenced, so this suits only members whose descriptor declares a minimum
    // and a maximum. Clamping happens in the member's own type, before the cast to a possibly
    // narrower one.
    const config::Bounds<M> bounds = config::bounds_of(member);
    return static_cast<T>(std::clamp<M>(e.*member, *bounds.min, *bounds.max));
}

std::string_view by_language(bool english, std::string_view hebrew, std::string_view english_text) {
    return english ? english_text : hebrew;
}

// At the board's exit the workers kill their children within one look at their stop; this only
// keeps a broken worker from holding the exit.
constexpr auto kChildrenStopBound = 5s;

Rgba style_colour(ImGuiCol which) {
    const ImVec4 c = ImGui::GetStyleColorVec4(which);
    // Clamped before scaling, so a style value outside 0 to 1 cannot wrap round in the byte; 0.5
    // gives 127.5, which rounds to 128.
    auto channel = [](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return premultiplied(channel(c.x), channel(c.y), channel(c.z), channel(c.w));
}

// A button whose label is drawn in the panel's own font at the panel's scale, like its other
// lines, and in visual order; ImGui's own buttons would use its small default font.
ImVec2 panel_button_size(std::string_view text, FontRef font) {
    const ImVec2 padding = ImGui::GetStyle().FramePadding;
    const ImVec2 text_size = measure_text(text, font, TextOrder::logical);
    return {text_size.x + 2 * padding.x, text_size.y + 2 * padding.y};
}

bool panel_button(const char* id, std::string_view text, FontRef font, ImVec2 at) {
    ImGui::SetCursorScreenPos(at);
    // The invisible button comes first because the item queries below refer to the last item
    // submitted. It takes its size from the same function that the panel uses to place the
    // buttons, so the clickable area matches the layout.
    const bool pressed = ImGui::InvisibleButton(id, panel_button_size(text, font));
    // Active is tested before hovered: a button held down under the pointer is both, and should
    // look pressed.
    const ImGuiCol fill = ImGui::IsItemActive()    ? ImGuiCol_ButtonActive
                          : ImGui::IsItemHovered() ? ImGuiCol_ButtonHovered
                                                   : ImGuiCol_Button;
    const Rect r{ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
    ImGui::GetWindowDrawList()->AddRectFilled(r.min, r.max, ImGui::GetColorU32(fill), ImGui::GetStyle().FrameRounding);
    label(r, text,
          {.font = font, .colour = style_colour(ImGuiCol_Text), .align = HAlign::center, .valign = VAlign::center});
    return pressed;
}

}  // namespace

std::shared_ptr<VideoTextureStore> gl_video_textures() {
    static const auto store = std::make_shared<GlVideoTextures>();
    return store;
}

NativeInlineVideoState::~NativeInlineVideoState() {
    // The channels go before the wait, so this state's own worker is already being told to end
    // while `stop_all` waits for the children.
    stop_tx.reset();
    frames_rx.reset();
    if (children && !children->stop_all(kChildrenStopBound))
        log::get("korvane::ui")->warn("video children still running at exit count={}", children->running());
    // With the OpenGL store this deletes a texture, so the state has to be destroyed while its GL
    // context is still current.
    drop_texture(*this);
}

InlineVideoSettings inline_video_settings(const config::ExperimentalConfig& e) {
    using config::ExperimentalConfig;
    return {.fps = clamp_to<std::uint32_t>(e, &ExperimentalConfig::native_inline_fps),
            .max_width = clamp_to<std::uint32_t>(e, &ExperimentalConfig::native_inline_max_width),
            .jpeg_quality = clamp_to<std::uint8_t>(e, &ExperimentalConfig::native_inline_jpeg_quality),
            .queue = clamp_to<std::size_t>(e, &ExperimentalConfig::native_inline_queue),
            .repaint_ms = clamp_to<std::uint64_t>(e, &ExperimentalConfig::native_inline_repaint_ms)};
}

// Every decoder setting is part of the key, along with the address, kind and mute, so a change to
// any one of them makes `native_inline_video_reset_if_changed` drop the running attempt.
std::string inline_video_key(std::string_view address, WebEmbedKind kind, bool muted, const InlineVideoSettings& s) {
    return fmt::format("{}|{}|{}|fps:{}|w:{}|q:{}|qsz:{}|rms:{}", address,
                       kind == WebEmbedKind::streamvu_direct_hls ? "streamvu_direct_hls" : "iframe",
                       muted ? "muted" : "unmuted", s.fps, s.max_width, static_cast<unsigned>(s.jpeg_quality), s.queue,
                       s.repaint_ms);
}

std::uint64_t inline_video_key_hash(std::string_view key) {
    std::string bytes(key);
    // The byte 0xFF does not occur in valid UTF-8, so it marks the key's end unmistakably.
    bytes.push_back('\xFF');
    return siphash13(bytes);
}

std::chrono::seconds inline_video_retry_delay(std::uint32_t attempts) {
    // Attempts 0 and 1 both wait 10 s, then 20, 40, 80 and 160; from the sixth on 10 << 5 = 320 is
    // cut to 300. Capping the exponent also keeps the shift in range for any count.
    const std::uint32_t exponent = std::min<std::uint32_t>(attempts == 0 ? 0 : attempts - 1, 5);
    return std::chrono::seconds(std::min<std::uint64_t>(10ULL << exponent, 300));
}

std::optional<std::chrono::milliseconds> inline_video_repaint_after(const NativeInlineVideoState& state,
                                                                    const InlineVideoSettings& settings,
                                                                    VideoClock::time_point now) {
    // While playing, the panel is redrawn at the configured pace; otherwise the nearest awaited
    // change decides, and with nothing awaited no repaint is asked for.
    if (state.playing) return std::chrono::milliseconds(settings.repaint_ms);
    std::optional<std::chrono::milliseconds> after;
    if (state.retry_at) {
        // Rounded up so that the repaint does not come just before the retry is due: 0.4 ms left
        // gives 1 ms, not 0.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*state.retry_at - now);
        // A retry time already past gives 0, and a distant one wakes the panel after at most a
        // second.
        after = std::clamp<std::chrono::milliseconds>(left, 0ms, 1000ms);
    }
    // The lines that an external open holds change back when the hold ends.
    if (state.external_lines && now < state.external_lines->until) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(state.external_lines->until - now);
        after = after ? std::min(*after, left) : left;
    }
    return after;
}

namespace {

// Both times are set and cleared together; `end_attempt` relies on that when it reads the last one
// after checking only the first.
void forget_pictures(NativeInlineVideoState& state) {
    state.first_picture_at.reset();
    state.last_picture_at.reset();
}

// The attempt has ended by itself: with `reached_end` the stream came to its end (the decoder
// exited without an error), otherwise it failed.
void end_attempt(NativeInlineVideoState& state, std::string error, bool reached_end) {
    // Steadiness is the time between the first and last picture, not the age of the attempt. It
    // must be worked out before the retry is scheduled, which forgets both times.
    const bool steady = state.first_picture_at && *state.last_picture_at - *state.first_picture_at >= kSteadyPlayback;
    // A failure after steady playback starts again at the 10 s delay, since the scheduling below
    // raises 0 to 1. A stream that came to its end keeps its count, so a finished broadcast is
    // asked for less and less often.
    if (steady && !reached_end) state.retry_attempts = 0;
    native_inline_video_schedule_retry(state, std::move(error));
}

}  // namespace

// Ends the attempt without scheduling another. `started`, the status and the retry count are left
// for the caller to reset, and a second call finds nothing more to do.
void native_inline_video_stop(NativeInlineVideoState& state) {
    if (state.stop_tx) {
        (void)state.stop_tx->try_send(StopSignal{});
        state.stop_tx.reset();
    }
    state.frames_rx.reset();
    state.playing = false;
    state.picture_due.reset();
    forget_pictures(state);
    drop_texture(state);
    state.retry_at.reset();
}

void native_inline_video_reset_if_changed(NativeInlineVideoState& state, std::string_view key) {
    if (key == state.settings_key) return;
    // Stopping comes before the new key and texture name are stored, so the old stream's picture
    // is gone before anything belongs to the new one.
    native_inline_video_stop(state);
    state.settings_key = std::string(key);
    state.started = false;
    state.seen_live = false;
    state.texture_name = fmt::format("native_inline_video_{:x}", inline_video_key_hash(key));
    state.status.reset();
    state.last_error.reset();
    state.retry_at.reset();
    state.retry_attempts = 0;
}

// `started` stays true, which makes the start function hold back until `retry_at`. The texture is
// left alone too, so a caller that wants the last picture gone has to drop it itself.
void native_inline_video_schedule_retry(NativeInlineVideoState& state, std::string error) {
    state.playing = false;
    state.picture_due.reset();
    forget_pictures(state);
    state.frames_rx.reset();
    state.stop_tx.reset();
    // The count stops at its maximum; wrapping to 0 would bring back the shortest delay.
    if (state.retry_attempts != std::numeric_limits<std::uint32_t>::max()) ++state.retry_attempts;
    const auto delay = inline_video_retry_delay(state.retry_attempts);
    // One event, one log line, whatever the error's text holds.
    std::string logged = error;
    std::replace_if(
        logged.begin(), logged.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    log::get("korvane::ui")
        ->warn("inline video unavailable; retry scheduled retry_seconds={} error={}", delay.count(), logged);
    state.retry_at = state.now() + delay;
    state.status = fmt::format("Inline stream: reconnecting in {}s", delay.count());
    state.last_error = std::move(error);
}

// Gives the last error while a retry is still being waited for, and nothing when an attempt runs
// or has just been started. `force` skips the wait, replaces a running attempt and clears the
// retry count, as the Retry button needs.
std::optional<std::string> native_inline_video_start_if_needed(NativeInlineVideoState& state, std::string_view address,
                                                               WebEmbedKind kind, bool,
                                                               const InlineVideoSettings& settings, bool force) {
    if (!force && state.playing) return std::nullopt;
    if (state.started && !force) {
        // Without a `retry_at`, an attempt that was started but no longer plays stays down until
        // it is forced or the key changes.
        if (!state.retry_at || state.now() < *state.retry_at) return state.last_error;
        state.started = false;
        state.retry_at.reset();
    }
    if (force) {
        // Stops the old worker while its channel ends are still held; they are overwritten further
        // down.
        native_inline_video_stop(state);
        state.started = false;
        state.retry_attempts = 0;
    }
    state.started = true;

    // The decoder probe runs on the worker, so the frame never waits for a child process; a
    // missing decoder comes back as the worker's error.
    auto [frames_tx, frames_rx] = bounded_channel<InlineVideoMsg>(settings.queue);
    auto [stop_tx, stop_rx] = stop_channel();
    native_inline_video_start_worker(std::move(frames_tx), std::move(stop_rx), std::string(address), settings, kind,
                                     {.children = state.children, .now = state.now});
    state.frames_rx = std::move(frames_rx);
    state.stop_tx = std::move(stop_tx);
    state.playing = true;
    // The limit runs from the start, so a worker that stays silent while resolving is caught as
    // well. Decoding messages and pictures push it back.
    state.picture_due = state.now() + kNoPictureLimit;
    state.last_error.reset();
    state.retry_at.reset();
    state.status = "Inline stream: resolving\u2026";
    return std::nullopt;
}

// Drains the queue without blocking and uploads only the newest picture, so a slow board frame
// skips pictures instead of falling behind.
void native_inline_video_pump(Rect, NativeInlineVideoState& state) {
    if (!state.frames_rx) return;
    std::optional<InlineVideoFrame> newest;
    bool closed = false;
    bool ended_broadcast = false;
    for (;;) {
        auto got = state.frames_rx->try_recv();
        if (got.status == RecvStatus::empty) break;
        if (got.status == RecvStatus::disconnected) {
            closed = true;
            break;
        }
        if (auto* frame = std::get_if<InlineVideoFrame>(&*got.value))
            newest = std::move(*frame);
        else if (auto* status = std::get_if<InlineVideoStatus>(&*got.value))
            state.status = std::move(status->text);
        else if (auto* error = std::get_if<InlineVideoError>(&*got.value))
            state.last_error = std::move(error->text);
        else if (std::holds_alternative<InlineVideoDecoding>(*got.value) && state.picture_due)
            state.picture_due = state.now() + kNoPictureLimit;
        else if (auto* playlist = std::get_if<InlineVideoPlaylist>(&*got.value)) {
            // A playlist that is closed from the outset is a recording and plays on. One that was
            // seen open and is then closed is a broadcast that has ended, and the attempt stops
            // there.
            if (!playlist->closed) state.seen_live = true;
            if (playlist->closed && state.seen_live) {
                ended_broadcast = true;
                break;
            }
        }
    }
    if (ended_broadcast) {
        // The last picture stays; the attempt ends as one that came to the stream's end.
        end_attempt(state, "Inline stream ended", true);
        return;
    }
    // A frame whose pixels do not match its size is not uploaded: the GPU would read past them.
    if (newest && newest->width > 0 && newest->height > 0 &&
        newest->rgba.size() == newest->width * newest->height * 4) {
        // When the store gives no texture, the next picture tries to create it again; without a
        // store, pictures are counted but not shown.
        if (!state.texture) {
            if (state.textures) state.texture = state.textures->create(state.texture_name, *newest);
        } else {
            state.textures->update(*state.texture, *newest);
        }
        state.last_error.reset();
        state.retry_at.reset();
        const auto now = state.now();
        if (!state.first_picture_at) state.first_picture_at = now;
        state.last_picture_at = now;
        // Each picture moves the limit on, so it runs out only after a gap of `kNoPictureLimit`.
        if (state.picture_due) state.picture_due = now + kNoPictureLimit;
    }
    if (closed) {
        // A close with no error on record counts as the stream's end, which keeps the retry delay
        // growing even after steady playback.
        const bool reached_end = !state.last_error;
        end_attempt(state, state.last_error.value_or("Inline stream ended"), reached_end);
    } else if (state.picture_due && state.now() >= *state.picture_due) {
        // A stream that stalls without closing: the frozen picture goes, so the panel says why and
        // offers its buttons until the retry brings a new one. Dropping the channels ends the
        // worker, which kills and reaps its child.
        drop_texture(state);
        // `false` counts the stall as a failure, so a stream that had been steady is tried again
        // after the shortest delay.
        end_attempt(state, std::string(kNoPictureText), false);
    }
}

bool native_inline_video_paint(Rect area, NativeInlineVideoState& state) {
    // False tells the panel that nothing was drawn and the texts and buttons should take the
    // space.
    if (!state.texture) return false;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(area.min, area.max, to_imgui(kBlack), 0.0f);
    const auto tw = static_cast<float>(state.texture->width), th = static_cast<float>(state.texture->height);
    if (tw > 0 && th > 0) {
        // The smaller ratio fits the whole picture in. A 1920 by 1080 picture in a 960 by 600 area
        // has ratios 0.5 and about 0.56, so it becomes 960 by 540 with black bars of 30 above and
        // below. The floor keeps the scale positive when the area has no room.
        const float scale = std::max(std::min(area.width() / tw, area.height() / th), 0.01f);
        const ImVec2 size{tw * scale, th * scale};
        const ImVec2 centre{(area.min.x + area.max.x) / 2, (area.min.y + area.max.y) / 2};
        const ImVec2 min{centre.x - size.x / 2, centre.y - size.y / 2};
        draw->AddImage(state.texture->id, min, {min.x + size.x, min.y + size.y}, {0, 0}, {1, 1}, to_imgui(kWhite));
    }
    ImGui::SetCursorScreenPos(area.min);
    // Draw-list calls take no space in ImGui's layout, so an item of the area's size claims it; a
    // negative size is held at 0.
    ImGui::Dummy({std::max(area.width(), 0.0f), std::max(area.height(), 0.0f)});
    return true;
}

void native_inline_video_end_board_frame(NativeInlineVideoState& state) {
    // The empty key belongs to no stream: the next drawn frame takes its key afresh.
    if (!state.drawn) native_inline_video_reset_if_changed(state, "");
    // Cleared for the next board frame, in which `web_embed_panel` sets it again if the panel is
    // drawn. Calling this twice in one frame would therefore stop a visible stream.
    state.drawn = false;
}

// Keeps the prefix and the end of the error, and replaces as little as possible of the error's
// beginning with "…". The fit is measured by laying the text out at `width`, so it follows the
// real wrapping.
std::string error_line_that_fits(std::string_view prefix, std::string_view error, FontRef font, float width,
                                 float height) {
    std::string whole = std::string(prefix) + std::string(error);
    auto rows_of = [&](const std::string& text) {
        return layout_text(text, font, TextOrder::logical, width)->rows.size();
    };
    const float line = layout_text(prefix, font)->line_height;
    // Whole rows only: a height of 50 with lines of 18 gives 2. A height below one line still
    // counts as one row.
    const std::size_t rows = line > 0 ? std::max<std::size_t>(1, static_cast<std::size_t>(height / line)) : 1;
    if (rows_of(whole) <= rows) return whole;
    // The text from byte `from` of the error on, cut at a character's start.
    auto cut_at = [&](std::size_t from) {
        while (from < error.size() && (static_cast<unsigned char>(error[from]) & 0xC0) == 0x80) ++from;
        return std::string(prefix) + "\u2026" + std::string(error.substr(from));
    };
    // The least dropped from the front that fits: fewer rows never come from keeping more.
    std::size_t low = 0, high = error.size();
    // Binary search for the first cut that fits. If 8 bytes first fit when cut at 5, the middles
    // are 4 (too long), 6 (fits) and 5 (fits). If nothing fits, `low` ends at the error's size and
    // only the prefix and "…" remain.
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        if (rows_of(cut_at(mid)) <= rows)
            high = mid;
        else
            low = mid + 1;
    }
    return cut_at(low);
}

void apply_external_open(NativeInlineVideoState& state, const Result<std::string>& outcome) {
    if (outcome) {
        state.status = *outcome;
        state.last_error.reset();
    } else {
        state.last_error = outcome.error();
    }
    // A copy of both lines, so messages from the stream do not replace the outcome on screen
    // before the hold ends. After a failure the copy keeps the status that was showing.
    state.external_lines = {state.status, state.last_error, state.now() + kExternalOpenShown};
}

InlineVideoLines inline_video_lines(const NativeInlineVideoState& state) {
    if (state.external_lines && state.now() < state.external_lines->until)
        return {state.external_lines->status, state.external_lines->last_error};
    return {state.status, state.last_error};
}

void web_embed_panel(Rect area, const ThemePalette& palette, float scale, NativeInlineVideoState& state,
                     const WebEmbedRequest& request, const config::ExperimentalConfig& experimental) {
    // Set before the empty-address return, so a panel waiting for its address still counts as
    // drawn.
    state.drawn = true;
    framed_panel(area, palette, scale, request.title, [&](Rect body) {
        const bool english = request.english;
        const FontRef font{FontFamily::proportional, 14 * scale};
        auto text_line = [&](float y, std::string_view text, Rgba colour) {
            // The bottom is held at or below `y`, so the area does not turn upside down once
            // earlier lines have filled the body. The result is where the next line starts, 4
            // scaled units further down.
            const Rect r = label({{body.min.x, y}, {body.max.x, std::max(body.max.y, y)}}, text,
                                 {.font = font,
                                  .colour = colour,
                                  .align = english ? HAlign::left : HAlign::right,
                                  .overflow = Overflow::wrap});
            return r.max.y + 4 * scale;
        };

        const std::string_view address = trim(request.address);
        if (address.empty()) {
            state.repaint_after.reset();
            text_line(body.min.y, by_language(english, "הגדר כתובת URL בהגדרות", "Set an embed URL in Settings."),
                      palette[8]);
            return;
        }
        const InlineVideoSettings settings = inline_video_settings(experimental);
        // Must come before the start: a changed key clears `started` and `retry_at`, so the new
        // stream can begin in this same frame.
        native_inline_video_reset_if_changed(state, inline_video_key(address, request.kind, request.muted, settings));
        if (request.autoplay)
            (void)native_inline_video_start_if_needed(state, address, request.kind, request.muted, settings, false);
        // Runs without autoplay as well, since Retry can start an attempt by hand.
        native_inline_video_pump(body, state);
        // Worked out after the pump, which may have ended the attempt and set a retry time.
        state.repaint_after = inline_video_repaint_after(state, settings, state.now());
        if (native_inline_video_paint(body, state)) return;

        float y = text_line(body.min.y,
                            by_language(english, "שידור פנימי זמין באובונטו עם ffmpeg (נפתח בתוך הפאנל)",
                                        "Inline video is available on Ubuntu with ffmpeg (inside this panel)."),
                            palette[8]);
        // The row reads as the lines do: from the left in English, from the right in Hebrew, Retry
        // first.
        const std::string_view retry_text = by_language(english, "נסה שוב פנימי", "Retry inline");
        const std::string_view open_text = by_language(english, "פתח חיצוני", "Open external");
        const float spacing = ImGui::GetStyle().ItemSpacing.x;
        const float retry_width = panel_button_size(retry_text, font).x;
        const float open_width = panel_button_size(open_text, font).x;
        // In a body from 0 to 400 with widths 80 and 100 and a spacing of 8, English puts the
        // buttons at 0 and 88, Hebrew at 320 and 212.
        const float retry_x = english ? body.min.x : body.max.x - retry_width;
        const float open_x = english ? retry_x + retry_width + spacing : retry_x - spacing - open_width;
        const bool retry_pressed = panel_button("##retry", retry_text, font, {retry_x, y});
        // Read before the second button is made, because the item rectangle is that of the last
        // item.
        const float retry_bottom = ImGui::GetItemRectMax().y;
        const bool open_pressed = panel_button("##open", open_text, font, {open_x, y});
        y = std::max(retry_bottom, ImGui::GetItemRectMax().y) + 4 * scale;
        if (state.external_open_rx) {
            auto outcome = state.external_open_rx->try_recv();
            if (outcome.status == RecvStatus::ready) apply_external_open(state, *outcome.value);
            // An empty channel is asked again in the next drawn text view; an outcome or a closed
            // channel ends the waiting, so an outcome is applied once.
            if (outcome.status != RecvStatus::empty) state.external_open_rx.reset();
        }
        const InlineVideoLines lines = inline_video_lines(state);
        if (lines.status) y = text_line(y, *lines.status, palette[8]);
        if (lines.last_error) {
            const std::string prefix = std::string(by_language(english, "שגיאה בפתיחה", "Open failed")) + ": ";
            // The error gets the height left under the lines above it, which is why it is drawn
            // last.
            text_line(y, error_line_that_fits(prefix, *lines.last_error, font, body.width(), body.max.y - y),
                      kErrorRed);
        }

        // Presses are acted on after the lines are drawn, so their effect shows from the next
        // drawn frame on.
        if (retry_pressed)
            (void)native_inline_video_start_if_needed(state, address, request.kind, request.muted, settings, true);
        if (open_pressed) {
            auto [tx, rx] = oneshot_channel<Result<std::string>>();
            // Resolving the address can block on child processes, so it runs on a worker. The
            // address is copied because the view belongs to the request, which the worker may
            // outlive.
            spawn_worker("open-external", [tx = std::move(tx), address = std::string(address), kind = request.kind,
                                           muted = request.muted,
                                           watch = ChildWatch{.children = state.children, .now = state.now}]() mutable {
                tx.send(launch_native_embed(address, kind, muted, {}, watch));
            });
            state.external_open_rx = std::move(rx);
        }
    });
}

}  // namespace korvane::ui
