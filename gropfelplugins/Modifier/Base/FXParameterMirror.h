#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Data/CKWArray.h"
#include "Data/CKWEnum.h"
#include "Data/CKWMap.h"
#include "Data/CKWString.h"
#include "DemoSys/CKWParam.h"
#include "DemoSys/CKWParamContainer.h"
#include "common/CKWMethodPtr.h"
#include "common/CKWSmartPtr.h"

namespace vorlak::fx {
class FXMaterial;
class FXParameter;
}  // namespace vorlak::fx

// The parameters of an effect-file material as parameters of a modifier: one
// container lists "techniques" (when the effect has any) and every effect
// parameter. Effect parameters are parameters themselves and are listed as
// they are; a texture loaded from a file is offered as a file name of its
// own, which reloads the texture when it changes. The container only lists:
// it owns nothing of the material.
class FXParameterMirror {
public:
    // Called with the chosen index after "techniques" changed, once the
    // material has taken it.
    using TechniqueHook = std::function<void(unsigned int)>;

    explicit FXParameterMirror(TechniqueHook onTechnique = {});
    FXParameterMirror(const FXParameterMirror&) = delete;
    FXParameterMirror& operator=(const FXParameterMirror&) = delete;
    ~FXParameterMirror();

    Kabelwurm::Data::CKWParamContainer* GetContainer() { return &m_CContainer; }
    Kabelwurm::Data::CKWEnum* GetTechniques() { return &m_CTechniques; }
    vorlak::fx::FXMaterial* GetMaterial() const { return m_pMaterial; }

    // Lists the material's techniques and parameters in place of what was
    // listed; "techniques" shows the given index when the material has that
    // many techniques, else 0.
    void Mirror(vorlak::fx::FXMaterial* material, int technique = 0);
    // Empties the container and lets the material go: to be done before the
    // material unloads, whose parameters the container lists.
    void Forget();
    // Reloads the material through load: the listing is emptied first, and
    // afterwards every parameter whose name, class, type and size still match
    // takes the value it had, and so does "techniques" while it is in range.
    // The load's exceptions pass through after the listing was emptied.
    void Reload(vorlak::fx::FXMaterial* material, const std::function<void()>& load);

    void SetCurrentCall(CMethodPtrEx<FXParameterMirror>* call) { m_pCCurCall = call; }
    void OnTechniqueChanged();
    void OnTextureFileChanged();

private:
    struct Kept {
        std::string name;
        int kind[5];
        std::string text;
    };
    Kabelwurm::DemoSys::CKWParam* MakeTextureFile(vorlak::fx::FXParameter* parameter);
    // The effect parameter a listed entry stands for.
    vorlak::fx::FXParameter* EffectParameterOf(Kabelwurm::DemoSys::CKWParam* entry);
    std::vector<Kept> KeepValues();
    void RestoreValues(const std::vector<Kept>& kept);

    Kabelwurm::Data::CKWParamContainer m_CContainer;
    Kabelwurm::Data::CKWEnum m_CTechniques;
    Kabelwurm::Common::CKWSmartPtr<Kabelwurm::DemoSys::CKWParam> m_CTechniquesParam;
    CMethodPtrEx<FXParameterMirror>* m_pCCurCall = nullptr;
    Kabelwurm::Data::CKWArray<Kabelwurm::Common::CKWSmartPtr<Kabelwurm::Data::IObject>> m_CTextureFileNames;
    Kabelwurm::Data::CKWArray<Kabelwurm::Common::CKWSmartPtr<Kabelwurm::DemoSys::CKWParam>> m_CTextureFileParams;
    Kabelwurm::Data::CKWMap<Kabelwurm::Common::IMethodPtr*, Kabelwurm::DemoSys::CKWParam*> m_CParamByCall;
    Kabelwurm::Data::CKWMap<Kabelwurm::DemoSys::CKWParam*, vorlak::fx::FXParameter*> m_CEffectParamByParam;
    vorlak::fx::FXMaterial* m_pMaterial = nullptr;
    TechniqueHook m_COnTechnique;
};
