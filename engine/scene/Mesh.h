#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Data/KWTypeName.h"
#include "Data/Serialization/CKWSerializable.h"
#include "DemoSys/IModifierData.h"
#include "resources/Ressource.h"
#include "scene/AnimationController.h"
#include "scene/SubMesh.h"

namespace vorlak {
class Mesh;
}

namespace Kabelwurm::Data {
KW_DECLARE_TYPE_NAME(vorlak::Mesh, "class vorlak::Mesh");
}

// The loaded geometry of one object of a scene, shared by its instances:
// its sub-meshes (one per material), a keyed transform that every instance
// copies, the name of the mesh whose instance is its parent, and a count of
// the instances that use it.
namespace vorlak {

class Mesh : public Ressource,
             public Kabelwurm::Data::Serialization::CKWSerializable,
             public Kabelwurm::DemoSys::CKWModifierData<Mesh> {
public:
    // Flag bits.
    static constexpr int32_t kSampled = 1;
    static constexpr int32_t kSkinned = 2;
    // Names of this length or longer are refused.
    static constexpr int32_t kMaxNameLength = 1024;
    // The scene-file versions from which a mesh record holds these fields.
    static constexpr int32_t kFirstNormalsUnpackedVersion = 34;
    static constexpr int32_t kFirstParentVersion = 35;

    explicit Mesh(const CKWString& name);
    // A mesh with instances left is logged and destroyed all the same.
    ~Mesh() override;

    bool Load() override;
    void Unload() override;
    virtual int32_t GetFlags() const { return m_iFlags; }

    // The record: name, the normals-unpacked byte (version 34 on), the
    // parent name (version 35 on), the sub-meshes and the transform. A name
    // of 1024 characters or more throws "Could not De-Serialize Mesh.. ";
    // such a parent name is skipped with an error-log line.
    void Deserialize(Kabelwurm::IO::IKWIStream<char>* stream,
                     Kabelwurm::Data::Serialization::CKWSerializationContext* context) override;
    // Writes the record for the context's version.
    void Serialize(Kabelwurm::IO::IKWOStream<char>* stream,
                   Kabelwurm::Data::Serialization::CKWSerializationContext* context) override;

    Kabelwurm::DemoSys::IAnimatable* GetAnimatable() override { return nullptr; }

    void IncrementInstanceCount();
    void DecrementInstanceCount();
    int32_t GetInstanceCount() const { return m_iInstanceCount; }

    // The mesh takes the sub-mesh, after those it has.
    SubMesh* AddSubMesh(std::unique_ptr<SubMesh> subMesh);
    int GetSubMeshCount() const { return static_cast<int>(m_CSubMeshes.size()); }
    SubMesh* GetSubMesh(int index) const { return m_CSubMeshes.at(static_cast<size_t>(index)).get(); }
    int32_t GetTotalTriangleCount() const { return m_iTotalTriangleCount; }
    AnimationControllerTM& GetTransform() { return m_CTransform; }
    bool GetShadowCaster() const { return m_bShadowCaster != 0; }
    bool GetNormalsUnpacked() const { return m_bNormalsUnpacked != 0; }
    // Whether the mesh's normal streams are packed in a record of the
    // context: packed normals, unless the mesh says otherwise where its
    // record can say so.
    bool PacksNormals(const Kabelwurm::Data::Serialization::CKWSerializationContext* context) const;
    void SetNormalsUnpacked(bool unpacked) { m_bNormalsUnpacked = unpacked ? 1 : 0; }
    const CKWString& GetParentName() const { return m_CParentName; }
    void SetParentName(const CKWString& name) { m_CParentName = name; }
    void SetName(const CKWString& name) { m_CName = name; }

protected:
    int32_t m_iFlags = 0;

private:
    std::vector<std::unique_ptr<SubMesh>> m_CSubMeshes;
    AnimationControllerTM m_CTransform;
    int32_t m_iTotalTriangleCount = 0;
    uint8_t m_bShadowCaster = 1;
    int32_t m_iInstanceCount = 0;
    uint8_t m_bNormalsUnpacked = 0;
    CKWString m_CParentName;
};

}  // namespace vorlak
