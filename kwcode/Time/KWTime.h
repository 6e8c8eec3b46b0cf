#pragma once

#include <compare>
#include <cstdint>

namespace Kabelwurm::Time {

// A time in milliseconds.
template <class T>
class CKWGenTimeValue {
public:
    CKWGenTimeValue() = default;
    CKWGenTimeValue(T value) : m_value(value) {}

    T Get() const { return m_value; }
    CKWGenTimeValue operator-(const CKWGenTimeValue& other) const { return CKWGenTimeValue(m_value - other.m_value); }
    auto operator<=>(const CKWGenTimeValue& other) const = default;

private:
    T m_value = 0;
};

// A time span; its length is always end - start. The start is included,
// the end excluded.
template <class T>
class CKWGenInterval {
public:
    CKWGenInterval() = default;
    CKWGenInterval(T start, T end) : m_start(start), m_end(end), m_length(Difference(end, start)) {}
    CKWGenInterval(const CKWGenInterval&) = default;
    CKWGenInterval& operator=(const CKWGenInterval&) = default;
    virtual ~CKWGenInterval() = default;

    // Moves the start; an end before the new start moves along with it.
    void SetStart(const CKWGenTimeValue<T>& start) {
        if (start.Get() > m_end) m_end = start.Get();
        m_start = start.Get();
        m_length = Difference(m_end, m_start);
    }
    // Sets the length from the start; a length of 0 or less is refused.
    void SetLength(T length);

    T GetStart() const { return m_start; }
    T GetEnd() const { return m_end; }
    T GetLength() const { return m_length; }

private:
    // Times from the editor may lie far apart: the arithmetic wraps in the
    // width of T instead of overflowing.
    static T Difference(T a, T b) { return static_cast<T>(static_cast<int64_t>(a) - static_cast<int64_t>(b)); }

    T m_start = 0;
    T m_end = 0;
    T m_length = 0;
};

[[noreturn]] void KWThrowNegativeLength();

template <class T>
void CKWGenInterval<T>::SetLength(T length) {
    if (length <= 0) KWThrowNegativeLength();
    m_length = length;
    m_end = static_cast<T>(static_cast<int64_t>(m_start) + static_cast<int64_t>(length));
}

}  // namespace Kabelwurm::Time
