// Calls the client records for the render thread arrive at the real device
// with the caller's arguments, bytes and real objects, whatever the layout
// of their records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceCommands.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/ThreadedBuffer.h"
#include "Runtime/GfxDevice/ThreadedDisplayList.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

namespace
{
// Every call as its name, its integer arguments and the bytes it was given.
struct Call
{
    // The call's name as the recording override spells it, so a failed check's trace shows which
    // forwarded call differed.
    std::string name;
    // Integer arguments in the order the override lists them; unsigned, boolean and float
    // arguments are widened or truncated to int64_t.
    std::vector<int64_t> values;
    // A copy of the payload taken during the call, so later changes to the caller's or the
    // client's memory cannot alter what the test compares.
    std::vector<uint8_t> bytes;
    // Pointers exactly as the real device received them, to be compared with the real objects
    // behind the client's handles.
    std::vector<const void*> objects;
};

// Each override appends a Call to `forwarded` and returns at once. Calls it does not override fall
// to RecordingGfxDevice, whose textureParams list the sampler test reads.
class ForwardRecordingDevice : public RecordingGfxDevice
{
public:
    void UploadTextureCube(uint32_t id, const uint8_t* data, int dataSize, int size, int format, int mipCount, uint32_t flags, int colorSpace) override
    {
        // The payload length comes from the forwarded dataSize itself, so a size that does not
        // match the bytes shows up as both a wrong value and wrong bytes.
        Add("UploadTextureCube", { id, dataSize, size, format, mipCount, flags, colorSpace }, data, dataSize);
    }
    void UploadTexture3D(uint32_t id, const uint8_t* data, int dataSize, int width, int height, int depth, int format, int mipCount, uint32_t flags) override
    {
        Add("UploadTexture3D", { id, dataSize, width, height, depth, format, mipCount, flags }, data, dataSize);
    }
    void UploadTexture2DArray(uint32_t id, const uint8_t* data, int dataSize, int width, int height, int depth, int format, int mipCount, uint32_t flags,
        int colorSpace) override
    {
        Add("UploadTexture2DArray", { id, dataSize, width, height, depth, format, mipCount, flags, colorSpace }, data, dataSize);
    }
    void UploadTextureCubeArray(uint32_t id, const uint8_t* data, int dataSize, int size, int cubes, int format, int mipCount, uint32_t flags,
        int colorSpace) override
    {
        Add("UploadTextureCubeArray", { id, dataSize, size, cubes, format, mipCount, flags, colorSpace }, data, dataSize);
    }
    void UploadSizedTexture2D(uint32_t id, int tileX, int tileY, int mip, const uint8_t* data, int dataSize, uint32_t value) override
    {
        // The last value is 1 when the data pointer arrived null, so the empty upload of texture
        // 16 is expected as { 16, 0, 0, 0, 0, 0, 1 } with no bytes.
        Add("UploadSizedTexture2D", { id, tileX, tileY, mip, dataSize, value, data == nullptr }, data, dataSize);
    }
    void CopyTextureElement(uint32_t source, int sourceElement, int sourceMip, uint32_t destination, int destinationElement, int destinationMip) override
    {
        Add("CopyTextureElement", { source, sourceElement, sourceMip, destination, destinationElement, destinationMip }, nullptr, 0);
    }
    void CopyTextureRegion(uint32_t source, int a, int b, int c, int d, int e, int f, uint32_t destination, int g, int h, int i, int j) override
    {
        Add("CopyTextureRegion", { source, a, b, c, d, e, f, destination, g, h, i, j }, nullptr, 0);
    }
    bool ReadbackImage(void* image, int x, int y, int width, int height, int destinationX, int destinationY) override
    {
        Add("ReadbackImage", { x, y, width, height, destinationX, destinationY }, nullptr, 0);
        // Writes a known fill into the first 16 bytes of the caller's image, so the caller must
        // pass at least 16 bytes; the test reads that fill back through the client.
        std::memset(image, 0x5A, 16);
        // The result depends on an argument, so the test can tell the real device's answer from a
        // constant: width 3 gives true, width 0 gives false.
        return width > 0;
    }
    void SynchronizeContextState() override
    {
        Add("SynchronizeContextState", {}, nullptr, 0);
        // A context switch may bring other back-buffer surfaces.
        if (m_BackBufferColor == nullptr)
        {
            m_BackBufferColor = AllocRenderSurface(true);
            m_BackBufferDepth = AllocRenderSurface(false);
        }
    }
    void HintSurfaceListRegion(const RenderSurfaceHandle* surfaces, int count, const GfxViewport& region) override
    {
        Call& call = Add("HintSurfaceListRegion", { count, region.x, region.y, region.width, region.height }, nullptr, 0);
        // Copies `count` handles as given, so a two-entry list must arrive as the real surface of
        // `color` followed by nullptr.
        call.objects.assign(surfaces, surfaces + count);
    }
    void BeginDynamicBatching(uint32_t channels, int stride, int maxVertices, int maxIndices, uint32_t topology) override
    {
        Add("BeginDynamicBatching", { channels, stride, maxVertices, maxIndices, topology }, nullptr, 0);
    }
    void DynamicBatchMesh(const Matrix4x4f& matrix, const void* vertices, int firstVertex, int vertexCount, const void* indices, int firstIndex,
        int indexCount) override
    {
        // The matrix's (0,3) entry travels as an integer value; the batching test sets it to 7 to
        // prove the matrix reached the device.
        Call& call = Add("DynamicBatchMesh", { firstVertex, vertexCount, firstIndex, indexCount, int64_t(matrix.Get(0, 3)) }, nullptr, 0);
        const uint8_t* v = static_cast<const uint8_t*>(vertices);
        const uint8_t* i = static_cast<const uint8_t*>(indices);
        // Assumes 8-byte vertices and 16-bit indices, matching the tests. For firstVertex 2 and
        // vertexCount 4 it copies vertex bytes 16 to 48; for firstIndex 2 and indexCount 6 it
        // copies index bytes 4 to 16, which are the indices 2, 3, 4, 2, 4, 5.
        call.bytes.assign(v + firstVertex * 8, v + (firstVertex + vertexCount) * 8);
        call.bytes.insert(call.bytes.end(), i + firstIndex * 2, i + (firstIndex + indexCount) * 2);
    }
    void EndDynamicBatching(int transformType) override { Add("EndDynamicBatching", { transformType }, nullptr, 0); }
    // Pose buffers are allocated and freed under the same kMemGfxDevice label, so a create and its
    // delete must go to the same device.
    GPUSkinPoseBuffer* CreateGPUSkinPoseBuffer() override { return MIRUX_NEW(ThreadedGPUSkinPoseBuffer, kMemGfxDevice)(); }
    void DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer* buffer) override { MIRUX_DELETE(buffer, kMemGfxDevice); }
    void SkinOnGPU(GfxBuffer* source, int sourceStride, GfxBuffer* skinData, GPUSkinPoseBuffer* pose, GfxBuffer* destination, int vertexCount,
        int bonesPerVertex, uint32_t channels, bool flush) override
    {
        Call& call = Add("SkinOnGPU", { sourceStride, vertexCount, bonesPerVertex, channels, flush }, nullptr, 0);
        call.objects = { source, skinData, pose, destination };
    }
    void UpdateSkinBonePoses(void* target, int boneCount, const Matrix4x4f* bones) override
    {
        // Keeps all boneCount matrices; with two bones that is 2 * sizeof(Matrix4x4f) bytes, of
        // which the test checks the second.
        Call& call = Add("UpdateSkinBonePoses", { boneCount }, reinterpret_cast<const uint8_t*>(bones), int(sizeof(Matrix4x4f)) * boneCount);
        call.objects = { target };
    }

