#include "CPluginFactory.h"

#include "CGlobalModifier.h"
#include "Controllers/BuiltinControllers.h"
#include "Modifier/CAnimModifier.h"
#include "Modifier/CBillBoardModifier.h"
#include "Modifier/CBlurModifier.h"
#include "Modifier/CEffectPostProcessingModifier.h"
#include "Modifier/CEntitySelectorModifier.h"
#include "Modifier/CFXMatHostingModifierStub.h"
#include "Modifier/CHWBlurModifier.h"
#include "Modifier/CMaterialManagerModifier.h"
#include "Modifier/CMaterialModifier.h"
#include "Modifier/COGGPlayerModifier.h"
#include "Modifier/CPlasmaModifier.h"
#include "Modifier/CRenderTextureModifier.h"
#include "Modifier/CTextureModifier.h"
#include "Modifier/CTimeLineModifier.h"
#include "Modifier/MixerModifier.h"

CPluginFactory::CPluginFactory() {
    using Kabelwurm::DemoSys::CKWEntitityFactory;
    AddModifierFactory(new CKWEntitityFactory<COGGPlayerModifier>());
    AddModifierFactory(new CKWEntitityFactory<CGlobalModifier>());
    AddModifierFactory(new CKWEntitityFactory<CTimeLineModifier>());
    AddModifierFactory(new CKWEntitityFactory<CEntitySelectorModifier>());
    RegisterBuiltinControllers(*this);
    AddModifierFactory(new CBillBoardModifierFactory());
    AddModifierFactory(new CKWEntitityFactory<CMaterialModifier>());
    AddModifierFactory(new CBlurModifierFactory());
    AddModifierFactory(new CFeedbackModifierFactory());
    AddModifierFactory(new CKWEntitityFactory<CPlasmaModifier>());
    AddModifierFactory(new CAnimModifierFactory());
    AddModifierFactory(new CKWEntitityFactory<CRenderTextureModifier>());
    AddModifierFactory(new CTextureModifierFactory());
    AddModifierFactory(new CKWEntitityFactory<CFXMaterialModifier>());
    AddModifierFactory(new CKWEntitityFactory<CMaterialManagerModifier>());
    AddModifierFactory(new CKWEntitityFactory<CHWBlurModifier>());
    AddModifierFactory(new CKWEntitityFactory<CEffectPostProcessingModifier>());
    AddModifierFactory(new CKWEntitityFactory<CGlareModifier>());
    AddModifierFactory(new CKWEntitityFactory<MixerModifier>());
    AddModifierFactory(new CKWEntitityFactory<CHWBlur20Modifier>());
}

CPluginFactory& CPluginFactory::Builtin() {
    static CPluginFactory s_CFactory;
    return s_CFactory;
}
