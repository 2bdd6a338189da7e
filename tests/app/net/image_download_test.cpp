#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/image_source.h"
#include "app/image_test_support.h"
#include "app/pictures.h"
#include "fakes/fake_server.h"
#include "platform/base64.h"

namespace korvane::app {
namespace {
using namespace testing;
using ::testing::StartsWith;

TEST(ImageDownload, WebAddressesGiveThePictureOrTheirWarning) {
    const std::string png = solid_png(6, 5);  // outlives the server's handlers
    fakes::FakeServer server;
    server.get("/ok.png", [&](const httplib::Request&, httplib::Response& res) { res.set_content(png, "image/png"); });
    server.get("/gone.png", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    server.get("/exact", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(kMaxImageBytes, 'x'), "application/octet-stream");
    });
    server.get("/over", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(kMaxImageBytes + 1, 'x'), "application/octet-stream");
    });
    fakes::Gate& stall = server.new_gate();
    server.get("/stall", [&](const httplib::Request&, httplib::Response& res) {
        stall.hold();
        res.set_content(png, "image/png");
    });
    server.start();
    const std::string base = server.base_url();
    const std::string with_login = "http://gabbai:secret@127.0.0.1:" + std::to_string(server.port()) + "/gone.png";

    struct Case {
        std::string source;
        std::uint32_t width;
        std::string warning;
        std::chrono::seconds limit = std::chrono::seconds(300);  // only a stall is ended by it
    };
    const std::vector<Case> cases = {
        {base + "/ok.png", 6, ""},
        {base + "/gone.png", 0, "failed downloading image " + base + "/gone.png: HTTP status 404"},
        // At the limit the bytes reach the decoder; one byte more never does.
        {base + "/exact", 0, "failed decoding image pic: "},
        {base + "/over", 0, "failed downloading image " + base + "/over: image exceeds the 8 MB limit"},
        {base + "/stall", 0, "failed downloading image " + base + "/stall: Timeout was reached",
         std::chrono::seconds(1)},
        {with_login, 0, "failed downloading image http://127.0.0.1:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        WarnCapture capture;
        ImageSourceOptions options;
        options.http.total_timeout = c.limit;
        auto image = load_image_source("pic", c.source, "", options);
        EXPECT_EQ(image ? image->width : 0u, c.width);
        auto lines = capture.lines();
        if (c.warning.empty()) {
            EXPECT_TRUE(lines.empty());
        } else {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_THAT(lines[0], StartsWith(c.warning));
            EXPECT_EQ(lines[0].find("secret"), std::string::npos);
        }
    }
    stall.release();
}

TEST(PictureLoaderDownload, AStalledHostHoldsBackOnlyItsOwnPicture) {
    const std::string slow_png = solid_png(6, 5), fast_png = solid_png(9, 9);
    fakes::FakeServer server;
    fakes::Gate& stall = server.new_gate();
    server.get("/slow.png", [&](const httplib::Request&, httplib::Response& res) {
        stall.hold();
        res.set_content(slow_png, "image/png");
    });
    fakes::Gate& second = server.new_gate();
    server.get("/slow2.png", [&](const httplib::Request&, httplib::Response& res) {
        second.hold();
        res.set_content(slow_png, "image/png");
    });
    server.get("/fast.png",
               [&](const httplib::Request&, httplib::Response& res) { res.set_content(fast_png, "image/png"); });
    server.start();

    config::AppConfig config;
    config.branding.background_image = server.base_url() + "/slow.png";
    config.branding.logo_image = "data:image/png;base64," + platform::base64_encode(solid_png(3, 3));
    ImageSourceOptions sources;
    sources.http.total_timeout = std::chrono::seconds(120);  // the gate, not the clock, ends a stall
    PictureLoader loader({.sources = sources, .upload = counted_upload(nullptr)});
    loader.start(config, "", {1280, 720});
    ASSERT_TRUE(stall.wait_for_holders(1));
    // The logo arrives while the background's host still holds its answer.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!loader.textures().logo && std::chrono::steady_clock::now() < deadline) {
        loader.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(texture_size(loader.textures().logo).x, 3.0f);
    EXPECT_FALSE(loader.textures().background);
    EXPECT_TRUE(loader.loading());
    stall.release();
    ASSERT_TRUE(finish_loading(loader));
    EXPECT_EQ(texture_size(loader.textures().background).x, 6.0f);

    // A new configuration while a download stalls: the new picture is shown, whenever the
    // stale one comes in.
    config.branding.background_image = server.base_url() + "/slow2.png";
    loader.start(config, "", {1280, 720});
    ASSERT_TRUE(second.wait_for_holders(1));
    config.branding.background_image = server.base_url() + "/fast.png";
    loader.start(config, "", {1280, 720});
    second.release();
    ASSERT_TRUE(finish_loading(loader));
    EXPECT_EQ(texture_size(loader.textures().background).x, 9.0f);
}

}  // namespace
}  // namespace korvane::app
