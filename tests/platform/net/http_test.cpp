#include "platform/http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "fakes/certificate.h"
#include "fakes/fake_server.h"
#include "fakes/fake_weather.h"

namespace korvane::platform {
namespace {

using fakes::FakeServer;
using namespace std::chrono_literals;

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            res.set_content("body of " + std::string(req.matches[1]), "text/plain");
        });
        server.post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.body, "application/octet-stream");
        });
        server.get(R"(/redirect/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            int left = std::stoi(req.matches[1]);
            if (left == 0) return res.set_content("landed", "text/plain");
            res.set_redirect("/redirect/" + std::to_string(left - 1));
        });
        server.get("/to-ftp", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("ftp://127.0.0.1:" + std::to_string(server.port()) + "/file");
        });
        server.get(R"(/bytes/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(std::string(std::stoul(req.matches[1]), 'x'), "application/octet-stream");
        });
        server.get("/held", [this](const httplib::Request&, httplib::Response& res) {
            held.hold();
            res.set_content("late", "text/plain");
        });
        server.start();
    }

    std::string url(const std::string& path) const { return server.base_url() + path; }

    FakeServer server;
    fakes::Gate& held = server.new_gate();
};

TEST_F(HttpClientTest, KeepsStatusAndBodyApartFromTransportErrors) {
    struct Case {
        int status;
        std::optional<std::string> status_error;
    };
    HttpClient client;
    for (const Case& c : {Case{200, std::nullopt}, Case{201, std::nullopt}, Case{404, "HTTP status 404 (Not Found)"},
                          Case{500, "HTTP status 500 (Internal Server Error)"}, Case{599, "HTTP status 599"}}) {
        SCOPED_TRACE(c.status);
        const std::string target = url("/status/" + std::to_string(c.status));
        auto response = client.get(target);
        ASSERT_TRUE(response) << response.error();
        EXPECT_EQ(response->status, c.status);
        EXPECT_EQ(response->body, "body of " + std::to_string(c.status));
        EXPECT_EQ(response->url, target);

        auto error = http_status_error(*response);
        auto checked = require_success(response);
        if (c.status_error) {
            ASSERT_TRUE(error);
            EXPECT_EQ(*error, *c.status_error + " for " + target);
            ASSERT_FALSE(checked);
            EXPECT_EQ(checked.error(), *error);
        } else {
            EXPECT_FALSE(error);
            EXPECT_TRUE(checked);
        }
    }
}

TEST_F(HttpClientTest, SendsClientAndRequestHeadersWithoutLineBreaks) {
    HttpClient client(HttpOptions{.user_agent = "korvane-board (owner@example.org)\r\nX-Injected: 1",
                                  .headers = {{"Accept", "application/geo+json"}}});
    auto response = client.get(url("/status/200"), {{"X-Board", "one\r\nX-Other: two"}});
    ASSERT_TRUE(response) << response.error();

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& seen = requests[0];
    EXPECT_EQ(seen.header("User-Agent"), "korvane-board (owner@example.org)X-Injected: 1");
    EXPECT_EQ(seen.header("Accept"), "application/geo+json");
    EXPECT_EQ(seen.header("X-Board"), "oneX-Other: two");
    EXPECT_FALSE(seen.headers.contains("X-Injected"));
    EXPECT_FALSE(seen.headers.contains("X-Other"));
}

TEST_F(HttpClientTest, RefusesAnInvalidHeaderNameWithoutSending) {
    HttpClient client;
    auto response = client.get(url("/status/200"), {{"Bad Name:", "x"}});
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error(), "invalid header name \"Bad Name:\"");
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpClientTest, PostsJsonAndRawBodiesExactly) {
    HttpClient client;
    auto json = client.post_json(url("/echo"), R"({"board_id":"b1","source":"board_panel"})");
    ASSERT_TRUE(json) << json.error();
    EXPECT_EQ(json->body, R"({"board_id":"b1","source":"board_panel"})");

    // A screenshot-sized body with NUL bytes, sent without waiting for "100 Continue".
    const std::string raw = std::string("\x89PNG\r\n\x1a\n\0\0", 10) + std::string(1'500'000, '\x01');
    auto posted = client.post(url("/echo"), raw, {{"Content-Type", "image/png"}});
    ASSERT_TRUE(posted) << posted.error();
    EXPECT_EQ(posted->body, raw);

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[1].header("Content-Type"), "image/png");
    EXPECT_EQ(requests[1].body, raw);
    EXPECT_FALSE(requests[1].headers.contains("Expect"));
}

