/*
 * Implements the per-module singleton registry and the instance counter. GetSingletonRegistry
 * falls back to a registry owned by this module when none is set. SetSingletonRegistry replaces
 * the pointer, and AdoptSingletonRegistry does so only while none is set. Both maps are keyed by
 * type-name texts.
 */
#include "common/CKWSingleton.h"

#include "Data/CKWException.h"
#include "Data/KWFormat.h"

namespace Kabelwurm::Common {
namespace {

// Per module: plugin libraries link their own copy of this file.
CKWSingletonRegistry* g_pCurrentRegistry = nullptr;

}  // namespace

CKWSingletonRegistry::CKWSingletonRegistry() : m_pCMap(new Data::CKWMap<const char*, ISingleton*, CKWLexicalCmp>()) {}

CKWSingletonRegistry::~CKWSingletonRegistry() { delete m_pCMap; }

// Registering a key again overwrites the earlier instance.
void CKWSingletonRegistry::Register(const char* key, ISingleton* instance) { (*m_pCMap)[key] = instance; }

ISingleton* CKWSingletonRegistry::Find(const char* key) const {
    auto entry = m_pCMap->Find(key);
    return entry != m_pCMap->End() ? entry->value : nullptr;
}

CKWSingletonRegistry* GetSingletonRegistry() {
    if (g_pCurrentRegistry == nullptr) {
        // After the first lookup the module always has a registry, so a later
        // AdoptSingletonRegistry changes nothing; a plugin must adopt before its first singleton
        // access.
        static CKWSingletonRegistry s_COwnRegistry;
        g_pCurrentRegistry = &s_COwnRegistry;
    }
    return g_pCurrentRegistry;
}

// Is true from the first GetSingletonRegistry call onward, even when only the module's own
// fallback registry is in use.
bool IsSingletonRegistrySet() { return g_pCurrentRegistry != nullptr; }

void SetSingletonRegistry(CKWSingletonRegistry* registry) { g_pCurrentRegistry = registry; }

void AdoptSingletonRegistry(CKWSingletonRegistry* registry) {
    if (g_pCurrentRegistry == nullptr) g_pCurrentRegistry = registry;
}

CKWInstanceCounter::CKWInstanceCounter() : m_pCCounts(new Data::CKWMap<const char*, int, CKWLexicalCmp>()) {}

CKWInstanceCounter::~CKWInstanceCounter() { delete m_pCCounts; }

int CKWInstanceCounter::Increment(const char* key) { return ++(*m_pCCounts)[key]; }

int CKWInstanceCounter::Decrement(const char* key) {
    auto entry = m_pCCounts->Find(key);
    if (entry == m_pCCounts->End())
        throw Data::CKWException(
            Data::KWFormatString("Could not decrement instance for type '%s' as it was missing.", key));
    // The entry is never removed, so a count can reach 0 or go below it; only a key that was never
    // incremented throws.
    return --entry->value;
}

}  // namespace Kabelwurm::Common
