/*
 * Evaluates keyed arrays of Vertex3 or Vertex2 at a time: samples are assumed to be in ascending
 * time, and the result is linearly interpolated between the two samples around the time. Before
 * the first sample or after the last, the result is clamped to a copy of that sample.
 */
#include "scene/SampledAnimationController.h"

#include <algorithm>

namespace vorlak {

namespace {

// The interpolated vertex: (b - a) × f + a, component by component.
Vertex3 Blend(const Vertex3& a, const Vertex3& b, float f) {
    // For example, a.x 2, b.x 6 and f 0.25 give 4 × 0.25 + 2 = 3.
    return Vertex3((b.x - a.x) * f + a.x, (b.y - a.y) * f + a.y, (b.z - a.z) * f + a.z);
}

Vertex2 Blend(const Vertex2& a, const Vertex2& b, float f) {
    return Vertex2((b.x - a.x) * f + a.x, (b.y - a.y) * f + a.y);
}

}  // namespace

template <class T>
float SAMPLED_ANIMATION_CONTROLLER<T>::GetSampleTime(int index) const {
    // An out-of-range index gives -1.
    if (index < 0 || static_cast<size_t>(index) >= m_CSamples.size()) return -1.0f;
    return m_CSamples[static_cast<size_t>(index)].time;
}

template <class T>
void SAMPLED_ANIMATION_CONTROLLER<T>::Evaluate(T* out, int count, float time) const {
    if (m_CSamples.empty() || count <= 0) return;
    const auto copy = [&](const SAMPLE_KEY<T>& key) {
        std::copy_n(key.data, std::min(count, key.count), out);
    };
    if (m_CSamples.size() == 1 || time <= m_CSamples.front().time) return copy(m_CSamples.front());
    const auto upper = std::find_if(m_CSamples.begin(), m_CSamples.end(),
                                    [time](const SAMPLE_KEY<T>& key) { return time <= key.time; });
    if (upper == m_CSamples.end()) return copy(m_CSamples.back());
    if (time == upper->time) return copy(*upper);
    const SAMPLE_KEY<T>& a = *(upper - 1);
    const SAMPLE_KEY<T>& b = *upper;
    float span = b.time - a.time;
    if (span == 0.0f) span = 0.0001f;
    const float f = (time - a.time) * (1.0f / span);
    // Only the elements all three counts share are written, and the rest of out is left as it was.
    const int blended = std::min({count, a.count, b.count});
    for (int i = 0; i < blended; ++i) out[i] = Blend(a.data[i], b.data[i], f);
}

// Explicit instantiations, so these definitions exist for Vertex3 and Vertex2 only.
template class SAMPLED_ANIMATION_CONTROLLER<Vertex3>;
template class SAMPLED_ANIMATION_CONTROLLER<Vertex2>;

}  // namespace vorlak
