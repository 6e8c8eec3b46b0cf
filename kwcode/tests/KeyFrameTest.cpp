/*
 * Tests CKWKeyFrameable, a list of key frames kept in time order: where a key of equal time goes,
 * how lookup moves from its cursor, removing and moving keys by the entry given, the messages of
 * failed calls and the factory that makes keys from text. The fixture makes each key with an int
 * value object stored in a deque, whose addresses stay valid as values are added, and captures the
 * debug log to check the list dump written on every insertion.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <random>
#include <string>

#include "Data/CKWException.h"
#include "Data/CKWObject.h"
#include "DemoSys/CKWKeyFrameable.h"
#include "DiagnosticsCapture.h"
#include "ThrownMessage.h"

using namespace Kabelwurm::DemoSys;
using Kabelwurm::Data::CKWException;
using Kabelwurm::Data::CKWObject;
using Kabelwurm::Data::CKWString;
using Kabelwurm::Time::CKWGenTimeValue;

namespace {

// Keys whose values are int objects kept alive by the fixture.
class KeyFrameTest : public ::testing::Test {
protected:
    // emplace_back on a deque keeps the addresses of earlier elements, so values already in the
    // list stay valid.
    CKWKeyFrame Key(int time, int value) {
        m_CValues.emplace_back(value);
        return CKWKeyFrame(CKWGenTimeValue<int>(time), &m_CValues.back());
    }
    // Renders the list as "time/value " for each key in order, for example "0/0 1000/1 ".
    std::string Times() {
        std::string times;
        for (unsigned int i = 0; i < m_CKeys.GetKeyFrameCount(); ++i)
            times += std::to_string(m_CKeys.GetKeyFrame(i)->key.Get()) + "/" +
                     m_CKeys.GetKeyFrame(i)->value->ToString() + " ";
        return times;
    }
    // Returns the time of the key found; a failed lookup throws instead.
    int Find(int time) { return m_CKeys.FindKeyFrame(CKWGenTimeValue<int>(time))->key.Get(); }

    DiagnosticsCapture m_capture;
    std::deque<CKWObject<int, int>> m_CValues;
    CKWKeyFrameable m_CKeys;
};

// The first key into an empty list is logged as "pushbacking", later ones as "Inserting", each
// followed by the whole list.
TEST_F(KeyFrameTest, InsertionKeepsTimeOrderAndLogsTheList) {
    m_CKeys.InsertKeyFrame(Key(2000, 2));
    m_CKeys.InsertKeyFrame(Key(0, 0));
    m_CKeys.InsertKeyFrame(Key(1000, 1));
    EXPECT_EQ(Times(), "0/0 1000/1 2000/2 ");
    EXPECT_EQ(m_capture.Debug(),
              "pushbacking keyframe. new count: 1\r\nkf 0: 2000/2\r\n"
              "Inserting keyframe. new count: 2\r\nkf 0: 0/0\r\nkf 1: 2000/2\r\n"
              "Inserting keyframe. new count: 3\r\nkf 0: 0/0\r\nkf 1: 1000/1\r\nkf 2: 2000/2\r\n");

    m_CKeys.InsertKeyFrame(Key(1000, 9));  // before the existing key of equal time
    EXPECT_EQ(Times(), "0/0 1000/9 1000/1 2000/2 ");
}

TEST_F(KeyFrameTest, LookupFollowsTheCursor) {
    for (int time : {0, 1000, 2000}) m_CKeys.InsertKeyFrame(Key(time, time / 1000));
    struct Step {
        int time, key;
    } steps[] = {
        {1000, 0},   // from an earlier key, an equal time stops before the key
        {1500, 1000},
        {-5, 0},     // before the first key: the first, cursor unchanged
        {2500, 2000},
        {1000, 1000},  // from a later key, an equal time stops on the key
        {999, 0},
    };
    // Each lookup starts from the cursor left by the one before, so the order of the steps
    // matters.
    for (const Step& step : steps) EXPECT_EQ(Find(step.time), step.key) << step.time;
}

TEST_F(KeyFrameTest, EqualTimesAreRemovedAndMovedByTheKeyTheIndexNames) {
    // The second key at 1000 goes before the first, giving "1000/2 1000/1".
    for (auto [time, value] : {std::pair{0, 0}, {1000, 1}, {1000, 2}, {3000, 3}}) m_CKeys.InsertKeyFrame(Key(time, value));
    EXPECT_EQ(Times(), "0/0 1000/2 1000/1 3000/3 ");

    // Passing the list's own entry removes that very entry, index 2, not the first key of equal
    // time.
    m_CKeys.RemoveKeyFrame(*m_CKeys.GetKeyFrame(2));  // the second key at 1000
    EXPECT_EQ(Times(), "0/0 1000/2 3000/3 ");

    m_CKeys.InsertKeyFrame(Key(1000, 5));
    const std::string before = m_capture.Debug();
    // The list now reads 0/0 1000/5 1000/2 3000/3, so index 2 is 1000/2. Moving it to 2500 keeps
    // its value 2; the 0 given with the new time is not used.
    m_CKeys.MoveKeyFrame(*m_CKeys.GetKeyFrame(2), Key(1000, 0));  // same time: nothing
    EXPECT_EQ(m_capture.Debug(), before);
    m_CKeys.MoveKeyFrame(*m_CKeys.GetKeyFrame(2), Key(2500, 0));  // the index names the key moved
    EXPECT_EQ(Times(), "0/0 1000/5 2500/2 3000/3 ");
    // The move is logged as a fresh insertion, bringing the count back to 4.
    EXPECT_EQ(m_capture.Debug().substr(before.size()).find("Inserting keyframe. new count: 4\r\n"), 0u);

    // A key that is not one of the list's own removes the first of equal time.
    m_CKeys.RemoveKeyFrame(Key(3000, 7));
    EXPECT_EQ(Times(), "0/0 1000/5 2500/2 ");
    m_CKeys.RemoveKeyFrame(Key(42, 0));  // no such time: nothing
    EXPECT_EQ(m_CKeys.GetKeyFrameCount(), 3u);
}

TEST_F(KeyFrameTest, KeysStaySortedThroughRandomEdits) {
    // A fixed seed makes every run take the same 2000 edits.
    std::mt19937 random(17);
    for (int step = 0; step < 2000; ++step) {
        const unsigned int count = m_CKeys.GetKeyFrameCount();
        // An empty list can only be added to, since remove and move need an index.
        const int action = count == 0 ? 0 : static_cast<int>(random() % 3);
        const int time = static_cast<int>(random() % 50) * 100;
        if (action == 0)
            m_CKeys.InsertKeyFrame(Key(time, step));
        else if (action == 1)
            m_CKeys.RemoveKeyFrame(*m_CKeys.GetKeyFrame(random() % count));
        else
            m_CKeys.MoveKeyFrame(*m_CKeys.GetKeyFrame(random() % count), Key(time, 0));
        for (unsigned int i = 1; i < m_CKeys.GetKeyFrameCount(); ++i)
            ASSERT_LE(m_CKeys.GetKeyFrame(i - 1)->key, m_CKeys.GetKeyFrame(i)->key) << "step " << step;
        if (m_CKeys.GetKeyFrameCount() != 0) {
            // The key in force never lies after the time, unless the time is before all keys.
            const int lookup = static_cast<int>(random() % 60) * 100 - 200;
            const int found = Find(lookup);
            if (lookup >= m_CKeys.GetKeyFrame(0)->key.Get()) {
                ASSERT_LE(found, lookup);
            }
        }
    }
}

TEST_F(KeyFrameTest, FailuresLeaveTheListUnchanged) {
    struct Failure {
        std::function<void()> action;
        const char* message;
    } failures[] = {
        {[&] { m_CKeys.FindKeyFrame(CKWGenTimeValue<int>(0)); }, "No keyframe available!"},
        {[&] { m_CKeys.CreateKeyFrame(CKWGenTimeValue<int>(0), CKWString("1")); }, "Couldn't create keyframe!"},
        {[&] { m_CKeys.GetKeyFrame(0); }, "Index out of bounds"},
    };
    for (const Failure& failure : failures) {
        EXPECT_EQ(ThrownMessage([&] { failure.action(); }), failure.message);
    }
    EXPECT_EQ(m_CKeys.GetKeyFrameCount(), 0u);

    // The cursor left behind by removals is brought back into the list.
    for (int time : {0, 1000, 2000, 3000}) m_CKeys.InsertKeyFrame(Key(time, 0));
    // The lookup of 3500 leaves the cursor on the last key; removing the last two keys must bring
    // it back, so the next lookup finds 1000.
    EXPECT_EQ(Find(3500), 3000);
    m_CKeys.RemoveKeyFrame(*m_CKeys.GetKeyFrame(3));
    m_CKeys.RemoveKeyFrame(*m_CKeys.GetKeyFrame(2));
    EXPECT_EQ(Find(3500), 1000);
}

TEST_F(KeyFrameTest, KeyFactoryMakesKeysFromText) {
    // The factory lambda captures nothing, so it reaches the fixture's values through this static
    // pointer.
    static std::deque<CKWObject<int, int>>* s_pValues;
    s_pValues = &m_CValues;
    m_CKeys.SetKeyFactory([](CKWKeyFrame* out, const CKWGenTimeValue<int>* time, const CKWString* text,
                             CKWKeyFrameable*) {
        s_pValues->emplace_back();
        s_pValues->back().FromString(text->GetText());
        *out = CKWKeyFrame(*time, &s_pValues->back());
        return out;
    });
    const CKWKeyFrame key = m_CKeys.CreateKeyFrame(CKWGenTimeValue<int>(250), CKWString("42"));
    EXPECT_EQ(key.key.Get(), 250);
    EXPECT_STREQ(key.value->ToString(), "42");
    // CreateKeyFrame only builds the key from time and text; the list stays empty.
    EXPECT_EQ(m_CKeys.GetKeyFrameCount(), 0u);  // made, not inserted
}

}  // namespace
