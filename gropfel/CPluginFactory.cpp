#include "CPluginFactory.h"

#include "CGlobalModifier.h"
#include "Controllers/BuiltinControllers.h"
#include "Modifier/CBillBoardModifier.h"
#include "Modifier/CEffectPostProcessingModifier.h"
#include "Modifier/CEntitySelectorModifier.h"
#include "Modifier/CFXMatHostingModifierStub.h"
#include "Modifier/CMaterialManagerModifier.h"
#include "Modifier/CMaterialModifier.h"
#include "Modifier/COGGPlayerModifier.h"
#include "Modifier/CPlasmaModifier.h"
#include "Modifier/CRenderTextureModifier.h"
#include "Modifier/CTextureModifier.h"
#include "Modifier/CTimeLineModifier.h"
#include "Modifier/MixerModifier.h"

CPluginFactory::CPluginFactory() {
    AddModifierFactory(new Kabelwurm::DemoSys::CKWEntitityFactory<COGGPlayerModifier>());
    AddModifierFactory(new Kabelwurm::DemoSys::CKWEntitityFactory<CGlobalModifier>());
    AddModifierFactory(new Kabelwurm::DemoSys::CKWEntitityFactory<CTimeLineModifier>());
    AddModifierFactory(new Kabelwurm::DemoSys::CKWEntitityFactory<CEntitySelectorModifier>());
    RegisterBuiltinControllers(*this);
    AddModifierFactory(new CBillBoardModifierFactory());
    AddModifierFactory(new Kabelwurm::DemoSys::CKWEntitityFactory<CMaterialModifier>());
    AddModifierFactory(new Kabelwurm::DemoSys::CKWEntitityFactory<CPlasmaModifier>());
    AddModifierFactory(new Kabelwurm::DemoSys::CKWEntitityFactory<CRenderTextureModifier>());
    AddModifierFactory(new CTextureModifierFactory());
    AddModifierFactory(new Kabelwurm::DemoSys::CKWEntitityFactory<CFXMaterialModifier>());
    AddModifierFactory(new Kabelwurm::DemoSys::CKWEntitityFactory<CMaterialManagerModifier>());
    AddModifierFactory(new Kabelwurm::DemoSys::CKWEntitityFactory<CEffectPostProcessingModifier>());
    AddModifierFactory(new Kabelwurm::DemoSys::CKWEntitityFactory<MixerModifier>());
}

CPluginFactory& CPluginFactory::Builtin() {
    static CPluginFactory s_CFactory;
    return s_CFactory;
}
