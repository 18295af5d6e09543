#include "base/channel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;

TEST(Channel, KeepsOrderAndDrainsAfterSendersGo) {
    auto [tx, rx] = base::unbounded<int>();
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(tx.send(i));
    { auto drop = std::move(tx); }
    for (int i = 0; i < 5; ++i) EXPECT_EQ(rx.recv().value(), i);
    EXPECT_EQ(rx.recv().error(), base::RecvError::Disconnected);
    EXPECT_EQ(rx.try_recv().error(), base::RecvError::Disconnected);
}

TEST(Channel, ClonedSendersKeepItOpen) {
    auto [tx, rx] = base::unbounded<int>();
    auto second = tx;
    { auto drop = std::move(tx); }
    EXPECT_EQ(rx.try_recv().error(), base::RecvError::Empty);
    ASSERT_TRUE(second.send(7));
    EXPECT_EQ(rx.recv().value(), 7);
}

TEST(Channel, BoundedSendWaitsUntilThereIsRoom) {
    auto [tx, rx] = base::bounded<int>(2);
    ASSERT_TRUE(tx.send(1));
    ASSERT_TRUE(tx.send(2));
    EXPECT_EQ(tx.try_send(3).error(), base::SendError::Full);

    std::atomic<bool> sent{false};
    std::thread producer([&, tx = tx]() mutable {
        ASSERT_TRUE(tx.send(3));
        sent = true;
    });
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(sent.load());
    EXPECT_EQ(rx.recv().value(), 1);
    producer.join();
    EXPECT_TRUE(sent.load());
    EXPECT_EQ(rx.recv().value(), 2);
    EXPECT_EQ(rx.recv().value(), 3);
}

TEST(Channel, DroppedReceiverReleasesAWaitingSender) {
    auto [tx, rx] = base::bounded<int>(1);
    ASSERT_TRUE(tx.send(1));
    std::thread producer(
        [tx = tx]() mutable { EXPECT_EQ(tx.send(2).error(), base::SendError::Disconnected); });
    std::this_thread::sleep_for(10ms);
    rx.close();
    producer.join();
    EXPECT_TRUE(tx.is_disconnected());
    EXPECT_EQ(tx.try_send(3).error(), base::SendError::Disconnected);
}

TEST(Channel, RecvTimeoutReturnsWithoutValue) {
    auto [tx, rx] = base::bounded<int>(5);
    EXPECT_EQ(rx.recv_timeout(5ms).error(), base::RecvError::Timeout);
    ASSERT_TRUE(tx.send(4));
    EXPECT_EQ(rx.recv_timeout(5ms).value(), 4);
}

TEST(Channel, ManyProducersLoseNothing) {
    auto [tx, rx] = base::bounded<int>(3);
    std::vector<std::thread> producers;
    producers.reserve(4);
    for (int p = 0; p < 4; ++p)
        producers.emplace_back([tx = tx]() mutable {
            for (int i = 0; i < 1000; ++i) ASSERT_TRUE(tx.send(1));
        });
    { auto drop = std::move(tx); }
    int sum = 0;
    while (auto value = rx.recv()) sum += *value;
    for (auto& t : producers) t.join();
    EXPECT_EQ(sum, 4000);
}
