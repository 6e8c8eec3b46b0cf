#pragma once

#include <cstdint>

#include "Data/CKWArray.h"
#include "Data/Serialization/CKWSerializable.h"
#include "core/EngineMath.h"
#include "core/Vector.h"

// Keyed animation of scene data: a key is a time in seconds and a value, and
// a value between two keys is the linear interpolation of the two. One
// controller per value type (float, vector, whole transform). Each keeps a
// cursor on the key it used last, so that evaluation at steadily moving
// times walks only a key or two. Keys are held in the order they were read;
// evaluation assumes ascending times.
namespace vorlak {

template <class T>
struct KEY {
    float time;
    T value;
};

class AnimationController : public Kabelwurm::Data::Serialization::CKWSerializable {
public:
    virtual int GetKeyCount() const = 0;
    virtual void ClearKeys() = 0;
};

// The keys and the cursor that the three controllers share, and their
// evaluation between the first and the last key.
template <class T>
class KeyedAnimationController : public AnimationController {
public:
    int GetKeyCount() const override { return static_cast<int>(m_CKeys.Size()); }
    // The next evaluation starts again from the first key.
    void ClearKeys() override;
    // Appends a key after those held.
    void AddKey(float time, const T& value);
    const Kabelwurm::Data::CKWArray<KEY<T>>& GetKeys() const { return m_CKeys; }

protected:
    // Writes the value at the time into out and returns true; without keys
    // returns false and leaves out alone. A time at or before the first
    // key gives the first value, one at or after the last key the last.
    // Two keys at one time give the later key's value.
    bool Interpolate(T& out, float time);
    // Keys read from a record go after those held; the cursor goes to the
    // first key.
    void AppendRead(Kabelwurm::Data::CKWArray<KEY<T>>& keys);

    // The key used last, or the key count (no key yet).
    unsigned int m_uCursor = 0;
    Kabelwurm::Data::CKWArray<KEY<T>> m_CKeys;
};

class AnimationControllerFloat : public KeyedAnimationController<float> {
public:
    // False (out untouched) without keys or at a time below 0.
    bool Evaluate(float* out, float time);
    // int32 count; when above 0 that many pairs of float32 time and value.
    void Serialize(Kabelwurm::IO::IKWOStream<char>* stream,
                   Kabelwurm::Data::Serialization::CKWSerializationContext* context) override;
    // Appends the record's keys; a short record throws CKWException and
    // adds none of them.
    void Deserialize(Kabelwurm::IO::IKWIStream<char>* stream,
                     Kabelwurm::Data::Serialization::CKWSerializationContext* context) override;
};

class AnimationControllerVec : public KeyedAnimationController<Vector> {
public:
    // False (out untouched) without keys or at a time below 0.
    bool Evaluate(Vector& out, float time);
    // int32 count; when above 0 that many float32 time, x, y, z.
    void Serialize(Kabelwurm::IO::IKWOStream<char>* stream,
                   Kabelwurm::Data::Serialization::CKWSerializationContext* context) override;
    void Deserialize(Kabelwurm::IO::IKWIStream<char>* stream,
                     Kabelwurm::Data::Serialization::CKWSerializationContext* context) override;
};

class AnimationControllerTM : public KeyedAnimationController<Matrix> {
public:
    // The context's packing flag for transform keys.
    static constexpr uint32_t kPackedMatrixKeys = 2;

    // False (out untouched) without keys; a time below 0 gives the first
    // key. Elements are interpolated each on its own.
    bool Evaluate(Matrix* out, float time);
    // uint8 flag, int32 count, the count's times, then the matrices: 30-byte
    // packed keys when the context's flags hold kPackedMatrixKeys, else 16
    // float32 row by row.
    void Serialize(Kabelwurm::IO::IKWOStream<char>* stream,
                   Kabelwurm::Data::Serialization::CKWSerializationContext* context) override;
    // A count below 1 throws CKWException "[vorlak][AnimationControllerTM]:
    // Number of read keys is <n>. Miserable."; a short record throws too and
    // adds no key.
    void Deserialize(Kabelwurm::IO::IKWIStream<char>* stream,
                     Kabelwurm::Data::Serialization::CKWSerializationContext* context) override;

    uint8_t GetFlag() const { return m_uFlag; }

private:
    // Read and written with the keys; evaluation does not use it.
    uint8_t m_uFlag = 0;
};

}  // namespace vorlak
