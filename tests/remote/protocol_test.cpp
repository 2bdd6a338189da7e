/*
 * Checks the text that passes between a board and its remote service, in both directions, without
 * any network. The first tests build requests from a configuration and compare method, address,
 * headers, body and timeout literally, so a changed byte in the wire format fails. The next ones
 * feed answer bodies to the readers and check that unknown keys pass while missing, repeated or
 * mistyped ones are refused with a readable error. The last ones cover limits: the size of ids and
 * quoted texts, and the memory budget shared by answers being read at the same time. That budget
 * outlives a single test, so a test that takes from it has to give the same amount back.
 */
#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/document_forms.h"
#include "remote/protocol.h"

namespace korvane::remote {
namespace {
using namespace std::chrono_literals;
using nlohmann::json;
using platform::HttpHeader;
using platform::HttpMethod;

// The applied revision is the largest 64-bit unsigned value, so a request that passed it through a
// signed or floating type would show a different number in its address. The generation selects
// between the two sets of paths.
config::AppConfig board(std::string service_url, std::uint8_t generation = 1) {
    config::AppConfig c;
    c.remote_management.enabled = true;
    c.remote_management.service_url = std::move(service_url);
    c.remote_management.board_id = "board-1";
    c.remote_management.board_token = "secret-token";
    c.remote_management.applied_revision = 18446744073709551615ull;
    c.remote_management.protocol_version = generation;
    return c;
}

// Slashes go only from the end, so a path such as /base survives. The last check compares two
// whole requests whose configurations differ only in how the address is spelled, which shows that
// the builder trims for itself and does not rely on a tidy configuration.
TEST(OwnerProtocol, BaseAddressLosesSurroundingSpaceAndEveryTrailingSlash) {
    EXPECT_EQ(base_address(" https://owner.test/ "), "https://owner.test");
    EXPECT_EQ(base_address("https://owner.test///"), "https://owner.test");
    EXPECT_EQ(base_address("https://owner.test/base"), "https://owner.test/base");
    EXPECT_EQ(config_poll_request(board(" https://owner.test/ ")), config_poll_request(board("https://owner.test")));
}

TEST(OwnerProtocol, EveryRequestIsBuiltWithItsMethodPathHeadersAndTimeout) {
    const HttpHeader auth{"Authorization", "Bearer secret-token"};
    const HttpHeader json_type{"Content-Type", "application/json"};
    const std::string base = "https://owner.test";
    // The address ends in a slash and a space here, so each row built from v1 also proves that no
    // double slash or blank reaches the final address.
    const auto v1 = board(base + "/ ", 1);
    const auto v2 = board(base, 2);
    config::AppConfig fresh = v1;
    fresh.remote_management.board_id.clear();
    fresh.remote_management.board_token.clear();
    // An empty token and a blank one differ: with the empty one the Authorization header is left
    // out, while a single space counts as a token and yields "Bearer" followed by two spaces.
    config::AppConfig blank_token = v1;
    blank_token.remote_management.board_token = " ";

    struct Case {
        const char* name;
        OwnerRequest built;
        HttpMethod method;
        std::string url;
        std::vector<HttpHeader> headers;
        std::chrono::milliseconds timeout;
    };
    // Headers are compared as an ordered list, and the order is not uniform: pairing puts
    // Content-Type before Authorization, sync the other way round. Upload and rotation use the v2
    // paths even for a first-generation board. Ids are percent-encoded byte by byte in UTF-8, so é
    // becomes %C3%A9 and a space becomes %20, not a plus sign. Upload alone has 30 seconds instead
    // of 15.
    const Case cases[] = {
        {"pairing v1", pairing_request(v1), HttpMethod::post, base + "/api/fleet/pair/start", {json_type, auth}, 15s},
        {"pairing v2", pairing_request(v2), HttpMethod::post, base + "/api/v2/pair/start", {json_type, auth}, 15s},
        {"pairing unpaired",
         pairing_request(fresh),
         HttpMethod::post,
         base + "/api/fleet/pair/start",
         {json_type},
         15s},
        {"pairing blank token",
         pairing_request(blank_token),
         HttpMethod::post,
         base + "/api/fleet/pair/start",
         {json_type, {"Authorization", "Bearer  "}},
         15s},
        {"poll v1",
         config_poll_request(v1),
         HttpMethod::get,
         base + "/api/fleet/board/config?revision=18446744073709551615&app_version=0.7.2&platform=" +
             std::string(platform_name()),
         {auth},
         15s},
        {"sync v2", sync_request(v2, {}), HttpMethod::post, base + "/api/v2/device/sync", {auth, json_type}, 15s},
        {"upload",
         screenshot_upload_request(v1, "a&b c", "PNG"),
         HttpMethod::post,
         base + "/api/v2/device/screenshots?command_id=a%26b%20c",
         {auth, {"Content-Type", "image/png"}},
         30s},
        {"rotation",
         credential_rotation_request(v1, "id/1?=é"),
         HttpMethod::post,
         base + "/api/v2/device/credentials/rotate?command_id=id%2F1%3F%3D%C3%A9",
         {auth},
         15s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.built.method, c.method);
        EXPECT_EQ(c.built.url, c.url);
        EXPECT_EQ(c.built.headers, c.headers);
        EXPECT_EQ(c.built.timeout, c.timeout);
    }
    // The picture is sent as the raw body, with the command id only in the address; rotation and
    // poll carry everything in the address and headers, so their bodies stay empty.
    EXPECT_EQ(screenshot_upload_request(v1, "x", "PNG").body, "PNG");
    EXPECT_EQ(credential_rotation_request(v1, "x").body, "");
    EXPECT_EQ(config_poll_request(v1).body, "");
}

TEST(OwnerProtocol, PairingAndSyncBodiesCarryEveryFieldInKeyOrder) {
    auto c = board("https://owner.test", 2);
    c.remote_management.display_name = "Hall";
    const std::string pairing = pairing_request(c).body;
    // Only the two ends of the body are compared as text, since the configuration in between is
    // long; the parse below covers that middle part. Keys come out alphabetically, which is how
    // nlohmann's default object type stores them.
    EXPECT_TRUE(pairing.starts_with(R"({"app_version":"0.7.2","board_id":"board-1","config":{)")) << pairing;
    EXPECT_TRUE(pairing.ends_with(R"(},"display_name":"Hall","platform":")" + std::string(platform_name()) + "\"}"));
    EXPECT_EQ(json::parse(pairing)["config"], config::document_to_json(c));

