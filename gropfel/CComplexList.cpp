/*
 * Owns the complexes as unique_ptrs in a vector; destroying one first has it release its entities,
 * then erasing its pointer deletes it. Clear detaches every controller before anything is
 * destroyed, then destroys all but the first and finally the first.
 */
#include "CComplexList.h"

#include <algorithm>

void CComplexList::DetachControllers() {
    for (const std::unique_ptr<CKWComplex>& complex : m_CComplexes) complex->DetachControllers();
}

void CComplexList::Clear() {
    DetachControllers();
    DestroyAllButFirst();
    if (!m_CComplexes.empty()) Destroy(m_CComplexes.front().get());
}

CComplexList::CKWComplex* CComplexList::Add() { return m_CComplexes.emplace_back(std::make_unique<CKWComplex>()).get(); }

CComplexList::CKWComplex* CComplexList::AddFirst() {
    return m_CComplexes.insert(m_CComplexes.begin(), std::make_unique<CKWComplex>())->get();
}

void CComplexList::Destroy(CKWComplex* complex) {
    auto it = std::find_if(m_CComplexes.begin(), m_CComplexes.end(),
                           [&](const std::unique_ptr<CKWComplex>& owned) { return owned.get() == complex; });
    if (it == m_CComplexes.end()) return;
    DestroyEntities(*it);
    m_CComplexes.erase(it);
}

void CComplexList::DestroyAllButFirst() {
    if (m_CComplexes.empty()) return;
    // Entities are released for every complex from the second on before the erase deletes them.
    std::for_each(m_CComplexes.begin() + 1, m_CComplexes.end(), DestroyEntities);
    m_CComplexes.erase(m_CComplexes.begin() + 1, m_CComplexes.end());
}
