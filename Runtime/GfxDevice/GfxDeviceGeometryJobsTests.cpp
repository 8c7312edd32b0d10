/*
 * Tests for the device's geometry jobs, from the chunk layout arithmetic to buffer jobs,
 * dynamic-buffer pieces and the async fence wait. JobDevice stands in for a real device: it logs
 * each EndBufferWrite and DrawBuffers call, so tests assert how many write ranges were ended, with
 * which sizes, and what bytes a draw saw. The fixture starts the job system only if none is
 * running. Its TearDown ends the geometry frame before stopping workers, so every scheduled job
 * and pending chunk is finished while the device still exists.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/GameManagers/PlayerSettings.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxGeometryJobs.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/Jobs/Jobs.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
// Records the ends of buffer writes and the draws; its dynamic buffer gives
// every chunk a buffer of its own.
class JobDevice : public RecordingGfxDevice
{
public:
    // One EndBufferWrite call: the buffer and the byte count it was ended with.
    struct End
    {
        GfxBuffer* buffer;
        uint64_t bytes;
    };

    ~JobDevice() override { ReleaseCommonResources(); }

    // Locked because waits on two threads can end writes at the same moment, as in the
    // render-thread test.
    void EndBufferWrite(GfxBuffer* buffer, uint64_t bytes) override
    {
        Mutex::AutoLock lock(mutex);
        ends.push_back(End{ buffer, bytes });
    }
    // Keeps only the first vertex stream and its stride, and copies the ranges, since the caller's
    // array may not outlive the call.
    void DrawBuffers(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const int* strides, int, const DrawBuffersRange* ranges, int rangeCount,
        VertexDeclaration*) override
    {
        draws.push_back(Draw{ static_cast<RecordingGfxBuffer*>(indexBuffer), static_cast<RecordingGfxBuffer*>(vertexBuffers[0]), strides[0],
            std::vector<DrawBuffersRange>(ranges, ranges + rangeCount) });
    }
    DynamicVBO* CreateDynamicVBO() override { return MIRUX_NEW(GenericDynamicVBO, kMemGfxDevice)(*this, 1, 0, 0); }

    struct Draw
    {
        RecordingGfxBuffer* indexBuffer;
        RecordingGfxBuffer* vertexBuffer;
        int stride;
        std::vector<DrawBuffersRange> ranges;
    };
    Mutex mutex;
    std::vector<End> ends;
    std::vector<Draw> draws;
};

// Every field but size and target stays zero.
GfxBuffer* MakeBuffer(GfxDevice& device, uint32_t target, uint64_t size)
{
    GfxBufferDesc desc = {};
    desc.size = size;
    desc.target = target;
    return device.CreateBuffer(desc);
}

// Fills whatever it was handed with 0xA0 + its vertex size.
void FillOutput(void* data)
{
    GeometryJobOutput* output = static_cast<GeometryJobOutput*>(data);
    // The fill value carries the range size, so a 16-byte range is filled with 0xB0 and the test
    // can tell which size the job was handed.
    if (output->vertexData != nullptr)
        std::memset(output->vertexData, 0xA0 + int(output->vertexSize), output->vertexSize);
    if (output->indexData != nullptr)
        std::memset(output->indexData, 0x11, output->indexSize);
}

// Each job writes its index + 1 into every vertex byte and indices counted
// from the vertex its piece starts at (the job's userValue).
void FillPiece(void* data, unsigned index)
{
    // The for-each job gets the whole description array and its own index into it.
    DynamicVBOGeometryJobDesc& job = static_cast<DynamicVBOGeometryJobDesc*>(data)[index];
    if (job.vertexData != nullptr)
        std::memset(job.vertexData, int(index + 1), size_t(job.vertexStride) * job.vertexCount);
    for (uint32_t i = 0; job.indexData != nullptr && i < job.indexCount; ++i)
        job.indexData[i] = uint16_t(job.userValue + i % (job.vertexCount != 0 ? job.vertexCount : 1));
}

// Late on purpose: the wait must not return before it has run.
std::atomic<bool> s_SlowJobRan{ false };
void SlowJob(void* data)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // True only when the job saw no mapped vertex range, which is the unmapped case it is
    // scheduled for.
    s_SlowJobRan = static_cast<GeometryJobOutput*>(data)->vertexData == nullptr;
}

std::atomic<int> s_Combined{ 0 };
void CountCombine(void*)
{
    ++s_Combined;
}

std::atomic<int> s_Completed{ 0 };
std::atomic<bool> s_CompletedWithFence{ false };
void CountCompletion(const JobFence& fence)
{
    ++s_Completed;
    // Records whether the fence handed to the completion was a live one.
    s_CompletedWithFence = fence.group != nullptr;
}

class GfxDeviceGeometryJobsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CurrentThread::SetMainThread();
        GetGraphicsCaps().Reset();
        // Only a fixture that found no queue shuts the job system down again, leaving one started
        // elsewhere running.
        m_StartsJobSystem = GetJobQueue() == nullptr;
        InitializeJobSystem();
        s_Combined = 0;
        s_Completed = 0;
        s_CompletedWithFence = false;
    }
    void TearDown() override
    {
        // Finishes outstanding records and commits any pending chunk before the member device is
        // destroyed.
        m_Device.EndGeometryJobFrame();
        // Workers left running would outlive the process's statics.
        if (m_StartsJobSystem)
        {
            ShutdownJobSystem();
            DestroyJobSystem();
        }
        GetGraphicsCaps().Reset();
    }

    bool m_StartsJobSystem = false;
    JobDevice m_Device;
};
}

TEST(GeometryJobLayout, JobsShareAChunkInUnitsOfTheLeastCommonMultipleOfTheirStrides)
{
    struct Case
    {
        const char* name;
        std::vector<DynamicVBOGeometryJobDesc> jobs;
        uint32_t stride;
        std::vector<uint64_t> offsets;
        uint32_t vertices;
        uint32_t indices;
    };
    // Other cases: one stride of 20 gives 80 bytes then 60, so 7 vertices; a zero stride makes the
    // multiple 0 and no vertices are asked for, though indices still add up to 9; in the last,
    // offsets are 2×65519 and 4×65497, and the third stride pushes the multiple past 32 bits, so
    // stride and counts are 0.
    const Case cases[] = {
        // 60 bytes of stride 12, then stride 16 rounded up to byte 64: 112 bytes, three units of 48
        { "12 and 16", { { nullptr, nullptr, 5, 3, 12, 0 }, { nullptr, nullptr, 3, 6, 16, 0 } }, 48, { 0, 64 }, 3, 9 },
        { "one stride", { { nullptr, nullptr, 4, 6, 20, 0 }, { nullptr, nullptr, 3, 3, 20, 0 } }, 20, { 0, 80 }, 7, 9 },
        { "a zero stride asks for no vertices", { { nullptr, nullptr, 4, 6, 0, 0 }, { nullptr, nullptr, 2, 3, 12, 0 } }, 0, { 0, 0 }, 0, 9 },
        { "nothing to write", { { nullptr, nullptr, 0, 0, 12, 0 }, { nullptr, nullptr, 0, 0, 12, 0 } }, 12, { 0, 0 }, 0, 0 },
        { "a multiple past 32 bits", { { nullptr, nullptr, 1, 0, 65521, 0 }, { nullptr, nullptr, 1, 0, 65519, 0 }, { nullptr, nullptr, 1, 0, 65497, 0 } },
            0, { 0, 131038, 261988 }, 0, 0 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint64_t> offsets(c.jobs.size());
        // Sentinels show that the counts are written even when they come out zero.
        uint32_t vertices = 99, indices = 99;
        EXPECT_EQ(c.stride, GeometryJobLayout::Compute(c.jobs.data(), int(c.jobs.size()), offsets.data(), vertices, indices));
        EXPECT_EQ(c.offsets, offsets);
        EXPECT_EQ(c.vertices, vertices);
        EXPECT_EQ(c.indices, indices);
    }
}

TEST_F(GfxDeviceGeometryJobsTest, BufferJobsWriteTheirMappedRangesWhichEndOnceAtTheWait)
{
    GfxBuffer* vertices = MakeBuffer(m_Device, kGfxBufferTargetVertex, 64);
    GfxBuffer* indices = MakeBuffer(m_Device, kGfxBufferTargetIndex, 32);
    IndexFreeList& ids = m_Device.GetGeometryJobFenceIDs();
    const uint32_t first = ids.Allocate();
    const uint32_t second = ids.Allocate();
    GeometryJobOutput outputs[2] = {};
    // Maps vertex bytes 8 to 23 and index bytes 4 to 15; the byte checks below look at both edges
    // of the vertex range.
    const GeometryJobDesc job = { first, &outputs[0], vertices, 8, 16, indices, 4, 12 };
    m_Device.ScheduleGeometryJobs(FillOutput, &job, 1);
    // Past the buffer's end: the job gets no pointer and nothing is ended
    // for it, but its wait still waits for it.
    s_SlowJobRan = false;
    const GeometryJobDesc unmapped = { second, &outputs[1], vertices, 60, 16, nullptr, 0, 0 };
    m_Device.ScheduleGeometryJobs(SlowJob, &unmapped, 1);
    // The output reports the asked size even though nothing was mapped for it.
    EXPECT_EQ(16u, outputs[1].vertexSize);
    m_Device.WaitForGeometryJob(second);
    EXPECT_TRUE(s_SlowJobRan.load());

    // The second wait on the same id does nothing because the first released it; an id never
    // allocated returns at once.
    m_Device.WaitForGeometryJob(first);
    m_Device.WaitForGeometryJob(first);
    m_Device.WaitForGeometryJob(0x00FFFFFE);   // never handed out
    // Only the first job mapped, and a record ends its vertex range before its index range.
    ASSERT_EQ(2u, m_Device.ends.size());
    EXPECT_EQ(vertices, m_Device.ends[0].buffer);
    EXPECT_EQ(16u, m_Device.ends[0].bytes);
    EXPECT_EQ(indices, m_Device.ends[1].buffer);
    EXPECT_EQ(12u, m_Device.ends[1].bytes);
    const std::vector<uint8_t>& bytes = static_cast<RecordingGfxBuffer*>(vertices)->contents;
    EXPECT_EQ(0, bytes[7]);
    EXPECT_EQ(0xA0 + 16, bytes[8]);
    EXPECT_EQ(0xA0 + 16, bytes[23]);
    EXPECT_EQ(0, bytes[24]);
    EXPECT_FALSE(ids.IsAllocated(first));
    EXPECT_FALSE(ids.IsAllocated(second));

    // The frame's end finishes what is left and returns every id.
    const uint32_t kept = ids.Allocate();
    const uint32_t third = ids.Allocate();
    GeometryJobOutput output = {};
    const GeometryJobDesc last = { third, &output, vertices, 0, 8, nullptr, 0, 0 };
    m_Device.ScheduleGeometryJobs(FillOutput, &last, 1);
    m_Device.EndGeometryJobFrame();
    ASSERT_EQ(3u, m_Device.ends.size());
    EXPECT_EQ(8u, m_Device.ends[2].bytes);
    EXPECT_FALSE(ids.IsAllocated(kept));
    EXPECT_FALSE(ids.IsAllocated(third));

    m_Device.DeleteBuffer(vertices);
    m_Device.DeleteBuffer(indices);
}

TEST_F(GfxDeviceGeometryJobsTest, DynamicBufferJobsFillTheirPiecesAndTheChunkIsCommittedBeforeItIsDrawn)
{
    DynamicVBOGeometryJobDesc jobs[2] = {
        { nullptr, nullptr, 5, 3, 12, 0 },
        { nullptr, nullptr, 3, 6, 16, 0 },
    };
    // Job 1's piece starts at byte 64, which is vertex 4 at stride 16.
    jobs[1].userValue = 4;   // 64 / 16
    DynamicVBOChunkHandle handle;
    m_Device.ScheduleDynamicVBOGeometryJobs(FillPiece, CountCombine, CountCompletion, jobs, 2, kPrimitiveTriangles, &handle);
    EXPECT_EQ(1, s_Completed.load());
    EXPECT_TRUE(s_CompletedWithFence.load());
    ASSERT_NE(nullptr, handle.vbPtr);
    // Vertex pieces sit at bytes 0 and 64; index pieces at 0 and 3, after job 0's three indices.
    EXPECT_EQ(handle.vbPtr, jobs[0].vertexData);
    EXPECT_EQ(static_cast<uint8_t*>(handle.vbPtr) + 64, jobs[1].vertexData);
    EXPECT_EQ(handle.ibPtr, jobs[0].indexData);
    EXPECT_EQ(handle.ibPtr + 3, jobs[1].indexData);

    // The draw waits for the jobs and commits the chunk first.
    const DynamicVBOSubRange range = { 16, 64, 3, 6, 6 };
    m_Device.GetDynamicVBO()->DrawChunk(handle, 1, 1, nullptr, &range, 1);
    EXPECT_EQ(1, s_Combined.load());
    ASSERT_EQ(1u, m_Device.draws.size());
    const JobDevice::Draw& draw = m_Device.draws[0];
    ASSERT_NE(nullptr, draw.vertexBuffer);
    ASSERT_NE(nullptr, draw.indexBuffer);
    // Job 0 fills bytes 0 to 59 (5×12) with 1, bytes 60 to 63 are padding left at 0, and job 1
    // fills bytes 64 to 111 (3×16) with 2.
    EXPECT_EQ(144u, draw.vertexBuffer->contents.size());   // three units of 48
    EXPECT_EQ(1, draw.vertexBuffer->contents[59]);
    EXPECT_EQ(0, draw.vertexBuffer->contents[60]);
    EXPECT_EQ(2, draw.vertexBuffer->contents[64]);
    EXPECT_EQ(2, draw.vertexBuffer->contents[111]);
    // Base vertex 4 is 64/16; first index byte 6 is three 16-bit indices.
    EXPECT_EQ(4u, draw.ranges[0].baseVertex);
    EXPECT_EQ(6u, draw.ranges[0].firstIndexByte);
    uint16_t index;
    std::memcpy(&index, draw.indexBuffer->contents.data() + 6, 2);
    EXPECT_EQ(4, index);
    // Both the vertex and the index range were ended with the chunk's sizes.
    ASSERT_EQ(2u, m_Device.ends.size());
    EXPECT_EQ(144u, m_Device.ends[0].bytes);
    // 144 bytes is three units of 48; 18 bytes is nine 16-bit indices.
    EXPECT_EQ(18u, m_Device.ends[1].bytes);
}

TEST_F(GfxDeviceGeometryJobsTest, JobsWithoutChunkMemoryGetNullPointers)
{
    struct Case
    {
        const char* name;
        DynamicVBOGeometryJobDesc jobs[2];
        bool vertexMemory;
        bool indexMemory;
    };
    const Case cases[] = {
        { "nothing to write", { { nullptr, nullptr, 0, 0, 12, 0 }, { nullptr, nullptr, 0, 0, 16, 0 } }, false, false },
        // a zero stride asks for no vertex space: the job with vertices gets none,
        // not an address computed from the missing one
        { "indices only", { { nullptr, nullptr, 2, 3, 12, 0 }, { nullptr, nullptr, 4, 6, 0, 0 } }, false, true },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DynamicVBOGeometryJobDesc jobs[2] = { c.jobs[0], c.jobs[1] };
        // Non-null presets show that the call overwrites the pointers with null rather than
        // leaving them.
        jobs[0].vertexData = jobs[1].vertexData = reinterpret_cast<void*>(uintptr_t(8));
        DynamicVBOChunkHandle handle;
        m_Device.ScheduleDynamicVBOGeometryJobs(FillPiece, nullptr, nullptr, jobs, 2, kPrimitiveTriangles, &handle);
        EXPECT_EQ(nullptr, jobs[0].vertexData);
        EXPECT_EQ(nullptr, jobs[1].vertexData);
        EXPECT_EQ(c.indexMemory, jobs[0].indexData != nullptr);
        EXPECT_EQ(c.vertexMemory, handle.vbPtr != nullptr);
        m_Device.EndGeometryJobFrame();
    }
}

TEST_F(GfxDeviceGeometryJobsTest, AQuadsChunkWithoutNativeQuadsIsCommittedAsTriangles)
{
    GetGraphicsCaps().hasNativeQuads = false;
    // Eight vertices and no indices: two quads.
    DynamicVBOGeometryJobDesc job = { nullptr, nullptr, 8, 0, 12, 0 };
    DynamicVBOChunkHandle handle;
    m_Device.ScheduleDynamicVBOGeometryJobs(FillPiece, nullptr, nullptr, &job, 1, kPrimitiveQuads, &handle);
    m_Device.GetDynamicVBO()->DrawChunk(handle, 1, 1, nullptr, nullptr, 0);
    ASSERT_EQ(1u, m_Device.draws.size());
    EXPECT_EQ(uint32_t(kPrimitiveTriangles), m_Device.draws[0].ranges[0].topology);
    // Two quads as triangles take 6 indices each.
    EXPECT_EQ(12u, m_Device.draws[0].ranges[0].indexCount);
}

TEST_F(GfxDeviceGeometryJobsTest, OnARenderThreadDeviceTwoWaitsAtOnceCommitThePendingChunkOnce)
{
    // Makes scheduling and waiting take the state's mutex, so the two waits below race on it.
    m_Device.SetGeometryJobsThreaded(true);
    DynamicVBOGeometryJobDesc job = { nullptr, nullptr, 4, 6, 12, 0 };
    DynamicVBOChunkHandle handle;
    m_Device.ScheduleDynamicVBOGeometryJobs(FillPiece, nullptr, nullptr, &job, 1, kPrimitiveTriangles, &handle);
    GfxGeometryJobState& state = m_Device.GetGeometryJobState();
    std::thread other([&] { DynamicVBO::WaitForChunkFence(state, m_Device); });
    DynamicVBO::WaitForChunkFence(state, m_Device);
    other.join();
    EXPECT_EQ(state.issued, state.completed);
    // One chunk's ends only: a second commit would add two more.
    EXPECT_EQ(2u, m_Device.ends.size());   // one vertex and one index end
}

namespace
{
// Counts the graphics-jobs finish that a wait ends with.
class AsyncJobDevice : public JobDevice
{
public:
    // Counted instead of run, so the test sees whether the wait ended with it.
    void FinishGraphicsJobs() override { ++finished; }
    int finished = 0;
};

std::atomic<int> s_AsyncJobsRun{ 0 };
void SlowAsyncJob(void*)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ++s_AsyncJobsRun;
}
}

TEST_F(GfxDeviceGeometryJobsTest, WaitAsyncJobsReturnsOnlyOnceEveryAddedJobHasRunThenFinishesGraphicsJobsWhenTheyAreOn)
{
    AsyncJobDevice device;
    s_AsyncJobsRun = 0;
    for (int i = 0; i < 3; ++i)
    {
        JobFence fence;
        // Kicked at once so the jobs run while their fences sit in the list.
        ScheduleJob(fence, SlowAsyncJob, nullptr, kJobScheduleKickImmediately);
        device.AddPendingJobFence(fence);
    }
    // A clear fence is dropped on adding and adds nothing to wait for.
    device.AddPendingJobFence(JobFence());
    // The recording device logs the call; the device's own wait is the base's.
    device.GfxDevice::WaitAsyncJobs();
    EXPECT_EQ(3, s_AsyncJobsRun.load());
    EXPECT_EQ(0, device.finished) << "no player settings: graphics jobs are off";

    PlayerSettings* settings = NewObject<PlayerSettings>();
    SetManagerInContext(ManagerContext::kPlayerSettings, settings);
    // The graphics-jobs finish follows the setting on each call: off gives 0, on gives 1.
    for (bool jobs : { false, true })
    {
        settings->graphicsJobs = jobs;
        device.finished = 0;
        device.GfxDevice::WaitAsyncJobs();
        EXPECT_EQ(jobs ? 1 : 0, device.finished) << "graphics jobs " << jobs;
    }
    SetManagerInContext(ManagerContext::kPlayerSettings, nullptr);
    DestroySingleObject(settings);
    // Finishes the extra device's records before it goes out of scope.
    device.EndGeometryJobFrame();
}
