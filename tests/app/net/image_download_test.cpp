#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "app/image_source.h"
#include "app/image_test_support.h"
#include "fakes/fake_server.h"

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

    ImageSourceOptions options;
    // Long enough for 8 MiB from loopback under the sanitizer, short enough for the stall case.
    options.http.total_timeout = std::chrono::seconds(3);
    struct Case {
        std::string source;
        std::uint32_t width;
        std::string warning;
    };
    const std::vector<Case> cases = {
        {base + "/ok.png", 6, ""},
        {base + "/gone.png", 0, "failed downloading image " + base + "/gone.png: HTTP status 404"},
        // At the limit the bytes reach the decoder; one byte more never does.
        {base + "/exact", 0, "failed decoding image pic: "},
        {base + "/over", 0, "failed downloading image " + base + "/over: image exceeds the 8 MB limit"},
        {base + "/stall", 0, "failed downloading image " + base + "/stall: "},
        {with_login, 0, "failed downloading image http://127.0.0.1:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        WarnCapture capture;
        auto started = std::chrono::steady_clock::now();
        auto image = load_image_source("pic", c.source, "", options);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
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

}  // namespace
}  // namespace korvane::app
