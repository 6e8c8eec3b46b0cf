#include "CCommandChannel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

using Kabelwurm::Data::CKWMessage;

namespace {

// A reader thread that submits one message and records what came back.
struct Submission {
    bool executed = false;
    std::string replies;
};

using CBatch = CCommandChannel::CBatch;

std::future<Submission> SubmitAsync(CCommandChannel& channel, CBatch messages) {
    return std::async(std::launch::async, [&channel, messages] {
        Submission result;
        result.executed = channel.Submit(messages, result.replies);
        if (result.executed) channel.Delivered();
        return result;
    });
}

void WaitForQueued(CCommandChannel& channel) { ASSERT_TRUE(channel.WaitForMessage(5000)); }

// A batch runs in order and its replies come back together.
TEST(CommandChannel, TheMainSideExecutesWhatTheReaderSubmitsAndHandsTheRepliesBack) {
    CCommandChannel channel;
    auto reader = SubmitAsync(channel, {CKWMessage("first", 3), CKWMessage("second", 1)});
    WaitForQueued(channel);
    EXPECT_TRUE(channel.ExecutePending([](CBatch& messages, std::string& replies) {
        for (CKWMessage& message : messages) replies += std::string("reply to ") + message.GetText().GetText() + ";";
    }));
    const Submission result = reader.get();
    EXPECT_TRUE(result.executed);
    EXPECT_EQ(result.replies, "reply to first;reply to second;");
    EXPECT_FALSE(channel.ExecutePending([](CBatch&, std::string&) { ADD_FAILURE() << "nothing is queued"; }));
}

// An exception the executor does not catch (a plug-in's own type) leaves the
// main side, but the reader is released with what was replied so far.
TEST(CommandChannel, AnExecutorThatThrowsStillCompletesTheMessage) {
    CCommandChannel channel;
    struct CPluginFailure {};
    auto reader = SubmitAsync(channel, {CKWMessage("explode", 1)});
    WaitForQueued(channel);
    EXPECT_THROW(channel.ExecutePending([](CBatch&, std::string& replies) {
        replies = "partial";
        throw CPluginFailure{};
    }),
                 CPluginFailure);
    ASSERT_EQ(reader.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    const Submission result = reader.get();
    EXPECT_TRUE(result.executed);
    EXPECT_EQ(result.replies, "partial");
    // The reader delivered it: closing does not wait.
    const auto start = std::chrono::steady_clock::now();
    channel.Close(5000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(CommandChannel, ClosingReleasesQueuedMessagesUnexecutedAndRefusesLaterOnes) {
    CCommandChannel channel;
    auto reader = SubmitAsync(channel, {CKWMessage("queued", 1)});
    WaitForQueued(channel);
    channel.Close(5000);
    ASSERT_EQ(reader.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_FALSE(reader.get().executed);
    EXPECT_FALSE(channel.ExecutePending([](CBatch&, std::string&) { ADD_FAILURE() << "closed"; }));
    EXPECT_FALSE(channel.WaitForMessage(0));
    std::string replies;
    EXPECT_FALSE(channel.Submit({CKWMessage("late", 1)}, replies));
}

// Close waits for the replies of executed messages to be delivered, so that
// the last reply ("OK" to quit) is sent before the connection is shut; a
// reader that never delivers holds it up only for the time given.
TEST(CommandChannel, ClosingWaitsForTheDeliveryOfExecutedReplies) {
    for (const bool delivers : {true, false}) {
        SCOPED_TRACE(delivers ? "delivering reader" : "stuck reader");
        CCommandChannel channel;
        std::promise<void> release;
        auto reader = std::async(std::launch::async, [&] {
            std::string replies;
            const bool executed = channel.Submit({CKWMessage("quit", 1)}, replies);
            release.get_future().wait();
            if (executed && delivers) channel.Delivered();
            return replies;
        });
        WaitForQueued(channel);
        channel.ExecutePending([](CBatch&, std::string& replies) { replies = "OK"; });
        std::thread releaser([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            release.set_value();
        });
        const auto start = std::chrono::steady_clock::now();
        channel.Close(delivers ? 10000 : 300);
        const auto waited = std::chrono::steady_clock::now() - start;
        releaser.join();
        EXPECT_EQ(reader.get(), "OK");
        EXPECT_GE(waited, std::chrono::milliseconds(150));
        EXPECT_LT(waited, std::chrono::seconds(5));
    }
}

}  // namespace
