/*
 * Checks what happens to a configuration sent by the remote service before the board adopts it.
 * Decoding comes first: the JSON must be readable and pass validation, and the outcome is a
 * normalized configuration with its revision or an error text. Merging then settles the remote
 * management section, where the board's own values win except in one narrowly defined move to
 * protocol version 2. The tests call the two steps separately, each with its own data.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "config/document_forms.h"
#include "remote/received_config.h"

namespace korvane::remote {
namespace {
using nlohmann::json;

TEST(ReceivedConfig, OnlyAReadableValidDocumentIsAccepted) {
    config::AppConfig sent;
    sent.ticker_text = "from the owner";
    auto accepted = decode_remote_config(9, config::document_to_json(sent));
    ASSERT_TRUE(accepted) << accepted.error();
    EXPECT_EQ(accepted->revision, 9u);
    EXPECT_EQ(accepted->config.ticker_text, "from the owner");
    // Normalized on the way in.
    EXPECT_EQ(accepted->config.config_revision, 2u);

    // These are sound JSON values but not objects. The parentheses matter: nlohmann takes braces
    // around a value as an array in many cases.
    for (const json& not_object : {json("text"), json::array(), json(nullptr)}) {
        auto refused = decode_remote_config(1, not_object);
        ASSERT_FALSE(refused);
        EXPECT_TRUE(refused.error().starts_with("remote configuration is invalid: ")) << refused.error();
    }

    // A hostile nesting is refused, not followed down.
    json deep = json::array();
    // The nesting is built in a loop by following a pointer to the newest array. The pointer stays
    // good because each array receives just one element and so never reallocates.
    json* inner = &deep;
    for (int i = 0; i < 100000; ++i) inner = &inner->emplace_back(json::array());
    json nested = config::document_to_json(sent);
    // Moved rather than copied, since nlohmann copies a tree by recursion and 100,000 levels could
    // exhaust the stack inside the test itself.
    nested["ticker_text"] = std::move(deep);
    EXPECT_FALSE(decode_remote_config(1, nested));

    json two_problems = config::document_to_json(sent);
    two_problems["location"]["latitude"] = 91.0;
    two_problems["location"]["longitude"] = 181.0;
    // Validation reports all problems at once, joined by a semicolon, not just the first. The
    // wording also separates the stages: "is invalid" for a document that cannot be read,
    // "rejected" for one that reads well but breaks a rule.
    EXPECT_EQ(decode_remote_config(1, two_problems),
              fail("remote configuration rejected: Latitude must be between -90 and 90.; "
                   "Longitude must be between -180 and 180."));

    // The received section is validated as received, before the board's own replaces it.
    json bad_section = config::document_to_json(sent);
    bad_section["remote_management"]["enabled"] = true;
    bad_section["remote_management"]["protocol_version"] = 3;
    EXPECT_EQ(decode_remote_config(1, bad_section),
              fail("remote configuration rejected: Remote management protocol must be version 1 or 2."));
}

config::RemoteManagementConfig section(std::uint8_t generation) {
    config::RemoteManagementConfig s;
    s.enabled = true;
    s.service_url = "https://owner.test";
    s.display_name = "Hall";
    s.board_id = "board-1";
    s.board_token = "old-token";
    s.applied_revision = 3;
    s.poll_seconds = 60;
    s.protocol_version = generation;
    return s;
}

TEST(ReceivedConfig, TheBoardKeepsItsIdentityExceptForTheMoveToTheSecondGeneration) {
    const auto current = section(1);
    // Meets each condition for the move at once: enabled, version 2, an id that is not blank, a
    // token of 40 bytes and the same service. The address is spelled with extra spaces and slashes
    // to show that it is compared in trimmed form.
    config::RemoteManagementConfig mover = section(2);
    mover.board_id = "board-2";
    mover.board_token = std::string(40, 't');
    mover.service_url = "  https://owner.test// ";
    mover.applied_revision = 77;

    // Changes a single property of the valid move, so each refused row points to exactly one
    // condition.
    auto with = [&](auto change) {
        auto s = mover;
        change(s);
        return s;
    };
    auto keep = current;
    keep.applied_revision = 12;
    struct Case {
        const char* name;
        config::RemoteManagementConfig board;
        config::RemoteManagementConfig incoming;
        bool moves;
    };
    const Case cases[] = {
        {"move", current, mover, true},
        {"39-byte token", current, with([](auto& s) { s.board_token.pop_back(); }), false},
        {"disabled", current, with([](auto& s) { s.enabled = false; }), false},
        {"blank id", current, with([](auto& s) { s.board_id = "  "; }), false},
        {"other service", current, with([](auto& s) { s.service_url = "https://other.test"; }), false},
        {"still first generation", current, with([](auto& s) { s.protocol_version = 1; }), false},
        {"already second generation", section(2), with([](auto& s) { s.protocol_version = 1; }), false},
        {"ordinary update", current,
         [] {
             // Not even harmless settings such as the poll interval or the display name are taken
             // from an ordinary update.
             auto s = section(1);
             s.enabled = false;
             s.poll_seconds = 900;
             s.display_name = "Other";
             return s;
         }(),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto incoming = c.incoming;
        merge_remote_identity(c.board, incoming, 12);
        if (c.moves) {
            auto expected = c.incoming;
            // A move keeps the incoming section as sent, untrimmed address included, but sets the
            // applied revision to 0 instead of 77 or 12.
            expected.applied_revision = 0;
            EXPECT_EQ(incoming, expected);
        } else {
            // Otherwise the board's whole section replaces the incoming one, and only the applied
            // revision advances to the 12 passed in.
            auto expected = c.board;
            expected.applied_revision = 12;
            EXPECT_EQ(incoming, expected);
        }
    }
}

}  // namespace
}  // namespace korvane::remote
