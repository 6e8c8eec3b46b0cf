#pragma once

#include <cstdint>
#include <vector>

#include "scene/AnimationController.h"
#include "scene/Geometry.h"

// Vertex-sampled animation: whole vertex arrays sampled over time, played
// back by linear interpolation between neighbouring samples. A controller
// does not copy the vertices: its samples point into the geometries of the
// sub-mesh that owns it, and evaluation writes into an array the caller
// gives (a locked vertex stream, or a working array).
namespace vorlak {

template <class T>
struct SAMPLE_KEY {
    float time;
    // Not owned.
    const T* data;
    int32_t count;
};

class SampledAnimationController : public AnimationController {
public:
    // The samples are not part of a record: they come with the geometries.
    void Serialize(Kabelwurm::IO::IKWOStream<char>*, Kabelwurm::Data::Serialization::CKWSerializationContext*) override {}
    void Deserialize(Kabelwurm::IO::IKWIStream<char>*,
                     Kabelwurm::Data::Serialization::CKWSerializationContext*) override {}
    // The time of the sample, or -1 for an index outside the samples.
    virtual float GetSampleTime(int index) const = 0;
};

// For T = Vertex3 (positions, normals, tangents, binormals) and Vertex2
// (texture coordinates).
template <class T>
class SAMPLED_ANIMATION_CONTROLLER : public SampledAnimationController {
public:
    int GetKeyCount() const override { return static_cast<int>(m_CSamples.size()); }
    void ClearKeys() override { m_CSamples.clear(); }
    float GetSampleTime(int index) const override;
    // Appends a copy of the key; samples are expected in ascending time.
    void AddSample(const SAMPLE_KEY<T>& key) { m_CSamples.push_back(key); }
    // Fills out with count vertices at the time: the first sample at or
    // before its time, the last after its time, a sample's own vertices at
    // its exact time (the first of several at one time), else the linear
    // blend of the two samples around the time. No sample: out unchanged.
    // No more vertices are copied than a sample holds.
    void Evaluate(T* out, int count, float time) const;

private:
    std::vector<SAMPLE_KEY<T>> m_CSamples;
};

extern template class SAMPLED_ANIMATION_CONTROLLER<Vertex3>;
extern template class SAMPLED_ANIMATION_CONTROLLER<Vertex2>;

}  // namespace vorlak
