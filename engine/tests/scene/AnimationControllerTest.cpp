/*
 * Checks the keyed animation controllers for floats, vectors and matrices against a reference
 * linear scan, then the byte records they read and write, then animated objects under a parent.
 * Keys come in through AddKey or Deserialize and go out through Evaluate. Evaluate returns false
 * and leaves its output untouched when there are no keys, and also, for the float and vector
 * kinds, at a negative time. A controller reused across times in any order must match a fresh one,
 * so the cursor it keeps between calls cannot change a result. Malformed records must throw the
 * expected message and leave no keys behind.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Data/Serialization/CKWSerializationContext.h"
#include "RecordTestSupport.h"
#include "ThrownMessage.h"
#include "core/EngineMath.h"
#include "core/Vector.h"
#include "scene/Animated.h"
#include "scene/AnimationController.h"

// Keyed animation: interpolation between keys and outside them, the cursor
// walking back and forth, the key records of scene files (plain and packed,
// truncated and hostile), and animated objects under a parent.

namespace {

using Kabelwurm::Data::Serialization::CKWBinaryContext;
using vorlak::AnimationControllerFloat;
using vorlak::AnimationControllerTM;
using vorlak::AnimationControllerVec;
using vorlak::Matrix;
using vorlak::Vector;

// One time and value pair, used both as the reference scan's input and as the keys fed to AddKey.
struct Key {
    float time, value;
};

// The value of a key set at a time, found by a plain scan: the first value up
// to the first key, the last from the last key on, else the line between
// the two keys around the time.
float Expected(const std::vector<Key>& keys, float time) {
    // Needs a non-empty key list sorted by time, since front() on an empty vector is undefined;
    // times at or before the first key get its value.
    if (time <= keys.front().time) return keys.front().value;
    if (time >= keys.back().time) return keys.back().value;
    for (size_t i = 1; i < keys.size(); ++i) {
        if (time <= keys[i].time) {
            const Key &l = keys[i - 1], &u = keys[i];
            // Worked example: set 1 at time 2 lies between (1, 5) and (3, -1), giving 5 + (-6) *
            // (2 - 1) / (3 - 1) = 2.
            return l.value + (u.value - l.value) * (time - l.time) / (u.time - l.time);
        }
    }
    // Reached only if the keys are not sorted by time; with sorted keys the loop always returns
    // first.
    return NAN;
}

// Two keys, three keys with a dip, six unevenly spaced keys, and a single key, where every time
// gives 42.
const std::vector<std::vector<Key>> kKeySets = {
    {{0, 0}, {10, 100}},
    {{1, 5}, {3, -1}, {7, 11}},
    {{0, 2}, {0.5f, 4}, {1, -8}, {1.5f, 0}, {4, 30}, {9, 31}},
    {{2, 42}},
};
// Times land before, on, between and after the keys of each set, and 20 lies past every set.
const std::vector<float> kTimes = {0, 0.25f, 0.5f, 1, 1.2f, 2, 2.5f, 3, 4.75f, 5, 6.99f, 7, 8, 9, 9.5f, 10, 20};

TEST(AnimationControllerTest, FloatKeysInterpolateBetweenKeysAndHoldOutsideThem) {
    for (size_t set = 0; set < kKeySets.size(); ++set) {
        AnimationControllerFloat controller;
        for (const Key& key : kKeySets[set]) controller.AddKey(key.time, key.value);
        for (float time : kTimes) {
            // A sentinel, so a call that does not write its output can be told from one that does.
            float out = -1000;
            ASSERT_TRUE(controller.Evaluate(&out, time));
            EXPECT_NEAR(out, Expected(kKeySets[set], time), 1e-4f) << "set " << set << " time " << time;
        }
        float out = -1000;
        // Even set 1, whose first key is at 1 and which answers time 0 with its first value,
        // answers false at a negative time.
        EXPECT_FALSE(controller.Evaluate(&out, -1.0f));
        EXPECT_EQ(out, -1000);
    }
}

TEST(AnimationControllerTest, TheCursorGivesTheSameValuesInAnyOrderOfTimes) {
    const std::vector<Key>& keys = kKeySets[2];
    // Jumps both far back (9 to 1) and a short step back (4.5 to 4.4), so the kept cursor must
    // walk in both directions.
    const std::vector<float> order = {9, 1, 9, 0.3f, 4.5f, 4.4f, 1.2f, 1.7f, 0.75f, 8, 0.1f, 3.9f, 1, 1.5f, 0.5f};
    AnimationControllerFloat walked;
    for (const Key& key : keys) walked.AddKey(key.time, key.value);
    for (float time : order) {
        AnimationControllerFloat fresh;
        for (const Key& key : keys) fresh.AddKey(key.time, key.value);
        float a = 0, b = 0;
        ASSERT_TRUE(walked.Evaluate(&a, time));
        ASSERT_TRUE(fresh.Evaluate(&b, time));
        // Exact equality: the value must not depend on where the cursor started.
        EXPECT_EQ(a, b) << time;
        EXPECT_NEAR(a, Expected(keys, time), 1e-4f) << time;
    }
}

TEST(AnimationControllerTest, VectorKeysInterpolateEachComponent) {
    AnimationControllerVec controller;
    Vector out(-1, -1, -1);
    EXPECT_FALSE(controller.Evaluate(out, 1.0f));
    controller.AddKey(1.0f, Vector(0, 10, -4));
    controller.AddKey(3.0f, Vector(2, 20, 4));
    controller.AddKey(4.0f, Vector(2, 0, 0));
    const struct {
        float time;
        Vector expected;
    } cases[] = {{0, {0, 10, -4}}, {1.5f, {0.5f, 12.5f, -2}}, {3, {2, 20, 4}}, {3.25f, {2, 15, 3}}, {50, {2, 0, 0}}};
    for (const auto& test : cases) {
        ASSERT_TRUE(controller.Evaluate(out, test.time));
        EXPECT_NEAR(out.X(), test.expected.X(), 1e-5f) << test.time;
        EXPECT_NEAR(out.Y(), test.expected.Y(), 1e-5f) << test.time;
        EXPECT_NEAR(out.Z(), test.expected.Z(), 1e-5f) << test.time;
    }
    out = Vector(7, 7, 7);
    EXPECT_FALSE(controller.Evaluate(out, -0.5f));
    EXPECT_EQ(out.X(), 7);
}

Matrix RotationZ(float angle) { return vorlak::MakeRotationZ(angle); }

// Writes only the translation row; every other element keeps what the default Matrix holds.
Matrix Translation(float x, float y, float z) {
    Matrix m;
    m._41 = x, m._42 = y, m._43 = z;
    return m;
}

TEST(AnimationControllerTest, TransformKeysInterpolateEveryElementOnItsOwn) {
    AnimationControllerTM controller;
    Matrix out = Translation(9, 9, 9);
    EXPECT_FALSE(controller.Evaluate(&out, 0.0f));
    EXPECT_EQ(out._41, 9);

    Matrix start = RotationZ(0.0f), end = RotationZ(3.14159265f);
    start._41 = 2;
    end._41 = 6, end._43 = -8;
    controller.AddKey(0.0f, start);
    controller.AddKey(2.0f, end);
    // Each element is interpolated on its own rather than as a rotation, so halfway between cos 0
    // = 1 and cos 180 = -1 the diagonal gives 0.
    ASSERT_TRUE(controller.Evaluate(&out, 1.0f));
    // Halfway from 0 to 180 degrees the rotation block is zero.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) EXPECT_NEAR(out.m[r][c], 0.0f, 1e-6f) << r << c;
    EXPECT_EQ(out._33, 1);
    // The translation also moves linearly: 2 to 6 halfway is 4, and 0 to -8 halfway is -4.
    EXPECT_EQ(out._41, 4);
    EXPECT_EQ(out._43, -4);
    // Before the first key (negative times too) the first matrix.
    for (float time : {0.0f, -3.0f}) {
        // Unlike the float and vector controllers, the transform controller answers true at a
        // negative time.
        ASSERT_TRUE(controller.Evaluate(&out, time));
        EXPECT_EQ(out._41, 2) << time;
        EXPECT_EQ(out._11, 1) << time;
    }
}

TEST(AnimationControllerTest, KeysAtOneTimeOrOutOfOrderGiveFiniteValues) {
    // Files may hold keys at one time or out of order; whatever the walk
    // meets, the value is one of the keys' or between two of them.
    const std::vector<std::vector<Key>> sets = {
        {{0, 0}, {1, 10}, {1, 20}, {1, 30}, {2, 40}},
        {{0, 0}, {2, 20}, {1, 10}, {1, 15}, {3, 30}},
        {{0, 5}, {3, 6}, {3, 7}, {1, 8}, {1, 9}, {4, 10}},
        {{1, 1}, {1, 2}},
        // Keys so close that the factor between them overflows.
        {{0, 0}, {1e-45f, 10}, {1, 20}},
    };
    // The walk keeps coming back to 1 from either side, so the cursor meets the repeated and
    // out-of-order key times from both directions; the last time falls inside the tiny interval of
    // the last set.
    const float times[] = {0.5f, 1, 1.5f, 1, 0.99f, 1, 3, 2, 1, 3.5f, 1, 0.2f, 1, 2.5f, 3, 1, 2, 1, 0, 1e-45f};
    for (size_t set = 0; set < sets.size(); ++set) {
        AnimationControllerFloat controller;
        AnimationControllerTM transform;
        for (const Key& key : sets[set]) {
            controller.AddKey(key.time, key.value);
            transform.AddKey(key.time, Translation(key.value, 0, 0));
        }
        for (float time : times) {
            float out = 0;
            Matrix m;
            ASSERT_TRUE(controller.Evaluate(&out, time));
            ASSERT_TRUE(transform.Evaluate(&m, time));
            EXPECT_TRUE(std::isfinite(out)) << set << " at " << time;
            EXPECT_TRUE(std::isfinite(m._41)) << set << " at " << time;
            // Exact equality: the translation element must be interpolated the same way as the
            // float value.
            EXPECT_EQ(m._41, out) << set << " at " << time;
        }
    }
}

TEST(AnimationControllerTest, ClearedKeysAnswerFalseAndNewKeysStartAfresh) {
    AnimationControllerFloat controller;
    for (int i = 0; i < 6; ++i) controller.AddKey(static_cast<float>(i), static_cast<float>(i * i));
    float out = 0;
    ASSERT_TRUE(controller.Evaluate(&out, 4.5f));
    controller.ClearKeys();
    EXPECT_EQ(controller.GetKeyCount(), 0);
    EXPECT_FALSE(controller.Evaluate(&out, 4.5f));
    controller.AddKey(0.0f, 1.0f);
    controller.AddKey(2.0f, 3.0f);
    ASSERT_TRUE(controller.Evaluate(&out, 1.0f));
    // The new keys (0, 1) and (2, 3) give 1 + 2 * 0.5 = 2, so nothing from the cleared keys
    // remains.
    EXPECT_EQ(out, 2.0f);
}

// Key records as a scene file holds them.

TEST(AnimationControllerTest, FloatAndVectorRecordsReadTheirKeysAfterThoseHeld) {
    RecordBuilder floats;
    // Count 3, then time and value interleaved: (0, 1), (2, 5), (4, -3).
    floats.I32(3).F32(0).F32(1).F32(2).F32(5).F32(4).F32(-3);
    AnimationControllerFloat controller;
    controller.AddKey(-5.0f, 99.0f);
    // Reading appends after the key already held, so (-5, 99) stays first and the count becomes 4.
    controller.Deserialize(InputOf(floats.Get()).get(), nullptr);
    ASSERT_EQ(controller.GetKeyCount(), 4);
    EXPECT_EQ(controller.GetKeys()[0].value, 99.0f);
    EXPECT_EQ(controller.GetKeys()[3].time, 4.0f);
    EXPECT_EQ(controller.GetKeys()[3].value, -3.0f);
    KeptOStream written;
    controller.Serialize(&written, nullptr);
    // The written record is the new count followed by every pair, the held key first, then the
    // bytes just read minus their count.
    EXPECT_EQ(written.bytes, RecordBuilder().I32(4).F32(-5).F32(99).Get() + floats.Get().substr(4));

    RecordBuilder vectors;
    // Each vector key is a time followed by three components: (1, 2, 3) at 0 and (-1, -2, -3) at
    // 1, whose midpoint is zero.
    vectors.I32(2).F32(0).F32(1).F32(2).F32(3).F32(1).F32(-1).F32(-2).F32(-3);
    AnimationControllerVec vec;
    vec.Deserialize(InputOf(vectors.Get()).get(), nullptr);
    Vector out;
    ASSERT_TRUE(vec.Evaluate(out, 0.5f));
    EXPECT_EQ(out.X(), 0);
    EXPECT_EQ(out.Z(), 0);
    KeptOStream vecWritten;
    vec.Serialize(&vecWritten, nullptr);
    EXPECT_EQ(vecWritten.bytes, vectors.Get());

    // A count of 0 or below ends the record: no keys, evaluation answers false.
    for (int32_t count : {0, -7}) {
        AnimationControllerFloat empty;
        // Neither count throws, unlike the transform record below, which refuses a count of 0 or
        // below.
        auto input = InputOf(RecordBuilder().I32(count).F32(1).F32(2).Get());
        empty.Deserialize(input.get(), nullptr);
        EXPECT_EQ(empty.GetKeyCount(), 0);
        float value = 0;
        EXPECT_FALSE(empty.Evaluate(&value, 1.0f));
        AnimationControllerVec emptyVec;
        emptyVec.Deserialize(InputOf(RecordBuilder().I32(count).Get()).get(), nullptr);
        EXPECT_EQ(emptyVec.GetKeyCount(), 0);
    }
}

TEST(AnimationControllerTest, TransformRecordsRoundTripPlainAndPacked) {
    AnimationControllerTM written;
    Matrix first;
    vorlak::MatrixRotationEuler(&first, 0.3f, 0.2f, -1.1f);
    first._41 = 1.5f, first._42 = -20.0f, first._43 = 0.25f;
    written.AddKey(0.0f, first);
    written.AddKey(1.0f, Translation(4, 5, 6));
    for (uint32_t flags : {0u, AnimationControllerTM::kPackedMatrixKeys, 0xFu}) {
        SCOPED_TRACE(flags);
        CKWBinaryContext context;
        context.SetFlags(flags);
        KeptOStream bytes;
        written.Serialize(&bytes, &context);
        // Packing is taken from bit value 2 of the context's flags, which both 0xF and
        // kPackedMatrixKeys are expected to carry; the reader must be given the same context.
        const bool packed = (flags & 2) != 0;
        // One flag byte, a 4-byte count, two 4-byte times, then each matrix as 16 floats or as a
        // 30-byte packed key: 141 bytes plain and 73 bytes packed.
        EXPECT_EQ(bytes.bytes.size(), 1u + 4 + 2 * 4 + 2 * (packed ? 30u : 64u));

        AnimationControllerTM read;
        read.Deserialize(InputOf(bytes.bytes).get(), &context);
        ASSERT_EQ(read.GetKeyCount(), 2);
        for (int key = 0; key < 2; ++key) {
            EXPECT_EQ(read.GetKeys()[key].time, written.GetKeys()[key].time);
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    EXPECT_NEAR(read.GetKeys()[key].value.m[r][c], written.GetKeys()[key].value.m[r][c],
                                packed ? 1e-3f : 0.0f)
                        << key << r << c;
        }
    }
    // The record's layout: flag, count, the times, then the matrices.
    RecordBuilder record;
    // Unlike the float record, all the times come first and the matrices after them, each as 16
    // floats in row order.
    record.U8(7).I32(2).F32(0).F32(3);
    for (const Matrix& m : {Translation(1, 2, 3), Translation(7, 8, 9)})
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) record.F32(m.m[r][c]);
    AnimationControllerTM read;
    read.Deserialize(InputOf(record.Get()).get(), nullptr);
    // The flag byte is kept just as it was read.
    EXPECT_EQ(read.GetFlag(), 7);
    Matrix out;
    ASSERT_TRUE(read.Evaluate(&out, 2.0f));
    // At 2 of 0 to 3 the factor is 2/3: 1 + 6 * 2/3 = 5 and 3 + 6 * 2/3 = 7.
    EXPECT_EQ(out._41, 5);
    EXPECT_EQ(out._43, 7);
}

TEST(AnimationControllerTest, ShortOrHostileRecordsAreRefusedWithoutAddingKeys) {
    const std::string truncated = "Corrupt or truncated file '";
    const struct {
        const char* name;
        std::string bytes;
        std::string message;
    } floatCases[] = {
        {"no count", "\x02\x00", truncated + "float keys'."},
        {"last value missing", RecordBuilder().I32(2).F32(0).F32(1).F32(2).Get(), truncated + "float keys'."},
        {"huge count", RecordBuilder().I32(0x7FFFFFFF).F32(0).F32(1).Get(), truncated + "float keys'."},
    };
    for (const auto& test : floatCases) {
        SCOPED_TRACE(test.name);
        AnimationControllerFloat controller;
        auto input = InputOf(test.bytes);
        EXPECT_EQ(ThrownMessage([&] { controller.Deserialize(input.get(), nullptr); }), test.message);
        // A failed read adds no key at all, not even the pairs that were complete.
        EXPECT_EQ(controller.GetKeyCount(), 0);
    }
    AnimationControllerVec vec;
    // At 16 bytes per vector key, this count needs more than 2^32 bytes.
    auto vecInput = InputOf(RecordBuilder().I32(0x40000000).F32(0).F32(1).F32(2).F32(3).F32(4).Get());
    EXPECT_EQ(ThrownMessage([&] { vec.Deserialize(vecInput.get(), nullptr); }), truncated + "vector keys'.");
    EXPECT_EQ(vec.GetKeyCount(), 0);

    CKWBinaryContext packed;
    packed.SetFlags(AnimationControllerTM::kPackedMatrixKeys);
    const struct {
        const char* name;
        std::string bytes;
        bool packed;
        std::string message;
    } transformCases[] = {
        {"no keys", RecordBuilder().U8(0).I32(0).Get(), false,
         "[vorlak][AnimationControllerTM]: Number of read keys is 0. Miserable."},
        {"negative count", RecordBuilder().U8(1).I32(-3).Get(), false,
         "[vorlak][AnimationControllerTM]: Number of read keys is -3. Miserable."},
        {"times cut", RecordBuilder().U8(0).I32(3).F32(0).F32(1).Get(), false, truncated + "transform keys'."},
        {"matrix cut", RecordBuilder().U8(0).I32(1).F32(0).F32(1).F32(0).Get(), false,
         truncated + "transform keys'."},
        {"packed key cut", RecordBuilder().U8(0).I32(1).F32(0).Bytes(std::string(29, '\0')).Get(), true,
         truncated + "transform keys'."},
        {"huge count", RecordBuilder().U8(0).I32(0x7FFFFFFF).F32(0).Get(), false, truncated + "transform keys'."},
    };
    for (const auto& test : transformCases) {
        SCOPED_TRACE(test.name);
        AnimationControllerTM controller;
        auto input = InputOf(test.bytes);
        EXPECT_EQ(ThrownMessage([&] { controller.Deserialize(input.get(), test.packed ? &packed : nullptr); }),
                  test.message);
        EXPECT_EQ(controller.GetKeyCount(), 0);
    }
}

// Animated objects.

TEST(AnimatedTest, FollowsItsKeysTimesItsParentAndItsOwnRotation) {
    vorlak::Animated parent;
    parent.GetTransformKeys().AddKey(0.0f, Translation(10, 0, 0));
    // Halfway between its keys at time 1 the child sits at (0, 2, 1), and the parent's (10, 0, 0)
    // is added to that.
    auto* child = new vorlak::Animated;
    parent.AddChild(child);
    child->GetTransformKeys().AddKey(0.0f, Translation(0, 0, 0));
    child->GetTransformKeys().AddKey(2.0f, Translation(0, 4, 2));

    Matrix world;
    // The parent's update updates the child after its own world matrix.
    parent.GetWorldMatrixAtTime(&world, 1.0f);
    EXPECT_EQ(world._41, 10);
    child->GetWorldMatrix(&world);
    EXPECT_EQ(world._41, 10);
    EXPECT_EQ(world._42, 2);
    EXPECT_EQ(world._43, 1);

    // Not parent-relative: the keys alone.
    child->SetParentRelative(false);
    child->Update(2.0f);
    child->GetWorldMatrix(&world);
    // At time 2 the keys alone give (0, 4, 2), with the parent's 10 gone.
    EXPECT_EQ(world._41, 0);
    EXPECT_EQ(world._42, 4);

    // A rotation of its own applies scale, rotation and position after the keys.
    Vector axis(0, 0, 2);
    // The axis has length 2, yet the result is a plain quarter turn, with _12 equal to the scale
    // of 2.
    child->SetRotation(axis, 3.14159265f / 2);
    child->GetScale() = Vector(2, 2, 2);
    child->GetPosition() = Vector(0, 0, 100);
    child->Update(2.0f);
    child->GetWorldMatrix(&world);
    // The key translation (0, 4, 2), scaled by 2 and turned a quarter about
    // z, becomes (-8, 0, 4); then the position is added.
    EXPECT_NEAR(world._41, -8, 1e-4f);
    EXPECT_NEAR(world._42, 0, 1e-4f);
    // The key's z of 2, doubled to 4, plus the position's 100.
    EXPECT_NEAR(world._43, 104, 1e-4f);
    EXPECT_NEAR(world._11, 0, 1e-6f);
    EXPECT_NEAR(world._12, 2, 1e-6f);
}

TEST(AnimatedTest, WithoutKeysTheWorldMatrixStaysWhatItWas) {
    vorlak::Animated object;
    Matrix world = Translation(1, 1, 1);
    object.GetWorldMatrixAtTime(&world, 3.0f);
    // GetWorldMatrixAtTime writes the object's stored world matrix over whatever the caller passed
    // in, even when there are no keys.
    EXPECT_EQ(world._41, 0);  // the identity it started with
    EXPECT_FALSE(object.IsOverridden());
    EXPECT_TRUE(object.IsParentRelative());
    // A zero axis leaves the rotation at none.
    object.SetRotation(Vector(0, 0, 0), 1.0f);
    object.GetPosition() = Vector(0, 3, 0);
    object.Update(0.0f);
    object.GetWorldMatrix(&world);
    EXPECT_EQ(world._42, 3);
    EXPECT_EQ(world._11, 1);
    // A zero-length axis must not produce a non-finite element.
    EXPECT_TRUE(std::isfinite(world._22));
}

}  // namespace
