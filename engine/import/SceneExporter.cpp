/*
 * Writes scene files and ribbon files in the layout SceneImporter reads, so the order of writes
 * here must match the order of its reads. A scene file holds the magic with its length, a version
 * byte, the manager's materials, a compression flag, a normals byte for newer versions, the
 * serialized scene and then, for versions that have them, the clone records. GetClones produces
 * those records by pairing each mesh instance with the first instance in the scene that uses the
 * same mesh. The version decides which optional fields exist, both in the material records and in
 * the file's trailer.
 */
#include "import/SceneExporter.h"

#include <algorithm>
#include <cstring>

#include "Data/Serialization/CKWSerializationContext.h"
#include "core/RecordReader.h"
#include "effects/AnimatedRibbon.h"
#include "import/SceneImporter.h"
#include "resources/Material.h"
#include "scene/Mesh.h"
#include "scene/MeshInstance.h"
#include "scene/Scene.h"

namespace vorlak {

using Kabelwurm::Data::CKWString;
using Kabelwurm::Data::Serialization::CKWSerializationContext;

namespace {

// The instance a clone was made from: the scene's own instance of its mesh.
MeshInstance* SourceOf(const Scene& scene, const MeshInstance& clone) {
    // The first instance in scene order that shares the mesh wins. For that first instance itself,
    // the result is itself, and GetClones skips it.
    for (int index = 0; index < scene.GetMeshInstanceCount(); ++index) {
        MeshInstance* instance = scene.GetMeshInstance(static_cast<uint16_t>(index));
        if (instance->GetMesh() == clone.GetMesh()) return instance;
    }
    return nullptr;
}

// The materials of the scene's manager, in the order of their names.
std::vector<Material*> MaterialsOf(const Scene& scene) {
    // Without a manager the list is empty, so a material count of 0 is written.
    MaterialManager* manager = scene.GetMaterialManager();
    std::vector<Material*> materials;
    if (manager != nullptr) {
        auto* entries = manager->GetRessources();
        for (auto entry = entries->Begin(); entry != entries->End(); ++entry)
            if (auto* material = dynamic_cast<Material*>(entry->value)) materials.push_back(material);
    }
    return materials;
}

void WriteMaterials(Kabelwurm::IO::IKWOStream<char>* stream, const std::vector<Material*>& materials,
                    uint8_t version) {
    CKWSerializationContext context("binary");
    context.SetVersion(static_cast<int8_t>(version));
    WriteInt32(stream, static_cast<int32_t>(materials.size()));
    for (Material* material : materials) {
        // From kFirstTypedMaterialVersion on, each record is preceded by its type flag, so the
        // reader knows which kind of material to make before it deserializes.
        if (version >= SceneImporter::kFirstTypedMaterialVersion) WriteInt32(stream, material->GetEffectMaterialFlag());
        material->Serialize(stream, &context);
    }
}

}  // namespace

std::vector<SceneExporter::CloneRecord> SceneExporter::GetClones(const Scene& scene) {
    std::vector<CloneRecord> clones;
    for (SceneObject* object : scene.GetSceneObjects()) {
        auto* instance = dynamic_cast<MeshInstance*>(object);
        if (instance == nullptr) continue;
        const MeshInstance* source = SourceOf(scene, *instance);
        // A source equal to the instance marks the original, not a clone.
        if (source != nullptr && source != instance)
            clones.push_back({instance->GetName(), source->GetName(), instance->GetTransformKeys()});
    }
    return clones;
}

void SceneExporter::Write(Kabelwurm::IO::IKWOStream<char>* stream, Scene& scene, const Options& options,
                          const std::vector<CloneRecord>& clones) {
    const uint8_t version = scene.GetVersion();
    // A length prefix followed by the magic's bytes, without a terminator.
    const auto magicLength = static_cast<int32_t>(std::strlen(SceneImporter::kMagic));
    WriteInt32(stream, magicLength);
    WriteBytes(stream, SceneImporter::kMagic, static_cast<uint64_t>(magicLength));
    WriteByte(stream, version);
    WriteMaterials(stream, MaterialsOf(scene), version);
    WriteByte(stream, options.compressed ? 1 : 0);
    if (version >= SceneImporter::kFirstNormalsUnpackedVersion) WriteByte(stream, options.normalsUnpacked ? 1 : 0);
    CKWSerializationContext context(options.compressed ? "compression" : "binary");
    // Example: when compressed with normalsUnpacked set and a version at or above
    // kFirstNormalsUnpackedVersion, the flags are kPackAllButNormals. With an older version the
    // normals byte is not written, so normals are packed regardless of the option.
    const bool normalsPacked = !options.normalsUnpacked || version < SceneImporter::kFirstNormalsUnpackedVersion;
    context.SetFlags(options.compressed ? (normalsPacked ? SceneImporter::kPackAll : SceneImporter::kPackAllButNormals)
                                        : 0);
    context.SetVersion(version);
    scene.Serialize(stream, &context);
    // Files older than kFirstCloneVersion end right after the scene.
    if (version < SceneImporter::kFirstCloneVersion) return;
    // Clone transforms are never packed.
    CKWSerializationContext dummy("dummy");
    WriteInt32(stream, static_cast<int32_t>(clones.size()));
    for (const CloneRecord& clone : clones) {
        WriteText(stream, clone.name);
        WriteText(stream, clone.instance);
        // The transform is serialized from a local copy, because the records are only reached
        // through a const reference.
        AnimationControllerTM transform = clone.transform;
        transform.Serialize(stream, &dummy);
    }
}

void SceneExporter::WriteRibbons(Kabelwurm::IO::IKWOStream<char>* stream, const std::vector<Material*>& materials,
                                 const std::vector<AnimatedRibbon*>& ribbons) {
    WriteUInt32(stream, SceneImporter::kRibbonMagic);
    // The ribbon version is written as two bytes, low byte first.
    WriteByte(stream, SceneImporter::kRibbonVersion & 0xFF);
    WriteByte(stream, SceneImporter::kRibbonVersion >> 8);
    // Ribbon materials are always written in the layout of the current kVersion, whatever version
    // the scene has.
    WriteMaterials(stream, materials, SceneImporter::kVersion);
    WriteUInt32(stream, static_cast<uint32_t>(ribbons.size()));
    CKWSerializationContext context("binary");
    for (AnimatedRibbon* ribbon : ribbons) ribbon->Serialize(stream, &context);
}

}  // namespace vorlak