    // Bytes are copied only for non-null data with a positive size, so copies, null uploads and
    // zero sizes leave them empty. The returned reference points into `forwarded` and is good only
    // until the next Add may reallocate it.
    Call& Add(const char* name, std::vector<int64_t> values, const uint8_t* data, int size)
    {
        Call call;
        call.name = name;
        call.values = std::move(values);
        if (data != nullptr && size > 0)
            call.bytes.assign(data, data + size);
        forwarded.push_back(call);
        return forwarded.back();
    }

    std::vector<Call> forwarded;
};

struct Fixture
{
    // The default ring is 0x800000 bytes; the upload test also passes 64 KB to force the streaming
    // path. SetRealDevice must come before StartRenderThread.
    explicit Fixture(bool threaded, uint32_t ringSize = 0x800000)
        : client(kMemGfxDevice, threaded ? uint32_t(kGfxCreateThreaded) : 0u, ringSize)
    {
        client.SetRealDevice(&real);
        client.StartRenderThread();
    }
    // Declared before the client, so it is built first and destroyed after the client, whose
    // worker may still call it while shutting down.
    ForwardRecordingDevice real;
    GfxDeviceClient client;
};

// Bytes follow i * 31 + seed, reduced to a byte, so buffers with different seeds differ and a
// payload sent to the wrong call is caught.
std::vector<uint8_t> Bytes(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(i * 31 + seed);
    return bytes;
}
}

