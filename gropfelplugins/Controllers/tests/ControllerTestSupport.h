#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Controllers/BuiltinControllers.h"
#include "Controllers/ControllerSupport.h"
#include "Data/CKWEnum.h"
#include "DemoSys/IController.h"
#include "DemoSys/IEntityFactory.h"
#include "DemoSys/IModifier.h"
#include "DiagnosticsCapture.h"
#include "ThrownMessage.h"
#include "common/CKWMethodPtr.h"

using namespace Kabelwurm::DemoSys;
using namespace Controllers;
using Kabelwurm::Time::CKWGenInterval;

class CTargets;
namespace Kabelwurm::Data {
KW_DECLARE_TYPE_NAME(CTargets, "Test\\Targets");
}

// A modifier with one parameter of every value type a controller can meet,
// and a dynamic enumeration that lists the names of m_CListedNames when
// asked (as the entity selector lists the entities there are); it counts
// the change notifications of each.
class CTargets : public Kabelwurm::DemoSys::CKWModifier<CTargets>, public Kabelwurm::DemoSys::CKWAnimatable {
public:
    explicit CTargets(Kabelwurm::DemoSys::IEntityFactory* factory) : CKWModifier(factory) {
        m_CChoice.Add(0, "Zero");
        m_CChoice.Add(1, "One");
        m_CChoice.Add(2, "Two");
        m_CListed.SetFillCallback(&CTargets::ListNames, this);
        Add(&m_CInt, "Int");
        Add(&m_CUInt, "UInt");
        Add(&m_CFloat, "Float");
        Add(&m_CBool, "Bool");
        Add(&m_CChoice, "Choice");
        Add(&m_CColor, "Colour");
        Add(&m_CText, "Text");
        Add(&m_CTarget, "Target");
        Add(&m_CListed, "Listed");
    }
    bool Update(const Kabelwurm::Time::CKWGenTimeValue<int>&) override { return true; }

    Controllers::CIntValue m_CInt{0};
    Controllers::CUIntValue m_CUInt{0};
    Controllers::CFloatValue m_CFloat{0.0f};
    Controllers::CBoolValue m_CBool{false};
    Kabelwurm::Data::CKWEnum m_CChoice;
    Controllers::CColorValue m_CColor{0, 0, 0, 0};
    Controllers::CKWString m_CText;
    Controllers::CRenderTargetValue m_CTarget;
    Kabelwurm::Data::CKWEnum m_CListed{false};
    // Value n is the name at n - 1.
    std::vector<std::string> m_CListedNames;
    std::map<std::string, int> m_iNotified;

private:
    // One callback per parameter, so the count knows which one changed.
    class CCallback : public Kabelwurm::Common::IMethodPtr {
    public:
        CCallback(CTargets* owner, std::string name) : m_pOwner(owner), m_sName(std::move(name)) {}
        void Invoke() override { ++m_pOwner->m_iNotified[m_sName]; }

    private:
        CTargets* m_pOwner;
        std::string m_sName;
    };
    static void ListNames(void* self, Kabelwurm::Data::CKWEnum::CNames* names) {
        *names = Kabelwurm::Data::CKWEnum::CNames();
        const std::vector<std::string>& listed = static_cast<CTargets*>(self)->m_CListedNames;
        for (size_t n = 1; n <= listed.size(); ++n) (*names)[static_cast<int>(n)] = listed[n - 1].c_str();
    }
    void Add(Controllers::IObject* value, const char* name) {
        GetParamBlock()->Add(new Kabelwurm::DemoSys::CKWParam(value, name, new CCallback(this, name)));
    }
};

// The nine built-in controllers made through their registered factories,
// attached to the parameters of a CTargets.
class ControllerTest : public ::testing::Test {
protected:
    ControllerTest() : m_pTargets(static_cast<CTargets*>(m_CTargetFactory.Create())) {
        RegisterBuiltinControllers(m_CPlugin);
    }
    ~ControllerTest() override {
        for (Kabelwurm::DemoSys::IEntity* controller : m_CControllers) controller->Release();
        m_pTargets->Release();
    }

    // A new controller of the type name, released with the fixture.
    Kabelwurm::DemoSys::IController* Make(const std::string& typeName) {
        for (unsigned int i = 0; i < m_CPlugin.GetControllerFactoryCount(); ++i) {
            Kabelwurm::DemoSys::IEntity* entity = m_CPlugin.GetControllerFactory(i)->Create();
            if (entity->GetTypeName() == Controllers::CKWString(typeName.c_str())) {
                m_CControllers.push_back(entity);
                return dynamic_cast<Kabelwurm::DemoSys::IController*>(entity);
            }
            entity->Release();
        }
        ADD_FAILURE() << "no controller " << typeName;
        return nullptr;
    }
    // A controller attached to the named parameter, with its own parameters
    // set from text.
    Kabelwurm::DemoSys::IController* Attach(const std::string& typeName, const char* target,
                                            const std::vector<std::pair<const char*, const char*>>& params = {}) {
        Kabelwurm::DemoSys::IController* controller = Make(typeName);
        for (const auto& [name, text] : params) Set(controller, name, text);
        controller->SetTarget(Param(target));
        return controller;
    }
    static void Set(Kabelwurm::DemoSys::IEntity* entity, const char* name, const char* text) {
        entity->GetAnimatable()->GetParamByName(name)->SetFromText(text);
    }
    Kabelwurm::DemoSys::CKWParam* Param(const char* name) { return m_pTargets->GetParamByName(name); }
    // The target's value text after an update at the time.
    std::string At(Kabelwurm::DemoSys::IController* controller, int time, const char* target) {
        controller->Update(Kabelwurm::Time::CKWGenTimeValue<int>(time));
        return Param(target)->GetObj()->ToString();
    }
    static void AddKey(Kabelwurm::DemoSys::IController* controller, int time, const char* text) {
        Kabelwurm::DemoSys::CKWKeyFrameable* keys = controller->GetKeyFrameable();
        keys->InsertKeyFrame(keys->CreateKeyFrame(Kabelwurm::Time::CKWGenTimeValue<int>(time), text));
    }

    DiagnosticsCapture m_capture;
    Kabelwurm::DemoSys::CKWPluginFactory m_CPlugin;
    Kabelwurm::DemoSys::CKWEntitityFactory<CTargets> m_CTargetFactory;
    CTargets* m_pTargets;
    std::vector<Kabelwurm::DemoSys::IEntity*> m_CControllers;
};

// Floats agree to one part in a million (absolutely near 0).
inline void ExpectClose(double actual, double expected, const std::string& what) {
    EXPECT_NEAR(actual, expected, 1e-6 * std::max(1.0, std::fabs(expected))) << what;
}
