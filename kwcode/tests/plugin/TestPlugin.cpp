// A plugin library with its own copy of the foundation, as a user's plugin
// is built; only these entry points are visible to the loading program.
#include <memory>
#include <vector>

#include "Data/CKWObject.h"
#include "DemoSys/IController.h"
#include "DemoSys/IEntityFactory.h"
#include "DemoSys/IModifier.h"
#include "TestSingletons.h"

// Default visibility exports the symbol from the library. Used without extern "C", as for
// GetPluginFactory, it keeps the C++ name.
#define PLUGIN_EXPORT __attribute__((visibility("default")))

using namespace Kabelwurm::DemoSys;

// Declared ahead so their type names can be set before the classes are defined.
class CPluginModifier;
class CPluginController;
class CPluginKeyed;
struct CPluginData;

namespace Kabelwurm::Data {
KW_DECLARE_TYPE_NAME(CPluginModifier, "Plugin\\Test Modifier");
KW_DECLARE_TYPE_NAME(CPluginController, "Plugin\\Test Controller");
KW_DECLARE_TYPE_NAME(CPluginKeyed, "Plugin\\Test Keyed");
KW_DECLARE_TYPE_NAME(CPluginData, "class vorlak::ITexture");
}  // namespace Kabelwurm::Data

namespace {
// Each plugin constructor adds one and each destructor removes one. PluginLiveEntities reports the
// count, so the program can check that every entity it made was freed.
int g_iLiveEntities = 0;
}

struct CPluginData : CKWModifierData<CPluginData> {};

// Declares a CPluginData input, adds Amount with the range [0.0,1.0] to its parameter block, and
// publishes its own CPluginData as output. Update only reports success.
class CPluginModifier : public CKWModifier<CPluginModifier>, public CKWAnimatable {
public:
    explicit CPluginModifier(IEntityFactory* factory) : CKWModifier(factory) {
        ++g_iLiveEntities;
        DeclareInput<CPluginData>();
        // The param refers to m_CAmount, which starts at 0.25.
        GetParamBlock()->Add(new CKWParam(&m_CAmount, "Amount", "[0.0,1.0]"));
        PublishOutput(&m_COutput);
    }
    ~CPluginModifier() override { --g_iLiveEntities; }
    bool Update(const CKWGenTimeValue<int>&) override { return true; }

private:
    Kabelwurm::Data::CKWObject<float, float> m_CAmount{0.25f};
    CPluginData m_COutput;
};

class CPluginController : public CKWController<CPluginController> {
public:
    explicit CPluginController(IEntityFactory* factory) : CKWController(factory) { ++g_iLiveEntities; }
    ~CPluginController() override { --g_iLiveEntities; }
    // Writes the time in thousandths as a float into the target, so 1500 becomes 1.5, then calls
    // NotifyChanged. With no target, it does nothing.
    bool Update(const CKWGenTimeValue<int>& time) override {
        if (IObject* target = GetTargetValue()) {
            target->Assign(Kabelwurm::Data::CKWObject<float, float>(time.Get() / 1000.0f));
            GetTarget()->NotifyChanged();
        }
        return true;
    }
};

// A keyframeable controller of float parameters: it writes the key in force.
// Keys can be made once it has a target; their values live as long as it.
class CPluginKeyed : public CKWController<CPluginKeyed>, public CKWKeyFrameable {
public:
    using CFloat = Kabelwurm::Data::CKWObject<float, float>;

    explicit CPluginKeyed(IEntityFactory* factory) : CKWController(factory) {
        ++g_iLiveEntities;
        // The supported type list holds only the float type, so only float targets are offered.
        m_CSupportedTypes.PushBack(CFloat().GetType());
    }
    ~CPluginKeyed() override { --g_iLiveEntities; }

    void SetTarget(CKWParam* target) override {
        CKWController::SetTarget(target);
        // The key factory is set with the target and cleared with it, so keys can be made only
        // while a target exists.
        SetKeyFactory(target != nullptr ? &MakeKey : nullptr);
    }
    bool Update(const CKWGenTimeValue<int>& time) override {
        // With no target or no keys, Update leaves everything unchanged. Otherwise it copies the
        // value of the key that FindKeyFrame picks for the time into the target.
        if (GetTargetValue() != nullptr && GetKeyFrameCount() != 0) {
            GetTargetValue()->Assign(*FindKeyFrame(time)->value);
            GetTarget()->NotifyChanged();
        }
        return true;
    }

private:
    // Parses the text into a new float and builds the key with a raw pointer to it. The owning
    // pointer goes into m_CValues, so the key's value is freed only with the controller.
    static CKWKeyFrame* MakeKey(CKWKeyFrame* out, const CKWGenTimeValue<int>* time,
                                const Kabelwurm::Data::CKWString* valueText, CKWKeyFrameable* self) {
        auto* keyed = static_cast<CPluginKeyed*>(self);
        auto value = std::make_unique<CFloat>();
        value->FromString(valueText->GetText());
        *out = CKWKeyFrame(*time, value.get());
        keyed->m_CValues.push_back(std::move(value));
        return out;
    }

    std::vector<std::unique_ptr<CFloat>> m_CValues;
};

PLUGIN_EXPORT CKWPluginFactory* GetPluginFactory() {
    // Built once, on the first call, and never freed. It lists one modifier kind and two
    // controller kinds.
    static CKWPluginFactory* s_pFactory = [] {
        auto* factory = new CKWPluginFactory();
        factory->AddModifierFactory(new CKWEntitityFactory<CPluginModifier>());
        factory->AddControllerFactory(new CKWEntitityFactory<CPluginController>());
        factory->AddControllerFactory(new CKWEntitityFactory<CPluginKeyed>());
        return factory;
    }();
    return s_pFactory;
}

extern "C" {

// Reports how many plugin entities are alive right now.
PLUGIN_EXPORT int PluginLiveEntities() { return g_iLiveEntities; }

// Makes the given registry the one this library's singletons use.
PLUGIN_EXPORT void PluginAdoptRegistry(Kabelwurm::Common::CKWSingletonRegistry* registry) {
    Kabelwurm::Common::AdoptSingletonRegistry(registry);
}

// Makes the library's own registry current before anything is adopted.
PLUGIN_EXPORT void PluginUseOwnRegistry() { Kabelwurm::Common::GetSingletonRegistry(); }

// Returns the instance as this library sees it, so the program can compare it with its own.
PLUGIN_EXPORT CTestService* PluginService() { return CTestService::Instance(); }

PLUGIN_EXPORT CPluginMadeService* PluginMadeService() { return CPluginMadeService::Instance(); }
}
