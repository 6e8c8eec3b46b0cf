#pragma once

#include "Data/CKWMap.h"
#include "Data/CKWString.h"

// Engine objects that hold device data or are shared by name, and the
// managers that keep them by name and own them.
namespace vorlak {

using Kabelwurm::Data::CKWString;

// A named object that can be made usable (loaded) and can free its device
// data again (unloaded).
class Ressource {
public:
    explicit Ressource(const CKWString& name) : m_CName(name) {}
    Ressource(const Ressource&) = delete;
    Ressource& operator=(const Ressource&) = delete;
    virtual ~Ressource() = default;

    virtual int GetSize() { return m_iSize; }
    // True once the resource is usable.
    virtual bool Load() = 0;
    virtual void Unload() {}

    const CKWString& GetName() const { return m_CName; }
    bool IsLoaded() const { return m_bLoaded; }

protected:
    CKWString m_CName;
    int m_iSize = 0;
    bool m_bLoaded = false;
};

// Resources by name, names compared without regard to case. The manager
// owns what its map holds: removing or destroying an entry deletes its
// resource.
class RessourceManager {
public:
    using RessourceMap = Kabelwurm::Data::CKWMap<CKWString, Ressource*>;

    RessourceManager() = default;
    RessourceManager(const RessourceManager&) = delete;
    RessourceManager& operator=(const RessourceManager&) = delete;
    // Destroys every resource.
    virtual ~RessourceManager();

    // Enters the resource under its name. A taken name keeps its resource
    // unless replace is set; then the registered one is unloaded and stays
    // with whoever made it. A resource that is not entered stays with the
    // caller.
    virtual void Register(Ressource* ressource, bool replace);
    // Unloads the resource registered under the name of this one and erases
    // the entry without deleting anything; an unknown name throws.
    virtual void Unregister(Ressource* ressource);
    // Creates and registers the resource of a name.
    virtual bool Load(const CKWString& name) = 0;
    // The registered resource, or null (an unknown name is logged).
    virtual Ressource* Get(const CKWString& name);
    // Unloads, deletes and erases the resource of a name, when there is one.
    virtual void Remove(const CKWString& name);
    // Unloads and deletes every resource; the names stay, without resource.
    virtual void DestroyAll();
    virtual void LoadAll();
    virtual void UnloadAll();

    bool Contains(const CKWString& name);
    RessourceMap* GetRessources() { return &m_CRessources; }
    // The base name when it is free, else base name followed by 2, 3, ...
    CKWString MakeFreeName(const CKWString& baseName);

protected:
    // Enters a resource that the manager's own Load made.
    void Add(Ressource* ressource);

    int m_iTotalSize = 0;
    RessourceMap m_CRessources;
};

}  // namespace vorlak
