// Every reader of JSON that comes from another service refuses nesting past 64 levels before it
// builds anything, and reads a document of 64 levels as it would any other.

#include <gtest/gtest.h>

#include <functional>

#include "app/zip_lookup.h"
#include "fakes/fake_server.h"
#include "remote/protocol.h"
#include "ui/video/resolve.h"

namespace korvane::app {
namespace {

std::string nested(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

TEST(OutsideJson, EveryReaderRefusesNestingPastSixtyFour) {
    std::string streamvu_body;
    fakes::FakeServer streamvu;
    streamvu.get("/links/(.*)", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(streamvu_body, "application/json");
    });
    streamvu.start();

    using Reader = std::function<std::string(const std::string&)>;
    auto error_of = [](const auto& result) { return result ? std::string() : std::string(result.error()); };
    const std::pair<const char*, Reader> readers[] = {
        {"owner sync", [&](const std::string& body) { return error_of(remote::read_sync_response(body)); }},
        {"owner pairing", [&](const std::string& body) { return error_of(remote::read_pairing_result(body)); }},
        {"zip", [&](const std::string& body) { return error_of(parse_zip_answer("11213", body)); }},
        {"stream lookup",
         [&](const std::string& body) {
             streamvu_body = body;
             ui::StreamLookups lookups;
             lookups.streamvu_origin = streamvu.base_url();
             return error_of(ui::resolve_streamvu_hls_native(
                 "https://play.streamvu.test/player/?3f2b8c1e-7d4a-4e96-b0a5-c81d2e9f6a47", lookups));
         }},
    };
    const std::string too_deep = "nesting deeper than 64 levels at line 1, column 65";
    for (const auto& [name, read] : readers) {
        SCOPED_TRACE(name);
        const std::string refused = read(nested(65));
        EXPECT_NE(refused.find(too_deep), std::string::npos) << refused;
        const std::string read_through = read(nested(64));
        EXPECT_FALSE(read_through.empty());
        EXPECT_EQ(read_through.find("nesting"), std::string::npos) << read_through;
    }
}

}  // namespace
}  // namespace korvane::app
