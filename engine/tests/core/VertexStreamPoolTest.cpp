/*
 * Checks the core's vertex stream pool on the recording device: a static set filled by Append and
 * a dynamic set claimed by Reserve, each with one buffer per stream and each grown by doubling on
 * its own. Make builds per-stream byte patterns, and Read locks a range back out, so contents
 * compare byte for byte after appends and growth. Failures injected into the n-th recorded call
 * show that a failed growth throws and keeps the set's buffers, capacity and used count. Binding
 * is queued and reaches the device only at the core's CommitStates.
 */
#include <gmock/gmock.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "CoreTestSupport.h"
#include "ThrownMessage.h"

// The shared vertex buffers: appending, reserving, growing each set on its
// own, and binding a set through the Core's stream sources.

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using vorlak::VertexStreamPool;

constexpr UINT kCapacity = VertexStreamPool::kInitialCapacity;

class VertexStreamPoolTest : public RecordedCoreTest {
protected:
    // Reaches into the core's own pool, so tests can read its members directly.
    VertexStreamPool& Pool() { return m_core->m_CVertexStreams; }

    // count vertices of every stream, byte i of stream s being (seed + s + i) & 0xFF.
    struct Vertices {
        std::vector<std::vector<BYTE>> streams;
        std::array<const void*, VertexStreamPool::kStreams> sources{};
    };
    static Vertices Make(UINT count, std::initializer_list<UINT> present, int seed) {
        Vertices vertices;
        vertices.streams.resize(VertexStreamPool::kStreams);
        // Streams not listed stay empty with a null source, which Append leaves unwritten.
        for (UINT stream : present) {
            std::vector<BYTE>& bytes = vertices.streams[stream];
            bytes.resize(size_t{count} * VertexStreamPool::kStrides[stream]);
            for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<BYTE>(seed + stream + i);
            vertices.sources[stream] = bytes.data();
        }
        return vertices;
    }

    // The bytes of vertices [first, first + count) of a stream of the set.
    std::vector<BYTE> Read(bool dynamic, UINT stream, UINT first, UINT count) {
        const UINT stride = VertexStreamPool::kStrides[stream];
        void* data = nullptr;
        std::vector<BYTE> bytes;
        // Offsets and sizes are in bytes; a failed lock returns an empty vector, so the comparison
        // fails instead of reading through a null pointer.
        if (!Pool().LockStream(stream, first * stride, count * stride, &data, D3DLOCK_READONLY, dynamic)) return bytes;
        bytes.assign(static_cast<BYTE*>(data), static_cast<BYTE*>(data) + size_t{count} * stride);
        Pool().UnlockStream(stream, dynamic);
        return bytes;
    }
};

TEST_F(VertexStreamPoolTest, AppendsOneAfterTheOtherAndReportsTheVertexSize) {
    const Vertices first = Make(100, {0, 2}, 1);
    const Vertices second = Make(50, {0, 1, 2, 3, 4, 5, 6, 7}, 7);
    UINT size = 0;
    // The return value is the first vertex of the appended range, and size gets the bytes per
    // vertex of the streams given: 20 for streams 0 and 2, and 92 for all of them.
    EXPECT_EQ(Pool().Append(100, first.sources, &size), 0u);
    EXPECT_EQ(size, 20u);
    // Every stream is locked, also those without data.
    EXPECT_EQ(m_recorder->CallsOf("Lock").size(), 8u);
    EXPECT_EQ(m_recorder->CallsOf("Unlock").size(), 8u);
    EXPECT_EQ(Pool().Append(50, second.sources, &size), 100u);
    EXPECT_EQ(size, 92u);
    EXPECT_EQ(Pool().m_uiStaticUsed, 150u);

    EXPECT_EQ(Read(false, 0, 0, 100), first.streams[0]);
    EXPECT_EQ(Read(false, 2, 0, 100), first.streams[2]);
    // Stream 1 has 12-byte vertices, hence 1200 bytes, all still zero.
    EXPECT_EQ(Read(false, 1, 0, 100), std::vector<BYTE>(1200, 0)) << "an absent stream is not written";
    for (UINT stream = 0; stream < VertexStreamPool::kStreams; ++stream)
        EXPECT_EQ(Read(false, stream, 100, 50), second.streams[stream]) << "stream " << stream;
    EXPECT_EQ(Pool().m_uiDynamicUsed, 0u);
}

