#include "ui/video/worker.h"

#include <exception>
#include <limits>
#include <system_error>
#include <thread>

#include "core/lines.h"
#include "core/log.h"
#include "core/unicode.h"
#include "platform/http.h"
#include "platform/image.h"

namespace korvane::ui {

namespace {

using namespace std::chrono_literals;

void send_once(FrameSender& frames, InlineVideoMsg message) {
    (void)frames.try_send(std::move(message));
}

// The stop channel, read without waiting; once it has said stop it keeps saying so.
class StopLatch {
public:
    explicit StopLatch(StopReceiver& stop) : stop_(stop) {}
    bool operator()() {
        if (!stopped_ && stop_.try_recv().status != RecvStatus::empty) stopped_ = true;
        return stopped_;
    }

private:
    StopReceiver& stop_;
    bool stopped_ = false;
};

ChildWatch watch_of(const VideoWorkerEnv& env, StopLatch& latch) {
    return {env.children, env.now, [&latch] { return latch(); }};
}

// Runs `job`; an exception it throws ends the attempt with its message in the panel.
template <class Job>
void reporting_exceptions(FrameSender& frames, Job&& job) {
    try {
        job();
    } catch (const std::exception& e) {
        send_once(frames, InlineVideoError{std::string("Inline stream failed: ") + e.what()});
    } catch (...) {
        send_once(frames, InlineVideoError{"Inline stream failed: unknown error"});
    }
}

}  // namespace

std::thread start_thread(std::move_only_function<void()> body) {
    return std::thread(std::move(body));
}

namespace {

// Ends one decoder run on every way out: the decoder is killed and reaped (and its place in the
// board's count given back) before the reader, whose read then ends, is joined.
class DecoderEnding {
public:
    DecoderEnding(WatchedChild& decoder, std::thread& reader) : decoder_(decoder), reader_(reader) {}
    DecoderEnding(const DecoderEnding&) = delete;
    DecoderEnding& operator=(const DecoderEnding&) = delete;
    ~DecoderEnding() {
        (void)decoder_.child.kill();
        (void)decoder_.child.wait();
        decoder_.slot.reset();
        if (reader_.joinable()) reader_.join();
    }

private:
    WatchedChild& decoder_;
    std::thread& reader_;
};

// The address that `reference` names, relative to the playlist at `base`.
std::string resolve_reference(const std::string& base, std::string_view reference) {
    if (reference.starts_with("http://") || reference.starts_with("https://")) return std::string(reference);
    const std::string_view without_query = std::string_view(base).substr(0, base.find_first_of("?#"));
    if (reference.starts_with('/')) {
        const auto host = without_query.find("://");
        const auto path = host == std::string_view::npos ? host : without_query.find('/', host + 3);
        return std::string(without_query.substr(0, path)) + std::string(reference);
    }
    return std::string(without_query.substr(0, without_query.rfind('/') + 1)) + std::string(reference);
}

void decode_stream(const std::string& address, FrameSender& frames, const ChildWatch& watch,
                   const InlineVideoSettings& settings, const ThreadStart& start_reader,
                   const StreamLookups* lookups = nullptr) {
    auto decoder = spawn_watched(watch, "ffmpeg", ffmpeg_arguments(address, settings),
                                 {.stdin_mode = platform::Stdio::null,
                                  .stdout_mode = platform::Stdio::pipe,
                                  .stderr_mode = platform::Stdio::null});
    if (!decoder) {
        send_once(frames, InlineVideoError{"ffmpeg spawn failed: " + decoder.error()});
        return;
    }
    platform::UniqueFd output = decoder->child.take_stdout();
    if (!output) {
        send_once(frames, InlineVideoError{"ffmpeg stdout pipe was unavailable"});
        (void)decoder->child.kill();
        (void)decoder->child.wait();
        return;
    }

    auto [images_tx, images_rx] = bounded_channel<std::string>(settings.queue);
    std::thread reader;
    const DecoderEnding ending(*decoder, reader);
    try {
        reader = start_reader([output = std::move(output), images_tx = std::move(images_tx)]() mutable {
            read_mjpeg_frames(std::move(output), std::move(images_tx));
        });
    } catch (const std::system_error& e) {
        // The output pipe closed with the reader's body: the decoder stops at its next write and
        // is reaped on the way out; the panel finds the channel closed.
        log::get("korvane::ui")->error("no thread for worker=frame reader error={}", e.what());
        return;
    }

    // Asked while the decoder starts, so that it costs the first picture no time.
    if (lookups)
        if (auto closed = hls_playlist_closed(address, lookups->http)) send_once(frames, InlineVideoPlaylist{*closed});

    bool announced = false;
    for (;;) {
        if (watch.should_end()) return;

        auto image = images_rx.recv_for(50ms);
        if (image.status == RecvStatus::ready) {
            auto decoded = platform::decode_image(*image.value);
            if (decoded) {
                if (!announced) {
                    announced = true;
                    send_once(frames, InlineVideoStatus{"Inline stream: live"});
                }
                InlineVideoFrame frame{std::move(decoded->pixels), decoded->width, decoded->height};
                if (frames.try_send(std::move(frame)) == SendStatus::disconnected) return;
            }
        } else if (image.status == RecvStatus::disconnected) {
            // The reader has ended; the decoder normally follows at once. Do not spin meanwhile.
            std::this_thread::sleep_for(50ms);
        }

        auto exited = decoder->child.try_wait();
        if (!exited) {
            send_once(frames, InlineVideoError{"ffmpeg wait failed: " + exited.error()});
            return;
        }
        if (*exited) {
            if (!(*exited)->success())
                send_once(frames, InlineVideoError{"ffmpeg exited with status " + (*exited)->text()});
            return;
        }
    }
}

}  // namespace

std::pair<StopSender, StopReceiver> stop_channel() {
    return bounded_channel<StopSignal>(std::numeric_limits<std::size_t>::max());
}

std::string picture_filter(const InlineVideoSettings& s) {
    // Every picture keeps its shape: `max_width` wide, as high as that shape makes it (rounded to
    // an even height). The encoder keeps the size of the first picture, so a stream that changes
    // shape midway is drawn in its first shape from then on.
    return "fps=" + std::to_string(s.fps) + ",scale=" + std::to_string(s.max_width) + ":-2";
}

std::vector<std::string> ffmpeg_arguments(std::string_view address, const InlineVideoSettings& s) {
    // No "-fflags nobuffer": held to the stream's time, the decoder would throw away what it read
    // while it looked at the stream, so that the first picture waits for the next key picture,
    // often the next segment, and a recording never shows its first seconds.
    return {"-hide_banner", "-loglevel", "error", "-nostdin", "-flags", "low_delay", "-reconnect", "1",
            "-reconnect_streamed", "1", "-reconnect_delay_max", "2", "-protocol_whitelist",
            std::string(kFfmpegProtocols),
            // Held to the stream's own time: otherwise a live stream's segments flash past as
            // bursts with a still picture between them, and a recording plays many times too fast.
            "-re", "-i", std::string(address), "-an", "-vf", picture_filter(s), "-f", "image2pipe", "-vcodec", "mjpeg",
            "-q:v", std::to_string(s.jpeg_quality), "pipe:1"};
}

std::optional<bool> hls_playlist_closed(const std::string& address, const platform::HttpOptions& http) {
    platform::HttpOptions options = http;
    options.connect_timeout = std::min<std::chrono::milliseconds>(options.connect_timeout, 5s);
    options.total_timeout = std::min<std::chrono::milliseconds>(options.total_timeout, 5s);
    options.max_body_bytes = 1 << 20;
    const platform::HttpClient client(options);
    std::string playlist = address;
    // One step from a multi-variant playlist to its first variant.
    for (int step = 0; step < 2; ++step) {
        auto response = platform::require_success(client.get(playlist));
        if (!response) return std::nullopt;
        const std::string& body = response->body;
        if (!body.starts_with("#EXTM3U")) return std::nullopt;
        if (body.find("#EXT-X-ENDLIST") != std::string::npos) return true;
        const auto variant = body.find("#EXT-X-STREAM-INF");
        if (variant == std::string::npos) return false;
        std::optional<std::string_view> reference;
        for (std::string_view line :
             lines_of(std::string_view(body).substr(variant), LineBreak::crlf, LastBreak::ends_line)) {
            line = trim(line);
            if (!line.empty() && !line.starts_with('#')) {
                reference = line;
                break;
            }
        }
        if (!reference) return std::nullopt;
        playlist = resolve_reference(playlist, *reference);
    }
    return std::nullopt;
}

bool MjpegCutter::feed(std::string_view chunk, const std::function<bool(std::string image)>& emit) {
    buffer_.append(chunk);
    while (buffer_.size() >= 2) {
        const auto start = buffer_.find("\xFF\xD8");
        if (start == std::string::npos) break;
        buffer_.erase(0, start);
        if (buffer_.size() < 3) return true;
        const auto end = buffer_.find("\xFF\xD9", 1);
        if (end == std::string::npos) break;
        std::string image = buffer_.substr(0, end + 2);
        buffer_.erase(0, end + 2);
        if (!emit(std::move(image))) return false;
    }
    if (buffer_.size() > kMjpegBufferLimit) {
        buffer_.clear();
        buffer_.shrink_to_fit();
    }
    return true;
}

void read_mjpeg_frames(platform::UniqueFd output, BoundedSender<std::string> images) {
    // An exception only ends the reader: its end of the pipe closes, so the decoder stops too.
    try {
        MjpegCutter cutter;
        std::string block(kMjpegReadBlock, '\0');
        auto emit = [&](std::string image) { return images.try_send(std::move(image)) != SendStatus::disconnected; };
        for (;;) {
            auto n = output.read(block.data(), block.size());
            if (!n || *n == 0) return;
            if (!cutter.feed(std::string_view(block.data(), *n), emit)) return;
        }
    } catch (...) {
    }
}

void run_inline_ffmpeg_worker(const std::string& address, FrameSender frames, StopReceiver stop,
                              const InlineVideoSettings& settings, const VideoWorkerEnv& env) {
    StopLatch latch(stop);
    const ChildWatch watch = watch_of(env, latch);
    reporting_exceptions(frames, [&] { decode_stream(address, frames, watch, settings, env.start_reader); });
    stop.reset();
    frames.reset();
}

void native_inline_video_start_worker(FrameSender frames, StopReceiver stop, std::string address,
                                      const InlineVideoSettings& settings, config::WebEmbedKind kind,
                                      VideoWorkerEnv env) {
    spawn_worker("inline video", [frames = std::move(frames), stop = std::move(stop), address = std::move(address),
                                  settings, kind, env = std::move(env)]() mutable {
        StopLatch latch(stop);
        const ChildWatch watch = watch_of(env, latch);
        reporting_exceptions(frames, [&] {
            if (!probe_program(watch, "ffmpeg", {"-version"}, kProbeLimit)) {
                send_once(frames, InlineVideoError{std::string(kFfmpegMissing)});
                return;
            }
            auto resolved = resolve_inline_stream_url(address, kind, env.lookups, watch);
            // Resolution may take seconds; a panel that stopped meanwhile gets no decoder started.
            if (watch.should_end()) return;
            if (!resolved) {
                send_once(frames, InlineVideoError{resolved.error()});
                return;
            }
            send_once(frames, InlineVideoDecoding{});
            decode_stream(*resolved, frames, watch, settings, env.start_reader, &env.lookups);
        });
        stop.reset();
        frames.reset();
    });
}

}  // namespace korvane::ui
