#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/channel.h"
#include "core/log.h"
#include "support/wait.h"

namespace korvane {
namespace {

template <class T>
Received<T> wait_for_result(OneshotReceiver<T>& rx) {
    Received<T> r{};
    test_support::wait_until([&] { return (r = rx.try_recv()).status != RecvStatus::empty; });
    return r;
}

TEST(Oneshot, ReadyOnceThenDisconnected) {
    auto [tx, rx] = oneshot_channel<int>();
    EXPECT_EQ(rx.try_recv().status, RecvStatus::empty);
    tx.send(7);
    auto r = rx.try_recv();
    ASSERT_EQ(r.status, RecvStatus::ready);
    EXPECT_EQ(*r.value, 7);
    EXPECT_EQ(rx.try_recv().status, RecvStatus::disconnected);
}

TEST(Oneshot, WorkerEndingWithoutSendingDisconnects) {
    auto [tx, rx] = oneshot_channel<int>();
    spawn_worker("test", [tx = std::move(tx)]() mutable { (void)tx; });
    EXPECT_EQ(wait_for_result(rx).status, RecvStatus::disconnected);
}

TEST(Oneshot, WorkerThatThrowsDisconnectsInsteadOfTerminating) {
    auto [tx, rx] = oneshot_channel<int>();
    // The sender lives in the job itself, so it is dropped only after the worker has logged.
    spawn_worker("test", [tx = std::move(tx)]() mutable {
        (void)tx;
        throw std::runtime_error("boom");
    });
    EXPECT_EQ(wait_for_result(rx).status, RecvStatus::disconnected);
}

// The sender is then the state's last owner: it must not free the state while holding its lock
// (ThreadSanitizer reports the unlock of the freed mutex).
TEST(Oneshot, SenderOutlivingItsReceiverSendsOrDropsCleanly) {
    {
        auto [tx, rx] = oneshot_channel<std::string>();
        { auto gone = std::move(rx); }
        tx.send("late");
    }
    {
        auto [tx, rx] = oneshot_channel<std::string>();
        { auto gone = std::move(rx); }
    }
}

TEST(Oneshot, WorkerResultArrives) {
    auto [tx, rx] = oneshot_channel<std::string>();
    spawn_worker("test", [tx = std::move(tx)]() mutable { tx.send("done"); });
    auto r = wait_for_result(rx);
    ASSERT_EQ(r.status, RecvStatus::ready);
    EXPECT_EQ(*r.value, "done");
}

// A job's value arrives as its result; a job that returns a result gives that one; a job that
// throws, whatever it throws, gives an error naming it, logged to its module's logger.
TEST(Job, ItsValueOrWhatItThrewArrivesAsItsResult) {
    std::ostringstream lines;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(lines);
    sink->set_pattern("%n %l %v");
    log::attach("korvane::test", sink);

    auto value = spawn_job("counting", "korvane::test", [] { return 7; });
    value.wait();
    EXPECT_EQ(value.try_recv().value, Result<int>(7));

    auto refused = spawn_job("checking", "korvane::test", []() -> Result<int> { return fail("no: refused"); });
    refused.wait();
    EXPECT_EQ(refused.try_recv().value, Result<int>(fail("no: refused")));

    struct Case {
        const char* what;
        std::function<void()> job;
        std::string error;
    };
    const Case cases[] = {
        {"a standard exception", [] { throw std::runtime_error("disk gone"); }, "reading failed: disk gone"},
        {"anything else", [] { throw 42; }, "reading failed: unknown exception"},
    };
    for (const Case& c : cases) {
        lines.str("");
        auto thrown = spawn_job("reading", "korvane::test", c.job);
        thrown.wait();
        auto got = thrown.try_recv();
        ASSERT_EQ(got.status, RecvStatus::ready) << c.what;
        ASSERT_FALSE(*got.value) << c.what;
        EXPECT_EQ(got.value->error(), c.error) << c.what;
        EXPECT_NE(lines.str().find("korvane::test error " + c.error), std::string::npos) << lines.str();
    }
    log::detach(sink);
}

TEST(Bounded, FullQueueDropsAndEachEndSeesTheOtherGo) {
    auto [tx, rx] = bounded_channel<int>(2);
    EXPECT_EQ(rx.try_recv().status, RecvStatus::empty);
    EXPECT_EQ(tx.try_send(1), SendStatus::sent);
    EXPECT_EQ(tx.try_send(2), SendStatus::sent);
    EXPECT_EQ(tx.try_send(3), SendStatus::full);
    EXPECT_EQ(rx.try_recv().value, 1);
    EXPECT_EQ(tx.try_send(4), SendStatus::sent);
    // A sender that has gone leaves what it sent to be read, then the channel reads as closed.
    tx.reset();
    EXPECT_EQ(rx.recv_for(std::chrono::milliseconds(1)).value, 2);
    EXPECT_EQ(rx.try_recv().value, 4);
    EXPECT_EQ(rx.try_recv().status, RecvStatus::disconnected);
    EXPECT_EQ(rx.recv_for(std::chrono::hours(1)).status, RecvStatus::disconnected);

    // A receiver that has gone frees what waited in the queue and refuses every later send.
    auto [tx2, rx2] = bounded_channel<std::shared_ptr<int>>(4);
    auto value = std::make_shared<int>(7);
    EXPECT_EQ(tx2.try_send(value), SendStatus::sent);
    rx2.reset();
    EXPECT_EQ(value.use_count(), 1);
    EXPECT_EQ(tx2.try_send(value), SendStatus::disconnected);

    // Capacity 0 means 1; an end that was never connected reads as disconnected.
    auto [tx3, rx3] = bounded_channel<int>(0);
    EXPECT_EQ(tx3.try_send(1), SendStatus::sent);
    EXPECT_EQ(tx3.try_send(2), SendStatus::full);
    BoundedSender<int> none_tx;
    BoundedReceiver<int> none_rx;
    EXPECT_EQ(none_tx.try_send(1), SendStatus::disconnected);
    EXPECT_EQ(none_rx.try_recv().status, RecvStatus::disconnected);
}

TEST(Bounded, WaitingReceiverWakesWhenTheSenderGoesAndMovedOverEndsRelease) {
    auto [tx, rx] = bounded_channel<int>(1);
    // No clock involved: the receive waits for as long as it takes the sender to go.
    spawn_worker("test", [tx = std::move(tx)]() mutable { tx.reset(); });
    EXPECT_EQ(rx.recv_for(std::chrono::hours(1)).status, RecvStatus::disconnected);

    auto [a_tx, a_rx] = bounded_channel<int>(1);
    auto [b_tx, b_rx] = bounded_channel<int>(1);
    a_rx = std::move(b_rx);  // the first channel's receiver goes
    EXPECT_EQ(a_tx.try_send(1), SendStatus::disconnected);
    EXPECT_EQ(b_tx.try_send(2), SendStatus::sent);
    EXPECT_EQ(a_rx.try_recv().value, 2);
    b_tx = std::move(a_tx);  // the second channel's sender goes
    EXPECT_EQ(a_rx.try_recv().status, RecvStatus::disconnected);
}

}  // namespace
}  // namespace korvane
