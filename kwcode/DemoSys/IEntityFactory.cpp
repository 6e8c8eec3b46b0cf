/*
 * Implements deletion through the factory that made an entity, the per-thread probe counter, and
 * the plugin factory's owning lists of factories.
 */
#include "DemoSys/IEntityFactory.h"

#include "DemoSys/IEntity.h"

namespace Kabelwurm::DemoSys {
namespace {

// A count rather than a flag, so scopes can nest: probing lasts until the outermost scope on this
// thread ends.
thread_local int t_iProbeScopes = 0;

}  // namespace

CKWProbeScope::CKWProbeScope() { ++t_iProbeScopes; }

CKWProbeScope::~CKWProbeScope() { --t_iProbeScopes; }

bool CKWProbeScope::IsProbing() { return t_iProbeScopes > 0; }

void IEntityFactory::Destroy(IEntity* entity) { delete entity; }

void CKWEntity::Release() { m_pIFactory->Destroy(this); }

void CKWPluginFactory::AdoptSingletonRegistry(Common::CKWSingletonRegistry* registry) {
    Common::AdoptSingletonRegistry(registry);
}

IEntityFactory* CKWPluginFactory::GetModifierFactory(unsigned int index) {
    return m_CModifierFactories.At(index).Get();
}

IEntityFactory* CKWPluginFactory::GetControllerFactory(unsigned int index) {
    return m_CControllerFactories.At(index).Get();
}

void CKWPluginFactory::AddModifierFactory(IEntityFactory* factory) {
    // Wrapped in an owning pointer before the push, so the list holds and later deletes the
    // factory.
    Common::CKWSmartPtr<IEntityFactory> owner(factory);
    m_CModifierFactories.PushBack(owner);
}

void CKWPluginFactory::AddControllerFactory(IEntityFactory* factory) {
    Common::CKWSmartPtr<IEntityFactory> owner(factory);
    m_CControllerFactories.PushBack(owner);
}

}  // namespace Kabelwurm::DemoSys
