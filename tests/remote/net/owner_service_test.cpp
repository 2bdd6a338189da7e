#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "config/document_forms.h"
#include "fakes/json_shapes.h"
#include "remote/jobs.h"
#include "remote/manager.h"
#include "remote/net/owner_fake.h"
#include "remote/pairing.h"
#include "remote/protocol.h"

namespace korvane::remote {
namespace {
using namespace std::chrono_literals;
using testing::Answer;
using testing::OwnerFake;

config::AppConfig board_at(const std::string& base, std::uint8_t generation) {
    return testing::paired_board({}, base + "/", generation);
}

const std::string kToken40(40, 'n');

// Every request kind with its endpoint, its error prefixes and a run that gives the error text.
struct Kind {
    const char* name;
    const char* path;
    const char* failed;
    const char* invalid;
    std::function<std::optional<std::string>(const config::AppConfig&, const platform::HttpOptions&)> error_of;
};

std::vector<Kind> kinds() {
    auto image = std::make_shared<CapturedImage>(CapturedImage{2, 1, std::vector<std::uint8_t>(8, 255)});
    return {
        {"pairing", "/api/v2/pair/start", "pairing request failed: ", "invalid pairing response: ",
         [](const config::AppConfig& c, const platform::HttpOptions& h) -> std::optional<std::string> {
             auto r = run_json_post(pairing_request(c), h);
             return r ? std::nullopt : std::optional(r.error());
         }},
        {"poll", "/api/fleet/board/config", "remote configuration request failed: ", "invalid remote response: ",
         [](const config::AppConfig& c, const platform::HttpOptions& h) -> std::optional<std::string> {
             config::AppConfig v1 = c;
             v1.remote_management.protocol_version = 1;
             auto r = run_config_get(config_poll_request(v1), h);
             return r ? std::nullopt : std::optional(r.error().message);
         }},
        {"sync", "/api/v2/device/sync", "remote sync failed: ", "invalid remote sync response: ",
         [](const config::AppConfig& c, const platform::HttpOptions& h) -> std::optional<std::string> {
             auto r = run_v2_sync(sync_request(c, {}), h);
             return r ? std::nullopt : std::optional(r.error().message);
         }},
        {"upload", "/api/v2/device/screenshots", "screenshot upload failed: ", "invalid screenshot upload response: ",
         [image](const config::AppConfig& c, const platform::HttpOptions& h) -> std::optional<std::string> {
             auto r = run_screenshot_upload(screenshot_upload_request(c, "s1", {}), *image, h);
             return r ? std::nullopt : std::optional(r.error());
         }},
        {"rotation", "/api/v2/device/credentials/rotate",
         "credential rotation failed: ", "invalid credential rotation response: ",
         [](const config::AppConfig& c, const platform::HttpOptions& h) -> std::optional<std::string> {
             auto r = run_credential_rotation(credential_rotation_request(c, "r1"), h);
             return r ? std::nullopt : std::optional(r.error());
         }},
    };
}

TEST(OwnerService, EveryAnswerIsClassifiedWithItsRequestsPrefix) {
    OwnerFake fake;
    // Only the held answer is meant to run out of time; the others have the usual limits, so a
    // slow machine does not turn their answers into timeouts.
    platform::HttpOptions impatient = fake.http;
    impatient.total_timeout = 400ms;
    const auto c = board_at(fake.base_url(), 2);
    for (const auto& kind : kinds()) {
        SCOPED_TRACE(kind.name);
        struct Case {
            Answer answer;
            std::string prefix;
            std::string names;
        };
        fakes::Gate& gate = fake.new_gate();
        const Case cases[] = {
            {{500, R"({"id":"x"})"}, kind.failed, "HTTP status 500"},
            {{404, ""}, kind.failed, "HTTP status 404"},
            {{200, "not json"}, std::string(kind.invalid) + "Failed to read JSON: ", "parse error"},
            // The library words an empty text its own way (3.11.3: "attempting to parse an empty input").
            {{200, ""}, std::string(kind.invalid) + "Failed to read JSON: ", "parse error at line 1, column 1"},
            {{200, "[1]"}, std::string(kind.invalid) + "Failed to read JSON: ", "as a JSON object"},
            {{200, "{}", &gate}, kind.failed, "Timeout"},
        };
        for (const auto& test : cases) {
            fake.answer(kind.path, test.answer);
            auto error = kind.error_of(c, test.answer.stall ? impatient : fake.http);
            ASSERT_TRUE(error) << test.answer.body;
            EXPECT_TRUE(error->starts_with(test.prefix)) << *error;
            EXPECT_NE(error->find(test.names), std::string::npos) << *error;
            EXPECT_EQ(error->find("secret-token"), std::string::npos) << *error;
        }
        gate.release();
    }
}

TEST(OwnerService, RequestsArriveAsBuiltAndGoodAnswersAreTaken) {
    OwnerFake fake;
    const auto c = board_at(fake.base_url(), 2);

    fake.answer("/api/v2/pair/start",
                {200, R"({"device_id":"b9","device_token":"t9","pairing_code":"K-1","expires_at":"in 10 minutes"})"});
    auto paired = start_pairing(c, fake.http);
    auto pairing = testing::wait_for(paired);
    ASSERT_TRUE(pairing && *pairing) << (pairing ? pairing->error() : "no answer");
    EXPECT_EQ(**pairing, (PairingResult{"b9", "t9", "K-1", "in 10 minutes"}));

    fake.answer("/api/v2/device/screenshots", {200, R"({"id":"shot-7"})"});
    auto image = std::make_shared<const CapturedImage>(CapturedImage{1, 1, {64, 0, 0, 128}});
    auto upload_rx = start_screenshot_upload(c, "a&b c", image, fake.http);
    auto upload = testing::wait_for(upload_rx);
    ASSERT_TRUE(upload && *upload) << (upload ? upload->error() : "no answer");
    EXPECT_EQ(**upload, "Screenshot uploaded: shot-7");

    for (const auto& [token, accepted] :
         {std::pair{std::string(39, 'n'), false}, std::pair{kToken40, true}, std::pair{std::string(4096, 'n'), true},
          std::pair{std::string(4097, 'n'), false}}) {
        fake.answer("/api/v2/device/credentials/rotate", {200, R"({"board_token":")" + token + "\"}"});
        auto rotate_rx = start_credential_rotation(board_at(fake.base_url(), 1), "r1", fake.http);
        auto rotated = testing::wait_for(rotate_rx);
        ASSERT_TRUE(rotated);
        if (accepted)
            EXPECT_EQ(*rotated, token);
        else
            EXPECT_EQ(*rotated, fail("credential rotation returned an invalid token"));
    }

