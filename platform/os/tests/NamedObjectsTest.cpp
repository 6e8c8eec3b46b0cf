/*
 * Tests the named events and the mutex. Creating with a name that is already taken hands back the
 * existing object and sets kErrorAlreadyExists. An empty name always makes a new object. A name is
 * released once every handle to it is reset. Events come as manual-reset, which stays set, or
 * auto-reset, which lets one waiter through. The mutex counts recursive waits by its owning
 * thread, and no other thread can release it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "os/LastError.h"
#include "os/NamedObjects.h"

namespace {

using namespace plat::os;

TEST(NamedObjects, SecondCreatorOpensTheSameObject) {
    auto first = CreateNamedEvent("QUENT_test_event", true, false);
    EXPECT_EQ(LastError(), 0u);
    // These flags differ from the first call's, but the existing object is returned unchanged.
    auto second = CreateNamedEvent("QUENT_test_event", false, true);
    EXPECT_EQ(LastError(), kErrorAlreadyExists);
    EXPECT_EQ(first, second);
    EXPECT_EQ(OpenNamedEvent("QUENT_test_event"), first);

    EXPECT_EQ(OpenNamedEvent("no such event"), nullptr);
    EXPECT_EQ(LastError(), kErrorFileNotFound);

    // Unnamed objects are never shared.
    EXPECT_NE(CreateNamedEvent("", true, false), CreateNamedEvent("", true, false));

    // A name is free again once nobody holds its object.
    first.reset();
    // Both handles must go before the name is free; resetting only one would still leave the
    // object open.
    second.reset();
    EXPECT_EQ(OpenNamedEvent("QUENT_test_event"), nullptr);
}

TEST(NamedObjects, EventsWakeWaitersAndAutoResetLetsOneThrough) {
    auto manual = CreateNamedEvent("", true, false);
    EXPECT_EQ(manual->Wait(0), kWaitTimeout);
    manual->Set();
    EXPECT_EQ(manual->Wait(0), kWaitObject0);
    EXPECT_EQ(manual->Wait(0), kWaitObject0);  // stays set
    manual->Reset();
    EXPECT_EQ(manual->Wait(10), kWaitTimeout);

    auto automatic = CreateNamedEvent("", false, true);
    // Created with its last argument true, the event starts set, so the first zero-time wait
    // succeeds.
    EXPECT_EQ(automatic->Wait(0), kWaitObject0);
    EXPECT_EQ(automatic->Wait(0), kWaitTimeout);  // cleared by the waiter it let through

    std::atomic<bool> woken{false};
    std::thread waiter([&] {
        woken = automatic->Wait(kInfinite) == kWaitObject0;
    });
    // The waiter may reach Wait before or after this Set; since the state stays set until a waiter
    // takes it, either order wakes it.
    automatic->Set();
    waiter.join();
    EXPECT_TRUE(woken);
}

TEST(NamedObjects, MutexIsRecursiveAndOwnedPerThread) {
    auto mutex = CreateNamedMutex("QUENT_test_mutex");
    // Two waits by the owner give a count of two, which is why two releases succeed below and a
    // third fails.
    EXPECT_EQ(mutex->Wait(kInfinite), kWaitObject0);
    EXPECT_EQ(mutex->Wait(kInfinite), kWaitObject0);  // again on the owning thread

    WaitResult other = kWaitObject0;
    bool released = true;
    std::thread([&] {
        other = mutex->Wait(20);
        released = mutex->Release();
    }).join();
    EXPECT_EQ(other, kWaitTimeout);
    EXPECT_FALSE(released);  // a thread that does not own it cannot release it

    EXPECT_TRUE(mutex->Release());
    EXPECT_TRUE(mutex->Release());
    EXPECT_FALSE(mutex->Release());
    // Released fully, the mutex can now be taken by another thread within its timeout.
    std::thread([&] {
        other = mutex->Wait(1000);
        released = mutex->Release();
    }).join();
    EXPECT_EQ(other, kWaitObject0);
    EXPECT_TRUE(released);
}

}  // namespace