TEST_F(VertexStreamPoolTest, GrowsOneSetByDoublingAndKeepsItsVertices) {
    const Vertices many = Make(kCapacity, {0, 6}, 3);
    const std::vector<IDirect3DVertexBuffer9*> dynamic(Pool().m_pDynamicBuffers.begin(), Pool().m_pDynamicBuffers.end());
    m_recorder->Clear();
    // Exactly the capacity fits without growing.
    EXPECT_EQ(Pool().Append(kCapacity, many.sources, nullptr), 0u);
    EXPECT_TRUE(m_recorder->CallsOf("CreateVertexBuffer").empty()) << "65356 vertices fit";

    const Vertices one = Make(1, {0, 6}, 9);
    // One more vertex doubles the static set and lands at index kCapacity, while the dynamic set
    // keeps its size and buffers.
    EXPECT_EQ(Pool().Append(1, one.sources, nullptr), kCapacity);
    EXPECT_EQ(Pool().Capacity(false), 2 * kCapacity);
    EXPECT_EQ(Pool().Capacity(true), kCapacity);
    EXPECT_EQ(std::vector<IDirect3DVertexBuffer9*>(Pool().m_pDynamicBuffers.begin(), Pool().m_pDynamicBuffers.end()),
              dynamic);
    std::vector<std::string> created;
    // Each stream's new buffer holds 2 * kCapacity vertices of its stride, created with usage 8
    // (D3DUSAGE_WRITEONLY) in pool 0 (D3DPOOL_DEFAULT).
    for (UINT stream = 0; stream < VertexStreamPool::kStreams; ++stream)
        created.push_back("CreateVertexBuffer(" + std::to_string(2 * kCapacity * VertexStreamPool::kStrides[stream]) +
                          ",8,0,0)");
    EXPECT_EQ(Calls({"CreateVertexBuffer"}), created);
    EXPECT_EQ(Read(false, 0, 0, kCapacity), many.streams[0]);
    EXPECT_EQ(Read(false, 6, 0, kCapacity), many.streams[6]);
    EXPECT_EQ(Read(false, 6, kCapacity, 1), one.streams[6]);
    // Stream 3 was never given data, so its last old vertex and the first new one, 4 bytes each,
    // read as zeros after the copy.
    EXPECT_EQ(Read(false, 3, kCapacity - 1, 2), std::vector<BYTE>(8, 0));
}

TEST_F(VertexStreamPoolTest, ReservingWritesNothingAndLeavesTheStaticSetAlone) {
    UINT size = 0;
    // Reserve claims dynamic vertices without writing them: it takes a count and five stream flags
    // and returns the first vertex. The first ten take 32 bytes each.
    EXPECT_EQ(Pool().Reserve(10, true, true, false, false, false, &size), 0u);
    EXPECT_EQ(size, 32u);
    EXPECT_EQ(Pool().Reserve(5, true, true, true, true, true, &size), 10u);
    EXPECT_EQ(size, 60u) << "blend weights and indices are not counted";
    // With 15 used, kCapacity more exceeds the capacity, so only the dynamic set doubles.
    EXPECT_EQ(Pool().Reserve(kCapacity, false, false, false, false, false, &size), 15u);
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(Pool().Capacity(true), 2 * kCapacity);
    EXPECT_EQ(Pool().Capacity(false), kCapacity);
    EXPECT_EQ(Pool().m_uiStaticUsed, 0u);
    // Each stream locks and unlocks both its new and its old buffer: 8 streams times 4 calls is
    // 32.
    EXPECT_EQ(Calls({"Lock", "Unlock"}).size(), 32u) << "only the growth copies, old and new buffer of each stream";
    EXPECT_EQ(Calls({"CreateVertexBuffer"}).size(), 8u);
    // Usage 520 is D3DUSAGE_DYNAMIC plus D3DUSAGE_WRITEONLY.
    for (const std::string& call : Calls({"CreateVertexBuffer"})) EXPECT_THAT(call, ::testing::EndsWith(",520,0,0)"));
}

