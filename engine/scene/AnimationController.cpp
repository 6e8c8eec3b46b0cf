/*
 * Evaluates and streams keyed animation for float, vector and matrix values. Interpolate finds the
 * bracketing pair of keys, starting at the cursor left by the previous call, and blends them with
 * the Blend overload for the value type. The three controllers differ only in their Evaluate guard
 * and their record layout. Deserialize collects keys through a RecordReader into a local array and
 * appends them with AppendRead only after every read has succeeded. Transform keys are written
 * either as 16 floats or through MeshPacker, as the serialization context's flags choose.
 */
#include "scene/AnimationController.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Data/CKWException.h"
#include "Data/KWFormat.h"
#include "Data/Serialization/CKWSerializationContext.h"
#include "core/RecordReader.h"
#include "scene/MeshPacker.h"

namespace vorlak {

using Kabelwurm::Data::CKWArray;
using Kabelwurm::Data::CKWException;
using Kabelwurm::Data::KWFormatString;
using Kabelwurm::Data::Serialization::CKWSerializationContext;
using Kabelwurm::IO::IKWIStream;
using Kabelwurm::IO::IKWOStream;

namespace {

// An f of 0 gives lower and 1 gives upper; Interpolate only passes f between the two.
void Blend(const float& lower, const float& upper, float f, float& out) { out = lower + (upper - lower) * f; }

void Blend(const Vector& lower, const Vector& upper, float f, Vector& out) {
    out.X() = lower.X() + (upper.X() - lower.X()) * f;
    out.Y() = lower.Y() + (upper.Y() - lower.Y()) * f;
    out.Z() = lower.Z() + (upper.Z() - lower.Z()) * f;
}

// Element by element: the rotation part is not made orthonormal again.
void Blend(const Matrix& lower, const Matrix& upper, float f, Matrix& out) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out.m[r][c] = lower.m[r][c] + (upper.m[r][c] - lower.m[r][c]) * f;
}

// A null context means unpacked keys, for both writing and reading.
bool PackedKeys(const CKWSerializationContext* context) {
    return context != nullptr && (context->GetFlags() & AnimationControllerTM::kPackedMatrixKeys) != 0;
}

}  // namespace

template <class T>
void KeyedAnimationController<T>::ClearKeys() {
    m_CKeys.Clear();
    // Reset so that a cursor cannot point past a key list that has shrunk.
    m_uCursor = 0;
}

template <class T>
void KeyedAnimationController<T>::AddKey(float time, const T& value) {
    m_CKeys.PushBack(KEY<T>{time, value});
}

template <class T>
void KeyedAnimationController<T>::AppendRead(CKWArray<KEY<T>>& keys) {
    for (unsigned int i = 0; i < keys.Size(); ++i) m_CKeys.PushBack(keys[i]);
    // Keys held before the read keep their place ahead of the new ones.
    m_uCursor = 0;
}

template <class T>
bool KeyedAnimationController<T>::Interpolate(T& out, float time) {
    const unsigned int count = m_CKeys.Size();
    if (count == 0) return false;
    // Guards against a cursor beyond a shorter key list.
    if (m_uCursor >= count) m_uCursor = 0;
    const auto exact = [&](unsigned int key) {
        out = m_CKeys[key].value;
        m_uCursor = key;
        return true;
    };
    // A time that is not after the first key (or not a number) takes it.
    if (count == 1 || !(time > m_CKeys[0].time)) return exact(0);
    if (time >= m_CKeys[count - 1].time) return exact(count - 1);

    // The upper key: the first one from the cursor on whose time is not
    // below the time, or back from the cursor the last one above it.
    unsigned int upper = m_uCursor;
    // The first and last keys are handled above, so both loops stop with upper between 1 and count
    // − 1, and upper − 1 is a valid lower key. With keys at 0, 1, 2 and 3, cursor 1 and time 2.5,
    // the forward loop moves past 1 and 2 and stops at 3.
    if (m_CKeys[upper].time > time) {
        while (upper > 1 && m_CKeys[upper - 1].time > time) --upper;
    } else {
        while (upper < count - 1 && m_CKeys[upper].time < time) ++upper;
    }
    const KEY<T>& u = m_CKeys[upper];
    const KEY<T>& l = m_CKeys[upper - 1];
    // For that example, f = (1 / (3 − 2)) × (2.5 − 2) = 0.5.
    const float f = (1.0f / (u.time - l.time)) * (time - l.time);
    // Keys at one time (or too close for a finite factor) give the later one.
    if (!std::isfinite(f)) return exact(upper);
    Blend(l.value, u.value, f, out);
    m_uCursor = upper;
    return true;
}

// Explicit instantiations, since the member definitions live only in this file.
template class KeyedAnimationController<float>;
template class KeyedAnimationController<Vector>;
template class KeyedAnimationController<Matrix>;

bool AnimationControllerFloat::Evaluate(float* out, float time) {
    // A negative time returns false before the keys are looked at, leaving out as it was.
    if (time < 0.0f) return false;
    return Interpolate(*out, time);
}

