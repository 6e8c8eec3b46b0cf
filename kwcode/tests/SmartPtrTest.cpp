/*
 * Checks that CKWSmartPtr is a single owner: copying or assigning moves the object and empties the
 * source, and each object is deleted exactly once, whether by assignment, Reset, array erase or
 * scope end. Each Derived records its deletion in a shared Tracker, so a leak leaves a zero and a
 * double delete leaves a two.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Data/CKWArray.h"
#include "common/CKWSmartPtr.h"

using Kabelwurm::Common::CKWSmartPtr;
using Kabelwurm::Data::CKWArray;

namespace {

// Counts deletions per object id, so a double delete or a leak shows.
struct Tracker {
    // Sixteen slots cover the ids 0 to 11 the tests use.
    std::vector<int> deletions = std::vector<int>(16, 0);
};

// A base without a virtual destructor: only the holder knows the real type.
struct Base {
    Tracker* tracker;
    int id;
    ~Base() {}
};

struct Derived : Base {
    Derived(Tracker* t, int i) : Base{t, i} {}
    // Base's destructor is not virtual, so a count appears only when the holder deletes the object
    // as a Derived.
    ~Derived() { ++tracker->deletions[id]; }
};

TEST(SmartPtr, AssignmentMovesOwnershipAndDeletesTheTargetsObject) {
    Tracker tracker;
    CKWSmartPtr<Base> a(new Derived(&tracker, 1));
    CKWSmartPtr<Base> b(new Derived(&tracker, 2));
    Base* first = a.Get();

    // b's own object, id 2, is deleted, and a is emptied.
    b = a;
    EXPECT_EQ(b.Get(), first);
    EXPECT_EQ(a.Get(), nullptr);
    EXPECT_EQ(tracker.deletions[2], 1);
    EXPECT_EQ(tracker.deletions[1], 0);

    b = b;  // self-assignment keeps the object
    EXPECT_EQ(b.Get(), first);

    CKWSmartPtr<Base> copy(b);
    EXPECT_EQ(copy.Get(), first);
    EXPECT_EQ(b.Get(), nullptr);

    CKWSmartPtr<Base> empty;
    copy = empty;  // assigning an empty pointer deletes the object
    EXPECT_EQ(tracker.deletions[1], 1);
    EXPECT_EQ(copy.Get(), nullptr);
}

TEST(SmartPtr, ResetDeletesTheHeldObjectOnce) {
    Tracker tracker;
    {
        CKWSmartPtr<Base> p(new Derived(&tracker, 3));
        p.Reset(new Derived(&tracker, 4));
        EXPECT_EQ(tracker.deletions[3], 1);
        EXPECT_EQ(p->id, 4);
        // The cast gives the null argument the type Derived* rather than nullptr_t.
        p.Reset(static_cast<Derived*>(nullptr));
        EXPECT_EQ(tracker.deletions[4], 1);
        EXPECT_EQ(p.Get(), nullptr);
    }
    EXPECT_EQ(tracker.deletions[3], 1);
    EXPECT_EQ(tracker.deletions[4], 1);
}

TEST(SmartPtr, GrowingArrayKeepsExactlyOneOwnerPerObject) {
    Tracker tracker;
    {
        CKWArray<CKWSmartPtr<Base>> owners;
        for (int id = 0; id < 12; ++id) {
            CKWSmartPtr<Base> p(new Derived(&tracker, id));
            // PushBack empties p, so p going out of scope deletes nothing.
            owners.PushBack(p);
            EXPECT_EQ(p.Get(), nullptr);  // the array took the object
        }
        EXPECT_EQ(owners.Size(), 12u);
        for (int id = 0; id < 12; ++id) EXPECT_EQ(owners[id]->id, id);
        for (int count : tracker.deletions) EXPECT_EQ(count, 0);

        // Erasing [3, 5) deletes ids 3 and 4 and shifts id 5 down to index 3.
        owners.Erase(owners.Begin() + 3, owners.Begin() + 5);
        EXPECT_EQ(tracker.deletions[3], 1);
        EXPECT_EQ(tracker.deletions[4], 1);
        EXPECT_EQ(owners[3]->id, 5);
    }
    for (int id = 0; id < 12; ++id) EXPECT_EQ(tracker.deletions[id], 1) << id;
}

}  // namespace
