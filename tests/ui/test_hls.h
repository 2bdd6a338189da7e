#pragma once

// A short HLS stream of ffmpeg's own test picture, made by the real ffmpeg at test time in a
// temporary folder, and an HTTP server of the test's own on 127.0.0.1 that serves it. The server
// can hold back the later segments for as long as the test runs, as a stalled stream does.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/file.h"
#include "fakes/fake_server.h"
#include "platform/process.h"

namespace korvane::ui::testing {

class TestHlsStream {
public:
    // `seconds` of 320 × 180 test picture at 10 frames a second, in 1-second segments.
    explicit TestHlsStream(int seconds = 12, bool encrypted = false) {
        char pattern[] = "/tmp/korvane-hls-XXXXXX";
        dir_ = ::mkdtemp(pattern);
        gate_ = &server_.new_gate();
        server_.get(R"(/([a-z0-9]+\.(m3u8|ts|key)))", [this](const httplib::Request& req, httplib::Response& res) {
            const std::string name = req.matches[1];
            if (name == "index.m3u8") ++playlist_requests_;
            if (name.ends_with(".ts") && std::stoi(name.substr(3)) >= held_from_.load()) gate_->hold();
            auto bytes = read_file(dir_ / name);
            if (!bytes) {
                res.status = 404;
                return;
            }
            res.set_content(*bytes, name.ends_with(".m3u8") ? "application/vnd.apple.mpegurl" : "video/mp2t");
        });
        server_.start();

        std::vector<std::string> args{"-hide_banner",
                                      "-loglevel",
                                      "error",
                                      "-nostdin",
                                      "-f",
                                      "lavfi",
                                      "-i",
                                      "testsrc=size=320x180:rate=10",
                                      "-t",
                                      std::to_string(seconds),
                                      "-c:v",
                                      "mpeg2video",
                                      "-g",
                                      "10",
                                      "-f",
                                      "hls",
                                      "-hls_time",
                                      "1",
                                      "-hls_list_size",
                                      "0",
                                      "-hls_segment_filename",
                                      (dir_ / "seg%d.ts").string()};
        if (encrypted) {
            // AES-128 segments whose key the playlist names on this server.
            (void)replace_file(dir_ / "stream.key", std::string(16, '\x5a'), 0600);
            (void)replace_file(dir_ / "keyinfo",
                               server_.base_url() + "/stream.key\n" + (dir_ / "stream.key").string() + "\n", 0600);
            args.insert(args.end(), {"-hls_key_info_file", (dir_ / "keyinfo").string()});
        }
        args.push_back((dir_ / "index.m3u8").string());
        auto made = platform::run("ffmpeg", args);
        if (!made)
            error_ = made.error();
        else if (!made->status.success())
            error_ = made->status.text() + ": " + made->stderr_text;
    }
    ~TestHlsStream() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    TestHlsStream(const TestHlsStream&) = delete;
    TestHlsStream& operator=(const TestHlsStream&) = delete;

    // Empty when the stream was made; otherwise why not.
    const std::string& error() const { return error_; }
    const std::filesystem::path& dir() const { return dir_; }
    std::string playlist_url() const { return server_.base_url() + "/index.m3u8"; }
    // From now on requests for segment `index` and later wait until the server stops.
    void hold_segments_from(int index) { held_from_ = index; }
    int playlist_requests() const { return playlist_requests_; }
    // How many requests are being held back.
    bool wait_for_held(std::size_t count) { return gate_->wait_for_holders(count, std::chrono::seconds(60)); }

private:
    std::filesystem::path dir_;
    std::string error_;
    std::atomic<int> held_from_{1 << 30};
    std::atomic<int> playlist_requests_{0};
    fakes::Gate* gate_ = nullptr;
    fakes::FakeServer server_;  // last: it stops before the rest goes
};

// Makes `seconds` of the lavfi picture `source` into HLS segments PREFIX0.ts, PREFIX1.ts, … (numbered
// from `first`) of `segment_seconds` each in `dir`, their timestamps starting `offset` seconds in, so
// that parts made one after another join into one stream, with a key picture every `gop` pictures.
// Empty when made; otherwise why not.
inline std::string make_hls_segments(const std::filesystem::path& dir, const std::string& source, int seconds,
                                     int segment_seconds, const std::string& prefix, int first = 0, int offset = 0,
                                     int gop = 6) {
    auto made = platform::run("ffmpeg", {"-hide_banner",
                                         "-loglevel",
                                         "error",
                                         "-nostdin",
                                         "-f",
                                         "lavfi",
                                         "-i",
                                         source,
                                         "-t",
                                         std::to_string(seconds),
                                         "-c:v",
                                         "mpeg2video",
                                         "-g",
                                         std::to_string(gop),
                                         "-output_ts_offset",
                                         std::to_string(offset),
                                         "-f",
                                         "hls",
                                         "-hls_time",
                                         std::to_string(segment_seconds),
                                         "-hls_list_size",
                                         "0",
                                         "-start_number",
                                         std::to_string(first),
                                         "-hls_segment_filename",
                                         (dir / (prefix + "%d.ts")).string(),
                                         (dir / (prefix + ".m3u8")).string()});
    if (!made) return made.error();
    if (!made->status.success()) return made->status.text() + ": " + made->stderr_text;
    return {};
}

// A playlist of `names`, each `segment_seconds` long, the first with media sequence `sequence`;
// `ended` closes it (a finished broadcast, or a recording).
inline std::string hls_playlist(const std::vector<std::string>& names, int segment_seconds, int sequence, bool ended) {
    std::string text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:" + std::to_string(segment_seconds) +
                       "\n#EXT-X-MEDIA-SEQUENCE:" + std::to_string(sequence) + "\n";
    for (const auto& name : names) text += "#EXTINF:" + std::to_string(segment_seconds) + ".000000,\n" + name + "\n";
    if (ended) text += "#EXT-X-ENDLIST\n";
    return text;
}

// A temporary folder of segments served on 127.0.0.1, with one playlist, index.m3u8, that the owner
// writes on every request.
class HlsFolder {
public:
    HlsFolder() {
        char pattern[] = "/tmp/korvane-hls-XXXXXX";
        dir_ = ::mkdtemp(pattern);
        server_.get(R"(/([a-z0-9]+\.(m3u8|ts)))", [this](const httplib::Request& req, httplib::Response& res) {
            const std::string name = req.matches[1];
            if (name == "index.m3u8") {
                ++playlist_requests_;
                std::lock_guard lock(mutex_);
                res.set_content(playlist_ ? playlist_() : std::string(), "application/vnd.apple.mpegurl");
                return;
            }
            if (name.ends_with(".ts")) {
                std::lock_guard lock(mutex_);
                if (!first_segment_at_) first_segment_at_ = std::chrono::steady_clock::now();
            }
            auto bytes = name.ends_with(".ts") ? read_file(dir_ / name) : Result<std::string>(fail("no"));
            if (!bytes) {
                res.status = 404;
                return;
            }
            res.set_content(*bytes, "video/mp2t");
        });
        server_.start();
    }
    ~HlsFolder() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    HlsFolder(const HlsFolder&) = delete;
    HlsFolder& operator=(const HlsFolder&) = delete;