    const std::string health = R"("health":{"app_version":"0.7.2","last_error":"","platform":")" +
                               std::string(platform_name()) + R"(","uptime_seconds":0})";
    // A default request still writes each key: absent optionals become null and an empty list
    // becomes [], so the service can tell "nothing to report" from a key that was forgotten.
    EXPECT_EQ(sync_request_json({}), R"({"applied_revision":0,"bootstrap_config":null,"command_results":[],)" + health +
                                         R"(,"rejected_revision":null,"rejection_reason":""})");
    // The bootstrap object is given as b, a and must come out as a, b, while the command results
    // c1, c0 must keep their order: object keys are sorted, array elements are not. The largest
    // revision has to appear with all its digits.
    V2SyncRequest full{
        7, json{{"b", 1}, {"a", 2}}, {{"c1", true, "done"}, {"c0", false, "no"}}, 18446744073709551615ull, "bad"};
    EXPECT_EQ(
        sync_request_json(full),
        R"({"applied_revision":7,"bootstrap_config":{"a":2,"b":1},"command_results":[{"id":"c1","result":"done","success":true},{"id":"c0","result":"no","success":false}],)" +
            health + R"(,"rejected_revision":18446744073709551615,"rejection_reason":"bad"})");
}

TEST(OwnerProtocol, PairingAnswersAreReadStrictly) {
    // Both accepted spellings must give this same result. The first body also has an unknown key
    // x, which is ignored, so the service can add fields without breaking boards.
    const PairingResult expected{"b", "t", "CODE", "soon"};
    EXPECT_EQ(
        read_pairing_result(R"({"board_id":"b","board_token":"t","pairing_code":"CODE","expires_at":"soon","x":1})"),
        expected);
    // device_id and device_token are read as aliases of board_id and board_token.
    EXPECT_EQ(read_pairing_result(R"({"device_id":"b","device_token":"t","pairing_code":"CODE","expires_at":"soon"})"),
              expected);
    struct Bad {
        const char* body;
        const char* names;
    };
    // An alias next to its main name counts as a repeat, as the first row shows, and is reported
    // under the main name. Without that rule the order of keys would decide which identity the
    // board takes on.
    const Bad bad[] = {
        {R"({"board_id":"b","device_id":"b","board_token":"t","pairing_code":"C","expires_at":"s"})",
         "duplicate field `board_id`"},
        {R"({"board_id":"b","board_id":"c","board_token":"t","pairing_code":"C","expires_at":"s"})",
         "duplicate field `board_id`"},
        {R"({"board_id":"b","board_token":"t","expires_at":"s"})", "missing field `pairing_code`"},
        {R"({"board_id":"b","board_token":"t","pairing_code":"C"})", "missing field `expires_at`"},
        {R"({"board_id":5,"board_token":"t","pairing_code":"C","expires_at":"s"})", "expected a string for `board_id`"},
        {R"(["board_id"])", "expected PairingResult as a JSON object"},
        {"", "parse error at line 1, column 1"},
        {R"({"board_id":"b",)", "parse error"},
    };
    for (const auto& b : bad) {
        // Success is ruled out with ASSERT before error() is touched, because a result that holds
        // a value has no error to read.
        auto read = read_pairing_result(b.body);
        ASSERT_FALSE(read) << b.body;
        EXPECT_TRUE(read.error().starts_with("Failed to read JSON: ")) << read.error();
        EXPECT_NE(read.error().find(b.names), std::string::npos) << read.error();
    }
}

