#pragma once

#include <utility>
#include <vector>

#include "Data/KWThrow.h"

namespace Kabelwurm::Data {

// The growable array used for every list of the system. Elements are held by
// value; the array never owns what a pointer element points to.
template <class T>
class CKWArray {
public:
    using Iterator = typename std::vector<T>::iterator;
    using ConstIterator = typename std::vector<T>::const_iterator;

    CKWArray() = default;
    explicit CKWArray(int count) { m_vElements.reserve(count > 0 ? count : 0); }
    CKWArray(const CKWArray& other) = default;
    CKWArray& operator=(const CKWArray& other) = default;
    // Moving lets an array of owning pointers be returned by value.
    CKWArray(CKWArray&& other) noexcept = default;
    CKWArray& operator=(CKWArray&& other) noexcept = default;
    virtual ~CKWArray() = default;

    // Replaces the destination's elements by copies of this array's elements.
    void CopyElements(CKWArray& destination) const { destination.m_vElements = m_vElements; }

    // Takes the element as it is handed over: an owning pointer passed as an
    // lvalue gives its object to the array.
    template <class U>
    void PushBack(U&& element) {
        m_vElements.emplace_back(std::forward<U>(element));
    }

    unsigned int Size() const { return static_cast<unsigned int>(m_vElements.size()); }

    T& At(unsigned int index) {
        if (index >= m_vElements.size()) KWThrowIndexOutOfBounds();
        return m_vElements[index];
    }
    const T& At(unsigned int index) const {
        if (index >= m_vElements.size()) KWThrowIndexOutOfBounds();
        return m_vElements[index];
    }

    T& operator[](unsigned int index) { return m_vElements[index]; }
    const T& operator[](unsigned int index) const { return m_vElements[index]; }

    T& Back() { return m_vElements.back(); }
    const T& Back() const { return m_vElements.back(); }

    Iterator Insert(Iterator position, unsigned int count, const T& value) {
        return m_vElements.insert(position, count, value);
    }
    Iterator Erase(Iterator first, Iterator last) { return m_vElements.erase(first, last); }
    void Clear() { m_vElements.clear(); }

    Iterator Begin() { return m_vElements.begin(); }
    Iterator End() { return m_vElements.end(); }
    ConstIterator Begin() const { return m_vElements.begin(); }
    ConstIterator End() const { return m_vElements.end(); }

    // For range-based loops.
    Iterator begin() { return Begin(); }
    Iterator end() { return End(); }
    ConstIterator begin() const { return Begin(); }
    ConstIterator end() const { return End(); }

    // The reserved capacity; lets callers and tests see that reserving worked.
    unsigned int Capacity() const { return static_cast<unsigned int>(m_vElements.capacity()); }

    T* Data() { return m_vElements.data(); }
    const T* Data() const { return m_vElements.data(); }

private:
    std::vector<T> m_vElements;
};

// A last-in-first-out stack whose top is the container's last element.
template <class T, class C = CKWArray<T>>
class CKWStack {
public:
    CKWStack() = default;
    virtual ~CKWStack() = default;

    template <class U>
    void Push(U&& element) {
        m_CContainer.PushBack(std::forward<U>(element));
    }

    T& Top() { return m_CContainer.Back(); }
    const T& Top() const { return m_CContainer.Back(); }

    void Pop() {
        if (m_CContainer.Size() == 0) KWThrowStackUnderflow();
        m_CContainer.Erase(m_CContainer.End() - 1, m_CContainer.End());
    }

    unsigned int Size() const { return m_CContainer.Size(); }

private:
    C m_CContainer;
};

}  // namespace Kabelwurm::Data
