/*
 * Starts ZIP lookups against a fake HTTP server and checks what each one delivers through its
 * one-shot receiver: a parsed place, or an error text for a 404, broken JSON, an oversized body or
 * a stalled reply. The routes are registered before the server starts, and each lookup is waited
 * for before the next begins. The order matters at the end too, where the held handler is released
 * after its lookup has ended.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/zip_lookup.h"
#include "fakes/fake_server.h"

namespace korvane::app {
namespace {
using namespace std::chrono_literals;

// Polls up to 2000 times with a 5 ms sleep, so it gives up after at least 10 seconds instead of
// hanging. A sender that went away gives "disconnected", which keeps a lost answer apart from a
// late one.
Result<ZipLookupResult> wait_for(OneshotReceiver<Result<ZipLookupResult>>& rx) {
    for (int i = 0; i < 2000; ++i) {
        auto got = rx.try_recv();
        if (got.status == RecvStatus::ready) return std::move(*got.value);
        if (got.status == RecvStatus::disconnected) return fail("disconnected");
        std::this_thread::sleep_for(5ms);
    }
    return fail("no answer");
}

TEST(ZipLookupService, AnswersOfTheServiceReachTheReceiver) {
    fakes::FakeServer server;
    server.get("/us/11213", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(
            R"({"post code":"11213","places":[{"place name":"Brooklyn","state abbreviation":"NY","latitude":"40.6712","longitude":"-73.9363"}]})",
            "application/json");
    });
    server.get("/us/00000", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("{}", "application/json");
    });
    server.get("/us/22222", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("{\"places\"", "application/json");
    });
    server.get("/us/44444", [](const httplib::Request&, httplib::Response& res) {
        // 5u << 20 makes a name of 5,242,880 bytes, far above the limit of 65,536, inside
        // otherwise well-formed JSON, so size is the reason for the refusal.
        res.set_content(R"({"places":[{"place name":")" + std::string(5u << 20, 'x') +
                            R"(","latitude":"40.6712","longitude":"-73.9363"}]})",
                        "application/json");
    });
    fakes::Gate& stall = server.new_gate();
    server.get("/us/33333", [&](const httplib::Request&, httplib::Response&) { stall.hold(); });
    server.start();

    // Only the held answer is meant to run out of time: the others keep the usual limits, so a
    // slow machine does not turn them into timeouts.
    platform::HttpOptions http;
    platform::HttpOptions impatient;
    impatient.total_timeout = 300ms;
    auto rx = start_zip_lookup("11213", server.base_url(), http);
    auto ok = wait_for(rx);
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(*ok, (ZipLookupResult{"11213", "Brooklyn, NY 11213", 40.6712, -73.9363}));
    EXPECT_EQ(server.requests().at(0).header("Accept"), "application/json");

    auto unknown = start_zip_lookup("00000", server.base_url(), http);
    auto not_found = wait_for(unknown);
    ASSERT_FALSE(not_found);
    EXPECT_TRUE(not_found.error().starts_with("HTTP status 404")) << not_found.error();
    auto malformed = start_zip_lookup("22222", server.base_url(), http);
    EXPECT_TRUE(wait_for(malformed).error().starts_with("Failed to read JSON: "));
    auto huge = start_zip_lookup("44444", server.base_url(), http);
    auto refused = wait_for(huge);
    ASSERT_FALSE(refused) << "a 5 MB answer is not read whole";
    EXPECT_EQ(refused.error(), "response body exceeds the limit of 65536 bytes");
    auto stalled = start_zip_lookup("33333", server.base_url(), impatient);
    auto timeout = wait_for(stalled);
    ASSERT_FALSE(timeout);
    // "no answer" is the text wait_for gives when it stops polling, so a different error shows
    // that the lookup ended by itself.
    EXPECT_NE(timeout.error(), "no answer");
    stall.release();
}

}  // namespace
}  // namespace korvane::app
