#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "Data/Serialization/CKWSerializable.h"
#include "scene/Animated.h"
#include "scene/Mesh.h"

// Skinning: a mesh whose vertices follow animated bones. The skin tells for
// each vertex which bones move it and by what weight; the skeleton holds
// the bones, each a keyed scene object with an index that places its
// matrix in the vertex-shader registers. The first four influences of each
// vertex reach the graphics card in two extra vertex streams.
namespace vorlak {

struct BoneInfluence {
    int32_t bone;
    float weight;
};

// The bones that move one vertex.
struct VertexInfluences {
    static constexpr int kMaximum = 8;
    int32_t count = 0;
    // Entries at or beyond the count are zero.
    std::array<BoneInfluence, kMaximum> influences{};
};

class Skin : public Kabelwurm::Data::Serialization::CKWSerializable {
public:
    // More influences than this on a vertex make the record corrupt.
    static constexpr int32_t kMaxRecordInfluences = 64;

    // int32 vertex count, then per vertex an int32 influence count and that
    // many pairs of int32 bone index and float32 weight. A vertex with more
    // than 8 keeps its first 8 (logged).
    void Serialize(Kabelwurm::IO::IKWOStream<char>* stream,
                   Kabelwurm::Data::Serialization::CKWSerializationContext* context) override;
    void Deserialize(Kabelwurm::IO::IKWIStream<char>* stream,
                     Kabelwurm::Data::Serialization::CKWSerializationContext* context) override;

    std::vector<VertexInfluences>& GetInfluences() { return m_CInfluences; }
    const std::vector<VertexInfluences>& GetInfluences() const { return m_CInfluences; }

private:
    std::vector<VertexInfluences> m_CInfluences;
};

class Bone : public Animated {
public:
    // Indices from 0 to this one reach the vertex-shader registers.
    static constexpr int32_t kMaxIndex = 47;

    int32_t GetBoneIndex() const { return m_iBoneIndex; }
    void SetBoneIndex(int32_t index) { m_iBoneIndex = index; }
    static bool IsUploadable(int32_t index) { return index >= 0 && index <= kMaxIndex; }

private:
    int32_t m_iBoneIndex = -1;
};

class Skeleton : public Kabelwurm::Data::Serialization::CKWSerializable {
public:
    // int32 bone count, then per bone its int32 index and its transform keys.
    void Serialize(Kabelwurm::IO::IKWOStream<char>* stream,
                   Kabelwurm::Data::Serialization::CKWSerializationContext* context) override;
    // A bone whose index cannot reach the registers is logged once here and
    // never uploaded.
    void Deserialize(Kabelwurm::IO::IKWIStream<char>* stream,
                     Kabelwurm::Data::Serialization::CKWSerializationContext* context) override;

    // The skeleton takes the bone, after those it has.
    Bone* AddBone(std::unique_ptr<Bone> bone);
    int GetBoneCount() const { return static_cast<int>(m_CBones.size()); }
    Bone* GetBone(int index) const { return m_CBones.at(static_cast<size_t>(index)).get(); }

private:
    std::vector<std::unique_ptr<Bone>> m_CBones;
};

class SkinnedMesh : public Mesh {
public:
    explicit SkinnedMesh(const CKWString& name);

    // The mesh record, then the skin's and the skeleton's. A skin with fewer
    // records than a sub-mesh has vertices is logged once: the vertices
    // without a record are not moved by bones.
    void Deserialize(Kabelwurm::IO::IKWIStream<char>* stream,
                     Kabelwurm::Data::Serialization::CKWSerializationContext* context) override;
    // Without skin or skeleton the record of an empty one.
    void Serialize(Kabelwurm::IO::IKWOStream<char>* stream,
                   Kabelwurm::Data::Serialization::CKWSerializationContext* context) override;

    Skin* GetSkin() const { return m_pSkin.get(); }
    Skeleton* GetSkeleton() const { return m_pSkeleton.get(); }
    void SetSkin(std::unique_ptr<Skin> skin) { m_pSkin = std::move(skin); }
    void SetSkeleton(std::unique_ptr<Skeleton> skeleton) { m_pSkeleton = std::move(skeleton); }

private:
    std::unique_ptr<Skin> m_pSkin;
    std::unique_ptr<Skeleton> m_pSkeleton;
};

// Every bone to the time, in order.
void UpdateBones(SkinnedMesh* mesh, float time);
// Every uploadable bone's transposed world matrix into the four
// vertex-shader registers from 64 + 4 × its index.
void UploadBoneMatrices(SkinnedMesh* mesh);

}  // namespace vorlak