TEST(GfxDeviceClientForwarding, TextureUploadsAndCopiesArriveWithTheirArgumentsAndBytes)
{
    // The small ring streams the 40 KB uploads in chunks; the 100-byte ones travel inline.
    for (uint32_t ring : { 0x800000u, 64u * 1024u })
    {
        SCOPED_TRACE(ring);
        Fixture fixture(true, ring);
        GfxDeviceClient& client = fixture.client;
        // 40000 bytes is more than half of a 65536-byte ring, the point at which the header
        // streams bulk data in chunks; 100 bytes stays below it in both rings.
        const std::vector<uint8_t> small = Bytes(100, 1), large = Bytes(40000, 7);
        // Bit 0 of the upload flags hands the caller's memory over by reference.
        client.UploadTextureCube(11, small.data(), int(small.size()), 4, 5, 3, 0, 1);
        // The 3D and cube-array uploads pass flag 1 and go by reference; the cube and 2D-array
        // uploads pass 0.
        client.UploadTexture3D(12, large.data(), int(large.size()), 8, 9, 10, 5, 2, 1);
        client.UploadTexture2DArray(13, small.data(), int(small.size()), 2, 3, 4, 6, 1, 0, 1);
        client.UploadTextureCubeArray(14, large.data(), int(large.size()), 16, 2, 7, 4, 1, 0);
        client.UploadSizedTexture2D(15, 3, 4, 1, small.data(), int(small.size()), 9);
        // A null, zero-size upload must still be forwarded rather than dropped.
        client.UploadSizedTexture2D(16, 0, 0, 0, nullptr, 0, 0);
        client.CopyTextureElement(1, 2, 3, 4, 5, 6);
        client.CopyTextureRegion(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
        // `forwarded` is read only after FinishRendering, which the test relies on to have every
        // recorded command played first.
        client.FinishRendering();

        const std::vector<Call>& calls = fixture.real.forwarded;
        ASSERT_EQ(8u, calls.size());
        const std::vector<std::vector<int64_t> > expected = {
            { 11, 100, 4, 5, 3, 0, 1 },
            { 12, 40000, 8, 9, 10, 5, 2, 1 },
            { 13, 100, 2, 3, 4, 6, 1, 0, 1 },
            { 14, 40000, 16, 2, 7, 4, 1, 0 },
            { 15, 3, 4, 1, 100, 9, 0 },
            { 16, 0, 0, 0, 0, 0, 1 },
            { 1, 2, 3, 4, 5, 6 },
            { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 },
        };
        // A null entry marks a call that carries no payload, so its bytes must be empty.
        const std::vector<const std::vector<uint8_t>*> data = { &small, &large, &small, &large, &small, nullptr, nullptr, nullptr };
        for (size_t i = 0; i < calls.size(); ++i)
        {
            SCOPED_TRACE(calls[i].name);
            EXPECT_EQ(expected[i], calls[i].values);
            EXPECT_TRUE(data[i] == nullptr ? calls[i].bytes.empty() : calls[i].bytes == *data[i]);
        }
    }
}

TEST(GfxDeviceClientForwarding, SamplerParamsArriveWithEveryFieldOfTheRecord)
{
    for (bool threaded : { false, true })
    {
        SCOPED_TRACE(threaded);
        Fixture fixture(threaded);
        // Ten fields, one of them a negative float; comparing the whole record byte for byte
        // catches any field that is lost or moved on either path.
        const GfxTextureParams sent = { 5, 2, 0, 1, 3, 9, -0.75f, 1, 1, 0 };
        fixture.client.SetTextureParams(21, sent);
        fixture.client.FinishRendering();
        ASSERT_EQ(1u, fixture.real.textureParams.size());
        EXPECT_EQ(21u, fixture.real.textureParams[0].textureID);
        EXPECT_EQ(0, std::memcmp(&sent, &fixture.real.textureParams[0].params, sizeof(sent)));
    }
}

TEST(GfxDeviceClientForwarding, ReadbacksWaitForTheirResultAndTheContextRefreshesTheBackBuffers)
{
    for (bool threaded : { true, false })
    {
        SCOPED_TRACE(threaded ? "threaded" : "forwarding");
        Fixture fixture(threaded);
        GfxDeviceClient& client = fixture.client;
        // Zeroed first, so the fill can come only from the real device.
        uint8_t image[16] = {};
        EXPECT_TRUE(client.ReadbackImage(image, 1, 2, 3, 4, 5, 6));
        // The fill in the last byte shows the client waited for the whole result before returning,
        // in both modes.
        EXPECT_EQ(0x5A, image[15]);
        EXPECT_FALSE(client.ReadbackImage(image, 0, 0, 0, 4, 0, 0));
        // Only the first readback's arguments are checked; the image pointer is not recorded.
        EXPECT_EQ((std::vector<int64_t>{ 1, 2, 3, 4, 5, 6 }), fixture.real.forwarded[0].values);

        ASSERT_EQ(nullptr, fixture.real.GetBackBufferColorSurface());
        client.SynchronizeContextState();
        EXPECT_EQ("SynchronizeContextState", fixture.real.forwarded.back().name);
        ASSERT_NE(nullptr, fixture.real.GetBackBufferColorSurface());
        // After the context refresh, the client's back-buffer records must point at the surfaces
        // the real device has just allocated.
        EXPECT_EQ(fixture.real.GetBackBufferColorSurface(), static_cast<ClientRenderSurface*>(client.GetBackBufferColorSurface())->realSurface);
        EXPECT_EQ(fixture.real.GetBackBufferDepthSurface(), static_cast<ClientRenderSurface*>(client.GetBackBufferDepthSurface())->realSurface);
    }
}

TEST(GfxDeviceClientForwarding, BatchedMeshesTravelByValueAndSkinningGetsTheRealObjects)
{
    Fixture fixture(true);
    GfxDeviceClient& client = fixture.client;
    std::vector<uint8_t> vertices = Bytes(6 * 8, 3);   // six vertices of 8 bytes
    std::vector<uint16_t> indices = { 9, 9, 2, 3, 4, 2, 4, 5 };
    Matrix4x4f matrix = Matrix4x4f::identity;
    matrix.Get(0, 3) = 7;
    client.BeginDynamicBatching(1, 8, 100, 200, kPrimitiveTriangles);
    // Starting at vertex 2 and index 2 means leading data must be skipped: the two leading 9s in
    // `indices` must never reach the device.
    client.DynamicBatchMesh(matrix, vertices.data(), 2, 4, indices.data(), 2, 6);
    // The caller's arrays are free again as soon as the call returns.
    std::fill(vertices.begin(), vertices.end(), 0);
    std::fill(indices.begin(), indices.end(), 0);
    client.EndDynamicBatching(3);

    GfxBufferDesc desc = {};
    desc.size = 64;
    desc.target = kGfxBufferTargetVertex;
    GfxBuffer* source = client.CreateBuffer(desc);
    GfxBuffer* skin = client.CreateBuffer(desc);
    GfxBuffer* destination = client.CreateBuffer(desc);
    GPUSkinPoseBuffer* pose = client.CreateGPUSkinPoseBuffer();
    client.SkinOnGPU(source, 12, skin, pose, destination, 5, 4, 0x81, true);
    Matrix4x4f bones[2] = { Matrix4x4f::identity, matrix };
    int target = 0;
    client.UpdateSkinBonePoses(&target, 2, bones);
    bones[1] = Matrix4x4f::identity;
    client.FinishRendering();

    const std::vector<Call>& calls = fixture.real.forwarded;
    // Begin, mesh, end, skin and bone poses; buffer and pose-buffer creation add no Call.
    ASSERT_EQ(5u, calls.size());
    EXPECT_EQ((std::vector<int64_t>{ 1, 8, 100, 200, kPrimitiveTriangles }), calls[0].values);
    EXPECT_EQ((std::vector<int64_t>{ 2, 4, 2, 6, 7 }), calls[1].values);
    std::vector<uint8_t> expectedMesh = Bytes(6 * 8, 3);
    // Drops the first two 8-byte vertices, which lie outside the batched range.
    expectedMesh.erase(expectedMesh.begin(), expectedMesh.begin() + 16);
    const uint16_t meshIndices[6] = { 2, 3, 4, 2, 4, 5 };
    expectedMesh.insert(expectedMesh.end(), reinterpret_cast<const uint8_t*>(meshIndices), reinterpret_cast<const uint8_t*>(meshIndices) + 12);
    EXPECT_EQ(expectedMesh, calls[1].bytes);
    EXPECT_EQ((std::vector<int64_t>{ 3 }), calls[2].values);

    EXPECT_EQ((std::vector<int64_t>{ 12, 5, 4, 0x81, 1 }), calls[3].values);
    const std::vector<const void*> real = { RealBuffer(source), RealBuffer(skin), static_cast<ThreadedGPUSkinPoseBuffer*>(pose)->realBuffer,
        RealBuffer(destination) };
    EXPECT_EQ(real, calls[3].objects);
    // Checks that the pose's real buffer exists, so the comparison above cannot pass with null on
    // both sides.
    EXPECT_NE(nullptr, real[2]);
    ASSERT_EQ(2 * sizeof(Matrix4x4f), calls[4].bytes.size());
    // bones[1] was reset after the call, yet the device must see the original matrix, because the
    // bones are copied when recorded.
    EXPECT_EQ(0, std::memcmp(&matrix, calls[4].bytes.data() + sizeof(Matrix4x4f), sizeof(Matrix4x4f)));
    EXPECT_EQ(static_cast<const void*>(&target), calls[4].objects[0]);

    // Pose and buffers go back through the client that handed them out.
    client.DeleteGPUSkinPoseBuffer(pose);
    for (GfxBuffer* buffer : { source, skin, destination })
        client.DeleteBuffer(buffer);
}

TEST(GfxDeviceClientForwarding, SurfaceListHintsResolveTheSurfacesAndRefuseLongLists)
{
    for (bool threaded : { true, false })
    {
        SCOPED_TRACE(threaded ? "threaded" : "forwarding");
        Fixture fixture(threaded);
        GfxDeviceClient& client = fixture.client;
        RenderSurfaceHandle color = client.CreateRenderColorSurface(client.CreateTextureID(), 4, 4, 1, 1, kTexDim2D, 0, 0);
        // Only the first two entries are sent in the valid call; the rest exist so the second call
        // can claim ten.
        RenderSurfaceHandle surfaces[10] = { color, nullptr };
        LogCapture log;
        client.HintSurfaceListRegion(surfaces, 2, GfxViewport{ 1, 2, 3, 4 });
        // This count is refused with the logged error and never forwarded, so only the first call
        // reaches the device.
        client.HintSurfaceListRegion(surfaces, 10, GfxViewport{ 0, 0, 1, 1 });
        client.FinishRendering();
        EXPECT_TRUE(log.HasMessageContaining("HintSurfaceListRegion: Invalid surface count 10"));
        ASSERT_EQ(1u, fixture.real.forwarded.size());
        EXPECT_EQ((std::vector<int64_t>{ 2, 1, 2, 3, 4 }), fixture.real.forwarded[0].values);
        EXPECT_EQ((std::vector<const void*>{ static_cast<ClientRenderSurface*>(color)->realSurface, nullptr }), fixture.real.forwarded[0].objects);
        client.DestroyRenderSurface(color);
    }

    // A forged count never reaches the reader's array.
    Fixture fixture(false);
    // A raw record whose count word is far larger than the words that follow; the worker must drop
    // it instead of reading that many entries.
    const uint32_t words[] = { kGfxCmdHintSurfaceListRegion, 1000, 0, 0, kGfxCmdDisplayListEnd };
    ThreadedStreamBuffer stream(words, sizeof(words));
    EXPECT_EQ(1, fixture.client.GetWorker()->RunCommand(stream));
    EXPECT_TRUE(fixture.real.forwarded.empty());
}

TEST(GfxDeviceClientForwarding, ADisplayListReplaysABlockThatFillsMostOfIt)
{
    // Recorded inline into the growing list; the replay reads the list as a
    // fixed stream, where the block is more than half of everything.
    Fixture fixture(true);
    GfxDeviceClient& client = fixture.client;
    const std::vector<uint8_t> vertices = Bytes(400 * 8, 5);
    ASSERT_TRUE(client.BeginRecording());
    client.BeginDynamicBatching(1, 8, 400, 0, kPrimitiveTriangles);
    // 400 vertices of 8 bytes, 3200 bytes in all, and no indices, so the block takes most of the
    // list.
    client.DynamicBatchMesh(Matrix4x4f::identity, vertices.data(), 0, 400, nullptr, 0, 0);
    client.EndDynamicBatching(0);
    ThreadedDisplayList* list = nullptr;
    EXPECT_TRUE(client.EndRecording(&list));   // plays the list once
    ASSERT_NE(nullptr, list);
    // A second play of the same list; together with the first it yields six forwarded calls.
    list->Call(nullptr);
    list->Release();
    client.FinishRendering();
    ASSERT_EQ(6u, fixture.real.forwarded.size());
    // The mesh bytes must come through whole on both plays, at positions 1 and 4.
    EXPECT_EQ(vertices, fixture.real.forwarded[1].bytes);
    EXPECT_EQ(vertices, fixture.real.forwarded[4].bytes);
    // The worker must read the large block without marking itself failed.
    EXPECT_FALSE(client.GetWorker()->HasFailed());
}

TEST(GfxDeviceClientForwarding, AListThatCannotBeReadStopsItselfButNotTheRingThatCalledIt)
{
    Fixture fixture(true);
    GfxDeviceClient& client = fixture.client;
    // A copy of a cube upload whose data never made it into the list.
    const uint32_t words[] = { kGfxCmdUploadTextureCube, 1, 4000, 4, 5, 1, 0, 0 };
    bool stages[6] = {};
    // Builds the list directly from the raw words, so its contents skip the client's own checks on
    // writes.
    ThreadedDisplayList* list = MIRUX_NEW(ThreadedDisplayList, kMemGfxDevice)(client, words, sizeof(words), GpuProgramPatchLists(), false, stages, 0);
    LogCapture log;
    list->Call(nullptr);
    list->Release();
    // Written to the ring after the bad list; it must still arrive, which shows the failure stayed
    // inside the list.
    client.CopyTextureElement(1, 2, 3, 4, 5, 6);
    client.FinishRendering();
    EXPECT_TRUE(log.HasMessageContaining("Gfx command 10077 could not be read"));
    EXPECT_FALSE(client.GetWorker()->HasFailed());
    // The bad upload forwards nothing, so the copy is the only call the device sees.
    ASSERT_EQ(1u, fixture.real.forwarded.size());
    EXPECT_EQ("CopyTextureElement", fixture.real.forwarded[0].name);
}
