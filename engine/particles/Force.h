#pragma once

#include <cstdint>

#include "Data/KWTypeName.h"
#include "DemoSys/IModifierData.h"
#include "core/Vector.h"

namespace vorlak {
class Force;
}

namespace Kabelwurm::Data {
KW_DECLARE_TYPE_NAME(vorlak::Force, "class vorlak::Force");
}

namespace vorlak {

// A point that attracts or repels particles, or a gravity direction, with a
// strength: the record the force modifier hands along graph edges. The
// particle systems do not apply forces.
class Force : public Kabelwurm::DemoSys::CKWModifierData<Force> {
public:
    enum Type : int32_t { kAttract = 0, kRepel = 1, kGravity = 2 };

    Kabelwurm::DemoSys::IAnimatable* GetAnimatable() override { return nullptr; }

    // The point, or for gravity the direction.
    Vector m_CPosition;
    // For attraction and repulsion its radius.
    float m_fStrength = 1.0f;
    int32_t m_iType = kAttract;
    bool m_bEnabled = true;
};

}  // namespace vorlak