TEST_F(HttpClientTest, AnAnswerSlowerThanTheTimeoutIsATransportError) {
    // A zero limit still limits: curl alone would read it as "wait for ever".
    for (auto limit : {200ms, 0ms}) {
        SCOPED_TRACE(limit.count());
        HttpClient client(HttpOptions{.total_timeout = limit});
        auto response = client.get(url("/held"));
        ASSERT_FALSE(response);
        EXPECT_NE(response.error().find("Timeout was reached"), std::string::npos) << response.error();
    }
    held.release();
}

TEST_F(HttpClientTest, RefusesARedirectOverPlainHttp) {
    HttpClient client;
    auto redirected = client.get(url("/redirect/1"));
    ASSERT_FALSE(redirected);
    EXPECT_EQ(redirected.error(), "redirect to " + url("/redirect/0") + " refused: only https redirects are followed");
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(HttpClientTest, RefusesSchemesOtherThanHttpAlsoOnRedirect) {
    HttpClient client;
    auto redirected = client.get(url("/to-ftp"));
    ASSERT_FALSE(redirected);
    EXPECT_NE(redirected.error().find("ftp"), std::string::npos) << redirected.error();

    for (const std::string& target : {"ftp://127.0.0.1:" + std::to_string(server.port()) + "/",
                                      std::string("file:///etc/hostname"), std::string("gopher://127.0.0.1/")}) {
        SCOPED_TRACE(target);
        auto response = client.get(target);
        ASSERT_FALSE(response);
        EXPECT_NE(response.error().find("Unsupported protocol"), std::string::npos) << response.error();
    }
    EXPECT_EQ(server.requests().size(), 1u);  // only the redirecting request reached a server
}

TEST_F(HttpClientTest, CapsTheBodyAtTheLimit) {
    HttpClient strict(HttpOptions{.max_body_bytes = 1000});
    auto exact = strict.get(url("/bytes/1000"));
    ASSERT_TRUE(exact) << exact.error();
    EXPECT_EQ(exact->body.size(), 1000u);
    EXPECT_FALSE(exact->truncated);

    auto over = strict.get(url("/bytes/1001"));
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), "response body exceeds the limit of 1000 bytes");

    HttpClient truncating(HttpOptions{.max_body_bytes = 1000, .truncate_at_limit = true});
    auto cut = truncating.get(url("/bytes/300000"));
    ASSERT_TRUE(cut) << cut.error();
    EXPECT_EQ(cut->status, 200);
    EXPECT_EQ(cut->body.size(), 1000u);
    EXPECT_TRUE(cut->truncated);
}

// A bound socket that does not listen: connecting to its port is refused at once.
class RefusingPort {
public:
    RefusingPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~RefusingPort() { ::close(fd_); }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

TEST(HttpClientErrors, ConnectionRefusedNamesTheCauseWithoutCredentials) {
    RefusingPort refusing;
    ASSERT_NE(refusing.port(), 0);
    HttpClient client;
    auto response = client.get("http://board:s3cret-token@127.0.0.1:" + std::to_string(refusing.port()) + "/x");
    ASSERT_FALSE(response);
    EXPECT_NE(response.error().find("Couldn't connect to server"), std::string::npos) << response.error();
    EXPECT_EQ(response.error().find("s3cret-token"), std::string::npos) << response.error();

    // curl's own text for a malformed URL may quote parts of it.
    auto malformed = client.get("http://board:s3cret-token@[127.0.0.1/x");
    ASSERT_FALSE(malformed);
    EXPECT_EQ(malformed.error().find("s3cret-token"), std::string::npos) << malformed.error();
}

TEST(HttpClientErrors, ResponseUrlDropsCredentials) {
    FakeServer server;
    server.get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    server.start();
    HttpClient client;
    auto response = client.get("http://board:s3cret@127.0.0.1:" + std::to_string(server.port()) + "/");
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->url, server.base_url() + "/");
}

