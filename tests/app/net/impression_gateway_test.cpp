#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "app/impression.h"
#include "fakes/fake_server.h"
#include "support/wait.h"

namespace korvane::app {
namespace {
using namespace std::chrono_literals;

TEST(ImpressionGateway, EventsReachTheGatewayOncePerSlotWhateverItAnswers) {
    auto certificate = fakes::make_test_certificate();
    fakes::FakeServer gateway(certificate);
    std::atomic<int> answered = 0;
    gateway.post("/api/payments/impression", [&](const httplib::Request&, httplib::Response& res) {
        // The first post fails; the next slot still sends.
        res.status = answered++ == 0 ? 500 : 204;
    });
    gateway.start();
    const auto dir = std::filesystem::temp_directory_path() / ("korvane-impression-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    platform::HttpOptions http;
    http.ca_bundle_path = certificate.write_certificate(dir).string();

    config::PaymentsConfig p;
    p.enabled = p.gateway_enabled = p.track_impressions = true;
    p.gateway_base_url = gateway.base_url() + "/";
    p.rotation_seconds = 10;
    std::optional<std::string> key;
    for (double t : {0.0, 0.5, 4.0, 10.0, 10.1, 25.0}) {
        if (auto post = impression_step(
                key, p, [](config::PaymentMethod) { return true; }, t))
            send_payment_impression(post->endpoint, post->event, http);
    }
    test_support::wait_until([&] { return answered >= 3; });
    std::this_thread::sleep_for(50ms);
    auto requests = gateway.requests();
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& r : requests) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.header("Content-Type"), "application/json");
    }
    // Slots 0, 1 and 2 alternate between the two enabled accounts; the workers may arrive in any order.
    std::multiset<std::string> bodies;
    for (const auto& r : requests) bodies.insert(r.body);
    const std::string body =
        R"({"board_id":"main","campaign_id":"general","provider":"PROVIDER","source":"board_panel","app_version":"0.7.2"})";
    auto with = [&](const std::string& provider) {
        std::string b = body;
        return b.replace(b.find("PROVIDER"), 8, provider);
    };
    EXPECT_EQ(bodies, (std::multiset<std::string>{with("zelle"), with("zelle"), with("cash_app")}));
    std::filesystem::remove_all(dir);
}

TEST(ImpressionGateway, PlainHttpAddressesAreNotPosted) {
    fakes::FakeServer plain;
    plain.post("/api/payments/impression", [](const httplib::Request&, httplib::Response&) {});
    plain.start();
    send_payment_impression(impression_endpoint(plain.base_url()), {"main", "general", "zelle"});
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(plain.requests().empty());
}

}  // namespace
}  // namespace korvane::app