TEST(OwnerProtocol, SyncAnswersAreReadStrictly) {
    // Both keys are optional, and a null config means the same as none. A null commands list is
    // not treated that way: it is among the refused bodies further down.
    for (const char* none : {"{}", R"({"config":null,"commands":[]})", R"({"other":[1,2]})"}) {
        auto read = read_sync_response(none);
        ASSERT_TRUE(read) << none << read.error();
        EXPECT_FALSE(read->config);
        EXPECT_TRUE(read->commands.empty());
    }
    auto full = read_sync_response(
        R"({"config":{"revision":18446744073709551615,"value":{"ticker_text":"a","ticker_text":"b"}},"commands":[{"id":"1","command":"refresh_data"},{"command":" x","id":"2"}]})");
    ASSERT_TRUE(full) << full.error();
    ASSERT_TRUE(full->config);
    EXPECT_EQ(full->config->revision, 18446744073709551615ull);
    // Keys given twice inside the configuration itself are the configuration reader's matter.
    EXPECT_EQ(full->config->value, (json{{"ticker_text", "b"}}));
    // Command texts arrive untouched, so " x" keeps its leading space, and the order of id and
    // command inside an entry does not matter.
    EXPECT_EQ(full->commands, (std::vector<RemoteCommand>{{"1", "refresh_data"}, {"2", " x"}}));

    // The revision must be a whole number that fits 64 unsigned bits: -1, 1.5, the string "1" and
    // 18446744073709551616, one past the maximum, are all refused. One faulty command refuses the
    // whole answer; the sound parts are not handed on.
    const char* bad[] = {
        "",
        R"({"commands":null})",
        R"({"commands":{}})",
        R"({"commands":[{"id":"1"}]})",
        R"({"commands":[{"id":1,"command":"x"}]})",
        R"({"commands":[{"id":"1","id":"2","command":"x"}]})",
        R"({"config":{"value":{}}})",
        R"({"config":{"revision":1}})",
        R"({"config":"text"})",
        R"({"config":{"revision":-1,"value":{}}})",
        R"({"config":{"revision":1.5,"value":{}}})",
        R"({"config":{"revision":"1","value":{}}})",
        R"({"config":{"revision":18446744073709551616,"value":{}}})",
        R"({"config":{"revision":1,"revision":2,"value":{}}})",
        R"({"commands":[],"commands":[]})",
    };
    // Deep nesting is read and refused without exhausting the stack.
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    // The nesting stands where a number belongs, so this body is wrong in type as well as in
    // depth. Only the common error prefix is checked for it.
    const std::string deep_revision = R"({"config":{"revision":)" + deep + R"(,"value":{}}})";
    std::vector<std::string> bodies(std::begin(bad), std::end(bad));
    bodies.push_back(deep_revision);
    for (const auto& body : bodies) {
        auto read = read_sync_response(body);
        // The nested body is about 400,000 characters long, so a failure prints just its first 80.
        ASSERT_FALSE(read) << body.substr(0, 80);
        EXPECT_TRUE(read.error().starts_with("Failed to read JSON: ")) << read.error();
    }
    // Also inside the configuration: the answer is refused before any of it is built.
    auto deep_value = read_sync_response(R"({"config":{"revision":1,"value":)" + deep + "}}");
    ASSERT_FALSE(deep_value);
    // The column follows from the limit. The text before the nesting is 32 characters long and
    // opens two objects, so 62 brackets reach level 64 and the 63rd is one too many: 32 + 63 = 95.
    // A change to the limit or to the prefix moves this number.
    EXPECT_EQ(deep_value.error(), "Failed to read JSON: nesting deeper than 64 levels at line 1, column 95");
}

