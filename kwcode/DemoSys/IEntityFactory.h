#pragma once

#include "Data/CKWArray.h"
#include "common/CKWSingleton.h"
#include "common/CKWSmartPtr.h"

namespace Kabelwurm::DemoSys {

class IEntity;

// Creates and destroys the entities of one class, so that an entity made by a
// plugin library is also deleted by it.
class IEntityFactory {
public:
    virtual ~IEntityFactory() = default;
    virtual IEntity* Create() = 0;
    // Deletes the entity; null is ignored.
    virtual void Destroy(IEntity* entity);
};

// Marks the entities made on this thread while it lives as probes: made by
// the plug-in enumeration only to learn their kind, then destroyed. A probe
// claims nothing that only one entity of its kind may hold.
class CKWProbeScope {
public:
    CKWProbeScope();
    CKWProbeScope(const CKWProbeScope&) = delete;
    CKWProbeScope& operator=(const CKWProbeScope&) = delete;
    ~CKWProbeScope();

    static bool IsProbing();
};

// The factory of entity class T, whose constructor takes the factory.
template <class T>
class CKWEntitityFactory : public IEntityFactory {
public:
    IEntity* Create() override { return new T(this); }
};

// The factories one module (the program or a plugin library) offers.
class CKWPluginFactory {
public:
    using CFactories = Data::CKWArray<Common::CKWSmartPtr<IEntityFactory>>;

    CKWPluginFactory() = default;
    CKWPluginFactory(const CKWPluginFactory&) = delete;
    CKWPluginFactory& operator=(const CKWPluginFactory&) = delete;
    virtual ~CKWPluginFactory() = default;

    // Makes the loading program's singleton registry this module's, unless the
    // module has one already.
    virtual void AdoptSingletonRegistry(Common::CKWSingletonRegistry* registry);
    // The factory at the index; "Index out of bounds" beyond the end.
    virtual IEntityFactory* GetModifierFactory(unsigned int index);
    virtual IEntityFactory* GetControllerFactory(unsigned int index);

    // Takes ownership of the factory.
    void AddModifierFactory(IEntityFactory* factory);
    void AddControllerFactory(IEntityFactory* factory);
    unsigned int GetModifierFactoryCount() const { return m_CModifierFactories.Size(); }
    unsigned int GetControllerFactoryCount() const { return m_CControllerFactories.Size(); }

private:
    CFactories m_CModifierFactories;
    CFactories m_CControllerFactories;
};

}  // namespace Kabelwurm::DemoSys

// The function every plugin library exports; the program finds it by its
// decorated name.
Kabelwurm::DemoSys::CKWPluginFactory* GetPluginFactory();
