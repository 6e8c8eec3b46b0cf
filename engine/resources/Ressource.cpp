/*
 * Keeps resources in a name-keyed map and owns them: Remove, DestroyAll and the destructor unload
 * and delete, while Register with replace and Unregister only unload what they drop. LoadAll and
 * UnloadAll walk every entry and skip the null ones that DestroyAll leaves under their names.
 * MakeFreeName probes Contains until a name is free.
 */
#include "resources/Ressource.h"

#include "Data/KWFormat.h"
#include "core/EngineLog.h"

namespace vorlak {

using Kabelwurm::Data::CKWException;
using Kabelwurm::Data::KWFormatString;

// Qualified so the destructor runs this class's DestroyAll and not a derived override, whose part
// of the object is already gone.
RessourceManager::~RessourceManager() { RessourceManager::DestroyAll(); }

void RessourceManager::Register(Ressource* ressource, bool replace) {
    auto entry = m_CRessources.Find(ressource->GetName());
    if (entry == m_CRessources.End()) {
        m_CRessources.Insert({ressource->GetName(), ressource});
        return;
    }
    // Registering a resource again under its own entry leaves it loaded.
    if (!replace || entry->value == ressource) return;
    // The replaced resource is only unloaded, not deleted, and the entry now holds the new one.
    if (entry->value != nullptr) entry->value->Unload();
    entry->value = ressource;
}

void RessourceManager::Unregister(Ressource* ressource) {
    if (ressource == nullptr) return;
    auto entry = m_CRessources.Find(ressource->GetName());
    if (entry == m_CRessources.End())
        throw CKWException(KWFormatString("[vorlak]: Tried to unregister unknown Ressource: %o",
                                          static_cast<const Kabelwurm::Data::IObject*>(&ressource->GetName())));
    // The resource unloaded is the one in the entry, which may be a different object registered
    // earlier under the same name.
    if (entry->value != nullptr) entry->value->Unload();
    m_CRessources.Remove(ressource->GetName());
}

Ressource* RessourceManager::Get(const CKWString& name) {
    auto entry = m_CRessources.Find(name);
    if (entry != m_CRessources.End()) return entry->value;
    ErrorText(CKWString("[vorlak]: Requested unknown Ressource: ") + name + CKWString("."));
    return nullptr;
}

void RessourceManager::Remove(const CKWString& name) {
    auto entry = m_CRessources.Find(name);
    if (entry == m_CRessources.End()) return;
    Ressource* ressource = entry->value;
    m_CRessources.Remove(name);
    if (ressource == nullptr) return;
    ressource->Unload();
    delete ressource;
}

void RessourceManager::DestroyAll() {
    for (auto entry = m_CRessources.Begin(); entry != m_CRessources.End(); ++entry) {
        if (entry->value == nullptr) continue;
        entry->value->Unload();
        delete entry->value;
        // Nulled rather than erased, so the iteration stays valid and Contains still knows the
        // name.
        entry->value = nullptr;
    }
}

// Entries emptied by DestroyAll are skipped.
void RessourceManager::LoadAll() {
    for (auto entry = m_CRessources.Begin(); entry != m_CRessources.End(); ++entry)
        if (entry->value != nullptr) entry->value->Load();
}

void RessourceManager::UnloadAll() {
    for (auto entry = m_CRessources.Begin(); entry != m_CRessources.End(); ++entry)
        if (entry->value != nullptr) entry->value->Unload();
}

bool RessourceManager::Contains(const CKWString& name) { return m_CRessources.Find(name) != m_CRessources.End(); }

CKWString RessourceManager::MakeFreeName(const CKWString& baseName) {
    CKWString name = baseName;
    // With "Glow" and "Glow2" taken, the loop tries "Glow3" and returns it once Contains fails.
    for (int number = 2; Contains(name); ++number) name = KWFormatString("%s%d", baseName.GetText(), number);
    return name;
}

void RessourceManager::Add(Ressource* ressource) {
    // Only Add adds to the total size; Register leaves it as it is.
    m_iTotalSize += ressource->GetSize();
    m_CRessources.Insert({ressource->GetName(), ressource});
}

}  // namespace vorlak