TEST(HttpClientTls, TrustsTheTestAuthorityOnlyWhenGivenIt) {
    auto certificate = fakes::make_test_certificate();
    FakeServer server(certificate);
    server.get("/secure",
               [](const httplib::Request&, httplib::Response& res) { res.set_content("sealed", "text/plain"); });
    server.start();
    const auto folder = std::filesystem::path(KORVANE_BINARY_DIR) / "test-tmp" / "http-tls";
    const auto ca = certificate.write_certificate(folder);

    HttpClient trusting(HttpOptions{.ca_bundle_path = ca.string()});
    auto response = trusting.get(server.base_url() + "/secure");
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, "sealed");

    HttpClient system_store;
    auto refused = system_store.get(server.base_url() + "/secure");
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("certificate"), std::string::npos) << refused.error();
}

// Answers in flight at once draw on one budget: while one holds most of it, another that needs
// more fails with the budget's message, and the first completes. Its bytes come back after it.
TEST(HttpSharedBudget, AnswersInFlightShareOneBudget) {
    constexpr std::size_t kFirstPart = 600'000, kWhole = 700'000;
    FakeServer server;
    fakes::Gate& gate = server.new_gate();
    server.get("/large", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(kWhole, "application/octet-stream",
                                 [&](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     if (offset == 0) {
                                         const std::string part(kFirstPart, 'a');
                                         if (!sink.write(part.data(), part.size())) return false;
                                         gate.hold();
                                         return true;
                                     }
                                     const std::string rest(kWhole - offset, 'b');
                                     return sink.write(rest.data(), rest.size());
                                 });
    });
    server.start();
    auto budget = std::make_shared<ByteBudget>(1'000'000);
    HttpClient client(HttpOptions{.shared_body_budget = budget});
    auto first = std::async(std::launch::async, [&] { return client.get(server.base_url() + "/large"); });
    ASSERT_TRUE(gate.wait_for_holders(1));
    // The first answer's part has arrived once the budget holds it.
    for (int i = 0; i < 2000 && budget->in_use() < kFirstPart; ++i) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(budget->in_use(), kFirstPart);
    auto second = client.get(server.base_url() + "/large");
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), "the answers in flight together exceed their memory budget of 1000000 bytes");
    gate.release();
    auto whole = first.get();
    ASSERT_TRUE(whole) << whole.error();
    EXPECT_EQ(whole->body.size(), kWhole);
    EXPECT_EQ(budget->in_use(), 0u);
}

// A TLS origin that redirects: to its own paths, or to a plain-HTTP peer that records what reaches it.
class HttpRedirectTest : public ::testing::Test {
protected:
    void SetUp() override {
        plain.get("/landing",
                  [](const httplib::Request&, httplib::Response& res) { res.set_content("clear", "text/plain"); });
        plain.post("/landing",
                   [](const httplib::Request&, httplib::Response& res) { res.set_content("clear", "text/plain"); });
        plain.start();
        secure.get(R"(/redirect/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            int left = std::stoi(req.matches[1]);
            if (left == 0) return res.set_content("landed", "text/plain");
            res.set_redirect("/redirect/" + std::to_string(left - 1));
        });
        auto to_plain = [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            // Written as given, past the checks of newer cpp-httplib releases, which drop a value
            // that begins with a space: a hostile service sends what it likes.
            res.headers.emplace("Location", req.get_param_value("to"));
        };
        secure.get(R"(/to-plain/(\d+))", to_plain);
        secure.post(R"(/to-plain/(\d+))", to_plain);
        secure.start();
        ca = certificate.write_certificate(std::filesystem::path(KORVANE_BINARY_DIR) / "test-tmp" / "http-redirect");
    }

    fakes::TestCertificate certificate = fakes::make_test_certificate();
    FakeServer plain;
    FakeServer secure{certificate};
    std::filesystem::path ca;
};