TEST(OwnerProtocol, SmallAnswersNeedTheirOneKey) {
    // This answer needs both of its keys, unlike the sync answer, where config may be missing. A
    // repeated config is refused rather than letting the last one win.
    auto v1 = read_remote_config_response(R"({"revision":3,"config":{"a":1}})");
    ASSERT_TRUE(v1);
    EXPECT_EQ(v1->revision, 3u);
    EXPECT_EQ(v1->config, (json{{"a", 1}}));
    EXPECT_FALSE(read_remote_config_response(R"({"config":{}})"));
    EXPECT_FALSE(read_remote_config_response(R"({"revision":3})"));
    EXPECT_FALSE(read_remote_config_response(R"({"revision":3,"config":1,"config":2})"));

    EXPECT_EQ(read_screenshot_upload_response(R"({"id":"s-1"})"), "s-1");
    EXPECT_FALSE(read_screenshot_upload_response(R"({"screenshot":"s-1"})"));
    EXPECT_EQ(read_credential_rotation_response(R"({"board_token":"n"})"), "n");
    // No alias here.
    EXPECT_FALSE(read_credential_rotation_response(R"({"device_token":"n"})"));
}

}  // namespace
}  // namespace korvane::remote

namespace korvane::remote {
namespace {

// An id that goes into a request's address is refused, by its size, past the limit.
TEST(OwnerProtocol, ALongCommandIdIsRefusedByItsSize) {
    // An empty optional means the id is accepted, and the limit itself is still allowed. The
    // refusal names the size and not the id, so an oversized id does not end up in a log or
    // message.
    EXPECT_EQ(command_id_refusal(std::string(kMaxCommandIdBytes, 'x')), std::nullopt);
    EXPECT_EQ(command_id_refusal(std::string(1'000'000, 'x')),
              "command id of 1000000 bytes refused: at most 1024 bytes are accepted");
}

// Texts from an answer are cut at a character, with an ellipsis; short ones stay as they are,
// and bytes that are not UTF-8 become U+FFFD.
TEST(OwnerProtocol, QuotedTextsAreCutAtACharacter) {
    EXPECT_EQ(quoted_text("short"), "short");
    EXPECT_EQ(quoted_text(std::string(kMaxQuotedChars, 'a')), std::string(kMaxQuotedChars, 'a'));
    // The ellipsis comes on top of the limit: a text one character too long keeps kMaxQuotedChars
    // characters and then gains the mark.
    EXPECT_EQ(quoted_text(std::string(kMaxQuotedChars + 1, 'a')), std::string(kMaxQuotedChars, 'a') + "\u2026");
    std::string hebrew;
    for (std::size_t i = 0; i < kMaxQuotedChars + 5; ++i) hebrew += "\u05D0";
    const std::string cut = quoted_text(hebrew);
    // The limit counts characters, not bytes. An alef takes two bytes in UTF-8, so the kept part
    // is 2 * kMaxQuotedChars bytes; a cut by bytes would keep half as many letters.
    EXPECT_EQ(cut, hebrew.substr(0, 2 * kMaxQuotedChars) + "\u2026");
    EXPECT_EQ(quoted_text("a\xFF"), "a\uFFFD");
}

}  // namespace
}  // namespace korvane::remote

