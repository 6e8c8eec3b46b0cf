// A plug-in whose modifier fails the way a plug-in of someone else's may: its
// "Fail" parameter, once set to true, throws an exception of the plug-in's
// own type, which the player knows nothing of.
#include "Data/CKWObject.h"
#include "DemoSys/IEntityFactory.h"
#include "DemoSys/IModifier.h"
#include "common/CKWMethodPtr.h"

#define PLUGIN_EXPORT __attribute__((visibility("default")))

using namespace Kabelwurm::DemoSys;

class CFailingModifier;

namespace Kabelwurm::Data {
KW_DECLARE_TYPE_NAME(CFailingModifier, "Plugin\\Failing Modifier");
}

struct CPluginFailure {};

class CFailingModifier : public CKWModifier<CFailingModifier>, public CKWAnimatable {
public:
    explicit CFailingModifier(IEntityFactory* factory) : CKWModifier(factory) {
        GetParamBlock()->Add(new CKWParam(&m_CFail, "Fail",
                                          new Kabelwurm::Common::CKWMethodPtr<CFailingModifier>(
                                              this, &CFailingModifier::OnFailChanged)));
    }
    bool Update(const CKWGenTimeValue<int>&) override { return true; }

private:
    void OnFailChanged() {
        if (m_CFail.GetValue()) throw CPluginFailure{};
    }

    Kabelwurm::Data::CKWObject<bool, bool> m_CFail{false};
};

PLUGIN_EXPORT CKWPluginFactory* GetPluginFactory() {
    static CKWPluginFactory* s_pFactory = [] {
        auto* factory = new CKWPluginFactory();
        factory->AddModifierFactory(new CKWEntitityFactory<CFailingModifier>());
        return factory;
    }();
    return s_pFactory;
}
