#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/channel.h"

namespace korvane {
namespace {

template <class T>
Received<T> wait_for_result(OneshotReceiver<T>& rx) {
    for (int i = 0; i < 2000; ++i) {
        auto r = rx.try_recv();
        if (r.status != RecvStatus::empty) return r;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return {};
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

TEST(Oneshot, WorkerResultArrives) {
    auto [tx, rx] = oneshot_channel<std::string>();
    spawn_worker("test", [tx = std::move(tx)]() mutable { tx.send("done"); });
    auto r = wait_for_result(rx);
    ASSERT_EQ(r.status, RecvStatus::ready);
    EXPECT_EQ(*r.value, "done");
}

TEST(Bounded, SendDropsWhenFullAndAfterClose) {
    BoundedChannel<int> ch(2);
    EXPECT_TRUE(ch.try_send(1));
    EXPECT_TRUE(ch.try_send(2));
    EXPECT_FALSE(ch.try_send(3));
    EXPECT_EQ(ch.try_recv(), 1);
    EXPECT_TRUE(ch.try_send(4));
    ch.close();
    EXPECT_FALSE(ch.try_send(5));
    EXPECT_EQ(ch.recv_for(std::chrono::milliseconds(1)), 2);
    EXPECT_EQ(ch.recv_for(std::chrono::milliseconds(1)), 4);
    EXPECT_EQ(ch.recv_for(std::chrono::milliseconds(1)), std::nullopt);
}

}  // namespace
}  // namespace korvane
