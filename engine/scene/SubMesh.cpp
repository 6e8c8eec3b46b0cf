/*
 * Reads, writes and evaluates a sub-mesh's geometry samples. Deserialize checks every count and
 * index of the record, reads each sample's positions, indices (first sample only), normals,
 * texture coordinates and colours, raw or packed as the context's flags say, and files it under
 * its time through Store; Prepare then builds the sampled controllers or the bounds. Serialize
 * checks every sample against the vertex format before writing the same layout back. PositionsAt
 * feeds ComputeBounds and ComputeSortCentre, evaluating the position controller for sampled
 * sub-meshes at non-zero times and using the time-0 sample otherwise.
 */
#include "scene/SubMesh.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "Data/CKWException.h"
#include "Data/KWConvert.h"
#include "Data/Serialization/CKWSerializationContext.h"
#include "core/EngineLog.h"
#include "core/RecordReader.h"
#include "scene/Mesh.h"
#include "scene/MeshPacker.h"

namespace vorlak {

using Kabelwurm::Data::CKWException;
using Kabelwurm::Data::CKWString;
using Kabelwurm::Data::Serialization::CKWSerializationContext;
using Kabelwurm::IO::IKWIStream;
using Kabelwurm::IO::IKWOStream;

namespace {

// A null context means no attribute is packed; the bit is one of the kPacked flags of SubMesh.
bool Packed(const CKWSerializationContext* context, uint32_t bit) {
    return context != nullptr && (context->GetFlags() & bit) != 0;
}

// A sub-mesh without a mesh follows the context alone.
bool PackedNormals(const Mesh* owner, const CKWSerializationContext* context) {
    // Deserialize and Serialize both decide normal packing here, so a record is read back with the
    // encoding it was written with.
    return owner != nullptr ? owner->PacksNormals(context) : Packed(context, SubMesh::kPackedNormals);
}

// Indices per triangle.
constexpr uint64_t kComponents3 = 3;

// Reads a packed stream (an int32 byte count, then the bytes) into the
// packer's bit stream; returns the byte count.
uint64_t ReadPackedStream(RecordReader& reader, MeshPacker& packer) {
    // A negative byte count makes the record corrupt; Require is asked for that many bytes before
    // a buffer of that size is allocated.
    const int32_t bytes = reader.ReadInt32();
    if (bytes < 0) reader.Corrupt();
    reader.Require(static_cast<uint64_t>(bytes), 1);
    std::vector<unsigned char> data(static_cast<size_t>(bytes));
    reader.ReadValues(data.data(), data.size());
    packer.GetBitStream().SetData(data.data(), static_cast<uint32_t>(bytes));
    return static_cast<uint64_t>(bytes);
}

// Unpacks with the packer; a stream that runs out or is malformed makes the
// record corrupt.
template <class F>
void Unpack(RecordReader& reader, F unpack) {
    try {
        unpack();
    } catch (const CKWException&) {
        reader.Corrupt();
    }
}

// The vertices of one attribute, raw or as a packed float stream. A packed
// stream holds at least one bit per value, so its byte count bounds what is
// allocated.
template <class T>
std::vector<T> ReadVertices(RecordReader& reader, bool packed, uint64_t vertices) {
    // Floats per vertex as sizeof(T) over sizeof(float): 3 for a Vertex3, 2 for a Vertex2.
    constexpr uint64_t components = sizeof(T) / sizeof(float);
    std::vector<T> out;
    if (!packed) {
        reader.Require(vertices, sizeof(T));
        out.resize(static_cast<size_t>(vertices));
        reader.ReadValues(out.data(), vertices);
        return out;
    }
    MeshPacker packer;
    const uint64_t bytes = ReadPackedStream(reader, packer);
    // Example: 100 Vertex3 vertices are 300 floats and need at least 38 bytes (304 bits); 37 bytes
    // (296 bits) make the record corrupt. The int limit keeps the count handed to
    // UnpackFloatStream from overflowing.
    const uint64_t values = vertices * components;
    if (values > bytes * 8 || values > static_cast<uint64_t>(std::numeric_limits<int>::max())) reader.Corrupt();
    out.resize(static_cast<size_t>(vertices));
    Unpack(reader, [&] { packer.UnpackFloatStream(reinterpret_cast<float*>(out.data()), static_cast<int>(values)); });
    return out;
}

// Normals as a packed normal stream: 16 bits each.
std::vector<Vertex3> ReadPackedNormals(RecordReader& reader, uint64_t vertices) {
    MeshPacker packer;
    const uint64_t bytes = ReadPackedStream(reader, packer);
    // At 16 bits per normal, 10 bytes allow at most 5 normals, so a sixth makes the record
    // corrupt.
    if (vertices > bytes / 2) reader.Corrupt();
    std::vector<Vertex3> out(static_cast<size_t>(vertices));
    Unpack(reader, [&] { packer.UnpackNormals(static_cast<int>(vertices), reinterpret_cast<float*>(out.data())); });
    return out;
}

// Byte count, then the bytes: the layout ReadPackedStream reads back.
void WritePacked(IKWOStream<char>* stream, MeshPacker& packer) {
    const BitStream& bits = packer.GetBitStream();
    WriteInt32(stream, static_cast<int32_t>(bits.GetUsedBytes()));
    WriteBytes(stream, bits.GetData(), bits.GetUsedBytes());
}

template <class T>
void WriteVertices(IKWOStream<char>* stream, bool packed, const std::vector<T>& vertices) {
    // Raw vertices go out as they are; packed ones as one float stream of vertices × components
    // values.
    if (!packed) return WriteValues(stream, vertices.data(), vertices.size());
    MeshPacker packer;
    packer.PackFloatStream(reinterpret_cast<const float*>(vertices.data()), static_cast<int>(vertices.size() * (sizeof(T) / sizeof(float))),
                           SubMesh::kPackingTolerance);
    WritePacked(stream, packer);
}

// Squared, so the loops in ComputeBounds compare without a square root; the root is taken once,
// for the radius.
float SquaredDistance(const Vertex3& a, const Vector& b) {
    const float dx = a.x - b.X(), dy = a.y - b.Y(), dz = a.z - b.Z();
    return dx * dx + dy * dy + dz * dz;
}

}  // namespace

SubMesh::SubMesh(Mesh* owner) : m_pOwner(owner) {}

SubMesh::~SubMesh() = default;

void SubMesh::Deserialize(IKWIStream<char>* stream, CKWSerializationContext* context) {
    RecordReader reader(stream, "sub-mesh record");
    m_CName = reader.ReadText();
    const int32_t triangles = reader.ReadInt32();
    const int32_t vertices = reader.ReadInt32();
    if (triangles < 0 || vertices < 0) reader.Corrupt();
    // Earlier samples and controllers go first, so reading a record into a used sub-mesh does not
    // mix old and new geometry.
    m_CSamples.clear();
    for (auto& controller : m_pSampledControllers) controller.reset();
    if (vertices == 0) {
        ErrorLine(
            "[vorlak][submesh](Deserialize): Read number of vertices == 0. No vertex data read. Returning...");
        // Without vertices nothing is drawn: its triangles do not count.
        SetCounts(0, 0, m_iVertexFormat);
        m_iSampleCount = 0;
        return;
    }
    // The format is read only when there are vertices, matching Serialize, which stops after the
    // counts otherwise.
    const int32_t format = reader.ReadInt32();
    SetCounts(triangles, vertices, format);
    m_bSampled = reader.ReadByte();
    m_bTangents = reader.ReadByte();
    const int32_t samples = reader.ReadInt32();
    // Vertices without any sample would leave the sub-mesh without geometry.
    if (samples < 1) reader.Corrupt();
    // Packing is decided once for the whole record, so every sample uses the same encoding.
    const bool packedPositions = Packed(context, kPackedPositions);
    const bool packedNormals = PackedNormals(m_pOwner, context);
    const bool packedTextureCoordinates = Packed(context, kPackedTextureCoordinates);
    // An unsigned 64-bit count, so the byte sizes multiplied from it cannot overflow.
    const auto count = static_cast<uint64_t>(vertices);
    for (int32_t sample = 0; sample < samples; ++sample) {
        float time = reader.ReadFloat();
        // A NaN or infinite time would break the ordering of the time-keyed sample map.
        if (!std::isfinite(time)) reader.Corrupt();
        auto geometry = std::make_unique<Geometry>();
        // Positions come first in every sample; indices follow only in the first.
        geometry->m_CPositions = ReadVertices<Vertex3>(reader, packedPositions, count);
        if (sample == 0) {
            // 3 × triangles in 64 bits: near 2^31 triangles the product would overflow int32.
            const uint64_t indices = kComponents3 * static_cast<uint64_t>(triangles);
            reader.Require(indices, sizeof(WORD));
            geometry->m_CIndices.resize(static_cast<size_t>(indices));
            reader.ReadValues(geometry->m_CIndices.data(), indices);
            // An index beyond the vertices would reach outside every vertex
            // array and stream.
            for (const WORD index : geometry->m_CIndices)
                if (index >= count) reader.Corrupt();
        }
        // An attribute is in a sample only when its format bit is set; normals have their own
        // packed encoding of 16 bits each.
        if ((format & kNormals) != 0)
            geometry->m_CNormals = packedNormals ? ReadPackedNormals(reader, count)
                                                 : ReadVertices<Vertex3>(reader, false, count);
        if ((format & kTextureCoordinates) != 0)
            geometry->m_CTextureCoordinates = ReadVertices<Vertex2>(reader, packedTextureCoordinates, count);
        if ((format & kColors) != 0) {
            reader.Require(count, sizeof(D3DCOLOR));
            geometry->m_CColors.resize(static_cast<size_t>(count));
            reader.ReadValues(geometry->m_CColors.data(), count);
        }
        // The check comes after all attributes are read, so moving the time changes only the key
        // the sample is stored under.
        if (sample == 0 && time != 0.0f) {
            ErrorLine(CKWString("[vorlak][submesh](Deserialize): The first sample of '") + m_CName +
                      CKWString("' is at time ") + CKWString(Kabelwurm::Data::KWToString(time)) +
                      CKWString(", not 0; it is taken as the sample at time 0."));
            time = 0.0f;
        }
        if (m_bTangents != 0) {
            geometry->m_CTangents.resize(static_cast<size_t>(count));
            geometry->m_CBinormals.resize(static_cast<size_t>(count));
            // Without texture coordinates the tangent and binormal arrays are only sized, not
            // computed. Later samples use the first sample's triangles, which are stored under
            // time 0 by then.
            if (!geometry->m_CTextureCoordinates.empty()) {
                const std::vector<WORD>& indices = sample == 0 ? geometry->m_CIndices : m_CSamples.at(0.0f)->m_CIndices;
                ComputeTangents(geometry->m_CTangents.data(), geometry->m_CBinormals.data(),
                                geometry->m_CPositions.data(), geometry->m_CTextureCoordinates.data(), indices.data(),
                                Geometry::Of(geometry->m_CNormals), static_cast<UINT>(count),
                                static_cast<UINT>(indices.size()));
            }
        }
        // Store takes ownership; a duplicate time replaces the earlier entry.
        Store(time, std::move(geometry));
    }
    // The record's count is kept, even when duplicate times left fewer entries in the map.
    m_iSampleCount = samples;
    Prepare();
}

void SubMesh::Store(float time, std::unique_ptr<Geometry> geometry) {
    // operator[] makes an empty entry for a new time, so entry is null unless the time is a
    // duplicate.
    std::unique_ptr<Geometry>& entry = m_CSamples[time];
    // A later sample at time 0 replaces the first one but not its triangles.
    if (entry != nullptr && geometry->m_CIndices.empty()) geometry->m_CIndices = std::move(entry->m_CIndices);
    entry = std::move(geometry);
}

void SubMesh::Prepare() {
    // Built once the samples are complete: the same controllers as
    // rebuilding them after each sample.
    if (m_bSampled != 0)
        CreateSampledControllers();
    else
        ComputeBounds(0.0f);
}

void SubMesh::AddSample(float time, std::unique_ptr<Geometry> geometry) {
    Store(time, std::move(geometry));
    // The map's size, so a duplicate time does not count twice.
    m_iSampleCount = static_cast<int32_t>(m_CSamples.size());
    Prepare();
}

void SubMesh::SetCounts(int32_t triangles, int32_t vertices, int32_t vertexFormat) {
    m_iTriangleCount = triangles;
    m_iVertexCount = vertices;
    m_iVertexFormat = vertexFormat;
}

void SubMesh::Serialize(IKWOStream<char>* stream, CKWSerializationContext* context) {
    // A negative count is treated here as no vertices.
    const auto vertices = static_cast<size_t>(std::max(m_iVertexCount, 0));
    // Everything is checked before the first byte, so that a mismatch never
    // leaves half a record behind.
    if (vertices != 0) {
        // The first sample, at the lowest time, carries the indices: exactly three per triangle.
        if (m_CSamples.empty() || m_CSamples.begin()->second->m_CIndices.size() != 3 * static_cast<size_t>(m_iTriangleCount))
            throw CKWException("[vorlak][submesh](serialize): geometry doesn't match vertex format!");
        // Each sample needs exactly one entry per vertex for positions and for every attribute
        // whose format bit is set, and none for the others.
        for (const auto& [time, geometry] : m_CSamples) {
            const auto matches = [vertices](const auto& array, bool wanted) {
                return array.size() == (wanted ? vertices : 0);
            };
            if (!geometry->m_CNormals.empty() && (m_iVertexFormat & kNormals) == 0) throw CKWException("FUCKED UP!!!");
            if (!matches(geometry->m_CPositions, true) || !matches(geometry->m_CNormals, (m_iVertexFormat & kNormals) != 0) ||
                !matches(geometry->m_CTextureCoordinates, (m_iVertexFormat & kTextureCoordinates) != 0) ||
                !matches(geometry->m_CColors, (m_iVertexFormat & kColors) != 0))
                throw CKWException("[vorlak][submesh](serialize): geometry doesn't match vertex format!");
        }
    }
    WriteText(stream, m_CName);
    WriteInt32(stream, m_iTriangleCount);
    WriteInt32(stream, m_iVertexCount);
    // A record without vertices ends after its counts, as it is read.
    if (vertices == 0) return;
    WriteInt32(stream, m_iVertexFormat);
    WriteByte(stream, m_bSampled);
    WriteByte(stream, m_bTangents);
    WriteInt32(stream, static_cast<int32_t>(m_CSamples.size()));
    // The same choice as Deserialize makes, so the record reads back with the same encoding.
    const bool packedNormals = PackedNormals(m_pOwner, context);
    bool first = true;
    // The map is in time order, so the first entry written is the one at the lowest time, which
    // carries the indices the reader expects of sample 0.
    for (const auto& [time, geometry] : m_CSamples) {
        WriteFloat(stream, time);
        WriteVertices(stream, Packed(context, kPackedPositions), geometry->m_CPositions);
        if (first) WriteValues(stream, geometry->m_CIndices.data(), geometry->m_CIndices.size());
        first = false;
        // Attributes are written when present; the checks above make presence match the format
        // bits the reader tests.
        if (!geometry->m_CNormals.empty()) {
            if (packedNormals) {
                MeshPacker packer;
                packer.PackNormals(static_cast<int>(vertices), geometry->m_CNormals.data());
                WritePacked(stream, packer);
            } else {
                WriteValues(stream, geometry->m_CNormals.data(), vertices);
            }
        }
        if (!geometry->m_CTextureCoordinates.empty())
            WriteVertices(stream, Packed(context, kPackedTextureCoordinates), geometry->m_CTextureCoordinates);
        if (!geometry->m_CColors.empty()) WriteValues(stream, geometry->m_CColors.data(), vertices);
    }
}

// An exact float match: a time between samples finds nothing.
Geometry* SubMesh::GetGeometryAtTime(float time) {
    const auto entry = m_CSamples.find(time);
    if (entry != m_CSamples.end()) return entry->second.get();
    ErrorLine(CKWString("[vorlak][SubMesh]: Tried to retrieve Geometry at time ") +
              CKWString(Kabelwurm::Data::KWToString(time)) + CKWString(", but there is none."));
    return nullptr;
}

const Vertex3* SubMesh::PositionsAt(float time, std::vector<Vertex3>& scratch) const {
    const SampledAnimationController* positions = m_pSampledControllers[kPositionSlot].get();
    // At time 0, and for unsampled sub-meshes, the stored sample is returned directly, without a
    // copy.
    if (time != 0.0f && m_bSampled != 0 && positions != nullptr) {
        scratch.resize(static_cast<size_t>(m_iVertexCount));
        static_cast<const SAMPLED_ANIMATION_CONTROLLER<Vertex3>*>(positions)->Evaluate(scratch.data(), m_iVertexCount,
                                                                                     time);
        return scratch.data();
    }
    const auto entry = m_CSamples.find(0.0f);
    return entry == m_CSamples.end() ? nullptr : Geometry::Of(entry->second->m_CPositions);
}

void SubMesh::ComputeBounds(float time) {
    std::vector<Vertex3> scratch;
    const Vertex3* positions = PositionsAt(time, scratch);
    // A sub-mesh without vertices has no bounds to compute.
    if (positions == nullptr || m_iVertexCount <= 0) return;
    // Sums in double, so many large coordinates lose less precision before the division.
    double x = 0, y = 0, z = 0;
    for (int32_t i = 0; i < m_iVertexCount; ++i) {
        x += positions[i].x;
        y += positions[i].y;
        z += positions[i].z;
    }
    const double n = m_iVertexCount;
    m_CCentre = Vector(static_cast<float>(x / n), static_cast<float>(y / n), static_cast<float>(z / n));
    // Example: vertices (0,0,0) and (2,0,0) give centre (1,0,0), radius 1 and reference vertex 0,
    // since on a tie the earlier vertex is kept.
    float largest = 0.0f;
    float nearest = FLT_MAX;
    int32_t reference = 0;
    for (int32_t i = 0; i < m_iVertexCount; ++i) {
        const float squared = SquaredDistance(positions[i], m_CCentre);
        largest = std::max(largest, squared);
        if (squared < nearest) {
            nearest = squared;
            reference = i;
        }
    }
    m_fRadius = FloatSqrt(largest);
    m_CReferenceVertex = Vector(positions[reference]);
}

Vector SubMesh::ComputeSortCentre(int strategy, float time, const Matrix& worldView) {
    // Strategies 0 and 1 scan every vertex; for strategy 0 bestZ starts at 0, so only points with
    // z above 0 are taken, and with none the default Vector is returned.
    if (strategy == 0 || strategy == 1) {
        std::vector<Vertex3> scratch;
        const Vertex3* positions = PositionsAt(time, scratch);
        const bool largest = strategy == 0;
        float bestZ = largest ? 0.0f : FLT_MAX;
        Vector best;
        for (int32_t i = 0; positions != nullptr && i < m_iVertexCount; ++i) {
            // Sampled positions are taken as they are.
            const Vector point = m_bSampled != 0 ? Vector(positions[i]) : Vector::Transform(worldView, Vector(positions[i]));
            if (largest ? point.Z() > bestZ : point.Z() < bestZ) {
                bestZ = point.Z();
                best = point;
            }
        }
        return best;
    }
    // Sampled bounds move with the time, so they are recomputed before use.
    if (m_bSampled != 0) ComputeBounds(time);
    return Vector::Transform(worldView, strategy == 2 ? m_CCentre : m_CReferenceVertex);
}

SampledAnimationController* SubMesh::GetSampledController(int slot) const {
    // Slots outside 0 to kControllerSlots − 1 give null instead of indexing past the array.
    return slot >= 0 && slot < kControllerSlots ? m_pSampledControllers[static_cast<size_t>(slot)].get() : nullptr;
}

void SubMesh::CreateSampledControllers() {
    if (m_bSampled == 0) return;
    // Old controllers go first, so rebuilding never adds a sample twice.
    for (auto& controller : m_pSampledControllers) controller.reset();
    if (m_CSamples.empty()) return;
    // Controllers exist only for attributes of the first sample; an attribute that only a later
    // sample has is not added.
    const Geometry& first = *m_CSamples.begin()->second;
    using Controller3 = SAMPLED_ANIMATION_CONTROLLER<Vertex3>;
    using Controller2 = SAMPLED_ANIMATION_CONTROLLER<Vertex2>;
    if (!first.m_CPositions.empty()) m_pSampledControllers[kPositionSlot] = std::make_unique<Controller3>();
    if (!first.m_CNormals.empty()) m_pSampledControllers[kNormalSlot] = std::make_unique<Controller3>();
    if (!first.m_CTextureCoordinates.empty())
        m_pSampledControllers[kTextureCoordinateSlot] = std::make_unique<Controller2>();
    if (!first.m_CTangents.empty()) m_pSampledControllers[kTangentSlot] = std::make_unique<Controller3>();
    if (!first.m_CBinormals.empty()) m_pSampledControllers[kBinormalSlot] = std::make_unique<Controller3>();
    const auto add3 = [&](int slot, float time, const std::vector<Vertex3>& data) {
        if (m_pSampledControllers[slot] != nullptr && !data.empty())
            static_cast<Controller3*>(m_pSampledControllers[slot].get())
                ->AddSample({time, data.data(), m_iVertexCount});
    };
    // Samples are added in ascending time, the map's order.
    for (const auto& [time, geometry] : m_CSamples) {
        add3(kPositionSlot, time, geometry->m_CPositions);
        add3(kNormalSlot, time, geometry->m_CNormals);
        if (m_pSampledControllers[kTextureCoordinateSlot] != nullptr && !geometry->m_CTextureCoordinates.empty())
            static_cast<Controller2*>(m_pSampledControllers[kTextureCoordinateSlot].get())
                ->AddSample({time, geometry->m_CTextureCoordinates.data(), m_iVertexCount});
        add3(kTangentSlot, time, geometry->m_CTangents);
        add3(kBinormalSlot, time, geometry->m_CBinormals);
    }
}

void SubMesh::EvaluateSamples(float time, Vertex3* positions, Vertex3* normals, Vertex2* textureCoordinates,
                              Vertex3* tangents, Vertex3* binormals) const {
    // Null output arrays and missing controllers are skipped, so callers ask only for the
    // attributes they need.
    const auto evaluate3 = [&](int slot, Vertex3* out) {
        if (out != nullptr && m_pSampledControllers[slot] != nullptr)
            static_cast<const SAMPLED_ANIMATION_CONTROLLER<Vertex3>*>(m_pSampledControllers[slot].get())
                ->Evaluate(out, m_iVertexCount, time);
    };
    evaluate3(kPositionSlot, positions);
    evaluate3(kNormalSlot, normals);
    if (textureCoordinates != nullptr && m_pSampledControllers[kTextureCoordinateSlot] != nullptr)
        static_cast<const SAMPLED_ANIMATION_CONTROLLER<Vertex2>*>(m_pSampledControllers[kTextureCoordinateSlot].get())
            ->Evaluate(textureCoordinates, m_iVertexCount, time);
    evaluate3(kTangentSlot, tangents);
    evaluate3(kBinormalSlot, binormals);
}

}  // namespace vorlak
