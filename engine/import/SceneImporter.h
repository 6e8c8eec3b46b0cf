#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Data/CKWException.h"
#include "Data/CKWString.h"
#include "IO/IKWStream.h"
#include "common/CKWSmartPtr.h"

// Scene files (".vlk"): a magic text, the version byte, the table of the
// scene's materials, whether the vertex streams are packed, the scene
// record and, from version 26, clones of mesh instances with transforms of
// their own. The importer opens them through the stream dispatcher (plain
// files or the archive) and builds a scene from them. It also reads the
// ribbon files (".rbp"): a frame with the materials, which go to the
// engine's shared material manager, then the animated ribbons' records.
namespace vorlak {

class AnimatedRibbon;
class MaterialManager;
class Scene;

class SceneImporter {
public:
    static constexpr const char* kMagic = "VORLAK_MODEL_EXPORTER";
    // This engine's version of the format.
    static constexpr int kVersion = 35;
    static constexpr int kOldestVersion = 22;
    static constexpr int kFirstCompressedVersion = 23;
    static constexpr int kFirstCloneVersion = 26;
    static constexpr int kFirstTypedMaterialVersion = 27;
    static constexpr int kFirstNormalsUnpackedVersion = 33;
    // The packing flags of a compressed file: normals, transform keys,
    // positions and texture coordinates; without the normals when the file
    // says they are not packed.
    static constexpr uint32_t kPackAll = 15;
    static constexpr uint32_t kPackAllButNormals = 14;
    static constexpr uint32_t kRibbonMagic = 0xF0118450;
    static constexpr uint16_t kRibbonVersion = 256;
    static constexpr uint32_t kMaxRibbons = 0x10000000;
    // The fewest bytes of a ribbon record: its type, speed, length, two
    // flags, key count and material name length.
    static constexpr uint64_t kMinRibbonRecordBytes = 22;

    // The scene of the file, or null when its header is refused (wrong magic,
    // a version below 22 or above 127, a compressed file below version 23,
    // a file that ends inside its header), each refusal logged with the file's
    // name. A missing file throws the dispatcher's exception; a corrupt
    // record throws CorruptFileException naming the file, and the records'
    // own failures (a scene without cameras, an unknown material type...)
    // come through as they are.
    std::unique_ptr<Scene> Load(const char* fileName);
    // The material table: int32 count, then per material (version 27 on)
    // its int32 type (0 standard, 1 effect file) and its record. A name
    // already taken keeps its first material.
    void ReadMaterials(MaterialManager& manager, uint8_t version);
    // Clones of mesh instances, each with its transform keys, until the
    // file ends; a file that ends before the section is logged.
    void ReadCloneInfo();
    // The frame of a ribbon file up to its ribbon records: the magic, the
    // version, the material table into the shared material manager and the
    // ribbon count. False when the file is refused (wrong magic or version,
    // too many ribbons); else the stream stays open at the first record.
    bool OpenRibbonFile(const char* fileName, uint32_t& ribbonCount);
    // The ribbons of a ribbon file, in file order, each with its path,
    // geometry and material. False, with no ribbons, when the file is
    // refused as OpenRibbonFile refuses it. A missing file throws the
    // dispatcher's exception, a corrupt record CorruptFileException naming
    // the file, and nothing read is kept.
    bool LoadRibbons(const char* fileName, std::vector<std::unique_ptr<AnimatedRibbon>>& ribbons);
    // The open file's stream; null outside a load.
    Kabelwurm::IO::IKWIStream<char>* GetInput() const { return m_CInput.Get(); }
    void Close();

private:
    void Open(const char* fileName);
    // Inside the handler of a failure while reading: closes the file, logs
    // the failure with the file's name and throws it on (a corrupt record
    // naming the file).
    [[noreturn]] void Fail(const Kabelwurm::Data::CKWException& failure);
    // The scene of the open file; null when the header is refused.
    std::unique_ptr<Scene> ReadScene();

    Kabelwurm::Common::CKWSmartPtr<Kabelwurm::IO::IKWIStream<char>> m_CInput;
    Scene* m_pScene = nullptr;
    Kabelwurm::Data::CKWString m_CFileName;
};

}  // namespace vorlak
