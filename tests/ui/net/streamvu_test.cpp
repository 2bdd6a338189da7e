/*
 * Runs the two-step stream lookup against a local HTTP server: the id in the page address leads to
 * a link record, whose player id leads to a player record, from which the stream's address is
 * built or refused. Each case starts its own service with canned answers, so the recorded requests
 * belong to that case alone. The first test goes through the general entry point and compares
 * whole results; the second calls the resolver directly and compares only the start of the error
 * text.
 */
#include <gtest/gtest.h>

#include "fakes/fake_server.h"
#include "ui/video/resolve.h"

namespace korvane::ui {
namespace {

using config::WebEmbedKind;

// Must stay above kAddress, which is built from it: within one file such constants are initialised
// in the order they are written.
const std::string kPlayer = "3f2b8c1e-7d4a-4e96-b0a5-c81d2e9f6a47";
const std::string kAddress = "https://play.streamvu.test/player/?" + kPlayer;

// The defaults make {} a 200 with an empty body, which the failure table uses for a player answer
// that should not matter.
struct Answer {
    int status = 200;
    std::string body;
};

// A views service answering the link lookup with `link` and the player lookup with `player`.
class StreamVuService {
public:
    // The answers are captured by value because the handlers outlive the constructor's arguments.
    // Both routes are registered before the server starts, so no request can come before its
    // handler.
    StreamVuService(const Answer& link, const Answer& player) {
        server_.get("/links/(.*)", [link](const httplib::Request&, httplib::Response& res) {
            res.status = link.status;
            res.set_content(link.body, "application/json");
        });
        // Captures this to note the raw target, so the service must stay where it was built while
        // the server can still call the handler.
        server_.get("/players/(.*)", [this, player](const httplib::Request& req, httplib::Response& res) {
            player_target_ = req.target;
            res.status = player.status;
            res.set_content(player.body, "application/json");
        });
        server_.start();
    }
    StreamLookups lookups() const {
        StreamLookups l;
        // Sends the lookup to this server; the other settings keep their defaults.
        l.streamvu_origin = server_.base_url();
        return l;
    }
    std::vector<fakes::RecordedRequest> requests() const { return server_.requests(); }
    std::string player_target() const { return player_target_; }  // as sent, not decoded

private:
    // Declared before server_ so that it is destroyed after it: the server's handler writes to
    // this string.
    std::string player_target_;
    fakes::FakeServer server_;
};

// The space and the slash are there to show that the id is escaped before it goes into the next
// path; the extra field shows that unknown ones are ignored.
const Answer kLink{200, R"({"playeruuid":"pl 9/x","other":1})"};

// domain_json is raw JSON, not text to be quoted: "" leaves the field out, null writes a null, and
// a quoted pair of nothing writes an empty string. The other arguments are pasted in unescaped, so
// they must not hold quotes or backslashes.
std::string player(const std::string& usetoken, const std::string& server, const std::string& path,
                   const std::string& domain_json) {
    return R"({"usetoken":")" + usetoken + R"(","streamserver":")" + server + R"(","pathstream":")" + path + "\"" +
           (domain_json.empty() ? "" : R"(,"svucdnadomain":)" + domain_json) + "}";
}

TEST(StreamVu, ResolvesThroughBothLookups) {
    struct Case {
        const char* name;
        Answer player;
        Result<std::string> expected;
    };
    const Case cases[] = {
        {"complete address", {200, player("no", "other", "HTTPS://cdn.test/a.m3u8", "")}, "HTTPS://cdn.test/a.m3u8"},
        {"server path",
         {200, player("No", "SVUCDNA", "//live/a.m3u8", R"("edge.test")")},
         "https://edge.test/live/a.m3u8"},
        {"empty domain", {200, player("no", "svucdna", "a.m3u8", R"("")")}, "https:///a.m3u8"},
        {"positional record", {200, R"(["no","svucdna","/a.m3u8","edge.test"])"}, "https://edge.test/a.m3u8"},
        {"token first",
         {200, player("YES", "svucdna", "https://cdn.test/a.m3u8", "")},
         fail("tokenized StreamVu HLS is not supported for native playback")},
        {"null domain", {200, player("no", "svucdna", "a", "null")}, fail("missing svucdnadomain")},
        {"absent domain", {200, player("no", "svucdna", "a", "")}, fail("missing svucdnadomain")},
        {"other server", {200, player("no", "wowza", "a", "")}, fail("unsupported StreamVu streamserver 'wowza'")},
        {"missing field",
         {200, R"({"streamserver":"svucdna","pathstream":"a"})"},
         fail("player JSON parse failed: missing field `usetoken`")},
        {"duplicate field",
         {200, R"({"usetoken":"no","usetoken":"yes","streamserver":"s","pathstream":"a"})"},
         fail("player JSON parse failed: duplicate field `usetoken`")},
    };
    for (const auto& c : cases) {
        StreamVuService service(kLink, c.player);
        EXPECT_EQ(resolve_inline_stream_url(kAddress, WebEmbedKind::streamvu_direct_hls, service.lookups()), c.expected)
            << c.name;
        const auto requests = service.requests();
        // The refused cases make both requests too, since their errors come from the player
        // record. The assertion also guards the indexing below.
        ASSERT_EQ(requests.size(), 2u) << c.name;
        EXPECT_EQ(requests[0].path, "/links/" + kPlayer + ".json");
        // The raw target is compared because decoding would turn %2F back into a slash and hide
        // whether the id was escaped.
        EXPECT_EQ(service.player_target(), "/players/pl%209%2Fx.json");  // one path segment
    }
}

TEST(StreamVu, LookupFailures) {
    struct Case {
        const char* name;
        // When the link step fails, the player answer is an empty 200: a resolver that went on
        // regardless would report a player error and miss the expected prefix.
        Answer link, player;
        std::string prefix;  // the client's or reader's own text follows
    };
    const Case cases[] = {
        {"link status", {404, "{}"}, {}, "link lookup failed: HTTP status 404"},
        {"link malformed", {200, "{\"playeruuid\":"}, {}, "link JSON parse failed: invalid JSON"},
        {"link wrong type", {200, R"({"playeruuid":7})"}, {}, "link JSON parse failed: invalid type"},
        {"player status", kLink, {500, "oops"}, "player lookup failed: HTTP status 500"},
        {"player malformed", kLink, {200, "not json"}, "player JSON parse failed: invalid JSON"},
        {"player not a record",
         kLink,
         {200, "\"x\""},
         "player JSON parse failed: invalid type: string \"x\", expected struct StreamVuPlayerNative"},
    };
    for (const auto& c : cases) {
        StreamVuService service(c.link, c.player);
        auto got = resolve_streamvu_hls_native(kAddress, service.lookups());
        ASSERT_FALSE(got) << c.name;
        EXPECT_TRUE(got.error().starts_with(c.prefix)) << c.name << ": " << got.error();
    }
    // Nothing answering at all.
    StreamLookups closed;
    // A connection that cannot be made is reported under the same prefix as a bad status from the
    // link lookup.
    closed.streamvu_origin = "http://127.0.0.1:9";
    auto got = resolve_streamvu_hls_native(kAddress, closed);
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().starts_with("link lookup failed: ")) << got.error();
}

}  // namespace
}  // namespace korvane::ui