TEST_F(VertexStreamPoolTest, AFailedGrowKeepsTheSetAsItWas) {
    const Vertices most = Make(kCapacity - 1, {0}, 5);
    Pool().Append(kCapacity - 1, most.sources, nullptr);
    // With kCapacity - 1 used, two more vertices force a growth.
    const std::vector<IDirect3DVertexBuffer9*> before(Pool().m_pStaticBuffers.begin(), Pool().m_pStaticBuffers.end());
    const Vertices two = Make(2, {0}, 8);

    // The n-th call of the method within the growth fails: per stream the
    // growth creates the new buffer, locks it, then locks the old one.
    struct Case {
        const char* method;
        unsigned call;
        const char* logged;
    };
    // Stream 0 makes locks 1 and 2 and stream 1 locks 3 and 4, so lock 5 is stream 2's new buffer
    // and lock 6 its old one. Create 3 is stream 2's new buffer, which logs nothing before the
    // growth message.
    const Case cases[] = {
        {"CreateVertexBuffer", 3, ""},
        {"Lock", 5, "[vorlak][vertexbuffer]: Locking created tmp stream failed.\r\n"},
        {"Lock", 6, "[vorlak][vertexbuffer]: Locking stream 2 failed.\r\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.method + std::to_string(test.call));
        const unsigned made = static_cast<unsigned>(m_recorder->CallsOf(test.method).size());
        // made + call counts past every earlier call of the method, so each case fails the n-th
        // call of its own Append.
        m_recorder->FailCall(test.method, made + test.call, D3DERR_OUTOFVIDEOMEMORY);
        const size_t logged = m_log.Errors().size();
        EXPECT_EQ(ThrownMessage([&] { Pool().Append(2, two.sources, nullptr); }),
                  "[vorlak][vertexbuffer]: Growing the vertex streams failed.");
        // The exception leaves its message in the log as well.
        EXPECT_EQ(m_log.Errors().substr(logged),
                  std::string(test.logged) + "[vorlak][vertexbuffer]: Growing the vertex streams failed.\r\n");
        // After each failure, the capacity, the used count and the buffer pointers themselves are
        // as before.
        EXPECT_EQ(Pool().Capacity(false), kCapacity);
        EXPECT_EQ(Pool().m_uiStaticUsed, kCapacity - 1);
        EXPECT_EQ(std::vector<IDirect3DVertexBuffer9*>(Pool().m_pStaticBuffers.begin(), Pool().m_pStaticBuffers.end()),
                  before);
    }
    // What still fits goes in; the contents are intact.
    EXPECT_EQ(Pool().Append(1, two.sources, nullptr), kCapacity - 1);
    EXPECT_EQ(Read(false, 0, 0, kCapacity - 1), most.streams[0]);

    // A count no buffer can hold fails the same way before anything is made.
    const size_t created = m_recorder->CallsOf("CreateVertexBuffer").size();
    EXPECT_EQ(ThrownMessage([&] { Pool().Reserve(0xFFFFFFFF, true, false, false, false, false, nullptr); }),
              "[vorlak][vertexbuffer]: Growing the vertex streams failed.");
    // Nothing is claimed, and the dynamic set keeps its capacity.
    EXPECT_EQ(Pool().m_uiDynamicUsed, 0u);
    EXPECT_EQ(Pool().Capacity(true), kCapacity);
    EXPECT_EQ(m_recorder->CallsOf("CreateVertexBuffer").size(), created);
}

TEST_F(VertexStreamPoolTest, AStreamThatCannotBeLockedIsNotWritten) {
    const Vertices vertices = Make(4, {0, 1, 2}, 2);
    // The second lock of this append is stream 1's. The third unlock is stream 3's, since a stream
    // whose lock failed is not unlocked.
    m_recorder->FailCall("Lock", 2, D3DERR_INVALIDCALL);
    m_recorder->FailCall("Unlock", 3, D3DERR_INVALIDCALL);
    // The failures are logged rather than thrown, and the append still returns 0.
    EXPECT_EQ(Pool().Append(4, vertices.sources, nullptr), 0u);
    EXPECT_EQ(m_log.Errors(), "[vorlak][vertexbuffer]: Locking stream 1 failed.\r\n"
                              "[vorlak][vertexbuffer]: Unlocking stream 3 failed.\r\n");
    EXPECT_EQ(Read(false, 0, 0, 4), vertices.streams[0]);
    EXPECT_EQ(Read(false, 1, 0, 4), std::vector<BYTE>(48, 0));
    EXPECT_EQ(Read(false, 2, 0, 4), vertices.streams[2]);
    void* data = nullptr;
    // Stream index 8 is past the last stream, and both calls refuse it with false.
    EXPECT_FALSE(Pool().LockStream(8, 0, 4, &data, 0, true));
    EXPECT_FALSE(Pool().UnlockStream(8, true));
}

TEST_F(VertexStreamPoolTest, BindingASetReachesTheDeviceAtTheNextFlushOnly) {
    // The expected binding of each stream: its buffer, offset 0 and the stream's stride.
    const auto bindings = [&](bool dynamic) {
        std::vector<std::string> expected;
        const auto& buffers = dynamic ? Pool().m_pDynamicBuffers : Pool().m_pStaticBuffers;
        for (UINT stream = 0; stream < VertexStreamPool::kStreams; ++stream)
            expected.push_back("SetStreamSource(" + std::to_string(stream) + "," + Id(buffers[stream]) + ",0," +
                               std::to_string(VertexStreamPool::kStrides[stream]) + ")");
        return expected;
    };
    Pool().BindStreams(false);
    // BindStreams only queues, and nothing reaches the device until CommitStates.
    EXPECT_THAT(Calls(), IsEmpty());
    m_core->CommitStates();
    EXPECT_EQ(Calls(), bindings(false));
    m_recorder->Clear();
    Pool().BindStreams(false);
    // Rebinding the set that is already bound sends nothing.
    m_core->CommitStates();
    EXPECT_THAT(Calls(), IsEmpty());
    Pool().BindStreams(true);
    m_core->CommitStates();
    EXPECT_EQ(Calls(), bindings(true));

    // Growing the bound set binds its new buffers at the next flush.
    Pool().BindStreams(false);
    m_core->CommitStates();
    Pool().Grow(false, kCapacity);
    // Clearing after the growth leaves only what the flush sends.
    m_recorder->Clear();
    m_core->CommitStates();
    EXPECT_EQ(Calls(), bindings(false));
}

}  // namespace
