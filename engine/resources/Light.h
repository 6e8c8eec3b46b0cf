#pragma once

#include <cstdint>

#include "Data/CKWString.h"
#include "Data/KWTypeName.h"
#include "Data/Serialization/CKWSerializable.h"
#include "DemoSys/IModifierData.h"
#include "d3d9/d3d9.h"

namespace vorlak {
class Light;
}

namespace Kabelwurm::Data {
KW_DECLARE_TYPE_NAME(vorlak::Light, "class vorlak::Light");
}

// A named light of a scene: its Direct3D record, read from the scene file.
// The render queue lights solid objects with the enabled ones, effect
// materials read position and colour, the light modifier edits them, and
// lights travel along graph edges as modifier data.
namespace vorlak {

class Light : public Kabelwurm::Data::Serialization::CKWSerializable,
              public Kabelwurm::DemoSys::CKWModifierData<Light> {
public:
    // An enabled point light at the origin with black colours (alpha 1),
    // direction (1, 1, 1), range 1000000, falloff 1 and constant
    // attenuation 1.
    explicit Light(const Kabelwurm::Data::CKWString& name);

    // The name (int32 length, characters), int32 type, diffuse, specular
    // and ambient as float32 alpha, red, green, blue, position and
    // direction as float32 x, y, z, then float32 range, falloff, the three
    // attenuations, theta and phi.
    void Serialize(Kabelwurm::IO::IKWOStream<char>* stream,
                   Kabelwurm::Data::Serialization::CKWSerializationContext* context) override;
    // Reads that record; the ambient colour read is replaced by black with
    // alpha 0. A short record throws CKWException and changes nothing.
    void Deserialize(Kabelwurm::IO::IKWIStream<char>* stream,
                     Kabelwurm::Data::Serialization::CKWSerializationContext* context) override;

    Kabelwurm::DemoSys::IAnimatable* GetAnimatable() override { return nullptr; }
    const Kabelwurm::Data::CKWString& GetDescription() override { return m_CName; }

    bool IsEnabled() const { return m_bEnabled != 0; }
    void SetEnabled(bool enabled) { m_bEnabled = enabled ? 1 : 0; }
    const Kabelwurm::Data::CKWString& GetName() const { return m_CName; }

    D3DLIGHT9 m_CLight{};

private:
    Kabelwurm::Data::CKWString m_CName;
    uint8_t m_bEnabled = 1;
};

}  // namespace vorlak