void AnimationControllerFloat::Serialize(IKWOStream<char>* stream, CKWSerializationContext*) {
    WriteInt32(stream, static_cast<int32_t>(m_CKeys.Size()));
    for (const KEY<float>& key : m_CKeys) {
        WriteFloat(stream, key.time);
        WriteFloat(stream, key.value);
    }
}

void AnimationControllerFloat::Deserialize(IKWIStream<char>* stream, CKWSerializationContext*) {
    RecordReader reader(stream, "float keys");
    const int32_t count = reader.ReadInt32();
    // A zero or negative count reads nothing more and leaves the keys alone.
    if (count <= 0) return;
    // The keys grow as the stream delivers them: a count the record cannot
    // back fails at the record's end without allocating for the count.
    CKWArray<KEY<float>> keys;
    for (int32_t i = 0; i < count; ++i) {
        // The time is read into a local; the braced list then reads the value, and braced lists
        // evaluate left to right.
        const float time = reader.ReadFloat();
        keys.PushBack(KEY<float>{time, reader.ReadFloat()});
    }
    AppendRead(keys);
}

bool AnimationControllerVec::Evaluate(Vector& out, float time) {
    if (time < 0.0f) return false;
    return Interpolate(out, time);
}

void AnimationControllerVec::Serialize(IKWOStream<char>* stream, CKWSerializationContext*) {
    WriteInt32(stream, static_cast<int32_t>(m_CKeys.Size()));
    for (const KEY<Vector>& key : m_CKeys) {
        WriteFloat(stream, key.time);
        WriteFloat(stream, key.value.X());
        WriteFloat(stream, key.value.Y());
        WriteFloat(stream, key.value.Z());
    }
}

void AnimationControllerVec::Deserialize(IKWIStream<char>* stream, CKWSerializationContext*) {
    RecordReader reader(stream, "vector keys");
    const int32_t count = reader.ReadInt32();
    if (count <= 0) return;
    CKWArray<KEY<Vector>> keys;
    for (int32_t i = 0; i < count; ++i) {
        const float time = reader.ReadFloat();
        const float x = reader.ReadFloat();
        const float y = reader.ReadFloat();
        // x and y are read into locals because the arguments of a parenthesised constructor call
        // have no set evaluation order; only z is read inside the call.
        keys.PushBack(KEY<Vector>{time, Vector(x, y, reader.ReadFloat())});
    }
    AppendRead(keys);
}

// There is no time guard here, so a negative time reaches Interpolate and yields the first key.
bool AnimationControllerTM::Evaluate(Matrix* out, float time) { return Interpolate(*out, time); }

void AnimationControllerTM::Serialize(IKWOStream<char>* stream, CKWSerializationContext* context) {
    WriteByte(stream, m_uFlag);
    WriteInt32(stream, static_cast<int32_t>(m_CKeys.Size()));
    // All times are written first as one block, then all matrices.
    for (const KEY<Matrix>& key : m_CKeys) WriteFloat(stream, key.time);
    const bool packed = PackedKeys(context);
    for (const KEY<Matrix>& key : m_CKeys) {
        if (packed) {
            unsigned char bytes[MeshPacker::kMatrixKeyBytes];
            MeshPacker::PackMatrixKey(key.value, bytes);
            stream->Write(reinterpret_cast<const char*>(bytes), MeshPacker::kMatrixKeyBytes);
        } else {
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c) WriteFloat(stream, key.value.m[r][c]);
        }
    }
}

void AnimationControllerTM::Deserialize(IKWIStream<char>* stream, CKWSerializationContext* context) {
    RecordReader reader(stream, "transform keys");
    const uint8_t flag = reader.ReadByte();
    const int32_t count = reader.ReadInt32();
    if (count < 1)
        throw CKWException(KWFormatString("[vorlak][AnimationControllerTM]: Number of read keys is %d. Miserable.",
                                          static_cast<int>(count)));
    // Times and keys grow as the stream delivers them, so that a count the
    // record cannot back fails at its end without allocating for the count.
    std::vector<float> times;
    // The times are read as one block, matching the layout Serialize writes.
    for (int32_t i = 0; i < count; ++i) times.push_back(reader.ReadFloat());
    const bool packed = PackedKeys(context);
    CKWArray<KEY<Matrix>> keys;
    for (float time : times) {
        KEY<Matrix> key{time, Matrix()};
        if (packed) {
            unsigned char bytes[MeshPacker::kMatrixKeyBytes];
            reader.ReadBytes(bytes, MeshPacker::kMatrixKeyBytes);
            MeshPacker::UnpackMatrixKey(bytes, key.value);
        } else {
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c) key.value.m[r][c] = reader.ReadFloat();
        }
        keys.PushBack(key);
    }
    // The flag is stored only after every key has been read, so a throw leaves it as it was.
    m_uFlag = flag;
    AppendRead(keys);
}

}  // namespace vorlak
