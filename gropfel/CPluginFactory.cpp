/*
 * Builds the program's one built-in plug-in factory. The private constructor registers a factory
 * for each built-in modifier type, plus the controllers that RegisterBuiltinControllers adds, and
 * Builtin hands out the single instance. Registration is a flat run of AddModifierFactory calls,
 * each given a newly allocated factory object. Most of these are the generic CKWEntitityFactory
 * template instantiated for a modifier class. The rest are factory classes of their own, declared
 * beside their modifiers. Since nothing else can construct the class, every caller shares the same
 * registered set.
 */
#include "CPluginFactory.h"

#include "CGlobalModifier.h"
#include "Controllers/BuiltinControllers.h"
#include "Modifier/Base/CFXMatHostingModifierStub.h"
#include "Modifier/Base/CRenderTextureModifier.h"
#include "Modifier/Effects/CAnimModifier.h"
#include "Modifier/Effects/CBillBoardModifier.h"
#include "Modifier/Effects/CBlurModifier.h"
#include "Modifier/Effects/CEffectPostProcessingModifier.h"
#include "Modifier/Effects/CHWBlurModifier.h"
#include "Modifier/Effects/CMeshWobblerModifier.h"
#include "Modifier/Effects/CPlasmaModifier.h"
#include "Modifier/Effects/CRibbonModifier.h"
#include "Modifier/Effects/MixerModifier.h"
#include "Modifier/Effects/MotionBlur.h"
#include "Modifier/Misc/CEntitySelectorModifier.h"
#include "Modifier/Misc/COGGPlayerModifier.h"
#include "Modifier/Misc/CTextModifier.h"
#include "Modifier/Misc/CTimeLineModifier.h"
#include "Modifier/Particles/CPSysModifiers.h"
#include "Modifier/Particles/CParticleSystemManagerModifier.h"
#include "Modifier/Particles/ForceModifier.h"
#include "Modifier/ScenePart/CBillBoardModifier3D.h"
#include "Modifier/ScenePart/CCameraModifier.h"
#include "Modifier/ScenePart/CLightModifier.h"
#include "Modifier/ScenePart/CMaterialManagerModifier.h"
#include "Modifier/ScenePart/CMaterialModifier.h"
#include "Modifier/ScenePart/CMeshInstanceModifier.h"
#include "Modifier/ScenePart/CSceneModifier.h"
#include "Modifier/ScenePart/CTextureModifier.h"

// Runs once, from Builtin. A modifier type not added in this list is absent from this plug-in's
// factories.
CPluginFactory::CPluginFactory() {
    using Kabelwurm::DemoSys::CKWEntitityFactory;
    // Each template instantiation is a separate factory for the modifier class named as its
    // argument, for modifiers that need no factory class of their own.
    AddModifierFactory(new CKWEntitityFactory<COGGPlayerModifier>());
    AddModifierFactory(new CKWEntitityFactory<CGlobalModifier>());
    AddModifierFactory(new CKWEntitityFactory<CTimeLineModifier>());
    AddModifierFactory(new CKWEntitityFactory<CEntitySelectorModifier>());
    // Controllers are added by a helper that is handed the factory itself, between the first four
    // modifiers and the rest.
    RegisterBuiltinControllers(*this);
    // From here on, dedicated factory classes (the names ending in Factory) are mixed with
    // template instances.
    AddModifierFactory(new CBillBoardModifierFactory());
    AddModifierFactory(new CSceneModifierFactory());
    AddModifierFactory(new CCameraModifierFactory());
    AddModifierFactory(new CLightModifierFactory());
    AddModifierFactory(new CMeshWobblerModifierFactory());
    AddModifierFactory(new CKWEntitityFactory<CMeshInstanceModifier>());
    AddModifierFactory(new CKWEntitityFactory<CMaterialModifier>());
    AddModifierFactory(new CBlurModifierFactory());
    AddModifierFactory(new CFeedbackModifierFactory());
    AddModifierFactory(new CParticleSystemManagerModifierFactory());
    AddModifierFactory(new CKWEntitityFactory<CPSysBasicModifier>());
    AddModifierFactory(new CForceModifierFactory());
    AddModifierFactory(new CKWEntitityFactory<CPlasmaModifier>());
    AddModifierFactory(new CAnimModifierFactory());
    AddModifierFactory(new CKWEntitityFactory<CPSysRainModifier>());
    AddModifierFactory(new CKWEntitityFactory<CPSysSplashModifier>());
    AddModifierFactory(new CKWEntitityFactory<CPSysSparksModifier>());
    AddModifierFactory(new CKWEntitityFactory<CPSysSmokeModifier>());
    AddModifierFactory(new CBillBoardModifier3DFactory());
    AddModifierFactory(new CTextModifierFactory());
    AddModifierFactory(new CKWEntitityFactory<CRenderTextureModifier>());
    AddModifierFactory(new CTextureModifierFactory());
    AddModifierFactory(new CKWEntitityFactory<CFXMaterialModifier>());
    AddModifierFactory(new CKWEntitityFactory<CMaterialManagerModifier>());
    AddModifierFactory(new CKWEntitityFactory<CHWBlurModifier>());
    AddModifierFactory(new CKWEntitityFactory<CEffectPostProcessingModifier>());
    AddModifierFactory(new CKWEntitityFactory<CGlareModifier>());
    AddModifierFactory(new CKWEntitityFactory<CRibbonModifier>());
    AddModifierFactory(new CKWEntitityFactory<MixerModifier>());
    AddModifierFactory(new CKWEntitityFactory<CHWBlur20Modifier>());
    AddModifierFactory(new CKWEntitityFactory<MotionBlur>());
}

// The function-local static is built on the first call. Every later call returns that same object,
// which lives until program exit.
CPluginFactory& CPluginFactory::Builtin() {
    static CPluginFactory s_CFactory;
    return s_CFactory;
}