TEST_F(HttpRedirectTest, FollowsAtMostFiveRedirectsWithinHttps) {
    HttpClient client(HttpOptions{.ca_bundle_path = ca.string()});
    auto five = client.get(secure.base_url() + "/redirect/5");
    ASSERT_TRUE(five) << five.error();
    EXPECT_EQ(five->status, 200);
    EXPECT_EQ(five->body, "landed");
    EXPECT_EQ(five->url, secure.base_url() + "/redirect/0");

    auto six = client.get(secure.base_url() + "/redirect/6");
    ASSERT_FALSE(six);
    EXPECT_NE(six.error().find("Maximum (5) redirects followed"), std::string::npos) << six.error();
}

// A redirect to plain HTTP would carry the request, a posted body with its credential included,
// in clear text.
TEST_F(HttpRedirectTest, ARedirectToPlainHttpIsRefusedBeforeAnythingIsSent) {
    const std::string landing = plain.base_url() + "/landing";
    const std::string with_password = "http://board:s3cret@127.0.0.1:" + std::to_string(plain.port()) + "/landing";
    struct Case {
        int status;
        HttpMethod method;
        std::string location;
    };
    HttpClient client(HttpOptions{.ca_bundle_path = ca.string()});
    for (const Case& c : {Case{307, HttpMethod::post, landing}, Case{308, HttpMethod::post, landing},
                          Case{302, HttpMethod::get, landing}, Case{301, HttpMethod::get, with_password}}) {
        SCOPED_TRACE(c.status);
        const std::string from = secure.base_url() + "/to-plain/" + std::to_string(c.status) +
                                 "?to=" + httplib::detail::encode_query_param(c.location);
        auto response = client.send(HttpRequest{c.method, from, {}, R"({"board_token":"t"})"});
        ASSERT_FALSE(response);
        EXPECT_EQ(response.error(), "redirect to " + landing + " refused: only https redirects are followed");
    }
    EXPECT_TRUE(plain.requests().empty());
    EXPECT_EQ(secure.requests().size(), 4u);
}

// Address shapes that URL parsers read differently. A redirect is judged on the very address the
// next request goes to: the other server, reachable under the name "localhost", receives nothing.
TEST_F(HttpRedirectTest, ARedirectThatParsersReadDifferentlyReachesNoOtherHost) {
    FakeServer other{certificate};
    other.post("/landing",
               [](const httplib::Request&, httplib::Response& res) { res.set_content("other", "text/plain"); });
    other.get("/landing",
              [](const httplib::Request&, httplib::Response& res) { res.set_content("other", "text/plain"); });
    other.start();
    secure.post("/landing",
                [](const httplib::Request&, httplib::Response& res) { res.set_content("own", "text/plain"); });
    const std::string own = secure.base_url();
    const std::string own_port = std::to_string(secure.port());
    const std::string elsewhere = "localhost:" + std::to_string(other.port());
    struct Case {
        const char* name;
        std::string location;
        std::optional<std::string> refusal;  // nothing: followed to the service's own /landing
    };
    const std::string within = "only redirects within " + own + " are followed";
    const std::string ambiguous = "the address can be read in more than one way";
    const Case cases[] = {
        {"a backslash before an @", own + "\\@" + elsewhere + "/landing", ambiguous},
        {"a backslash for the slashes", "https:\\\\" + elsewhere + "/landing", ambiguous},
        {"a backslash in the path", "/\\" + elsewhere + "/landing", ambiguous},
        {"an @ in the authority", own + "@" + elsewhere + "/landing", ambiguous},
        {"an @ in the path", own + "/landing?at=x@" + elsewhere, std::nullopt},
        {"an @ after another host", "https://" + elsewhere + "/@127.0.0.1:" + own_port + "/landing", within},
        {"a tab in the host", "https://local\thost:" + std::to_string(other.port()) + "/landing", ambiguous},
        {"a tab in the path", own + "/land\ting", ambiguous},
        {"percent-encoded dots", own + "/x/%2e%2E/landing", ambiguous},
        {"an IDN host",
         "https://l\xC3\xB6"
         "calhost:" +
             std::to_string(other.port()) + "/landing",
         ambiguous},
        {"an empty port", "https://127.0.0.1:/landing", within},
        {"a leading space", " https://" + elsewhere + "/landing", within},
        {"a scheme-relative address", "//" + elsewhere + "/landing", within},
        {"the service itself", own + "/landing", std::nullopt},
    };
    HttpClient guarded(HttpOptions{.ca_bundle_path = ca.string(), .same_origin_redirects = true});
    HttpClient open(HttpOptions{.ca_bundle_path = ca.string()});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string from = own + "/to-plain/307?to=" + httplib::detail::encode_query_param(c.location);
        auto response = guarded.send(HttpRequest{HttpMethod::post, from, {}, R"({"board_token":"t"})"});
        if (!c.refusal) {
            ASSERT_TRUE(response) << response.error();
            EXPECT_EQ(response->body, "own");
        } else {
            ASSERT_FALSE(response) << response->body;
            EXPECT_TRUE(response.error().starts_with("redirect to ")) << response.error();
            EXPECT_TRUE(response.error().ends_with(" refused: " + *c.refusal)) << response.error();
        }
        // A client that follows redirects to any https origin still refuses an ambiguous address.
        if (c.refusal == ambiguous) {
            auto unguarded = open.send(HttpRequest{HttpMethod::post, from, {}, R"({"board_token":"t"})"});
            ASSERT_FALSE(unguarded) << unguarded->body;
            EXPECT_TRUE(unguarded.error().ends_with(" refused: " + ambiguous)) << unguarded.error();
        }
    }
    EXPECT_TRUE(other.requests().empty());
}