namespace korvane::remote {
namespace {

// A small answer holds little of the budget that the answers in flight share, however many
// are read side by side; a large one is possible, but only its real bytes count.
TEST(OwnerProtocol, SmallAnswersReadSideBySideAreNeverRefusedByTheSharedBudget) {
    constexpr int kReaders = 6;
    constexpr int kReads = 3000;
    // Refusals are counted and checked once after the join, so a broken budget gives one failure
    // with a total instead of up to 18,000 separate ones.
    std::atomic<int> refused{0};
    std::atomic<int> ready{0};
    std::vector<std::thread> readers;
    readers.reserve(kReaders);
    for (int r = 0; r < kReaders; ++r) {
        readers.emplace_back([&] {
            // Each thread reports in and then waits for the others, so the reads really overlap.
            // Without this the first thread could be finished before the last one starts, and the
            // shared budget would see little contention.
            ++ready;
            while (ready.load() < kReaders) std::this_thread::yield();
            for (int i = 0; i < kReads; ++i)
                if (read_screenshot_upload_response(R"({"id":"shot"})") != "shot") ++refused;
        });
    }
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(refused.load(), 0);
    // Each read has to return what it took; a leak of even one byte per read would show here.
    EXPECT_EQ(answers_budget()->in_use(), 0u);
}

// The tree that an answer becomes draws on the shared budget as it grows: with little left, a
// short answer of many small values is refused by the budget, while one small answer passes.
TEST(OwnerProtocol, AnAnswersTreeCountsAgainstTheSharedBudget) {
    auto budget = answers_budget();
    // The text of the wide answer is about 200,000 bytes and would fit into these 512 KiB. Its
    // 100,001 array elements do not fit once each needs more than about five bytes as a tree node,
    // so the growing tree is what runs out.
    constexpr std::size_t kLeft = 512 * 1024;
    const std::size_t held = budget->total() - kLeft;
    ASSERT_TRUE(budget->take(held));
    std::string many = R"({"id":"x","extra":[)";
    for (int i = 0; i < 100'000; ++i) many += "0,";
    many += "0]}";
    const auto wide = read_screenshot_upload_response(many);
    const auto small = read_screenshot_upload_response(R"({"id":"shot"})");
    // Given back before the assertions, because a failing ASSERT leaves the test at once and would
    // keep almost the whole budget taken for the tests that follow. Both reads have to come before
    // this line.
    budget->give(held);
    ASSERT_FALSE(wide);
    EXPECT_EQ(wide.error(),
              "Failed to read JSON: the answers in flight together exceed their memory budget of "
              "201326592 bytes");
    EXPECT_EQ(small, "shot");
    EXPECT_EQ(budget->in_use(), 0u);
}

}  // namespace
}  // namespace korvane::remote

namespace korvane::remote {
namespace {

// Large answers read on workers side by side leave no memory held back from the system once they
// are done, even after an earlier large block made the allocator keep big ones in its own heaps.
TEST(OwnerProtocol, ALargeAnswersMemoryGoesBackToTheSystem) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizer's heap is not the allocator's";
#else
    { std::string earlier(32u << 20, 'e'); }
    // The board's first request to the service sets the allocator up; here, the first reading.
    answers_budget();
    const std::string answer = R"({"id":"shot","pad":")" + std::string(20u << 20, 'p') + "\"}";
    // fordblks is the number of bytes that the allocator holds free without having returned them
    // to the system. Taken after the answer is built, so the answer itself does not disturb the
    // difference.
    const std::size_t kept_before = mallinfo2().fordblks;
    std::vector<std::thread> workers;
    workers.reserve(4);
    for (int i = 0; i < 4; ++i)
        workers.emplace_back([&] {
            // Each worker reads its own copy of some 20 MiB. The copy is a temporary that is gone
            // at the end of this statement, so its memory is already free when
            // return_answer_memory() runs on the same thread.
            EXPECT_EQ(read_screenshot_upload_response(std::string(answer)), "shot");
            return_answer_memory();
        });
    for (auto& worker : workers) worker.join();
    const std::size_t kept_after = mallinfo2().fordblks;
    // The 8 MiB of slack absorbs small leftovers but is less than one 20 MiB answer, so even a
    // single block kept back fails the test. The subtraction in the message cannot wrap, as it is
    // printed only when the later figure is the larger one.
    EXPECT_LT(kept_after, kept_before + (8u << 20)) << "free but kept: " << kept_after - kept_before;
#endif
}

}  // namespace
}  // namespace korvane::remote