    const auto requests = fake.requests();
    ASSERT_EQ(requests.size(), 6u);
    EXPECT_EQ(requests[0].path, "/api/v2/pair/start");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer secret-token");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    // The fake lists the decoded parameters: one, holding the id exactly as sent.
    EXPECT_EQ(requests[1].query, "command_id=a&b c");
    EXPECT_EQ(requests[1].header("Content-Type"), "image/png");
    auto sent = platform::decode_image(requests[1].body);
    ASSERT_TRUE(sent) << sent.error();
    EXPECT_EQ(sent->pixels, (std::vector<std::uint8_t>{128, 0, 0, 128}));
    // A first-generation board still rotates on the second generation's path.
    EXPECT_EQ(requests[2].path, "/api/v2/device/credentials/rotate");
    EXPECT_EQ(requests[2].query, "command_id=r1");
    EXPECT_EQ(requests[2].body, "");
    // Only the credential: no body type for an empty body.
    EXPECT_EQ(requests[2].header("Authorization"), "Bearer secret-token");
    EXPECT_FALSE(requests[2].headers.contains("Content-Type"));
}

// The members of a good answer of each request kind, before an unknown key that the test fills.
std::string good_members(const std::string& kind) {
    if (kind == "pairing") return R"("board_id":"b9","board_token":"t9","pairing_code":"K-1","expires_at":"soon")";
    if (kind == "poll") return R"("revision":1,"config":)" + config::document_to_json_text(config::AppConfig{});
    if (kind == "sync") return R"("commands":[])";
    if (kind == "upload") return R"("id":"shot-1")";
    return R"("board_token":")" + kToken40 + "\"";
}

// A reader whose work grows with the square of the objects in one container takes hours over
// a few megabytes of empty objects; a linear one reads them in about the time it reads the same
// size of deeply nested objects. The many-object answer is given fifty times as long, measured
// in the same run, and runs on a thread of its own so that a stalled reader fails the test
// instead of holding it.
TEST(OwnerService, AnswersOfManySmallObjectsAreReadInLinearTime) {
    constexpr std::size_t kBytes = 3 * 1024 * 1024;
    constexpr int kRatio = 50;
    OwnerFake fake;
    const auto c = board_at(fake.base_url(), 2);
    for (const auto& kind : kinds()) {
        SCOPED_TRACE(kind.name);
        auto timed_read = [&](const std::string& extra) {
            fake.answer(kind.path, {200, "{" + good_members(kind.name) + R"(,"extra":)" + extra + "}"});
            auto done = std::make_shared<std::promise<std::optional<std::string>>>();
            auto outcome = done->get_future();
            std::thread([done, error_of = kind.error_of, c, http = fake.http] {
                done->set_value(error_of(c, http));
            }).detach();
            return outcome;
        };
        const auto started = std::chrono::steady_clock::now();
        auto deep = timed_read(fakes::deep_objects(kBytes));
        ASSERT_EQ(deep.wait_for(std::chrono::minutes(2)), std::future_status::ready);
        const auto deep_time = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(deep.get(), std::nullopt);

        auto many = timed_read(fakes::many_objects(kBytes));
        ASSERT_EQ(many.wait_for(deep_time * kRatio), std::future_status::ready)
            << "not read in " << kRatio << " times the "
            << std::chrono::duration_cast<std::chrono::milliseconds>(deep_time).count() << " ms of the deep answer";
        EXPECT_EQ(many.get(), std::nullopt);
    }
}

