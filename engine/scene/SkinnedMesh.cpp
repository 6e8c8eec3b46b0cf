/*
 * Reads and writes the skin, which holds each vertex's bone influences, and the skeleton, which
 * holds bones with transform keys. SkinnedMesh::Deserialize reads the base mesh, then the skin,
 * then the skeleton, the same order Serialize writes them. Negative or oversized counts go to
 * RecordReader::Corrupt, and values that are accepted but cannot be used are logged. UpdateBones
 * moves each bone to a time, and UploadBoneMatrices sends each bone's world matrix to
 * vertex-shader constants.
 */
#include "scene/SkinnedMesh.h"

#include <algorithm>

#include "core/Core.h"
#include "core/EngineLog.h"
#include "core/RecordReader.h"

namespace vorlak {

using Kabelwurm::Data::Serialization::CKWSerializationContext;
using Kabelwurm::IO::IKWIStream;
using Kabelwurm::IO::IKWOStream;

namespace {

// The first vertex-shader register of bone 0.
constexpr UINT kFirstBoneRegister = 64;

}  // namespace

void Skin::Serialize(IKWOStream<char>* stream, CKWSerializationContext*) {
    WriteInt32(stream, static_cast<int32_t>(m_CInfluences.size()));
    for (const VertexInfluences& vertex : m_CInfluences) {
        // The clamped count is both written and used as the loop bound, so the count always
        // matches the pairs that follow it.
        const int32_t count = std::clamp(vertex.count, 0, VertexInfluences::kMaximum);
        WriteInt32(stream, count);
        for (int32_t i = 0; i < count; ++i) {
            WriteInt32(stream, vertex.influences[static_cast<size_t>(i)].bone);
            WriteFloat(stream, vertex.influences[static_cast<size_t>(i)].weight);
        }
    }
}

void Skin::Deserialize(IKWIStream<char>* stream, CKWSerializationContext*) {
    RecordReader reader(stream, "skin record");
    const int32_t vertices = reader.ReadInt32();
    // A negative vertex count marks the record corrupt.
    if (vertices < 0) reader.Corrupt();
    // Every vertex record holds at least its count.
    reader.Require(static_cast<uint64_t>(vertices), 4);
    std::vector<VertexInfluences> influences;
    influences.reserve(static_cast<size_t>(vertices));
    for (int32_t vertex = 0; vertex < vertices; ++vertex) {
        VertexInfluences record;
        const int32_t count = reader.ReadInt32();
        // A count up to kMaxRecordInfluences is accepted; one above kMaximum is logged and keeps
        // only its first kMaximum pairs.
        if (count < 0 || count > kMaxRecordInfluences) reader.Corrupt();
        if (count > VertexInfluences::kMaximum)
            ErrorLine("Number of bones in this vertex exceeds maximum number of bones allowed per vertex");
        record.count = std::min(count, VertexInfluences::kMaximum);
        // All pairs are read, so that the next vertex starts at its place;
        // those beyond the eighth are dropped.
        for (int32_t i = 0; i < count; ++i) {
            const int32_t bone = reader.ReadInt32();
            const float weight = reader.ReadFloat();
            if (i < VertexInfluences::kMaximum) record.influences[static_cast<size_t>(i)] = {bone, weight};
        }
        influences.push_back(record);
    }
    // m_CInfluences is replaced only after the loop has read every vertex.
    m_CInfluences = std::move(influences);
}

void Skeleton::Serialize(IKWOStream<char>* stream, CKWSerializationContext* context) {
    WriteInt32(stream, static_cast<int32_t>(m_CBones.size()));
    for (const auto& bone : m_CBones) {
        WriteInt32(stream, bone->GetBoneIndex());
        AnimationControllerTM keys = bone->GetTransformKeys();
        keys.Serialize(stream, context);
    }
}

void Skeleton::Deserialize(IKWIStream<char>* stream, CKWSerializationContext* context) {
    RecordReader reader(stream, "skeleton record");
    const int32_t count = reader.ReadInt32();
    if (count < 0) reader.Corrupt();
    // Every bone record holds at least its index, a flag byte, a key count,
    // a time and a key.
    reader.Require(static_cast<uint64_t>(count), 13);
    std::vector<std::unique_ptr<Bone>> bones;
    for (int32_t i = 0; i < count; ++i) {
        auto bone = std::make_unique<Bone>();
        const int32_t index = reader.ReadInt32();
        AnimationControllerTM keys;
        keys.Deserialize(stream, context);
        bone->SetBoneIndex(index);
        bone->GetTransformKeys() = keys;
        // The bone is kept but UploadBoneMatrices skips it.
        if (!Bone::IsUploadable(index))
            ErrorLine(CKWString("[vorlak][skeleton]: Bone index ") + Decimal(index) +
                      CKWString(" is outside 0 to 47; the bone does not move any vertex."));
        bones.push_back(std::move(bone));
    }
    m_CBones = std::move(bones);
}

// The bone is owned by the skeleton. The returned pointer stays valid when the table grows,
// because only the unique_ptrs move.
Bone* Skeleton::AddBone(std::unique_ptr<Bone> bone) {
    m_CBones.push_back(std::move(bone));
    return m_CBones.back().get();
}

SkinnedMesh::SkinnedMesh(const CKWString& name) : Mesh(name) { m_iFlags = kSkinned; }

void SkinnedMesh::Deserialize(IKWIStream<char>* stream, CKWSerializationContext* context) {
    m_pSkin.reset();
    Mesh::Deserialize(stream, context);
    // Set again after the base mesh has been read.
    m_iFlags |= kSkinned;
    auto skin = std::make_unique<Skin>();
    skin->Deserialize(stream, context);
    auto skeleton = std::make_unique<Skeleton>();
    skeleton->Deserialize(stream, context);
    m_pSkin = std::move(skin);
    m_pSkeleton = std::move(skeleton);
    int32_t vertices = 0;
    // The largest vertex count among the unsampled sub-meshes. For example, sub-meshes of 120 and
    // 80 vertices with 100 skin records log 100 records for 120 vertices.
    for (int index = 0; index < GetSubMeshCount(); ++index)
        if (!GetSubMesh(index)->IsSampled()) vertices = std::max(vertices, GetSubMesh(index)->GetVertexCount());
    const auto records = static_cast<int32_t>(m_pSkin->GetInfluences().size());
    if (records < vertices)
        ErrorLine(CKWString("[vorlak][skin]: Mesh '") + m_CName + CKWString("' has ") + Decimal(records) +
                  CKWString(" skin records for ") + Decimal(vertices) +
                  CKWString(" vertices; the vertices without a record are not moved by bones."));
}

void SkinnedMesh::Serialize(IKWOStream<char>* stream, CKWSerializationContext* context) {
    Mesh::Serialize(stream, context);
    // A missing skin or skeleton is written as an empty one with count 0, so a reader always finds
    // both records.
    Skin empty;
    (m_pSkin != nullptr ? *m_pSkin : empty).Serialize(stream, context);
    Skeleton none;
    (m_pSkeleton != nullptr ? *m_pSkeleton : none).Serialize(stream, context);
}

void UpdateBones(SkinnedMesh* mesh, float time) {
    Skeleton* skeleton = mesh->GetSkeleton();
    if (skeleton == nullptr) return;
    for (int index = 0; index < skeleton->GetBoneCount(); ++index) skeleton->GetBone(index)->Update(time);
}

void UploadBoneMatrices(SkinnedMesh* mesh) {
    Skeleton* skeleton = mesh->GetSkeleton();
    if (skeleton == nullptr) return;
    for (int index = 0; index < skeleton->GetBoneCount(); ++index) {
        Bone* bone = skeleton->GetBone(index);
        // Indices outside the uploadable range would fall outside the bone registers.
        if (!Bone::IsUploadable(bone->GetBoneIndex())) continue;
        Matrix matrix;
        bone->GetWorldMatrix(&matrix);
        matrix.Transpose();
        // Bone index 3, for example, writes registers 76 to 79.
        Core::Instance()->KWSetVSConstantFloat(kFirstBoneRegister + 4 * static_cast<UINT>(bone->GetBoneIndex()),
                                               &matrix.m[0][0], 4);
    }
}

}  // namespace vorlak
