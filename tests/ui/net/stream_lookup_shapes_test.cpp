#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "fakes/fake_server.h"
#include "fakes/json_shapes.h"
#include "ui/video/resolve.h"

namespace korvane::ui {
namespace {

// A link answer of a few megabytes of small objects is read in about the time the same size of
// nested objects takes: fifty times as long is allowed, measured in the same run, with the read
// on a thread of its own so that a stalled reader fails the test instead of holding it.
TEST(StreamLookups, AnswersOfManySmallObjectsAreReadInLinearTime) {
    constexpr std::size_t kBytes = 3 * 1024 * 1024;
    constexpr int kRatio = 50;
    auto link_body = std::make_shared<std::string>();
    fakes::FakeServer server;
    server.get("/links/(.*)", [link_body](const httplib::Request&, httplib::Response& res) {
        res.set_content(*link_body, "application/json");
    });
    server.get("/players/(.*)", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"usetoken":"no","streamserver":"x","pathstream":"https://cdn.test/a.m3u8"})",
                        "application/json");
    });
    server.start();
    StreamLookups lookups;
    lookups.streamvu_origin = server.base_url();
    const std::string address = "https://play.streamvu.test/player/?3f2b8c1e-7d4a-4e96-b0a5-c81d2e9f6a47";

    auto timed_resolve = [&](const std::string& extra) {
        *link_body = R"({"playeruuid":"p1","extra":)" + extra + "}";
        auto done = std::make_shared<std::promise<Result<std::string>>>();
        auto outcome = done->get_future();
        std::thread([done, lookups, address] {
            done->set_value(resolve_streamvu_hls_native(address, lookups));
        }).detach();
        return outcome;
    };
    const auto started = std::chrono::steady_clock::now();
    auto deep = timed_resolve(fakes::deep_objects(kBytes));
    ASSERT_EQ(deep.wait_for(std::chrono::minutes(2)), std::future_status::ready);
    const auto deep_time = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(deep.get(), "https://cdn.test/a.m3u8");

    auto many = timed_resolve(fakes::many_objects(kBytes));
    ASSERT_EQ(many.wait_for(deep_time * kRatio), std::future_status::ready)
        << "not read in " << kRatio << " times the "
        << std::chrono::duration_cast<std::chrono::milliseconds>(deep_time).count() << " ms of the deep answer";
    EXPECT_EQ(many.get(), "https://cdn.test/a.m3u8");
}

}  // namespace
}  // namespace korvane::ui
