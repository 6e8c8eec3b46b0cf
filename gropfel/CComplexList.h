#pragma once

#include <memory>
#include <vector>

#include "DemoSys/CKWComplex.h"

// The player's complexes in their order, the global complex first once it is
// made. The list owns them: a complex is made and destroyed here, and
// destroying one releases its entities.
class CComplexList {
public:
    using CKWComplex = Kabelwurm::DemoSys::CKWComplex;

    // Walks the complexes as plain pointers, in order.
    class CIterator {
    public:
        explicit CIterator(std::vector<std::unique_ptr<CKWComplex>>::const_iterator at) : m_CAt(at) {}
        CKWComplex* operator*() const { return m_CAt->get(); }
        CIterator& operator++() {
            ++m_CAt;
            return *this;
        }
        bool operator==(const CIterator& other) const = default;

    private:
        std::vector<std::unique_ptr<CKWComplex>>::const_iterator m_CAt;
    };

    CComplexList() = default;
    CComplexList(const CComplexList&) = delete;
    CComplexList& operator=(const CComplexList&) = delete;
    ~CComplexList() { Clear(); }

    // A new empty complex at the end, or at the front.
    CKWComplex* Add();
    CKWComplex* AddFirst();
    // Destroys the complex with its entities; nothing for one not listed.
    // Controllers of other complexes must have let go of its entities.
    void Destroy(CKWComplex* complex);
    // Destroys every complex but the first.
    void DestroyAllButFirst();
    // Detaches every controller of every complex.
    void DetachControllers();
    // Destroys every complex but the first, then the first (the global one),
    // every controller detached first.
    void Clear();

    unsigned int Size() const { return static_cast<unsigned int>(m_CComplexes.size()); }
    CKWComplex* operator[](unsigned int index) const { return m_CComplexes[index].get(); }
    CIterator begin() const { return CIterator(m_CComplexes.begin()); }
    CIterator end() const { return CIterator(m_CComplexes.end()); }

private:
    static void DestroyEntities(const std::unique_ptr<CKWComplex>& complex) { complex->DestroyEntities(); }

    std::vector<std::unique_ptr<CKWComplex>> m_CComplexes;
};
