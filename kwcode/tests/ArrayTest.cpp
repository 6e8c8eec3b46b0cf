/*
 * Tests CKWArray's bounds-checked At, its reserved capacity, Insert, Erase, Clear and
 * CopyElements, and the LIFO order and underflow error of CKWStack.
 */
#include <gtest/gtest.h>

#include "Data/CKWArray.h"
#include "Data/CKWException.h"
#include "Data/CKWString.h"
#include "DiagnosticsCapture.h"
#include "ThrownMessage.h"

using namespace Kabelwurm::Data;

namespace {

TEST(Array, CheckedAccessRefusesIndicesAtOrBeyondTheEnd) {
    DiagnosticsCapture capture;
    CKWArray<int> values;
    EXPECT_EQ(ThrownMessage([] { CKWArray<int>().At(0); }), "Index out of bounds");
    for (int i = 0; i < 4; ++i) values.PushBack(i * 10);
    EXPECT_EQ(values.At(3), 30);
    EXPECT_THROW(values.At(4), CKWException);
    // Casting -1 to unsigned gives the largest index, which is far beyond the end and still
    // refused.
    EXPECT_THROW(values.At(static_cast<unsigned int>(-1)), CKWException);  // a negative index computed by a caller
    EXPECT_EQ(values.Size(), 4u);
}

TEST(Array, ReservedStorageTakesThePushesWithoutMoving) {
    // The constructor argument reserves capacity but adds no elements.
    CKWArray<unsigned char> bytes(5);
    EXPECT_EQ(bytes.Size(), 0u);
    EXPECT_GE(bytes.Capacity(), 5u);
    bytes.PushBack(1);
    const unsigned char* storage = bytes.Data();
    for (unsigned char b = 2; b <= 5; ++b) bytes.PushBack(b);
    // Pushes within the reserved capacity keep the same buffer.
    EXPECT_EQ(bytes.Data(), storage);
    EXPECT_EQ(bytes.Size(), 5u);
}

TEST(Array, EraseInsertClearAndCopy) {
    CKWArray<CKWString> names;
    names.Clear();  // nothing happens on an empty array
    names.PushBack(CKWString("a"));
    names.PushBack(CKWString("d"));
    // Inserts two copies of "x" at index 1, giving a, x, x, d.
    names.Insert(names.Begin() + 1, 2, CKWString("x"));
    ASSERT_EQ(names.Size(), 4u);
    EXPECT_STREQ(names[1].GetText(), "x");
    EXPECT_STREQ(names.Back().GetText(), "d");

    // Removing index 1 leaves a, x, d, and the returned iterator points at the element after the
    // erased range, the remaining "x".
    auto next = names.Erase(names.Begin() + 1, names.Begin() + 2);
    EXPECT_STREQ(next->GetText(), "x");
    EXPECT_EQ(names.Size(), 3u);

    CKWArray<CKWString> copy;
    copy.PushBack(CKWString("old"));
    // The copy replaces the target's old contents, so "old" is gone and the size is 3.
    names.CopyElements(copy);
    ASSERT_EQ(copy.Size(), 3u);
    EXPECT_STREQ(copy[0].GetText(), "a");
    EXPECT_STREQ(copy[2].GetText(), "d");

    // Erasing every element returns End(), and the copy made before stays intact.
    const auto afterAll = names.Erase(names.Begin(), names.End());
    EXPECT_EQ(afterAll, names.End());
    EXPECT_EQ(names.Size(), 0u);
    EXPECT_EQ(copy.Size(), 3u);
}

TEST(Stack, PopsInReverseOrderAndRefusesUnderflow) {
    DiagnosticsCapture capture;
    CKWStack<CKWString> arguments;
    for (const char* text : {"a", "b", "c"}) arguments.Push(CKWString(text));
    std::string popped;
    while (arguments.Size() > 0) {
        popped += arguments.Top().GetText();
        arguments.Pop();
    }
    EXPECT_EQ(popped, "cba");
    // Popping an empty stack throws with this message and leaves the size at 0.
    EXPECT_EQ(ThrownMessage([&] { arguments.Pop(); }), "FATAL: A stack underflow occurred!");
    EXPECT_EQ(arguments.Size(), 0u);
}

}  // namespace