    const std::filesystem::path& dir() const { return dir_; }
    std::string playlist_url() const { return server_.base_url() + "/index.m3u8"; }
    int playlist_requests() const { return playlist_requests_; }
    // When the first segment was asked for; none before.
    std::optional<std::chrono::steady_clock::time_point> first_segment_at() {
        std::lock_guard lock(mutex_);
        return first_segment_at_;
    }
    // Called on the server's threads, one at a time.
    void set_playlist(std::function<std::string()> playlist) {
        std::lock_guard lock(mutex_);
        playlist_ = std::move(playlist);
    }

private:
    std::filesystem::path dir_;
    std::atomic<int> playlist_requests_{0};
    std::mutex mutex_;
    std::function<std::string()> playlist_;
    std::optional<std::chrono::steady_clock::time_point> first_segment_at_;
    fakes::FakeServer server_;  // last: it stops before the rest goes
};

// A live broadcast of ffmpeg's test picture (320 × 180, 12 frames a second) as a live server gives
// it: a sliding window of the newest `window` segments of `segment_seconds`, one more published every
// segment's length from the first playlist request, without an end mark until the broadcast ends.
// It ends when the test says so or when its `segments` run out; the playlist then keeps its last
// window and gains the end mark. With `key_picture_a_segment` each segment holds one key picture, at
// its start, as many broadcasters' encoders make them; otherwise there is one every half-second.
class LiveHlsStream {
public:
    LiveHlsStream(int segment_seconds, int window, int segments, bool key_picture_a_segment = false)
        : segment_seconds_(segment_seconds), window_(window), segments_(segments) {
        error_ = make_hls_segments(folder_.dir(), "testsrc=size=320x180:rate=12", segment_seconds * segments,
                                   segment_seconds, "seg", 0, 0, key_picture_a_segment ? 12 * segment_seconds : 6);
        folder_.set_playlist([this] { return playlist(); });
    }
    const std::string& error() const { return error_; }
    std::string playlist_url() const { return folder_.playlist_url(); }
    int playlist_requests() const { return folder_.playlist_requests(); }
    std::optional<std::chrono::steady_clock::time_point> first_segment_at() { return folder_.first_segment_at(); }
    // From now on the playlist is the window of this moment, closed.
    void end_broadcast() {
        std::lock_guard lock(mutex_);
        ended_at_ = edge();
    }

private:
    // How many segments are published; called under the lock.
    int edge() {
        if (ended_at_) return *ended_at_;
        const auto now = std::chrono::steady_clock::now();
        if (!first_request_) first_request_ = now;
        const auto published = static_cast<int>((now - *first_request_) / std::chrono::seconds(segment_seconds_));
        return std::min(window_ + published, segments_);
    }
    std::string playlist() {
        std::lock_guard lock(mutex_);
        const int end = edge();
        const int first = std::max(0, end - window_);
        std::vector<std::string> names;
        for (int i = first; i < end; ++i) names.push_back("seg" + std::to_string(i) + ".ts");
        return hls_playlist(names, segment_seconds_, first, ended_at_.has_value() || end == segments_);
    }

    const int segment_seconds_, window_, segments_;
    std::string error_;
    std::mutex mutex_;
    std::optional<std::chrono::steady_clock::time_point> first_request_;
    std::optional<int> ended_at_;
    HlsFolder folder_;  // last: its server stops first
};

}  // namespace korvane::ui::testing
