#pragma once

// A short HLS stream of ffmpeg's own test picture, made by the real ffmpeg at test time in a
// temporary folder, and an HTTP server of the test's own on 127.0.0.1 that serves it. The server
// can hold back the later segments for as long as the test runs, as a stalled stream does.

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "core/file.h"
#include "fakes/fake_server.h"
#include "platform/process.h"

namespace korvane::ui::testing {

class TestHlsStream {
public:
    // `seconds` of 320 × 180 test picture at 10 frames a second, in 1-second segments. The
    // decoder's no-buffering start drops what it reads while it analyses the stream (some 6
    // segments), so a stream that shows pictures is longer than that.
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

}  // namespace korvane::ui::testing
