/*
 * Reads and writes mesh records whose fields depend on the version in the serialization context.
 * Deserialize reads the name, the normals-unpacked byte, the parent name, the count of sub-mesh
 * records (each read by SubMesh::Deserialize) and then the transform. Serialize writes the same
 * fields in the same order, so a record written under one version reads back under that version.
 * AddSubMesh is the only path into the sub-mesh list, which keeps the sampled flag and the
 * triangle total in step with it. The instance count changes only through the increment and
 * decrement calls, and each change is logged.
 */
#include "scene/Mesh.h"

#include "Data/CKWException.h"
#include "Data/Serialization/CKWSerializationContext.h"
#include "core/EngineLog.h"
#include "core/RecordReader.h"

namespace vorlak {

using Kabelwurm::Data::CKWException;
using Kabelwurm::Data::Serialization::CKWSerializationContext;

namespace {

bool FromVersion(const CKWSerializationContext* context, int32_t version) {
    // A null context counts as older than every version, so versioned fields are neither read nor
    // written.
    return context != nullptr && context->GetVersion() >= version;
}

// A name: int32 length and the characters. A negative length or one the
// stream cannot back is corrupt; a length of the limit or more is for the
// caller, the characters still unread.
bool ReadName(RecordReader& reader, CKWString& name, int32_t& length) {
    length = reader.ReadInt32();
    if (length < 0) reader.Corrupt();
    // The length is checked before the characters are read. For example, a length of 1024 returns
    // false with its 1024 characters still in the stream. A length of 1023 fits the 1024-byte
    // buffer, whose last byte stays zero and ends the text.
    if (length >= Mesh::kMaxNameLength) return false;
    char text[Mesh::kMaxNameLength] = {};
    reader.ReadBytes(text, static_cast<unsigned int>(length));
    name = CKWString(text);
    return true;
}

}  // namespace

Mesh::Mesh(const CKWString& name) : Ressource(name) {}

Mesh::~Mesh() {
    if (m_iInstanceCount > 0)
        ErrorLine("[Mesh][Dtor]: Tried to delete mesh with non-zero instance count. This should not be done.");
}

bool Mesh::PacksNormals(const CKWSerializationContext* context) const {
    if (context == nullptr || (context->GetFlags() & SubMesh::kPackedNormals) == 0) return false;
    // Normals are packed only when the context sets kPackedNormals and the mesh's unpacked byte is
    // either 0 or absent from the record. For example, with packing set, version 33 and the byte
    // at 1, the mesh still packs.
    return m_bNormalsUnpacked == 0 || !FromVersion(context, kFirstNormalsUnpackedVersion);
}

bool Mesh::Load() {
    // Only marks the mesh as loaded; its geometry arrives through Deserialize.
    m_bLoaded = true;
    return true;
}

void Mesh::Unload() { m_bLoaded = false; }

void Mesh::IncrementInstanceCount() {
    ++m_iInstanceCount;
    DebugText(CKWString("[vorlak][mesh]: Instance count incremented. ") + Decimal(m_iInstanceCount) +
              CKWString(" instances of mesh ") + m_CName + CKWString("\r\n"));
}

void Mesh::DecrementInstanceCount() {
    --m_iInstanceCount;
    DebugText(CKWString("[vorlak][mesh]: Instance count decremented. ") + Decimal(m_iInstanceCount) +
              CKWString(" instances of mesh ") + m_CName + CKWString("\r\n"));
}

SubMesh* Mesh::AddSubMesh(std::unique_ptr<SubMesh> subMesh) {
    // The flags are ORed in, so a single sampled sub-mesh marks the whole mesh as sampled.
    if ((subMesh->IsSampled())) m_iFlags |= kSampled;
    m_iTotalTriangleCount += subMesh->GetTriangleCount();
    m_CSubMeshes.push_back(std::move(subMesh));
    return m_CSubMeshes.back().get();
}

void Mesh::Deserialize(Kabelwurm::IO::IKWIStream<char>* stream, CKWSerializationContext* context) {
    RecordReader reader(stream, "mesh record");
    int32_t length = 0;
    if (!ReadName(reader, m_CName, length)) throw CKWException("Could not De-Serialize Mesh.. ");
    // Cleared so that kSampled reflects only the sub-meshes read below.
    m_iFlags = 0;
    if (FromVersion(context, kFirstNormalsUnpackedVersion)) m_bNormalsUnpacked = reader.ReadByte();
    if (FromVersion(context, kFirstParentVersion) && !ReadName(reader, m_CParentName, length)) {
        // Consumed, so that the records after it are read from their place.
        reader.Require(static_cast<uint64_t>(length), 1);
        std::vector<char> skipped(static_cast<size_t>(length));
        reader.ReadBytes(skipped.data(), static_cast<unsigned int>(length));
        m_CParentName = CKWString();
        ErrorLine(CKWString("[vorlak][mesh]: The parent name of mesh '") + m_CName + CKWString("' has ") +
                  Decimal(length) + CKWString(" characters, more than a name may have; the mesh has no parent."));
    }
    const uint32_t count = reader.ReadUInt32();
    // Each sub-mesh record holds at least its name length and two counts.
    reader.Require(count, 12);
    // Any earlier sub-meshes are destroyed here, and the triangle total restarts at zero before
    // AddSubMesh adds to it again.
    m_CSubMeshes.clear();
    m_iTotalTriangleCount = 0;
    for (uint32_t index = 0; index < count; ++index) {
        // Each sub-mesh points back to this mesh and reads its own record from the same stream.
        auto subMesh = std::make_unique<SubMesh>(this);
        subMesh->Deserialize(stream, context);
        AddSubMesh(std::move(subMesh));
    }
    // The old keys are dropped before the transform record is read.
    m_CTransform.ClearKeys();
    m_CTransform.Deserialize(stream, context);
}

void Mesh::Serialize(Kabelwurm::IO::IKWOStream<char>* stream, CKWSerializationContext* context) {
    WriteText(stream, m_CName);
    // Only the fields the version reads back.
    if (FromVersion(context, kFirstNormalsUnpackedVersion)) WriteByte(stream, m_bNormalsUnpacked);
    if (FromVersion(context, kFirstParentVersion)) WriteText(stream, m_CParentName);
    // The count is written as int32 and read back as uint32: the same four bytes for any count
    // that fits.
    WriteInt32(stream, static_cast<int32_t>(m_CSubMeshes.size()));
    for (const auto& subMesh : m_CSubMeshes) subMesh->Serialize(stream, context);
    m_CTransform.Serialize(stream, context);
}

}  // namespace vorlak
