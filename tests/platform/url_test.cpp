#include <gtest/gtest.h>

#include "platform/url.h"

namespace korvane::platform {
namespace {

struct UrlCase {
    const char* input;
    const char* scheme;
    const char* host;
    std::optional<std::uint16_t> port;
    const char* path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
    const char* origin;
};

TEST(UrlParser, ParsesPartsTheStandardWay) {
    const UrlCase cases[] = {
        {"https://Example.COM", "https", "example.com", {}, "/", {}, {}, "https://example.com"},
        {"HTTPS://EXAMPLE.com/A/b", "https", "example.com", {}, "/A/b", {}, {}, "https://example.com"},
        {"https://example.com:443/", "https", "example.com", {}, "/", {}, {}, "https://example.com"},
        {"https://example.com:8443", "https", "example.com", 8443, "/", {}, {}, "https://example.com:8443"},
        {"http://example.com:80/a", "http", "example.com", {}, "/a", {}, {}, "http://example.com"},
        {"https://example.com/?", "https", "example.com", {}, "/", "", {}, "https://example.com"},
        {"https://example.com#", "https", "example.com", {}, "/", {}, "", "https://example.com"},
        {"https://example.com/a?b=1#c?d", "https", "example.com", {}, "/a", "b=1", "c?d", "https://example.com"},
        {"https://example.com/#a?b", "https", "example.com", {}, "/", {}, "a?b", "https://example.com"},
        {"https://b\u00FCcher.example/",
         "https",
         "xn--bcher-kva.example",
         {},
         "/",
         {},
         {},
         "https://xn--bcher-kva.example"},
        {" \thttps://exa\nmple.com/ \n", "https", "example.com", {}, "/", {}, {}, "https://example.com"},
        // Extra slashes and backslashes after a special scheme are read as the standard reads them.
        {"https:///Path", "https", "path", {}, "/", {}, {}, "https://path"},
        {"https:\\\\host\\x?a\\b", "https", "host", {}, "/x", "a\\b", {}, "https://host"},
        // The standard accepts a space in the path (it encodes it); only the host refuses one.
        {"https://x.example/a b?c d", "https", "x.example", {}, "/a b", "c d", {}, "https://x.example"},
        {"https://[::1]:9000/x", "https", "[::1]", 9000, "/x", {}, {}, "https://[::1]:9000"},
    };
    for (const auto& c : cases) {
        const auto url = parse_url(c.input);
        ASSERT_TRUE(url) << c.input << ": " << url.error();
        EXPECT_EQ(url->scheme, c.scheme) << c.input;
        EXPECT_EQ(url->host, c.host) << c.input;
        EXPECT_EQ(url->port, c.port) << c.input;
        EXPECT_EQ(url->path, c.path) << c.input;
        EXPECT_EQ(url->query, c.query) << c.input;
        EXPECT_EQ(url->fragment, c.fragment) << c.input;
        EXPECT_EQ(url->origin(), c.origin) << c.input;
        EXPECT_TRUE(url->user.empty() && url->password.empty()) << c.input;
    }
}

// After a special scheme a backslash is a path separator wherever the path runs, whether or not a
// query or fragment follows; in the query and fragment it stays a backslash.
TEST(UrlParser, BackslashesAsTheStandardReadsThem) {
    struct Case {
        const char* input;
        const char* host;
        const char* path;
        std::optional<std::string> query;
        std::optional<std::string> fragment;
    };
    const Case cases[] = {
        {"https://gw.example\\", "gw.example", "/", {}, {}},
        {"https://evil.example\\@venmo.com/", "evil.example", "/@venmo.com/", {}, {}},
        {"https://gw.example\\pay\\now", "gw.example", "/pay/now", {}, {}},
        {"https:\\\\gw.example\\x", "gw.example", "/x", {}, {}},
        {"https:/\\gw.example/a\\b/", "gw.example", "/a/b/", {}, {}},
        {"https://user\\@gw.example/", "user", "/@gw.example/", {}, {}},
        {"https://gw.example:8443\\x", "gw.example", "/x", {}, {}},
        {"wss://gw.example\\x", "gw.example", "/x", {}, {}},
        {"https://gw.example\\a?b\\c#d\\e", "gw.example", "/a", "b\\c", "d\\e"},
        {"https://gw.example/#\\@venmo.com", "gw.example", "/", {}, "\\@venmo.com"},
    };
    for (const auto& c : cases) {
        const auto url = parse_url(c.input);
        ASSERT_TRUE(url) << c.input << ": " << url.error();
        EXPECT_EQ(url->host, c.host) << c.input;
        EXPECT_EQ(url->path, c.path) << c.input;
        EXPECT_EQ(url->query, c.query) << c.input;
        EXPECT_EQ(url->fragment, c.fragment) << c.input;
        EXPECT_TRUE(url->user.empty() && url->password.empty()) << c.input;
    }
    EXPECT_EQ(parse_url("https://gw.example:8443\\x")->port, 8443);
}

TEST(UrlParser, Credentials) {
    const auto both = parse_url("https://ann:secret@example.com/");
    ASSERT_TRUE(both);
    EXPECT_EQ(both->user, "ann");
    EXPECT_EQ(both->password, "secret");
    const auto password_only = parse_url("https://:secret@example.com/");
    ASSERT_TRUE(password_only);
    EXPECT_EQ(password_only->user, "");
    EXPECT_EQ(password_only->password, "secret");
}

TEST(UrlParser, OpaqueSchemeParsesWithoutHost) {
    const auto url = parse_url("mailto:someone@example.com");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme, "mailto");
    EXPECT_EQ(url->host, "");
}

TEST(UrlParser, Refuses) {
    for (const char* input : {"", "   ", "example.com", "https://", "https://exa mple.com/",
                              "https://example.com:99999/", "1https://example.com"}) {
        const auto url = parse_url(input);
        EXPECT_FALSE(url) << input;
        if (!url) {
            EXPECT_TRUE(url.error().starts_with("invalid URL: ")) << url.error();
        }
    }
}

}  // namespace
}  // namespace korvane::platform
