/*
 * Reads scene files and ribbon files from a stream opened through the dispatcher. Load opens the
 * file. ReadScene checks the header, reads the material table into the scene's own manager, reads
 * the packing bytes and the scene record, then ReadCloneInfo adds clones through the scene pointer
 * kept in m_pScene. For ribbon files, OpenRibbonFile reads the frame and puts its materials in the
 * shared manager, and LoadRibbons then reads the records from the same open stream. Exceptions
 * thrown while reading go through Fail, which closes the file and logs before throwing on; a
 * refused header only logs and yields null or false.
 */
#include "import/SceneImporter.h"

#include <cstring>

#include "Data/CKWException.h"
#include "Data/Serialization/CKWSerializationContext.h"
#include "DemoSys/CKWStreamDispatcher.h"
#include "core/EngineLog.h"
#include "core/RecordReader.h"
#include "effects/AnimatedRibbon.h"
#include "fx/FXMaterial.h"
#include "resources/Material.h"
#include "scene/AnimationController.h"
#include "scene/MeshInstance.h"
#include "scene/Scene.h"

namespace vorlak {

using Kabelwurm::Data::CKWException;
using Kabelwurm::Data::CKWString;
using Kabelwurm::Data::Serialization::CKWSerializationContext;
using Kabelwurm::DemoSys::CKWStreamDispatcher;

namespace {

// The magic text is at least as long as "VORLAK_MODEL_EXPORTER" and fits the
// header's buffer.
constexpr int32_t kMinMagicLength = 21;
// The magic buffer in ReadScene has one byte more than this, so a text of the longest length still
// ends in a zero byte.
constexpr int32_t kMaxMagicLength = 255;
// Clone names of this length or longer are corrupt.
constexpr int32_t kMaxCloneNameLength = 2048;

// Reads exactly count bytes; false when the stream ends before.
bool ReadRaw(Kabelwurm::IO::IKWIStream<char>* stream, void* buffer, unsigned int count) {
    // A short read counts as a failure, so the header checks refuse a truncated file instead of
    // going on with part of a header.
    return stream->Read(static_cast<char*>(buffer), count) == static_cast<int>(count);
}

// The clone section is optional. The stream counts as ended when it reports end of stream or, for
// a seekable stream of known size, when its position has reached that size. A stream that is
// neither gives false, and the section is read.
bool AtEnd(Kabelwurm::IO::IKWIStream<char>* stream) {
    if (stream->IsEOS()) return true;
    const auto* seekable = dynamic_cast<const Kabelwurm::IO::IKWSeekableStream*>(stream);
    return seekable != nullptr && seekable->GetSize() >= 0 && seekable->Tell() >= seekable->GetSize();
}

// A clone name is an int32 length followed by that many bytes with no terminator.
CKWString CloneName(RecordReader& reader) {
    const int32_t length = reader.ReadInt32();
    // Only lengths 0 to 2047 pass, so the zeroed buffer always keeps a zero byte after the name,
    // and the CKWString ends there.
    if (length < 0 || length >= kMaxCloneNameLength) reader.Corrupt();
    char name[kMaxCloneNameLength] = {};
    reader.ReadBytes(name, static_cast<unsigned int>(length));
    return CKWString(name);
}

}  // namespace

// Any stream still open from an earlier load is dropped first, so one importer can load files one
// after another.
void SceneImporter::Open(const char* fileName) {
    Close();
    m_CFileName = CKWString(fileName);
    CKWStreamDispatcher* dispatcher = CKWStreamDispatcher::Instance();
    dispatcher->Open(fileName);
    // The stream the dispatcher opened is held by the importer until Close.
    m_CInput = dispatcher->GetStream();
}

void SceneImporter::Close() {
    // m_pScene never owns the scene, which belongs to the caller's pointer, so forgetting it frees
    // nothing.
    m_CInput = Kabelwurm::Common::CKWSmartPtr<Kabelwurm::IO::IKWIStream<char>>();
    m_pScene = nullptr;
}

std::unique_ptr<Scene> SceneImporter::Load(const char* fileName) {
    // Opening happens outside the try, so an exception from the dispatcher's open reaches the
    // caller without going through Fail.
    Open(fileName);
    try {
        std::unique_ptr<Scene> scene = ReadScene();
        Close();
        return scene;
    } catch (const CKWException& failure) {
        // Fail never returns, so the function needs no value after the handler.
        Fail(failure);
    }
}

void SceneImporter::Fail(const CKWException& failure) {
    Close();
    ErrorLine(CKWString("[vorlak][importer]: Could not load '") + m_CFileName + CKWString("': ") +
              CKWString(failure.GetMessage()));
    // A corrupt record is replaced by an exception naming this file; every other failure is
    // rethrown as it was caught.
    if (dynamic_cast<const CorruptFileException*>(&failure) != nullptr) throw CorruptFileException(m_CFileName);
    throw;
}

std::unique_ptr<Scene> SceneImporter::ReadScene() {
    Kabelwurm::IO::IKWIStream<char>* stream = m_CInput.Get();
    const CKWString invalid = CKWString("File ") + m_CFileName + CKWString(" does not appear to be a valid vorlak file.");
    // A file that ends inside its header is refused like a wrong header.
    unsigned char lengthBytes[4];
    // A null stream is refused with the same message as a bad header.
    if (stream == nullptr || !ReadRaw(stream, lengthBytes, 4)) {
        ErrorLine(invalid);
        return nullptr;
    }
    // The magic's length is little-endian: the bytes 21, 0, 0, 0 give 21. The top byte is widened
    // first so that shifting it by 24 is done in unsigned arithmetic.
    const auto length = static_cast<int32_t>(lengthBytes[0] | lengthBytes[1] << 8 | lengthBytes[2] << 16 |
                                             static_cast<uint32_t>(lengthBytes[3]) << 24);
    char magic[kMaxMagicLength + 1] = {};
    uint8_t version = 0;
    // The length is checked before reading, so the magic always fits its buffer. The text is
    // compared over the length read, so with a length above 21 the byte after the magic text must
    // be zero.
    if (length < kMinMagicLength || length > kMaxMagicLength ||
        !ReadRaw(stream, magic, static_cast<unsigned int>(length)) || !ReadRaw(stream, &version, 1) ||
        std::strncmp(magic, kMagic, static_cast<size_t>(length)) != 0) {
        ErrorLine(invalid);
        return nullptr;
    }
    // The version byte is taken as signed, so values from 128 to 255 turn negative and are
    // refused: 200 becomes -56, which is below 22.
    if (static_cast<int8_t>(version) < kOldestVersion) {
        ErrorLine(CKWString("[vorlak][importer]: Version in .vlk file: ") + Decimal(version));
        ErrorLine(CKWString("[vorlak][importer]: Your Version: ") + Decimal(kVersion));
        ErrorLine(CKWString("File ") + m_CFileName +
                  CKWString(" was exported using a wrong exporter version. Either your vorlak version or your "
                            "vorlporter version is outdated. Tits. See Error.log for details."));
        return nullptr;
    }

    // m_pScene points at the scene being built so that ReadCloneInfo can search its mesh instances
    // and add clones to it.
    auto scene = std::make_unique<Scene>(m_CFileName, version);
    m_pScene = scene.get();
    scene->SetMaterialManager(std::make_unique<MaterialManager>());
    // The material table sits right after the header, and the file's version decides whether each
    // entry starts with a type.
    ReadMaterials(*scene->GetMaterialManager(), version);
    RecordReader reader(stream, m_CFileName);
    const bool compressed = reader.ReadByte() != 0;
    // The second byte exists only from version 33 on; the && keeps earlier files from losing a
    // byte of their scene record.
    const bool normalsUnpacked = version >= kFirstNormalsUnpackedVersion && reader.ReadByte() != 0;
    if (compressed && version < kFirstCompressedVersion) {
        ErrorLine(CKWString("File ") + m_CFileName +
                  CKWString(" was exported using a vorlporter version smaller than a critical point. ") +
                  CKWString(" This won't work with compressed files, sorry :/."));
        return nullptr;
    }
    CKWSerializationContext context(compressed ? "compression" : "binary");
    // Compressed files get flags 15, or 14 when the normals stay unpacked; uncompressed files get
    // 0 whatever the second byte says.
    context.SetFlags(compressed ? (normalsUnpacked ? kPackAllButNormals : kPackAll) : 0);
    context.SetVersion(version);
    scene->Deserialize(stream, &context);
    // The clone section follows the scene record, so it can only be read after Deserialize has
    // consumed that record.
    if (version >= kFirstCloneVersion) ReadCloneInfo();
    return scene;
}

void SceneImporter::ReadMaterials(MaterialManager& manager, uint8_t version) {
    CKWSerializationContext context("binary");
    context.SetVersion(static_cast<int8_t>(version));
    Kabelwurm::IO::IKWIStream<char>* stream = m_CInput.Get();
    RecordReader reader(stream, m_CFileName);
    const int32_t count = reader.ReadInt32();
    if (count < 0) reader.Corrupt();
    // Every material record holds at least its name's length.
    reader.Require(static_cast<uint64_t>(count), 4);
    for (int32_t index = 0; index < count; ++index) {
        // Before version 27 an entry carries no type, and every material is a standard one.
        const int32_t type = version >= kFirstTypedMaterialVersion ? reader.ReadInt32() : 0;
        std::unique_ptr<Material> material;
        if (type == 0)
            material = std::make_unique<Material>(CKWString());
        else if (type == 1)
            material = std::make_unique<fx::FXMaterial>(CKWString());
        else
            throw CKWException("[vorlak][importer]: Unknown material type encountered...too old engine version?");
        // The record is read in full even when its name turns out to be taken, which keeps the
        // stream in step; a material that is not registered is freed when its unique_ptr leaves
        // the loop.
        material->Deserialize(stream, &context);
        // A name already taken keeps its first material.
        if (!manager.Contains(material->GetName())) manager.Register(material.release(), false);
    }
}

void SceneImporter::ReadCloneInfo() {
    Kabelwurm::IO::IKWIStream<char>* stream = m_CInput.Get();
    // A file of version 26 or later may still end after the scene record; this is logged as
    // information, not refused.
    if (AtEnd(stream)) {
        InfoLine("No clone information found...");
        return;
    }
    // Clone transforms are never packed.
    CKWSerializationContext context("dummy");
    RecordReader reader(stream, m_CFileName);
    const int32_t count = reader.ReadInt32();
    if (count < 0) reader.Corrupt();
    // Every clone record holds at least its two names' lengths.
    reader.Require(static_cast<uint64_t>(count), 8);
    for (int32_t index = 0; index < count; ++index) {
        const CKWString cloneName = CloneName(reader);
        const CKWString instanceName = CloneName(reader);
        AnimationControllerTM keys;
        keys.Deserialize(stream, &context);
        // The source is the first mesh instance, in index order, whose name equals the one read.
        MeshInstance* source = nullptr;
        for (int i = 0; i < m_pScene->GetMeshInstanceCount() && source == nullptr; ++i)
            if (m_pScene->GetMeshInstance(static_cast<uint16_t>(i))->GetName() == instanceName)
                source = m_pScene->GetMeshInstance(static_cast<uint16_t>(i));
        if (source == nullptr) {
            ErrorLine(CKWString("[vorlak][importer]: Clone '") + cloneName + CKWString("' names no mesh instance '") +
                      instanceName + CKWString("'; it is left out."));
            // The clone's bytes have already been read, so skipping it leaves the stream at the
            // next record.
            continue;
        }
        // The copy gets the clone's own transform keys in place of the source's, and the scene
        // takes ownership of it.
        std::unique_ptr<MeshInstance> clone = source->Clone();
        clone->GetTransformKeys() = keys;
        m_pScene->TakeObject(clone.release());
    }
}

bool SceneImporter::OpenRibbonFile(const char* fileName, uint32_t& ribbonCount) {
    // The count is zeroed first, so it reads 0 after every refusal.
    ribbonCount = 0;
    Open(fileName);
    try {
        RecordReader reader(m_CInput.Get(), m_CFileName);
        const uint32_t magic = reader.ReadUInt32();
        const auto versionLow = reader.ReadByte();
        // The version is two bytes, low byte first: the bytes 0 and 1 give 256.
        const uint16_t version = static_cast<uint16_t>(versionLow | reader.ReadByte() << 8);
        if (magic != kRibbonMagic || version != kRibbonVersion) {
            ErrorLine(CKWString("File ") + m_CFileName + CKWString(" does not appear to be a valid ribbon file."));
            Close();
            return false;
        }
        // Ribbon materials are always read as version 35, so each one carries its type. They are
        // registered in the engine-wide manager and remain there after the file is closed.
        ReadMaterials(*MaterialManagerSingleton::Instance(), static_cast<uint8_t>(kVersion));
        const uint32_t count = reader.ReadUInt32();
        if (count > kMaxRibbons) {
            ErrorLine(CKWString("File ") + m_CFileName + CKWString(" holds too many ribbons."));
            Close();
            return false;
        }
        // On success the stream stays open, positioned at the first ribbon record, for
        // LoadRibbons.
        ribbonCount = count;
        return true;
    } catch (const CKWException& failure) {
        Fail(failure);
    }
}

bool SceneImporter::LoadRibbons(const char* fileName, std::vector<std::unique_ptr<AnimatedRibbon>>& ribbons) {
    ribbons.clear();
    uint32_t count = 0;
    if (!OpenRibbonFile(fileName, count)) return false;
    try {
        Kabelwurm::IO::IKWIStream<char>* stream = m_CInput.Get();
        // The count is checked against the fewest bytes its records can take before any ribbon is
        // built.
        RecordReader(stream, m_CFileName).Require(count, kMinRibbonRecordBytes);
        CKWSerializationContext context("binary");
        for (uint32_t index = 0; index < count; ++index) {
            auto ribbon = std::make_unique<AnimatedRibbon>();
            ribbon->Deserialize(stream, &context);
            ribbons.push_back(std::move(ribbon));
        }
        Close();
        return true;
    } catch (const CKWException& failure) {
        // Ribbons read before the failure are dropped, so the caller sees an empty vector.
        ribbons.clear();
        Fail(failure);
    }
}

}  // namespace vorlak
