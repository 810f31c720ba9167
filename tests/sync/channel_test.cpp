/*
 * Tests the channel from make_channel. Values arrive in sending order, and receive gives nothing
 * once every sender is gone and the queue is drained. Send fails once the receiver closes, and
 * poll tells an empty open channel from a closed one.
 */
#include "sync/channel.h"

#include <gtest/gtest.h>
#include <thread>

TEST(Channel, DeliversInOrderAndClosesWhenSendersAreGone)
{
    auto [tx, rx] = make_channel<int>();
    std::thread producer([tx = std::move(tx)] {
        for (int i = 0; i < 1000; ++i)
            tx.send(i);
    });
    // Joining first means all 1000 values are queued, and the only sender, moved into the lambda,
    // is destroyed before the first receive.
    producer.join();
    for (int i = 0; i < 1000; ++i) {
        auto value = rx.receive();
        ASSERT_TRUE(value);
        EXPECT_EQ(*value, i);
    }
    EXPECT_FALSE(rx.receive());
    EXPECT_TRUE(rx.is_closed());
}

TEST(Channel, SendFailsOnceTheReceiverIsGone)
{
    auto channel = make_channel<int>();
    Sender<int> copy = channel.sender;
    EXPECT_TRUE(copy.send(1));
    channel.receiver.close();
    EXPECT_FALSE(copy.send(2));
    EXPECT_FALSE(copy.is_connected());
}

TEST(Channel, PollTellsEmptyFromClosed)
{
    auto channel = make_channel<int>();
    int out = 0;
    EXPECT_EQ(channel.receiver.poll(out), ReceiveStatus::Empty);
    channel.sender.send(7);
    // Releasing the only sender closes the channel, yet the value already sent is still delivered
    // before Closed is reported.
    channel.sender.release();
    EXPECT_EQ(channel.receiver.poll(out), ReceiveStatus::Value);
    EXPECT_EQ(out, 7);
    EXPECT_EQ(channel.receiver.poll(out), ReceiveStatus::Closed);
}