// A redirect may re-send the body, and the body of a sync holds the credential; what another
// origin answers is never the service's word. Only redirects within the service's own scheme,
// host and port are followed.
TEST(OwnerService, RedirectsAreFollowedOnlyWithinTheServicesOrigin) {
    OwnerFake fake;
    OwnerFake elsewhere;
    // The other origin holds a certificate the board trusts as well.
    platform::HttpOptions http = fake.http;
    http.ca_bundle_path = (fake.dir() / "both.pem").string();
    {
        std::ofstream both(http.ca_bundle_path);
        for (const auto& bundle : {fake.http.ca_bundle_path, elsewhere.http.ca_bundle_path})
            both << std::ifstream(bundle).rdbuf();
    }
    const auto c = board_at(fake.base_url(), 2);
    for (const auto& kind : kinds()) {
        SCOPED_TRACE(kind.name);
        const std::string good = "{" + good_members(kind.name) + "}";
        elsewhere.answer(kind.path, {200, good});
        struct Case {
            const char* name;
            std::string location;
            bool followed;
            std::string refusal = "";
        };
        const std::string own_port = fake.base_url().substr(fake.base_url().rfind(':') + 1);
        const std::string within = "refused: only redirects within " + fake.base_url() + " are followed";
        const std::string ambiguous = "refused: the address can be read in more than one way";
        const std::string other_authority =
            "localhost:" + elsewhere.base_url().substr(elsewhere.base_url().rfind(':') + 1);
        const Case cases[] = {
            {"another port", elsewhere.base_url() + kind.path + "?moved=1", false, within},
            {"another host", "https://localhost:" + own_port + kind.path + "?moved=1", false, within},
            // Read as the service's own origin by a parser that takes "\" for "/", and followed
            // to the other host by one that does not.
            {"a backslash", fake.base_url() + "\\@" + other_authority + kind.path + "?moved=1", false, ambiguous},
            {"the same origin", fake.base_url() + kind.path + "?moved=1", true},
            {"a relative address", std::string(kind.path) + "?moved=1", true},
        };
        for (const Case& test : cases) {
            SCOPED_TRACE(test.name);
            fake.respond(kind.path, [&](const httplib::Request& req, httplib::Response& res) {
                if (req.has_param("moved")) {
                    res.set_content(good, "application/json");
                } else {
                    res.status = 307;
                    res.set_header("Location", test.location);
                }
            });
            const std::size_t before = fake.requests().size();
            auto error = kind.error_of(c, http);
            if (test.followed) {
                EXPECT_EQ(error, std::nullopt);
                EXPECT_EQ(fake.requests().size(), before + 2);
            } else {
                ASSERT_TRUE(error);
                EXPECT_TRUE(error->starts_with(std::string(kind.failed) + "redirect to ")) << *error;
                EXPECT_TRUE(error->ends_with(test.refusal)) << *error;
                EXPECT_EQ(fake.requests().size(), before + 1) << "the redirect was followed";
            }
        }
        EXPECT_TRUE(elsewhere.requests().empty());
    }
}

TEST(OwnerService, FirstGenerationPollReadsNoBodyOn204) {
    OwnerFake fake;
    auto c = board_at(fake.base_url(), 1);
    c.remote_management.applied_revision = 41;
    fake.answer("/api/fleet/board/config", {204, ""});
    auto none = run_config_get(config_poll_request(c), fake.http);
    ASSERT_TRUE(none) << none.error().message;
    EXPECT_EQ(*none, RemoteSync{});
    fake.answer("/api/fleet/board/config", {200, ""});
    auto empty = run_config_get(config_poll_request(c), fake.http);
    ASSERT_FALSE(empty);
    EXPECT_TRUE(empty.error().message.starts_with("invalid remote response: Failed to read JSON: "));
    const auto requests = fake.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    // The fake lists the decoded parameters sorted by name.
    EXPECT_EQ(requests[0].query, "app_version=0.7.2&platform=" + std::string(platform_name()) + "&revision=41");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer secret-token");
}

}  // namespace
}  // namespace korvane::remote
