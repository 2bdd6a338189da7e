#include "ui/video/worker.h"

#include <cstdio>
#include <system_error>
#include <thread>

#include "core/channel.h"
#include "platform/image.h"
#include "ui/video/resolve.h"

namespace korvane::ui {

namespace {

using namespace std::chrono_literals;

void send_once(FrameSender& frames, InlineVideoMsg message) {
    (void)frames.try_send(std::move(message));
}

}  // namespace

std::vector<std::string> ffmpeg_arguments(std::string_view address, const InlineVideoSettings& s) {
    return {"-hide_banner",
            "-loglevel",
            "error",
            "-nostdin",
            "-fflags",
            "nobuffer",
            "-flags",
            "low_delay",
            "-reconnect",
            "1",
            "-reconnect_streamed",
            "1",
            "-reconnect_delay_max",
            "2",
            "-i",
            std::string(address),
            "-an",
            "-vf",
            "fps=" + std::to_string(s.fps) + ",scale=" + std::to_string(s.max_width) + ":-2",
            "-f",
            "image2pipe",
            "-vcodec",
            "mjpeg",
            "-q:v",
            std::to_string(s.jpeg_quality),
            "pipe:1"};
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

void read_mjpeg_frames(platform::UniqueFd output, StreamSender<std::string> images) {
    MjpegCutter cutter;
    std::string block(kMjpegReadBlock, '\0');
    auto emit = [&](std::string image) { return images.try_send(std::move(image)) != SendStatus::disconnected; };
    for (;;) {
        auto n = output.read(block.data(), block.size());
        if (!n || *n == 0) return;
        if (!cutter.feed(std::string_view(block.data(), *n), emit)) return;
    }
}

void run_inline_ffmpeg_worker(const std::string& address, FrameSender frames, StopReceiver stop,
                              const InlineVideoSettings& settings) {
    auto child = platform::spawn("ffmpeg", ffmpeg_arguments(address, settings),
                                 {.stdin_mode = platform::Stdio::null,
                                  .stdout_mode = platform::Stdio::pipe,
                                  .stderr_mode = platform::Stdio::null});
    if (!child) {
        send_once(frames, InlineVideoError{"ffmpeg spawn failed: " + child.error()});
        return;
    }
    platform::UniqueFd output = child->take_stdout();
    if (!output) {
        send_once(frames, InlineVideoError{"ffmpeg stdout pipe was unavailable"});
        (void)child->kill();
        (void)child->wait();
        return;
    }

    auto [images_tx, images_rx] = stream_channel<std::string>(settings.queue);
    std::thread reader;
    try {
        reader = std::thread(read_mjpeg_frames, std::move(output), std::move(images_tx));
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "failed to spawn thread: %s\n", e.what());
        return;  // the child's owner kills and reaps it
    }

    bool announced = false;
    for (;;) {
        if (stop.try_recv().status != RecvStatus::empty) break;

        auto image = images_rx.recv_for(50ms);
        if (image.status == RecvStatus::ready) {
            auto decoded = platform::decode_image(*image.value);
            if (decoded) {
                if (!announced) {
                    announced = true;
                    send_once(frames, InlineVideoStatus{"Inline stream: live"});
                }
                InlineVideoFrame frame{std::move(decoded->pixels), decoded->width, decoded->height};
                if (frames.try_send(std::move(frame)) == SendStatus::disconnected) break;
            }
        } else if (image.status == RecvStatus::disconnected) {
            // The reader has ended; the decoder normally follows at once. Do not spin meanwhile.
            std::this_thread::sleep_for(50ms);
        }

        auto exited = child->try_wait();
        if (!exited) {
            send_once(frames, InlineVideoError{"ffmpeg wait failed: " + exited.error()});
            break;
        }
        if (*exited) {
            if (!(*exited)->success())
                send_once(frames, InlineVideoError{"ffmpeg exited with status " + (*exited)->text()});
            break;
        }
    }

    (void)child->kill();
    (void)child->wait();
    reader.join();
    images_rx.reset();
    child = std::unexpected(std::string());  // the decoder's pipes
    stop.reset();
    frames.reset();
}

void native_inline_video_start_worker(FrameSender frames, StopReceiver stop, std::string address,
                                      const InlineVideoSettings& settings, config::WebEmbedKind kind) {
    spawn_worker("inline video", [frames = std::move(frames), stop = std::move(stop), address = std::move(address),
                                  settings, kind]() mutable {
        auto resolved = resolve_inline_stream_url(address, kind);
        if (!resolved) {
            send_once(frames, InlineVideoError{resolved.error()});
            return;
        }
        // Resolution may take seconds; a panel that stopped meanwhile gets no decoder started.
        if (stop.try_recv().status != RecvStatus::empty) return;
        run_inline_ffmpeg_worker(*resolved, std::move(frames), std::move(stop), settings);
    });
}

}  // namespace korvane::ui
