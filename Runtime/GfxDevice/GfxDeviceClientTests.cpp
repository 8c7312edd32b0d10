/*
 * Exercises a graphics device client that writes commands into a stream buffer, either straight to
 * a recording device or through a render-thread worker that plays them on its own ring. Each test
 * builds a fixture, drives the client, and then checks one of two things. It either reads raw
 * bytes back from the current queue to pin down where ids, pointers, counts and padding sit, or it
 * waits for the worker to finish and inspects what the recording device received. Fixtures own
 * both the recording device and the client. Tests that check worker results call FinishRendering
 * first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceCommands.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/ThreadedBuffer.h"
#include "Runtime/GfxDevice/ThreadedDisplayList.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

namespace
{
// Copies through memcpy rather than casting, so offsets that are not multiples of four are read
// without an unaligned access; the value comes back in host byte order.
uint32_t WordAt(const void* buffer, size_t offset)
{
    uint32_t value;
    std::memcpy(&value, static_cast<const uint8_t*>(buffer) + offset, 4);
    return value;
}

// Same as WordAt for eight bytes, used for pointers stored in the command stream.
uint64_t QuadAt(const void* buffer, size_t offset)
{
    uint64_t value;
    std::memcpy(&value, static_cast<const uint8_t*>(buffer) + offset, 8);
    return value;
}

// The i / 4096 term shifts the sequence every 4096 bytes, so equal offsets in different 4096-byte
// blocks differ: byte 0 is 0 but byte 4096 is (28672 + 1) & 0xFF = 1, so a block landing in the
// wrong place changes the contents.
std::vector<uint8_t> Pattern(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t((i * 7 + i / 4096) & 0xFF);
    return bytes;
}

// Matches whole messages only, so a check fails if the logged text differs in any character.
bool HasMessage(const LogCapture& log, const std::string& message)
{
    for (const LogCapture::Entry& entry : log.Entries())
        if (entry.message == message)
            return true;
    return false;
}

// A client in front of a device without a GPU; threaded clients run a
// render thread on their own ring.
class ClientFixture
{
public:
    // Threaded fixtures pass kGfxCreateThreaded and get a render thread on a ring of ringSize
    // bytes; the default 0x800000 is the 8 MiB ring the data-block cases use.
    ClientFixture(bool threaded, uint32_t ringSize = 0x800000)
        : client(kMemGfxDevice, threaded ? uint32_t(kGfxCreateThreaded) : 0u, ringSize)
    {
        client.SetRealDevice(&real);
        client.StartRenderThread();
    }
    // Only valid for buffers made by this client, whose real buffers come from the recording
    // device; the tests read it after FinishRendering.
    RecordingGfxBuffer* RealOf(GfxBuffer* proxy) { return static_cast<RecordingGfxBuffer*>(static_cast<ThreadedBuffer*>(proxy)->realBuffer); }
    // While recording, this returns the recording list rather than the ring, so ring byte counts
    // are only read outside recordings.
    ThreadedStreamBuffer& Ring() { return *client.GetCurrentQueue(); }

    // Declared before the client, so it is built first and destroyed after it, and the client's
    // pointer to it stays valid for the client's whole life.
    RecordingGfxDevice real;
    GfxDeviceClient client;
};

// All other fields stay zeroed; only the size and the vertex target are set.
GfxBufferDesc VertexBufferDesc(uint64_t size)
{
    GfxBufferDesc desc = {};
    desc.size = size;
    desc.target = kGfxBufferTargetVertex;
    return desc;
}
}

TEST(GfxDeviceClient, EightByteValuesSitAtMultiplesOfEightAndBoolsTakeFourBytes)
{
    ClientFixture fixture(false);
    GfxDeviceClient& client = fixture.client;
    const DeviceBlendState* blend = client.CreateBlendState(GfxBlendState());
    // Recording starts an empty list, so the offsets checked below count from zero.
    ASSERT_TRUE(client.BeginRecording());
    ThreadedStreamBuffer& list = *client.GetCurrentQueue();

    client.SetBlendState(blend);           // id at 0, pointer at 8 after 4 padding bytes
    client.ClearRandomWriteTargets();      // id at 16
    client.SetBlendState(blend);           // id at 20, pointer at 24 with no padding
    RenderSurfaceBase* surface = client.AllocRenderSurface(true); // id at 32, pointer at 40, bool word at 48
    const uint8_t* bytes = static_cast<const uint8_t*>(list.GetBuffer());
    EXPECT_EQ(uint32_t(kGfxCmdSetBlendState), WordAt(bytes, 0));
    EXPECT_EQ(uint64_t(reinterpret_cast<uintptr_t>(blend)), QuadAt(bytes, 8));
    EXPECT_EQ(uint32_t(kGfxCmdClearRandomWriteTargets), WordAt(bytes, 16));
    EXPECT_EQ(uint32_t(kGfxCmdSetBlendState), WordAt(bytes, 20));
    EXPECT_EQ(uint64_t(reinterpret_cast<uintptr_t>(blend)), QuadAt(bytes, 24));
    EXPECT_EQ(uint32_t(kGfxCmdAllocRenderSurface), WordAt(bytes, 32));
    EXPECT_EQ(1u, WordAt(bytes, 48));
    // 48 for the bool word plus its 4 bytes gives 52; nothing pads the end of the list up to a
    // multiple of eight.
    EXPECT_EQ(52u, list.GetWritePosition());

    // Ending the recording plays the list once, which gives the surface its
    // real one; the surface is still the caller's to free.
    ThreadedDisplayList* displayList = nullptr;
    EXPECT_TRUE(client.EndRecording(&displayList));
    ASSERT_NE(nullptr, displayList);
    displayList->Release();
    EXPECT_NE(nullptr, static_cast<ClientRenderSurface*>(surface)->realSurface);
    client.DeallocRenderSurface(surface);
}

TEST(GfxDeviceClient, DataBlocksTravelInlineUpToHalfTheRingAndStreamedAboveIt)
{
    const uint32_t small = 64 * 1024;
    const uint32_t full = 0x800000;
    struct Case
    {
        uint32_t ring;
        uint64_t size;
        uint32_t expectedBytesWritten;   // 64 bytes of commands come before the data
    };
    // With a 64 KiB ring the inline limit is 32768 bytes; one byte more is streamed as a length
    // word plus the data rounded up to a multiple of four, 32769 to 32772, and 6 MiB needs no
    // rounding.
    const Case cases[] = {
        { small, small / 2, 64 + small / 2 },             // inline
        { small, small / 2 + 1, 64 + 4 + small / 2 + 4 }, // length word, 8 full chunks, one padded byte
        { small, 3 * small + 5, 0 },                      // larger than the ring: passes in chunks
        { full, 6u << 20, 64 + 4 + (6u << 20) },          // 6 MiB on the 8 MiB ring: streamed
        { full, 3u << 20, 64 + (3u << 20) },              // 3 MiB: copied whole after a submission
    };
    for (const Case& c : cases)
    {
        // Labels any failure with the size of the case that produced it.
        SCOPED_TRACE(c.size);
        // A fresh fixture per case keeps the byte counts of one case out of the next.
        ClientFixture fixture(true, c.ring);
        const std::vector<uint8_t> data = Pattern(size_t(c.size));
        GfxBuffer* buffer = fixture.client.CreateBuffer(VertexBufferDesc(c.size));
        fixture.client.UpdateBuffer(buffer, data.data(), 0, c.size);
        // Zero marks the case larger than the ring, whose byte count is not checked.
        if (c.expectedBytesWritten != 0)
        {
            EXPECT_EQ(c.expectedBytesWritten, fixture.Ring().GetBytesWritten());
        }
        // The content checks below depend on the worker having played every queued command.
        fixture.client.FinishRendering();
        ASSERT_NE(nullptr, fixture.RealOf(buffer));
        EXPECT_TRUE(fixture.RealOf(buffer)->contents == data);
        fixture.client.DeleteBuffer(buffer);
    }
}

TEST(GfxDeviceClient, RangeWritesAreClampedToTheStagingAndCheckedAgainstTheBuffer)
{
    ClientFixture fixture(true);
    GfxDeviceClient& client = fixture.client;
    GfxBuffer* buffer = client.CreateBuffer(VertexBufferDesc(64));

    // Offset 0 and size 0 stage the whole buffer; a caller claiming more
    // bytes than staged sends only the staged ones.
    uint8_t* staging = static_cast<uint8_t*>(client.BeginBufferWrite(buffer, 0, 0));
    ASSERT_NE(nullptr, staging);
    std::memset(staging, 0xAB, 64);
    // Claims 1 MiB while only 64 bytes were staged, so only the 64 staged bytes reach the real
    // buffer.
    client.EndBufferWrite(buffer, 1 << 20);
    client.FinishRendering();
    EXPECT_EQ(std::vector<uint8_t>(64, 0xAB), fixture.RealOf(buffer)->contents);

    // Zero bytes written records nothing and still frees the staging.
    const uint32_t before = fixture.Ring().GetBytesWritten();
    client.BeginBufferWrite(buffer, 8, 8);
    client.EndBufferWrite(buffer, 0);
    // Submitting flushes anything pending, so an unchanged count means nothing was written at all.
    client.SubmitCommands();
    EXPECT_EQ(before, fixture.Ring().GetBytesWritten());
    EXPECT_EQ(nullptr, static_cast<ThreadedBuffer*>(buffer)->stagingBlock);

    // A range past the real buffer is refused by the reader, without wrapping
    // offset + size.
    LogCapture log;
    // In 64-bit arithmetic (2^64 - 3) + 4 wraps to 1, which would pass a naive end check against
    // the 64-byte buffer; the reader has to reject the offset itself.
    uint8_t* far = static_cast<uint8_t*>(client.BeginBufferWrite(buffer, ~uint64_t(0) - 2, 4));
    ASSERT_NE(nullptr, far);
    std::memset(far, 0x11, 4);
    client.EndBufferWrite(buffer, 4);
    client.FinishRendering();
    EXPECT_TRUE(HasMessage(log, "Illegal offset/size in BeginBufferWrite()"));
    // The refused write leaves the 0xAB contents from the first write in place.
    EXPECT_EQ(std::vector<uint8_t>(64, 0xAB), fixture.RealOf(buffer)->contents);
    client.DeleteBuffer(buffer);
}

TEST(GfxDeviceClient, TwoPresentsWithoutBeginFrameSignalOnceAndBeginFrameWaitsOnce)
{
    ClientFixture fixture(true);
    GfxDeviceClient& client = fixture.client;
    // Drains the ring first, so the bytes read from start belong only to the two presents.
    client.FinishRendering();
    const size_t start = fixture.Ring().GetWritePosition();
    client.PresentFrame(-1);
    client.PresentFrame(1);
    const uint8_t* bytes = static_cast<const uint8_t*>(fixture.Ring().GetBuffer()) + start;
    // Each present takes 16 bytes: id, a flag byte padded to four, the caller's argument, and a
    // counter that reads 1 and then 2.
    EXPECT_EQ(uint32_t(kGfxCmdPresentFrame), WordAt(bytes, 0));
    EXPECT_EQ(1u, bytes[4]);
    EXPECT_EQ(uint32_t(-1), WordAt(bytes, 8));
    EXPECT_EQ(1u, WordAt(bytes, 12));
    EXPECT_EQ(uint32_t(kGfxCmdPresentFrame), WordAt(bytes, 16));
    EXPECT_EQ(0u, bytes[20]);
    EXPECT_EQ(1u, WordAt(bytes, 24));
    EXPECT_EQ(2u, WordAt(bytes, 28));

    // One signal is outstanding: the first BeginFrame takes it, the second
    // would block for ever if it waited again.
    client.BeginFrame();
    client.EndFrame();
    client.BeginFrame();
    client.EndFrame();
    client.FinishRendering();
    size_t presents = 0;
    // Both presents reach the device even though only the first carried the flag.
    for (const std::string& call : fixture.real.calls)
        presents += call == "PresentFrame" ? 1 : 0;
    EXPECT_EQ(2u, presents);
}

TEST(GfxDeviceClient, CPUFencesSkipZeroAndCompareAcrossTheWrap)
{
    ClientFixture fixture(true);
    GfxDeviceClient& client = fixture.client;
    client.WaitOnCPUFence(0);   // returns at once on a fresh client

    // Puts the counter two short of the 32-bit wrap; the next fence is 0xFFFFFFFF and the one
    // after skips 0 and becomes 1.
    client.SetCPUFencesForTests(0xFFFFFFFEu);
    EXPECT_EQ(0xFFFFFFFFu, client.InsertCPUFence());
    EXPECT_EQ(1u, client.GetNextCPUFence());
    EXPECT_EQ(1u, client.InsertCPUFence());
    client.WaitOnCPUFence(1);
    // After waiting on fence 1, the worker's fence has reached exactly that value.
    EXPECT_EQ(1u, fixture.client.GetWorker()->GetCPUFence());
    client.WaitOnCPUFence(0xFFFFFFFFu);   // older than the counter: no wait

    LogCapture log;
    // Five is ahead of every fence handed out so far, so the wait logs instead of blocking.
    client.WaitOnCPUFence(5);
    EXPECT_TRUE(HasMessage(log, "CPU fence is invalid or very old!"));

    ClientFixture direct(false);
    // Without a render thread, fences stay at zero.
    EXPECT_EQ(0u, direct.client.InsertCPUFence());
    EXPECT_EQ(0u, direct.client.GetNextCPUFence());
}

TEST(GfxDeviceClient, StateObjectsAreInternedByTheirBytesAndCreatedOnce)
{
    ClientFixture fixture(true);
    GfxDeviceClient& client = fixture.client;
    GfxRasterState a = {};
    GfxRasterState b = a;
    const uint32_t before = fixture.Ring().GetBytesWritten();
    // Creating a state writes to the ring once; the equal copy b gets the same pointer and writes
    // nothing more.
    const DeviceRasterState* first = client.CreateRasterState(a);
    const uint32_t afterFirst = fixture.Ring().GetBytesWritten();
    EXPECT_EQ(first, client.CreateRasterState(b));
    EXPECT_EQ(afterFirst, fixture.Ring().GetBytesWritten());
    EXPECT_NE(before, afterFirst);
    // One differing field is enough to get a distinct object.
    b.depthClip = 1;
    EXPECT_NE(first, client.CreateRasterState(b));

    // Values kept on the client answer without the worker.
    GfxViewport viewport = { 1, 2, 30, 40 };
    // Scissor starts disabled; setting a rect enables it and DisableScissor turns it off, all
    // answered on the client.
    EXPECT_FALSE(client.IsScissorEnabled());
    client.SetViewport(viewport);
    EXPECT_EQ(30, client.GetViewport().width);
    client.SetScissorRect(viewport);
    EXPECT_TRUE(client.IsScissorEnabled());
    client.DisableScissor();
    EXPECT_FALSE(client.IsScissorEnabled());

    // A value already in effect records nothing.
    client.SubmitCommands();
    const uint32_t settled = fixture.Ring().GetBytesWritten();
    // Passing what is already in effect, false for the projection flag and the current stereo
    // value, adds no bytes.
    client.SetInvertProjectionMatrix(false);
    client.SetSinglePassStereo(client.GetSinglePassStereo());
    client.SubmitCommands();
    EXPECT_EQ(settled, fixture.Ring().GetBytesWritten());
}

TEST(GfxDeviceClient, NestedOwnershipRecordsOnceAndServesTheDeviceDirectly)
{
    ClientFixture fixture(true);
    GfxDeviceClient& client = fixture.client;
    client.FinishRendering();
    const uint32_t before = fixture.Ring().GetBytesWritten();
    // Only the outermost acquire and release write a command, 4 bytes each, so nesting twice still
    // adds only 4.
    client.AcquireThreadOwnership();
    client.AcquireThreadOwnership();
    EXPECT_FALSE(client.IsSerializing());
    EXPECT_EQ(before + 4, fixture.Ring().GetBytesWritten());
    dynamic_array<uint8_t> source(kMemShader);
    CreateGpuProgramOutput output;
    EXPECT_EQ(nullptr, client.CreateGpuProgram(1, source, output));   // the owner creates at once: nothing queued
    EXPECT_EQ(before + 4, fixture.Ring().GetBytesWritten());
    client.Clear(kGfxClearAll, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);   // goes straight to the device
    // The clear reached the device without FinishRendering, because the owner calls it directly.
    EXPECT_EQ(1u, fixture.real.clears.size());
    client.ReleaseThreadOwnership();
    EXPECT_FALSE(client.IsSerializing());
    // The last release writes the second 4 bytes and turns serializing back on.
    client.ReleaseThreadOwnership();
    EXPECT_TRUE(client.IsSerializing());
    EXPECT_EQ(before + 8, fixture.Ring().GetBytesWritten());
}

TEST(GfxDeviceClient, AnUnknownIdStopsAReplayAndIsNeverReadAsData)
{
    ClientFixture fixture(false);
    GfxDeviceWorker& worker = *fixture.client.GetWorker();
    // The Clear and its seven zero words follow the unknown id; they must never be played as a
    // clear.
    const uint32_t words[] = { kGfxCmdInvalidateState, 10045, kGfxCmdClear, 0, 0, 0, 0, 0, 0, 0, kGfxCmdDisplayListEnd };
    ThreadedStreamBuffer unknown(words, sizeof(words));
    LogCapture log;
    int runs = 0;
    // RunCommand returns 0 to go on. The loop is capped at 100 so a replay that never stops fails
    // instead of hanging.
    while (worker.RunCommand(unknown) == 0 && ++runs < 100)
    {
    }
    // One run means InvalidateState played and the replay stopped at 10045.
    EXPECT_EQ(1, runs);
    EXPECT_TRUE(HasMessage(log, "Gfx command not handled: 10045 (Last command: 10001)"));
    EXPECT_TRUE(fixture.real.clears.empty());

    // A list that ends without its end command stops at the end of its bytes.
    const uint32_t truncated[] = { kGfxCmdInvalidateState, kGfxCmdClear, 0 };
    ThreadedStreamBuffer cut(truncated, sizeof(truncated));
    runs = 0;
    while (worker.RunCommand(cut) == 0 && ++runs < 100)
    {
    }
    EXPECT_EQ(1, runs);
    EXPECT_TRUE(fixture.real.clears.empty());
    EXPECT_FALSE(worker.HasFailed());   // only the ring's failure stops the worker
}

TEST(GfxDeviceClient, OversizedComputeCountsAreRefusedOnBothSides)
{
    ClientFixture fixture(false);
    LogCapture log;
    int32_t ids[17] = {};
    uint32_t sizes[17] = {};
    // Seventeen is refused on the client, which logs rather than records the request.
    fixture.client.CreateComputeConstantBuffers(17, sizes, ids);
    EXPECT_FALSE(log.Entries().empty());

    const uint32_t words[] = { kGfxCmdCreateComputeConstantBuffers, 1000, 0, 0, 0, 0, kGfxCmdDisplayListEnd };
    ThreadedStreamBuffer stream(words, sizeof(words));
    // A count of 1000 in the stream makes the worker return 1, which ends the replay.
    EXPECT_EQ(1, fixture.client.GetWorker()->RunCommand(stream));
}

TEST(GfxDeviceClient, DisplayListsReplayAndAreDroppedWhenTheyHoldUploads)
{
    ClientFixture fixture(true);
    GfxDeviceClient& client = fixture.client;
    ASSERT_TRUE(client.BeginRecording());
    client.Clear(kGfxClearColor, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
    ThreadedDisplayList* list = nullptr;
    ASSERT_TRUE(client.EndRecording(&list));
    ASSERT_NE(nullptr, list);
    // The replayed clear lands beside the one from ending the recording.
    list->Call(nullptr);
    client.FinishRendering();
    EXPECT_EQ(2u, fixture.real.clears.size());   // once at the end of recording, once called
    list->Release();

    ASSERT_TRUE(client.BeginRecording());
    const uint8_t texel[4] = { 1, 2, 3, 4 };
    // Recording a texture upload makes the list unusable for replay.
    client.UploadTexture2D(client.CreateTextureID(), kTexDim2D, texel, 4, 1, 1, 4, 1, 0, 0);
    // Seeded with a non-null value to show that the failed EndRecording overwrites it with null.
    ThreadedDisplayList* invalid = list;
    EXPECT_FALSE(client.EndRecording(&invalid));
    EXPECT_EQ(nullptr, invalid);
    client.FinishRendering();
}

TEST(GfxDeviceClient, ThreeHundredThreadedFramesRunAndTheQuitIsAnswered)
{
    std::unique_ptr<ClientFixture> fixture(new ClientFixture(true, 256 * 1024));
    GfxDeviceClient& client = fixture->client;
    // Every frame writes from the same pattern, so the buffer must equal it at the end whatever
    // order the writes arrive in.
    const std::vector<uint8_t> data = Pattern(40000);   // more than half the ring: streamed
    GfxBuffer* buffer = client.CreateBuffer(VertexBufferDesc(data.size()));
    uint32_t fence = 0;
    for (int frame = 0; frame < 300; ++frame)
    {
        client.BeginFrame();
        client.BeginFrameStats();
        client.Clear(kGfxClearAll, ColorRGBAf(float(frame % 2), 0, 0, 1), 1.0f, 0);
        // Every tenth frame uploads the whole pattern; the others rewrite only its first 64 bytes.
        client.UpdateBuffer(buffer, data.data(), 0, frame % 10 == 0 ? data.size() : 64);
        client.SetWorldMatrix(Matrix4x4f::identity);
        client.EndFrameStats();
        client.EndFrame();
        client.PresentFrame(-1);
        // Waits on the previous frame's fence, so the client stays at most one frame ahead; the
        // first frame waits on 0, which returns at once.
        client.WaitOnCPUFence(fence);
        fence = client.InsertCPUFence();
        client.SynchronizeStats();
    }
    client.FinishRendering();
    EXPECT_EQ(300u, fixture->real.clears.size());
    // Three hundred fences were inserted and the worker reached the last of them.
    EXPECT_EQ(300u, fixture->client.GetWorker()->GetCPUFence());
    EXPECT_TRUE(fixture->RealOf(buffer)->contents == data);
    client.DeleteBuffer(buffer);
    fixture.reset();   // returns only once the worker answered the quit
}

TEST(GfxDeviceClient, DisplayListPatchesStayInsideTheListAndTheCallersSheet)
{
    ClientFixture fixture(false);
    const uint8_t bytes[16] = {};
    FastPropertyName tint;
    tint.Init("_ClientTestTint");
    GpuProgramPatchLists patches;
    GpuProgramPatchRecord inside = {};
    inside.bufferOffset = 0;
    inside.name = tint.index;
    inside.sourceOffset = 1 << 20;   // a fixed offset far past any sheet's values
    inside.availableCount = 2;
    inside.elementCount = 2;
    GpuProgramPatchRecord outside = inside;
    // Two 4-byte floats from byte 12 end at 20, past the 16 bytes, while the inside record ends at
    // 8.
    outside.bufferOffset = 12;       // two floats from byte 12 would pass the 16 recorded bytes
    patches.lists[kPatchFloats].push_back(inside);
    patches.lists[kPatchFloats].push_back(outside);
    const bool stages[6] = {};
    ThreadedDisplayList* list = MIRUX_NEW(ThreadedDisplayList, kMemGfxDevice)(fixture.client, bytes, sizeof(bytes), patches, false, stages, 0);
    // Only the inside record is kept, and its two floats give the 8-byte value size.
    EXPECT_EQ(1u, list->GetPatches().lists[kPatchFloats].size());
    EXPECT_EQ(8u, list->GetPatchValueSize());

    ShaderPropertySheet sheet(kMemShader);
    sheet.SetFloat(tint, 0, 3.0f);
    float values[2] = { -1, -1 };
    list->ResolvePatchValues(&sheet, reinterpret_cast<uint8_t*>(values));
    // The value sits far past the sheet's data, so both slots are zeroed rather than left at -1.
    EXPECT_EQ(0.0f, values[0]);   // a missing value, never a read past the sheet
    EXPECT_EQ(0.0f, values[1]);
    list->Release();
}

namespace
{
// These do nothing; the tests compare only their addresses in the stream.
void NoGeometryJob(void*) {}
void NoPieceJob(void*, unsigned) {}
}

TEST(GfxDeviceClient, GeometryJobsTravelWithTheirDescriptionsAndTheClientsFenceIds)
{
    ClientFixture fixture(true);
    GfxDeviceClient& client = fixture.client;
    IndexFreeList& ids = client.GetGeometryJobFenceIDs();
    // A real id from the client's free list, so the wait below has something to release.
    const uint32_t id = ids.Allocate();
    GeometryJobOutput outputs[2] = {};
    // Both descriptions share the id; their 48 bytes each take them from offset 24 to 120.
    const GeometryJobDesc jobs[2] = { { id, &outputs[0], nullptr, 0, 16, nullptr, 0, 0 }, { id, &outputs[1], nullptr, 4, 8, nullptr, 0, 0 } };
    DynamicVBOGeometryJobDesc pieces[1] = { { nullptr, nullptr, 3, 0, 12, 0 } };
    DynamicVBOChunkHandle handle;
    handle.chunkNumber = 12345;

    ASSERT_TRUE(client.BeginRecording());
    ThreadedStreamBuffer& list = *client.GetCurrentQueue();
    client.ScheduleGeometryJobs(NoGeometryJob, jobs, 2);   // id 0, function at 8, count 16, descriptions from 24
    client.WaitForGeometryJob(0x00ABCDEF);                  // not handed out: nothing is written
    // The high bits are dropped, leaving the allocated id, which the stream also carries as its
    // index.
    client.WaitForGeometryJob(id | 0x7F000000);             // id at 120, its index at 124
    client.ScheduleDynamicVBOGeometryJobs(NoPieceJob, nullptr, nullptr, pieces, 1, kPrimitiveTriangles, &handle);
    const uint8_t* bytes = static_cast<const uint8_t*>(list.GetBuffer());
    EXPECT_EQ(uint32_t(kGfxCmdScheduleGeometryJobs), WordAt(bytes, 0));
    EXPECT_EQ(uint64_t(reinterpret_cast<uintptr_t>(&NoGeometryJob)), QuadAt(bytes, 8));
    EXPECT_EQ(2u, WordAt(bytes, 16));
    EXPECT_EQ(0, std::memcmp(bytes + 24, jobs, sizeof(jobs)));
    EXPECT_EQ(uint32_t(kGfxCmdWaitForGeometryJob), WordAt(bytes, 120));
    EXPECT_EQ(id, WordAt(bytes, 124));
    // Waiting on the id handed it back to the free list.
    EXPECT_FALSE(ids.IsAllocated(id));
    // 10044: three functions at 136, 144, 152; count 160; descriptions at 168; topology 176; handle at 184
    EXPECT_EQ(uint32_t(kGfxCmdScheduleDynamicVBOGeometryJobs), WordAt(bytes, 128));
    EXPECT_EQ(uint64_t(reinterpret_cast<uintptr_t>(&NoPieceJob)), QuadAt(bytes, 136));
    // The second function was passed as null and is stored as zero.
    EXPECT_EQ(0u, QuadAt(bytes, 144));
    EXPECT_EQ(1u, WordAt(bytes, 160));
    EXPECT_EQ(uint64_t(reinterpret_cast<uintptr_t>(pieces)), QuadAt(bytes, 168));
    EXPECT_EQ(uint32_t(kPrimitiveTriangles), WordAt(bytes, 176));
    // The caller's handle was replaced by one of the client's dynamic buffer.
    EXPECT_NE(12345u, handle.chunkNumber);
    // The handle is copied whole at 184; its chunk number sits 16 bytes in.
    EXPECT_EQ(handle.chunkNumber, WordAt(bytes, 184 + 16));
    // The 24-byte handle ends the command at 208, with no trailing padding.
    EXPECT_EQ(184u + 24u, list.GetWritePosition());

    // A replay would run the jobs again on addresses of a past frame.
    ThreadedDisplayList* displayList = nullptr;
    // Recording geometry jobs makes EndRecording fail and return no list.
    EXPECT_FALSE(client.EndRecording(&displayList));
    EXPECT_EQ(nullptr, displayList);
}
