/*
 * Tests meshes and sub-meshes as records read and written through a CKWSerializationContext. The
 * helpers build a quad, wrap it in a static or sampled SubMesh, serialize it into a KeptOStream
 * and deserialize the bytes into a fresh SubMesh. RecordBuilder puts records together field by
 * field, so that single fields can be truncated, negative or out of range. Refusals surface as
 * exceptions whose text ThrownMessage captures, and DiagnosticsCapture collects the logged errors.
 * Trailing "next" bytes show that a reader stopped exactly at the end of its record.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Data/Serialization/CKWSerializationContext.h"
#include "DiagnosticsCapture.h"
#include "RecordTestSupport.h"
#include "ThrownMessage.h"
#include "core/EngineMath.h"
#include "core/RecordReader.h"
#include "scene/Mesh.h"
#include "scene/MeshPacker.h"
#include "scene/SkinnedMesh.h"
#include "scene/SubMesh.h"

// Meshes and sub-meshes as records: what each version holds, samples and
// their bounds, the sort centres, and records that a file cannot back or
// whose indices reach beyond the vertices, refused before they allocate.

namespace {

using Kabelwurm::Data::CKWString;
using Kabelwurm::Data::Serialization::CKWSerializationContext;
using ::testing::HasSubstr;
using vorlak::Geometry;
using vorlak::Mesh;
using vorlak::SubMesh;
using vorlak::Vertex2;
using vorlak::Vertex3;

// Every refused sub-mesh record throws this same text whichever field fails, so the refusal cases
// differ only in their bytes.
const std::string kCorruptSubMesh = "Corrupt or truncated file 'sub-mesh record'.";

// The version picks which fields a record holds; any nonzero flags also switch the mode string
// from "binary" to "compression", so flags are never paired with the binary mode here.
CKWSerializationContext Context(int version, uint32_t flags = 0) {
    CKWSerializationContext context(flags != 0 ? "compression" : "binary");
    context.SetVersion(version);
    context.SetFlags(flags);
    return context;
}

// A quad of four vertices and two triangles, positions scaled by the factor.
std::unique_ptr<Geometry> Quad(float scale = 1.0f, bool indices = true) {
    // Corners of a 2*scale square in the z = 0 plane, every normal pointing to -z, and UVs at the
    // unit square's corners, so u runs along x and v along y.
    auto geometry = std::make_unique<Geometry>();
    geometry->m_CPositions = {{0, 0, 0}, {2 * scale, 0, 0}, {0, 2 * scale, 0}, {2 * scale, 2 * scale, 0}};
    geometry->m_CNormals = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
    geometry->m_CTextureCoordinates = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    // Indices are optional because a sampled sub-mesh keeps them in its first sample only; the
    // later samples are built without them.
    if (indices) geometry->m_CIndices = {0, 1, 2, 1, 3, 2};
    return geometry;
}

// Matches the quad's contents; the format-mismatch test below drops kNormals or the 0x100 bit, or
// the quad's texture coordinates, to break that match.
constexpr int32_t kQuadFormat = 0x002 | SubMesh::kNormals | 0x100;

// A sub-mesh of the quad: static, or sampled at the times with the quad
// scaled by 1, 2, 3 ...
std::unique_ptr<SubMesh> QuadSubMesh(Mesh* owner, std::vector<float> times = {}) {
    auto subMesh = std::make_unique<SubMesh>(owner);
    subMesh->SetName("Stone");
    subMesh->SetCounts(2, 4, kQuadFormat);
    // The sampled flag follows whether times were given, and it is set before any sample is added.
    subMesh->SetSampled(!times.empty());
    // A static sub-mesh still holds one sample at time 0, since bounds and geometry lookups come
    // from that sample.
    if (times.empty()) times = {0.0f};
    // Sample i is the quad scaled by 1 + i: times {0, 0.5, 1} give scales 1, 2 and 3, so corner 3
    // lies at x = 6 at time 1, and only sample 0 carries indices.
    for (size_t i = 0; i < times.size(); ++i) subMesh->AddSample(times[i], Quad(1.0f + static_cast<float>(i), i == 0));
    return subMesh;
}

// The context is taken by value, so a caller can pass a freshly built Context(...) straight in.
std::string Written(SubMesh& subMesh, CKWSerializationContext context) {
    KeptOStream out;
    subMesh.Serialize(&out, &context);
    return out.bytes;
}

// Exceptions from Deserialize propagate, so the refusal tests catch them through ThrownMessage;
// owner may be null.
std::unique_ptr<SubMesh> Read(const std::string& bytes, CKWSerializationContext context, Mesh* owner = nullptr) {
    auto subMesh = std::make_unique<SubMesh>(owner);
    auto in = InputOf(bytes);
    subMesh->Deserialize(in.get(), &context);
    return subMesh;
}

// The header of a sub-mesh record with vertices.
RecordBuilder Header(int32_t triangles, int32_t vertices, int32_t format, uint8_t sampled, int32_t samples) {
    // Field order: name, triangle count, vertex count, format, sampled byte, a zero byte, then the
    // sample count; callers append each sample's time and data.
    RecordBuilder record;
    record.Text("Stone").I32(triangles).I32(vertices).I32(format).U8(sampled).U8(0).I32(samples);
    return record;
}

// EXPECT_FLOAT_EQ allows a few ulps, so computed values such as a centre at 1/3 still compare.
void ExpectVector(const vorlak::Vector& v, float x, float y, float z) {
    EXPECT_FLOAT_EQ(v.X(), x);
    EXPECT_FLOAT_EQ(v.Y(), y);
    EXPECT_FLOAT_EQ(v.Z(), z);
}

TEST(SubMeshTest, ARecordWithoutVerticesEndsAfterItsCountsBothWays) {
    DiagnosticsCapture log;
    // Seven triangles but zero vertices; "next" follows, to show that nothing past the two counts
    // is consumed.
    const std::string record = RecordBuilder().Text("Nothing").I32(7).I32(0).Get();
    auto in = InputOf(record + "next");
    SubMesh subMesh(nullptr);
    CKWSerializationContext context = Context(35);
    subMesh.Deserialize(in.get(), &context);
    char next[4];
    ASSERT_EQ(in->Read(next, 4), 4);
    EXPECT_EQ(std::string(next, 4), "next");
    EXPECT_EQ(subMesh.GetName(), CKWString("Nothing"));
    // Without vertices its triangles do not count.
    EXPECT_EQ(subMesh.GetTriangleCount(), 0);
    EXPECT_TRUE(subMesh.GetSamples().empty());
    // A record with no vertices is logged as an error, not thrown.
    EXPECT_EQ(log.Errors(),
              "[vorlak][submesh](Deserialize): Read number of vertices == 0. No vertex data read. Returning...\r\n");
    // Written back it ends where it is read to end.
    EXPECT_EQ(Written(subMesh, Context(35)), RecordBuilder().Text("Nothing").I32(0).I32(0).Get());
}

TEST(SubMeshTest, SampledRecordsHoldTheIndicesInTheFirstSampleOnly) {
    Mesh mesh("Blob");
    auto written = QuadSubMesh(&mesh, {0.0f, 0.5f, 1.0f});
    // Flags 0 give the plain form and 15 the compressed one; both must round-trip three samples.
    for (const uint32_t flags : {0u, 15u}) {
        SCOPED_TRACE(flags);
        auto subMesh = Read(Written(*written, Context(35, flags)), Context(35, flags), &mesh);
        ASSERT_EQ(subMesh->GetSamples().size(), 3u);
        EXPECT_EQ(subMesh->GetSampleCount(), 3);
        EXPECT_TRUE(subMesh->IsSampled());
        EXPECT_EQ(subMesh->GetGeometryAtTime(0.0f)->m_CIndices, (std::vector<WORD>{0, 1, 2, 1, 3, 2}));
        EXPECT_TRUE(subMesh->GetGeometryAtTime(0.5f)->m_CIndices.empty());
        EXPECT_TRUE(subMesh->GetGeometryAtTime(1.0f)->m_CIndices.empty());
        // Positions, normals and texture coordinates are animated.
        for (int slot : {0, 1, 2}) EXPECT_NE(subMesh->GetSampledController(slot), nullptr) << slot;
        for (int slot : {3, 4, 5, 6, 7}) EXPECT_EQ(subMesh->GetSampledController(slot), nullptr) << slot;
        // The compressed form is checked only to within kPackingTolerance, the plain form exactly.
        const float tolerance = flags != 0 ? SubMesh::kPackingTolerance : 0.0f;
        // Corner 3 of the third sample is (2 * 3, 2 * 3, 0), so its x is 6.
        EXPECT_NEAR(subMesh->GetGeometryAtTime(1.0f)->m_CPositions[3].x, 6.0f, tolerance);
    }
}

TEST(SubMeshTest, BoundsComeFromTheSampleAtTimeZero) {
    const struct {
        std::vector<Vertex3> positions;
        float centre[3];
        float radius;
        float reference[3];
    } cases[] = {
        // All four are equally near the centre: the first wins.
        {{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2, 0}}, {1, 1, 0}, std::sqrt(2.0f), {0, 0, 0}},
        {{{5, 0, 0}, {7, 0, 0}, {6, 0, 0}}, {6, 0, 0}, 1.0f, {6, 0, 0}},
    };
    // The centre is the mean of the vertices, as the test below with a triangle shows. In the
    // second case (5 + 7 + 6) / 3 = 6, the vertex at 6 sits on the centre and so is the reference
    // vertex, and both ends lie 1 away.
    for (const auto& test : cases) {
        SubMesh subMesh(nullptr);
        // The counts are set before the sample is added: one triangle, as many vertices as
        // positions, and a positions-only format.
        subMesh.SetCounts(1, static_cast<int32_t>(test.positions.size()), 0x002);
        auto geometry = std::make_unique<Geometry>();
        geometry->m_CPositions = test.positions;
        geometry->m_CIndices = {0, 1, 2};
        subMesh.AddSample(0.0f, std::move(geometry));
        ExpectVector(subMesh.GetCentre(), test.centre[0], test.centre[1], test.centre[2]);
        EXPECT_FLOAT_EQ(subMesh.GetRadius(), test.radius);
        ExpectVector(subMesh.GetReferenceVertex(), test.reference[0], test.reference[1], test.reference[2]);
    }
}

TEST(SubMeshTest, SortCentresFollowTheStrategy) {
    Mesh mesh("Blob");
    auto still = QuadSubMesh(&mesh);
    // A translation of (10, 0, -1) with no rotation, which moves every quad point to z = -1.
    vorlak::Matrix moved;
    moved.m[3][0] = 10.0f;
    moved.m[3][2] = -1.0f;
    // Every transformed point lies at z = -1: strategy 0 finds none above 0.
    ExpectVector(still->ComputeSortCentre(0, 0.0f, moved), 0, 0, 0);
    // (10, 0, -1) is the first corner (0, 0, 0) moved; strategy 2's (11, 1, -1) is the mean centre
    // (1, 1, 0) moved.
    ExpectVector(still->ComputeSortCentre(1, 0.0f, moved), 10, 0, -1);
    ExpectVector(still->ComputeSortCentre(2, 0.0f, moved), 11, 1, -1);
    ExpectVector(still->ComputeSortCentre(3, 0.0f, moved), 10, 0, -1);
    vorlak::Matrix behind;
    // Here every moved point lies at z = 5.
    behind.m[3][2] = 5.0f;
    // The strictly largest z wins; on ties the first.
    ExpectVector(still->ComputeSortCentre(0, 0.0f, behind), 0, 0, 5);

    // Sampled positions are evaluated at the time and taken untransformed
    // by strategies 0 and 1; the others transform fresh bounds.
    auto sampled = QuadSubMesh(&mesh, {0.0f, 1.0f});
    // At time 0.5 the first corner is still (0, 0, 0) at any scale and is not translated, so the
    // result stays at the origin.
    ExpectVector(sampled->ComputeSortCentre(1, 0.5f, moved), 0, 0, 0);
    // At time 0.5 the quad is evaluated at scale 1.5, so its centre is (1.5, 1.5, 0), which the
    // translation moves to (11.5, 1.5, -1).
    ExpectVector(sampled->ComputeSortCentre(2, 0.5f, moved), 11.5f, 1.5f, -1);
}

TEST(SubMeshTest, AGeometryLookupWithoutASampleIsLogged) {
    DiagnosticsCapture log;
    Mesh mesh("Blob");
    auto subMesh = QuadSubMesh(&mesh);
    // A static sub-mesh has only its sample at 0; a lookup at another time returns null and logs
    // the miss.
    EXPECT_EQ(subMesh->GetGeometryAtTime(0.25f), nullptr);
    EXPECT_EQ(log.Errors(), "[vorlak][SubMesh]: Tried to retrieve Geometry at time 0.25, but there is none.\r\n");
}

TEST(SubMeshTest, AFirstSampleAfterTimeZeroIsTakenAsTimeZero) {
    DiagnosticsCapture log;
    // One triangle, three vertices, not sampled, one sample. Its time is 0.5, followed by nine
    // position floats and three little-endian 16-bit indices 0, 1 and 2.
    RecordBuilder record = Header(1, 3, 0x002, 0, 1);
    record.F32(0.5f);
    for (float value : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) record.F32(value);
    record.Bytes(std::string("\0\0\1\0\2\0", 6));
    auto subMesh = Read(record.Get(), Context(35));
    // The lookup at 0 succeeds because the reader moves the sample to time 0 and logs it.
    ASSERT_NE(subMesh->GetGeometryAtTime(0.0f), nullptr);
    EXPECT_THAT(log.Errors(), HasSubstr("The first sample of 'Stone' is at time 0.5, not 0"));
    // The mean of (0,0,0), (1,0,0) and (0,1,0) is (1/3, 1/3, 0), not the box midpoint (0.5, 0.5,
    // 0).
    ExpectVector(subMesh->GetCentre(), 1.0f / 3, 1.0f / 3, 0);
}

TEST(SubMeshTest, TheTangentFlagReadIsTheOneWrittenBack) {
    Mesh mesh("Blob");
    auto subMesh = QuadSubMesh(&mesh);
    // The tangent flag is set by hand; the sub-mesh's owner supplies no material that could decide
    // it.
    subMesh->SetTangents(true);
    const std::string bytes = Written(*subMesh, Context(35));
    auto read = Read(bytes, Context(35), &mesh);
    EXPECT_TRUE(read->HasTangents());
    // Computed from the sample: the quad's u runs along x.
    const Geometry* geometry = read->GetGeometryAtTime(0.0f);
    ASSERT_EQ(geometry->m_CTangents.size(), 4u);
    EXPECT_NEAR(std::abs(geometry->m_CTangents[0].x), 1.0f, 1e-5f);
    // No material decides it: the record goes back as it came.
    EXPECT_EQ(Written(*read, Context(35)), bytes);
}

TEST(SubMeshTest, TangentsAreComputedWithoutNormalsToo) {
    SubMesh subMesh(nullptr);
    // The format leaves out kNormals, and the normals are cleared below, so the tangents must come
    // from the positions and UVs alone.
    subMesh.SetCounts(2, 4, 0x002 | 0x100);
    subMesh.SetTangents(true);
    auto geometry = Quad();
    geometry->m_CNormals.clear();
    subMesh.AddSample(0.0f, std::move(geometry));
    const std::string bytes = Written(subMesh, Context(35));
    auto read = Read(bytes, Context(35));
    const Geometry* sample = read->GetGeometryAtTime(0.0f);
    ASSERT_EQ(sample->m_CTangents.size(), 4u);
    EXPECT_NEAR(std::abs(sample->m_CTangents[0].x), 1.0f, 1e-5f);
    // The binormal follows v, which runs along y on the quad.
    EXPECT_NEAR(std::abs(sample->m_CBinormals[0].y), 1.0f, 1e-5f);
}

TEST(SubMeshTest, ALaterSampleAtTimeZeroKeepsTheTriangles) {
    // Sampled, with two samples that are both at time 0.
    RecordBuilder record = Header(1, 3, 0x002, 1, 2);
    for (const float scale : {1.0f, 2.0f}) {
        record.F32(0.0f);
        for (float value : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) record.F32(value * scale);
        // Only the first sample carries indices.
        if (scale == 1.0f) record.Bytes(std::string("\0\0\1\0\2\0", 6));
    }
    auto subMesh = Read(record.Get(), Context(35));
    // The second sample at the same time replaces the first: one sample remains, with the first
    // one's indices and the positions scaled by 2, so vertex 1 is at x = 2.
    ASSERT_EQ(subMesh->GetSamples().size(), 1u);
    const Geometry* geometry = subMesh->GetGeometryAtTime(0.0f);
    EXPECT_EQ(geometry->m_CIndices, (std::vector<WORD>{0, 1, 2}));
    EXPECT_EQ(geometry->m_CPositions[1].x, 2.0f);
}

TEST(SubMeshTest, AGeometryThatDoesNotMatchItsFormatIsRefusedBeforeAnythingIsWritten) {
    const struct {
        const char* what;
        int32_t format;
        bool texture;
        std::string message;
    } cases[] = {
        {"normals without the normal bit", 0x002 | 0x100, true, "FUCKED UP!!!"},
        {"texture coordinates without their bits", 0x002 | SubMesh::kNormals, true,
         "[vorlak][submesh](serialize): geometry doesn't match vertex format!"},
        {"texture coordinate bits without texture coordinates", kQuadFormat, false,
         "[vorlak][submesh](serialize): geometry doesn't match vertex format!"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        SubMesh subMesh(nullptr);
        // Each case gives a format that disagrees with the quad's contents in one respect.
        subMesh.SetCounts(2, 4, test.format);
        auto geometry = Quad();
        if (!test.texture) geometry->m_CTextureCoordinates.clear();
        subMesh.AddSample(0.0f, std::move(geometry));
        KeptOStream out;
        CKWSerializationContext context = Context(35);
        EXPECT_EQ(ThrownMessage([&] { subMesh.Serialize(&out, &context); }), test.message);
        // The check runs before any byte is written, so the stream stays empty after the throw.
        EXPECT_EQ(out.bytes, "");
    }
}

TEST(SubMeshTest, RecordsThatTheirFileCannotBackAreRefused) {
    std::string positions;
    for (int i = 0; i < 9; ++i) positions += RecordBuilder().F32(static_cast<float>(i)).Get();
    // Writes each 16-bit index little-endian, low byte first.
    const auto indices = [](WORD a, WORD b, WORD c) {
        std::string out;
        for (WORD index : {a, b, c}) out += std::string{static_cast<char>(index & 0xFF), static_cast<char>(index >> 8)};
        return out;
    };
    // One float of a packed stream needs at least one bit.
    vorlak::MeshPacker packer;
    const float one = 1.0f;
    // The byte count is taken from the bit stream, up to the last bit written, as the packer tests
    // do.
    packer.PackFloatStream(&one, 1, 0.0f);
    const std::string packedOne(reinterpret_cast<const char*>(packer.GetBitStream().GetData()),
                                packer.GetBitStream().GetUsedBytes());
    // The cases with flags 4 carry a packed byte count and packed data after the sample time, and
    // the case with flag 1 carries packed normals after plain positions. "More packed values than
    // bits" claims a million values over a stream of a few bytes, and that must be refused before
    // anything is allocated for them.
    const struct {
        const char* what;
        std::string record;
        uint32_t flags;
    } cases[] = {
        {"negative triangle count", RecordBuilder().Text("Stone").I32(-1).I32(3).Get(), 0},
        {"negative vertex count", RecordBuilder().Text("Stone").I32(1).I32(-3).Get(), 0},
        {"no samples", Header(1, 3, 2, 0, 0).Get(), 0},
        {"negative sample count", Header(1, 3, 2, 0, -5).Get(), 0},
        {"an index at the vertex count", Header(1, 3, 2, 0, 1).F32(0).Bytes(positions).Bytes(indices(0, 1, 3)).Get(), 0},
        {"an index far beyond", Header(1, 3, 2, 0, 1).F32(0).Bytes(positions).Bytes(indices(0, 65535, 2)).Get(), 0},
        {"a time that is not a number",
         Header(1, 3, 2, 0, 1).F32(std::numeric_limits<float>::quiet_NaN()).Bytes(positions).Bytes(indices(0, 1, 2)).Get(),
         0},
        // Counts that would ask for tens of gigabytes before the record ends.
        {"the most vertices in a short record", Header(1, 0x7FFFFFFF, 2, 0, 1).F32(0).Bytes(positions).Get(), 0},
        {"the most triangles in a short record", Header(0x7FFFFFFF, 3, 2, 0, 1).F32(0).Bytes(positions).Get(), 0},
        {"more packed values than bits",
         Header(0, 1000000, 2, 0, 1).F32(0).I32(static_cast<int32_t>(packedOne.size())).Bytes(packedOne).Get(), 4},
        {"a negative packed byte count", Header(0, 3, 2, 0, 1).F32(0).I32(-4).Get(), 4},
        {"a packed stream shorter than its values", Header(0, 3, 2, 0, 1).F32(0).I32(9).Bytes(packedOne).Get(), 4},
        {"packed normals shorter than the vertices",
         Header(0, 3, 2 | SubMesh::kNormals, 0, 1).F32(0).Bytes(positions).I32(2).Bytes("ab").Get(), 1},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(ThrownMessage([&] { Read(test.record, Context(35, test.flags)); }), kCorruptSubMesh);
    }

    // Every prefix of a good record is refused as well.
    Mesh mesh("Blob");
    // A compressed record of two samples; each of its shorter prefixes, down to zero bytes, must
    // throw the same message.
    const std::string whole = Written(*QuadSubMesh(&mesh, {0.0f, 1.0f}), Context(35, 15));
    for (size_t length = 0; length < whole.size(); ++length)
        EXPECT_EQ(ThrownMessage([&] { Read(whole.substr(0, length), Context(35, 15), &mesh); }), kCorruptSubMesh)
            << length;
}

TEST(MeshTest, EachVersionHoldsItsFields) {
    const struct {
        int version;
        bool normalsByte;
        bool parentName;
    } cases[] = {{33, false, false}, {34, true, false}, {35, true, true}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.version);
        Mesh mesh("Lid");
        // Only versions 34 and up write the byte for this flag, so version 33 reads it back as
        // false.
        mesh.SetNormalsUnpacked(true);
        mesh.SetParentName("Pot");
        mesh.AddSubMesh(QuadSubMesh(&mesh));
        mesh.GetTransform().AddKey(0.0f, vorlak::Matrix());
        KeptOStream out;
        CKWSerializationContext context = Context(test.version);
        mesh.Serialize(&out, &context);
        RecordBuilder expected;
        // The expected prefix: the name, the flag byte from version 34, the parent name from
        // version 35, then a sub-mesh count of 1.
        expected.Text("Lid");
        if (test.normalsByte) expected.U8(1);
        if (test.parentName) expected.Text("Pot");
        expected.I32(1);
        EXPECT_EQ(out.bytes.substr(0, expected.Get().size()), expected.Get());

        Mesh read("");
        // The trailing "next" checks that each version's reader consumes exactly what its writer
        // produced.
        auto in = InputOf(out.bytes + "next");
        read.Deserialize(in.get(), &context);
        char next[4];
        ASSERT_EQ(in->Read(next, 4), 4);
        EXPECT_EQ(std::string(next, 4), "next");
        EXPECT_EQ(read.GetName(), CKWString("Lid"));
        EXPECT_EQ(read.GetNormalsUnpacked(), test.normalsByte);
        EXPECT_EQ(read.GetParentName(), CKWString(test.parentName ? "Pot" : ""));
        EXPECT_EQ(read.GetSubMeshCount(), 1);
        EXPECT_EQ(read.GetTotalTriangleCount(), 2);
        EXPECT_EQ(read.GetTransform().GetKeyCount(), 1);
    }
}

TEST(MeshTest, FlagsTellSampledAndSkinnedMeshes) {
    // Takes ownership of a mesh of either class, gives it a static or two-sample sub-mesh and a
    // transform key, then writes and reads it.
    const auto flagsOf = [](std::unique_ptr<Mesh> mesh, bool sampled) {
        mesh->AddSubMesh(QuadSubMesh(mesh.get(), sampled ? std::vector<float>{0.0f, 1.0f} : std::vector<float>{}));
        mesh->GetTransform().AddKey(0.0f, vorlak::Matrix());
        KeptOStream out;
        CKWSerializationContext context = Context(35);
        mesh->Serialize(&out, &context);
        // Read into a mesh of the other kind's flags: reading sets them.
        auto in = InputOf(out.bytes);
        // A skinned record is read into a SkinnedMesh and a plain one into a Mesh, matching the
        // class written.
        std::unique_ptr<Mesh> read = dynamic_cast<vorlak::SkinnedMesh*>(mesh.get()) != nullptr
                                         ? std::unique_ptr<Mesh>(std::make_unique<vorlak::SkinnedMesh>(""))
                                         : std::make_unique<Mesh>("");
        read->Deserialize(in.get(), &context);
        return read->GetFlags();
    };
    // The results show bit 0 set for a sampled sub-mesh and bit 1 for a skinned mesh, with both
    // set in the last case.
    EXPECT_EQ(flagsOf(std::make_unique<Mesh>("a"), false), 0);
    EXPECT_EQ(flagsOf(std::make_unique<Mesh>("a"), true), 1);
    EXPECT_EQ(flagsOf(std::make_unique<vorlak::SkinnedMesh>("a"), false), 2);
    EXPECT_EQ(flagsOf(std::make_unique<vorlak::SkinnedMesh>("a"), true), 3);
}

TEST(MeshTest, OverlongNamesAreRefusedOrSkippedInPlace) {
    const std::string longName(1024, 'n');
    // The record's tail after the parent name: sub-mesh count 0, then one transform key at time 0
    // with zero bytes after it.
    const std::string rest = RecordBuilder().I32(0).U8(0).I32(1).F32(0).Get() + std::string(64, '\0');
    CKWSerializationContext context = Context(35);
    {
        Mesh mesh("");
        auto in = InputOf(RecordBuilder().Text(longName).Get() + rest);
        // An overlong mesh name is fatal.
        EXPECT_EQ(ThrownMessage([&] { mesh.Deserialize(in.get(), &context); }), "Could not De-Serialize Mesh.. ");
    }
    {
        // The parent name is consumed: the sub-mesh count after it is read
        // from its place.
        DiagnosticsCapture log;
        Mesh mesh("");
        // An overlong parent name is read past, logged and dropped; the fields after it are still
        // read from their places.
        auto in = InputOf(RecordBuilder().Text("Lid").U8(0).Text(longName).Get() + rest);
        mesh.Deserialize(in.get(), &context);
        EXPECT_EQ(mesh.GetParentName(), CKWString(""));
        EXPECT_EQ(mesh.GetSubMeshCount(), 0);
        EXPECT_EQ(mesh.GetTransform().GetKeyCount(), 1);
        EXPECT_THAT(log.Errors(), HasSubstr("The parent name of mesh 'Lid' has 1024 characters"));
    }
    {
        // A name the file cannot back, and a huge sub-mesh count.
        Mesh mesh("");
        // The name claims 1000 characters, but only three bytes follow.
        auto in = InputOf(RecordBuilder().I32(1000).Bytes("abc").Get());
        EXPECT_EQ(ThrownMessage([&] { mesh.Deserialize(in.get(), &context); }),
                  "Corrupt or truncated file 'mesh record'.");
        // A sub-mesh count of -1 is refused with the same corrupt-record message.
        auto counted = InputOf(RecordBuilder().Text("Lid").U8(0).Text("").I32(-1).Get());
        EXPECT_EQ(ThrownMessage([&] { mesh.Deserialize(counted.get(), &context); }),
                  "Corrupt or truncated file 'mesh record'.");
    }
}

}  // namespace
