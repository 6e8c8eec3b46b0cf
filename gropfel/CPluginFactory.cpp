#include "CPluginFactory.h"

#include "CGlobalModifier.h"
#include "Controllers/BuiltinControllers.h"
#include "Modifier/COGGPlayerModifier.h"

CPluginFactory::CPluginFactory() {
    AddModifierFactory(new Kabelwurm::DemoSys::CKWEntitityFactory<COGGPlayerModifier>());
    AddModifierFactory(new Kabelwurm::DemoSys::CKWEntitityFactory<CGlobalModifier>());
    RegisterBuiltinControllers(*this);
}

CPluginFactory& CPluginFactory::Builtin() {
    static CPluginFactory s_CFactory;
    return s_CFactory;
}
