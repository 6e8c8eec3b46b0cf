#pragma once

#include <string>

#include "Controllers/ControllerSupport.h"
#include "DemoSys/IEntityFactory.h"

// Mixes two operands into its target every frame, whatever the time: each
// operand is one of the sources ("Src1", "Src2"), zero, one or the weight; the
// first is scaled by 1 - "Weight", the second by "Weight", and "Mixing Op"
// combines them. V is the value object of the one type it drives.
template <class V>
class CMixerController : public Kabelwurm::DemoSys::CKWController<CMixerController<V>>,
                         public Kabelwurm::DemoSys::CKWAnimatable {
public:
    using T = std::remove_cvref_t<decltype(std::declval<V>().GetValue())>;

    explicit CMixerController(Kabelwurm::DemoSys::IEntityFactory* factory);

    // Writes nothing while the target is missing or of another type.
    bool Update(const Kabelwurm::Time::CKWGenTimeValue<int>& time) override;

private:
    // The operand the selector chooses.
    T Operand(const Kabelwurm::Data::CKWEnum& selector) const;

    V m_CSrc1{};
    V m_CSrc2{};
    Controllers::CFloatValue m_CWeight{0.0f};
    Kabelwurm::Data::CKWEnum m_CSrc1Op;
    Kabelwurm::Data::CKWEnum m_CSrc2Op;
    Kabelwurm::Data::CKWEnum m_CMixingOp;
};

namespace Kabelwurm::Data {
// "Mixer (" + the name of the value type + ")".
template <class V>
struct KWTypeName<CMixerController<V>> {
    static const char* Get() {
        static const std::string s_name =
            std::string("Mixer (") + KWTypeName<typename CMixerController<V>::T>::Get() + ")";
        return s_name.c_str();
    }
};
}  // namespace Kabelwurm::Data

extern template class CMixerController<Controllers::CIntValue>;
extern template class CMixerController<Controllers::CFloatValue>;