// The fake weather service serves the documents a forecast needs and each of its faults.
TEST(FakeWeatherService, ServesTheThreeDocumentsAndItsFaults) {
    using fakes::WeatherDocument;
    using fakes::WeatherFault;
    fakes::FakeWeatherService weather;
    HttpClient client;

    auto points = client.get(weather.origin() + "/points/40.7128,-74.0060");
    ASSERT_TRUE(points) << points.error();
    auto points_json = nlohmann::json::parse(points->body);
    EXPECT_EQ(points_json["properties"]["forecast"], weather.forecast_url());
    EXPECT_EQ(points_json["properties"]["forecastHourly"], weather.hourly_url());
    auto forecast = nlohmann::json::parse(client.get(weather.forecast_url())->body);
    EXPECT_EQ(forecast["properties"]["periods"][0]["name"], "Tonight");
    EXPECT_EQ(forecast["properties"]["updateTime"], "2026-12-14T11:05:00+00:00");
    auto hourly = nlohmann::json::parse(client.get(weather.hourly_url())->body);
    EXPECT_EQ(hourly["properties"]["periods"][0]["temperature"], 45);

    struct Case {
        WeatherFault fault;
        long status;  // 0: a transport error
    };
    for (const Case& c : {Case{WeatherFault::not_found, 404}, Case{WeatherFault::server_error, 500},
                          Case{WeatherFault::unavailable_html, 503}, Case{WeatherFault::malformed_json, 200},
                          Case{WeatherFault::missing_fields, 200}, Case{WeatherFault::redirect_to_ftp, 0},
                          Case{WeatherFault::slow, 0}}) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        weather.set_fault(WeatherDocument::forecast, c.fault);
        // Only the held answer meets the short limit; the others must not, even on a busy machine.
        HttpClient impatient(HttpOptions{.total_timeout = c.fault == WeatherFault::slow ? 300ms : 20s});
        auto response = impatient.get(weather.forecast_url());
        if (c.status == 0) {
            EXPECT_FALSE(response);
            continue;
        }
        ASSERT_TRUE(response) << response.error();
        EXPECT_EQ(response->status, c.status);
        auto parsed = nlohmann::json::parse(response->body, nullptr, false);
        switch (c.fault) {
            case WeatherFault::unavailable_html:
                EXPECT_TRUE(parsed.is_discarded());
                EXPECT_GT(response->body.size(), 300u);
                break;
            case WeatherFault::malformed_json: EXPECT_TRUE(parsed.is_discarded()); break;
            case WeatherFault::missing_fields:
                EXPECT_FALSE(parsed["properties"].contains("updateTime"));
                EXPECT_TRUE(parsed["properties"].contains("periods"));
                break;
            default: EXPECT_EQ(parsed["status"], c.status);
        }
    }
    weather.slow_gate().release();
}

}  // namespace
}  // namespace korvane::platform
