/*
 * Drives `RemoteManager::tick` with hand-made clock times against an HTTPS fake on the local
 * machine, and checks when polls start, what they carry and what their answers leave behind. A
 * test first sets the fake's answer, then ticks once to start a poll, then ticks on at the same
 * time until the answer is handed over. Results and refusals waiting in the manager must go out
 * with a later sync and survive failed ones, so many tests run several polls in a row and
 * afterwards read back the recorded request bodies by index. The manager's public state is read,
 * and at times set, directly between ticks.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "config/document_forms.h"
#include "core/unicode.h"
#include "remote/jobs.h"
#include "remote/manager.h"
#include "remote/net/owner_fake.h"
#include "support/wait.h"

namespace korvane::remote {
namespace {
using namespace std::chrono_literals;
using nlohmann::json;
using testing::OwnerFake;
using Clock = RemoteManager::Clock;

constexpr const char* kSync = "/api/v2/device/sync";

class Manager : public ::testing::Test {
protected:
    // The fake's HTTP options name its own certificate as the CA bundle, so the manager needs them
    // to connect. The later steps of 30 s between polls rest on the interval set here.
    Manager() {
        manager.http = fake.http;
        config = testing::paired_board(std::move(config), fake.base_url());
        config.remote_management.poll_seconds = 30;
    }

    // Ticks at `now` until the poll in flight has answered.
    std::optional<Result<RemoteSync>> collect(Clock::time_point now) {
        std::optional<Result<RemoteSync>> got;
        // Stops on a failed poll too: `got` then holds an error, so callers test `got && !*got`
        // for a failure. If no poll is in flight and the tick returned nothing, the empty optional
        // comes back instead of waiting on.
        test_support::wait_until([&] { return (got = manager.tick(config, now)) || !manager.sync_rx; });
        return got;
    }

    // `at` throws when fewer polls arrived than the test expects, and `parse` throws when the body
    // is not JSON; either one fails the test.
    json sent(std::size_t index) const { return json::parse(fake.requests().at(index).body); }
    std::size_t polls() const { return fake.requests().size(); }

    // Declared before the manager and so destroyed after it: the server outlives the object that
    // polls it.
    OwnerFake fake;
    RemoteManager manager;
    config::AppConfig config;
    // A fixed start; tests pass later points to `tick` instead of sleeping, so an interval of 30 s
    // costs no real time.
    const Clock::time_point t0 = Clock::time_point() + 1000h;
};

// A text the answer sent, however long, comes back in the error, the reported refusal and the
// page's note as a few hundred characters at most.
TEST_F(Manager, TextsTakenFromAnAnswerAreCutShort) {
    const std::string huge(5'000'000, 'q');
    // Sizes count bytes. The quoted text is plain ASCII, one byte a character, but the ellipsis
    // takes three in UTF-8, so its own size is added to the limit.
    const std::size_t most = kMaxQuotedChars + std::string_view("\u2026").size();
    struct Case {
        const char* name;
        std::string answer;
        // Set where the answer has a readable revision, 7, under which the refusal can be
        // reported. A revision that is itself a long text gives none, so only the error and the
        // failure note are checked.
        bool refusal;
    };
    const Case cases[] = {
        {"a revision that is a long text", R"({"config":{"revision":")" + huge + R"(","value":{}}})", false},
        {"a refused document quoting a long value",
         R"({"config":{"revision":7,"value":{"ui":{"language":")" + huge + R"("}}}})", true},
    };
    auto at = t0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.answer(kSync, {200, c.answer});
        // With no last poll on record the next tick polls at once, whatever the interval.
        manager.last_poll.reset();
        // False means the optional is empty: this tick only started the poll and has no answer to
        // hand over yet.
        EXPECT_FALSE(manager.tick(config, at));
        auto got = collect(at);
        ASSERT_TRUE(got && !*got);
        EXPECT_LE(got->error().size(), most) << got->error().substr(0, 200);
        // Ending in the ellipsis shows that the text was really cut, not that it happened to be
        // short.
        EXPECT_TRUE(got->error().ends_with("\u2026")) << got->error().substr(0, 200);
        ASSERT_TRUE(manager.last_failure);
        EXPECT_LE(manager.last_failure->cause.size(), most);
        if (c.refusal) {
            ASSERT_TRUE(manager.pending_rejection);
            EXPECT_LE(manager.pending_rejection->reason.size(), most);
        }
        at += 1h;
    }
    // The outcome of a command that quotes the answer, as it goes back to the service.
    auto image = std::make_shared<CapturedImage>(CapturedImage{1, 1, std::vector<std::uint8_t>(4, 255)});
    fake.answer("/api/v2/device/screenshots", {200, R"({"id":")" + huge + R"("})"});
    auto uploaded = run_screenshot_upload(screenshot_upload_request(config, "s1", {}), *image, fake.http);
    ASSERT_TRUE(uploaded) << uploaded.error().substr(0, 200);
    EXPECT_LE(uploaded->size(), most);
    // The cut takes the tail: the wording and the first characters of the id stay, and an overlong
    // id does not turn the upload into a failure.
    EXPECT_TRUE(uploaded->starts_with("Screenshot uploaded: qqq"));
}

TEST_F(Manager, PollsAtOnceThenEveryIntervalOfAtLeastFifteenSeconds) {
    fake.answer(kSync, {200, "{}"});
    for (std::uint64_t setting : {5u, 15u, 40u}) {
        SCOPED_TRACE(setting);
        config.remote_management.poll_seconds = setting;
        // A new manager has no last poll, so each setting starts with an immediate one. It also
        // loses the fake's HTTP options, which must be set again.
        manager = RemoteManager{};
        manager.http = fake.http;
        // The fake keeps its requests across the loop, so only the difference belongs to this
        // setting.
        const std::size_t before = polls();
        EXPECT_FALSE(manager.tick(config, t0));
        auto first = collect(t0);
        ASSERT_TRUE(first && *first) << (first ? first->error() : "no answer");
        EXPECT_EQ(**first, RemoteSync{});
        // A setting of 5 gives 15 s, 15 stays 15 and 40 stays 40. One millisecond before the
        // interval ends nothing may start; exactly at its end a poll must.
        const auto interval = std::chrono::seconds(std::max<std::uint64_t>(setting, 15));
        EXPECT_FALSE(manager.tick(config, t0 + interval - 1ms));
        EXPECT_FALSE(manager.sync_rx);
        EXPECT_FALSE(manager.tick(config, t0 + interval));
        EXPECT_TRUE(manager.sync_rx);
        ASSERT_TRUE(collect(t0 + interval));
        EXPECT_EQ(polls() - before, 2u);
    }
    // A recorded result makes the next tick poll at once.
    manager.complete_command("c1", true, "done");
    // The loop left the setting at 40 and the last poll at t0 + 40s, so t0 + 16s is not due by
    // time. Only the recorded result can start this poll.
    EXPECT_FALSE(manager.tick(config, t0 + 16s));
    EXPECT_TRUE(manager.sync_rx);
}

TEST_F(Manager, NeverPollsWithoutBeingEnabledAndIdentified) {
    // Each change is applied to a fresh copy of a working configuration, and this manager has
    // never polled, so that one change alone holds the poll back.
    const std::pair<const char*, void (*)(config::RemoteManagementConfig&)> cases[] = {
        {"disabled", [](auto& rm) { rm.enabled = false; }},
        {"blank id", [](auto& rm) { rm.board_id = "   "; }},
        {"empty token", [](auto& rm) { rm.board_token.clear(); }},
        {"blank token", [](auto& rm) { rm.board_token = " \t"; }},
    };
    for (const auto& [name, change] : cases) {
        SCOPED_TRACE(name);
        auto c = config;
        change(c.remote_management);
        EXPECT_FALSE(manager.tick(c, t0));
        EXPECT_FALSE(manager.sync_rx);
    }
    EXPECT_EQ(polls(), 0u);
}

TEST_F(Manager, ResultsStayPendingUntilAPollThatCarriedThemSucceeds) {
    // The gate holds the first answer back, which gives the test a moment with a poll surely in
    // flight.
    fakes::Gate& gate = fake.new_gate();
    fake.answer(kSync, {200, R"({"commands":[{"id":"c1","command":"refresh_data"}]})", &gate});
    manager.complete_command("c0", true, "Display data reloaded");
    EXPECT_FALSE(manager.tick(config, t0));
    // Once the handler stands at the gate, the request has been received whole, so c1, recorded
    // next, cannot be in its body.
    ASSERT_TRUE(gate.wait_for_holders(1));
    // Recorded while the poll is in flight: that poll's answer does not acknowledge it.
    manager.complete_command("c1", false, "Unknown command rejected");
    gate.release();
    auto answered = collect(t0);
    ASSERT_TRUE(answered && *answered);
    // The service re-sent c1 while its result still waits: not carried out again.
    EXPECT_TRUE((*answered)->commands.empty());
    // c0 went out with the answered poll and is gone; c1 came later and must stay.
    EXPECT_EQ(manager.pending_results, (std::vector<CommandResult>{{"c1", false, "Unknown command rejected"}}));
    EXPECT_EQ(sent(0)["command_results"],
              json::parse(R"([{"id":"c0","result":"Display data reloaded","success":true}])"));

    // The next tick polls at once with c1; its answer acknowledges it, and c1 may come again later.
    fake.answer(kSync, {200, "{}"});
    // Only a second after the last poll, so it is the waiting c1 that makes this tick poll, not
    // the interval of 30 s.
    EXPECT_FALSE(manager.tick(config, t0 + 1s));
    ASSERT_TRUE(collect(t0 + 1s));
    EXPECT_EQ(sent(1)["command_results"][0]["id"], "c1");
    EXPECT_TRUE(manager.pending_results.empty());
    fake.answer(kSync, {200, R"({"commands":[{"id":"c1","command":"refresh_data"}]})"});
    EXPECT_FALSE(manager.tick(config, t0 + 31s));
    auto again = collect(t0 + 31s);
    ASSERT_TRUE(again && *again);
    // An acknowledged id is not remembered as done: once its result is delivered, the same id
    // counts as a new command.
    EXPECT_EQ((*again)->commands, (std::vector<RemoteCommand>{{"c1", "refresh_data"}}));

    // A failed poll leaves every result to be sent again.
    manager.complete_command("c2", true, "x");
    fake.answer(kSync, {500, ""});
    EXPECT_FALSE(manager.tick(config, t0 + 32s));
    auto failed = collect(t0 + 32s);
    ASSERT_TRUE(failed && !*failed);
    EXPECT_TRUE(failed->error().starts_with("remote sync failed: HTTP status 500")) << failed->error();
    EXPECT_EQ(manager.pending_results.size(), 1u);
    // The ended poll no longer claims c2, which stays pending and can go out with the next one.
    EXPECT_TRUE(manager.in_flight_ids.empty());
}

TEST_F(Manager, ARefusedConfigurationIsReportedUntilASyncSucceeds) {
    config::AppConfig bad;
    bad.location.latitude = 95;
    // The extra pair of braces around the command makes a JSON array of one object; without it the
    // pairs would form a plain object. The command arrives together with a refused document, and
    // the caller gets only the error.
    fake.answer(kSync, {200, json{{"config", {{"revision", 8}, {"value", config::document_to_json(bad)}}},
                                  {"commands", {{{"id", "c1"}, {"command", "refresh_data"}}}}}
                                 .dump()});
    EXPECT_FALSE(manager.tick(config, t0));
    auto refused = collect(t0);
    ASSERT_TRUE(refused && !*refused);
    const std::string reason = "remote configuration rejected: Latitude must be between -90 and 90.";
    EXPECT_EQ(refused->error(), reason);
    EXPECT_EQ(manager.pending_rejection, (PendingRejection{8, reason}));

    // A failing sync keeps the refusal for the next one.
    fake.answer(kSync, {503, ""});
    EXPECT_FALSE(manager.tick(config, t0 + 30s));
    // Asserts only that an answer came, not that it was a success: this one is the 503.
    ASSERT_TRUE(collect(t0 + 30s));
    EXPECT_TRUE(manager.pending_rejection);

    config::AppConfig good;
    good.ticker_text = "new";
    fake.answer(kSync, {200, json{{"config", {{"revision", 9}, {"value", config::document_to_json(good)}}}}.dump()});
    EXPECT_FALSE(manager.tick(config, t0 + 60s));
    auto applied = collect(t0 + 60s);
    ASSERT_TRUE(applied && *applied) << (applied ? applied->error() : "none");
    ASSERT_TRUE((*applied)->config);
    EXPECT_EQ((*applied)->config->revision, 9u);
    EXPECT_EQ((*applied)->config->config.ticker_text, "new");
    EXPECT_FALSE(manager.pending_rejection);

    // Both the failed sync and the successful one after it carried the refusal, since only the
    // answer to the latter cleared it. The first request, index 0, left before there was anything
    // to refuse.
    for (std::size_t i : {1u, 2u}) {
        EXPECT_EQ(sent(i)["rejected_revision"], 8);
        EXPECT_EQ(sent(i)["rejection_reason"], reason);
    }
    EXPECT_EQ(sent(0)["rejected_revision"], nullptr);
    EXPECT_EQ(sent(0)["bootstrap_config"], config::document_to_json(config));
}

// A received text is held to the bounds of a file's: a 15 MB ticker is refused and reported.
TEST_F(Manager, AReceivedTextBeyondItsBoundIsRefusedAndReported) {
    config::AppConfig huge;
    // NOLINTNEXTLINE(bugprone-string-constructor): a text past its bound is what this checks
    huge.ticker_text = std::string(15'000'000, 'x');
    fake.answer(kSync, {200, json{{"config", {{"revision", 12}, {"value", config::document_to_json(huge)}}}}.dump()});
    EXPECT_FALSE(manager.tick(config, t0));
    auto refused = collect(t0);
    ASSERT_TRUE(refused && !*refused);
    // The reason names the field and its bound and does not quote the 15 MB value, so it can go
    // back to the service whole.
    const std::string reason = "remote configuration rejected: ticker_text must not be longer than 4000 characters.";
    EXPECT_EQ(refused->error(), reason);
    EXPECT_EQ(manager.pending_rejection, (PendingRejection{12, reason}));

    fake.answer(kSync, {200, "{}"});
    EXPECT_FALSE(manager.tick(config, t0 + 30s));
    ASSERT_TRUE(collect(t0 + 30s));
    EXPECT_EQ(sent(1)["rejected_revision"], 12);
    EXPECT_EQ(sent(1)["rejection_reason"], reason);
}

// The first generation reports no refusal to the service, but the board keeps it for its Remote
// page as the second does: a later poll with nothing new leaves it.
TEST_F(Manager, FirstGenerationPollsByRevisionAndKeepsRefusalsUnreported) {
    // Version 1 makes the manager poll with a GET on the path below instead of the sync path, and
    // the answer has revision and document side by side at its top level.
    config.remote_management.protocol_version = 1;
    config.remote_management.applied_revision = 4;
    config::AppConfig bad;
    bad.location.longitude = 200;
    const std::string path = "/api/fleet/board/config";
    fake.answer(path, {200, json{{"revision", 5}, {"config", config::document_to_json(bad)}}.dump()});
    EXPECT_FALSE(manager.tick(config, t0));
    auto refused = collect(t0);
    ASSERT_TRUE(refused && !*refused);
    const std::string reason = "remote configuration rejected: Longitude must be between -180 and 180.";
    EXPECT_EQ(refused->error(), reason);
    // `pending_rejection` is what a sync would report, and this generation has no such report, so
    // the refusal is kept in `last_refusal` alone.
    EXPECT_FALSE(manager.pending_rejection);
    EXPECT_EQ(fake.requests().at(0).method, "GET");
    ASSERT_TRUE(manager.last_refusal);
    EXPECT_EQ(manager.last_refusal->cause, reason);

    // An answer of 204 is a success: it leaves no `last_failure`, yet must not wipe the refusal.
    fake.answer(path, {204, ""});
    EXPECT_FALSE(manager.tick(config, t0 + 30s));
    auto nothing_new = collect(t0 + 30s);
    ASSERT_TRUE(nothing_new && *nothing_new);
    EXPECT_FALSE(manager.last_failure);
    ASSERT_TRUE(manager.last_refusal);
    EXPECT_EQ(manager.last_refusal->cause, reason);
    // A transport failure is no refusal.
    fake.answer(path, {503, ""});
    EXPECT_FALSE(manager.tick(config, t0 + 60s));
    ASSERT_TRUE(collect(t0 + 60s));
    EXPECT_EQ(manager.last_refusal->cause, reason);
}

// Answers that are not text at all end in command results; a strict service still reads the
// sync that reports them.
TEST_F(Manager, ResultsFromAnswersThatAreNotUtf8GoOutAsUtf8) {
    // The bytes FF and FE never occur in valid UTF-8, so any error text that quotes them raw would
    // be invalid too.
    fake.answer("/api/v2/device/screenshots", {200, "\xff\xfe"});
    fake.answer("/api/v2/device/credentials/rotate", {200, "\xff\xfe"});
    const CapturedImage image{1, 1, {0, 0, 0, 255}};
    auto upload = run_screenshot_upload(screenshot_upload_request(config, "s1", {}), image, fake.http);
    auto rotation = run_credential_rotation(credential_rotation_request(config, "r1"), fake.http);
    ASSERT_FALSE(upload);
    ASSERT_FALSE(rotation);
    manager.complete_command("s1", false, upload.error());
    manager.complete_command("r1", false, rotation.error());
    for (const auto& r : manager.pending_results) EXPECT_TRUE(check_utf8(r.result)) << r.result;

    fake.answer(kSync, {200, "{}"});
    EXPECT_FALSE(manager.tick(config, t0));
    ASSERT_TRUE(collect(t0));
    const std::string body = fake.requests().back().body;
    // Checked before parsing, because `json::parse` throws on ill-formed UTF-8 and would hide
    // which rule was broken.
    ASSERT_TRUE(check_utf8(body));
    const auto results = json::parse(body)["command_results"];
    ASSERT_EQ(results.size(), 2u);
    EXPECT_TRUE(results[0]["result"].get<std::string>().starts_with(
        "invalid screenshot upload response: Failed to read JSON: "));
    // The replacement character shows that the unreadable bytes were replaced in the quoted text,
    // not dropped with it.
    EXPECT_NE(results[0]["result"].get<std::string>().find("\uFFFD"), std::string::npos);
    EXPECT_TRUE(results[1]["result"].get<std::string>().starts_with(
        "invalid credential rotation response: Failed to read JSON: "));
}

TEST_F(Manager, ALostWorkerLetsANewPollStartInTheSameTick) {
    manager.complete_command("c0", true, "x");
    // Plays a worker that died: a receiver whose sender is destroyed without sending, with c0
    // marked as carried by that poll.
    auto [tx, rx] = oneshot_channel<PollOutcome>();
    manager.sync_rx = std::move(rx);
    manager.in_flight_ids = {"c0"};
    // Must follow `complete_command`, which makes the next tick poll at once. With t0 as the last
    // poll, t0 + 1s is not due although c0 still waits.
    manager.last_poll = t0;
    { auto gone = std::move(tx); }
    fake.answer(kSync, {200, "{}"});
    // Not yet due: only the receiver goes.
    EXPECT_FALSE(manager.tick(config, t0 + 1s));
    EXPECT_FALSE(manager.sync_rx);
    EXPECT_EQ(manager.pending_results.size(), 1u);

    auto [tx2, rx2] = oneshot_channel<PollOutcome>();
    manager.sync_rx = std::move(rx2);
    { auto gone = std::move(tx2); }
    // Now the interval is over, so one tick both drops the dead receiver and starts a poll; the
    // receiver found afterwards is the new one, as the answer collected below confirms.
    EXPECT_FALSE(manager.tick(config, t0 + 30s));
    EXPECT_TRUE(manager.sync_rx);
    // Switching remote management off does not drop the answer in flight.
    config.remote_management.enabled = false;
    auto answered = collect(t0 + 30s);
    ASSERT_TRUE(answered && *answered);
    // The lost polls acknowledged nothing; c0 is removed only by this real answer, taken in while
    // remote management is off.
    EXPECT_TRUE(manager.pending_results.empty());
}

}  // namespace
}  // namespace korvane::remote
