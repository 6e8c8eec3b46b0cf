#include "CPluginFactory.h"

#include "CGlobalModifier.h"

CPluginFactory::CPluginFactory() {
    AddModifierFactory(new Kabelwurm::DemoSys::CKWEntitityFactory<CGlobalModifier>());
}

CPluginFactory& CPluginFactory::Builtin() {
    static CPluginFactory s_CFactory;
    return s_CFactory;
}
