// The device's geometry jobs: mapping buffer ranges for jobs, carving a
// dynamic-buffer chunk into job pieces, and finishing both on the thread
// that executes the device.
#include <algorithm>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GameManagers/PlayerSettings.h"
#include "Runtime/GfxDevice/GfxGeometryJobs.h"
#include "Runtime/GfxDevice/ThreadedBuffer.h"
#include "Runtime/Jobs/JobBatchDispatcher.h"

namespace
{
const int kGeometryJobsPerBatch = 64;
const size_t kInitialGeometryJobRecords = 128;

uint64_t GreatestCommonDivisor(uint64_t a, uint64_t b)
{
    while (b != 0)
    {
        const uint64_t rest = a % b;
        a = b;
        b = rest;
    }
    return a;
}

void GrowRecords(dynamic_array<GeometryJobRecord>& records, size_t count)
{
    if (records.size() >= count)
        return;
    const size_t old = records.size();
    records.resize_uninitialized(count);
    for (size_t i = old; i < count; ++i)
        records[i] = GeometryJobRecord{ nullptr, nullptr, 0, 0, JobFence() };
}

// Maps one range for a job; the record keeps the buffer only when it mapped.
void* BeginJobWrite(GfxDevice& device, GfxBuffer* buffer, uint32_t offset, uint32_t size, GfxBuffer*& recordBuffer, uint32_t& recordBytes)
{
    if (buffer == nullptr)
        return nullptr;
    void* data = device.BeginBufferWrite(buffer, offset, size);
    if (data != nullptr)
    {
        recordBuffer = buffer;
        recordBytes = size;
    }
    return data;
}
}

uint32_t GeometryJobLayout::Compute(const DynamicVBOGeometryJobDesc* jobs, int count, uint64_t* offsets, uint32_t& outVertexCount, uint32_t& outIndexCount)
{
    uint64_t stride = 1;
    uint64_t bytes = 0;
    uint64_t indices = 0;
    for (int i = 0; i < count; ++i)
    {
        const uint64_t jobStride = jobs[i].vertexStride;
        if (jobStride == 0 || stride == 0)
            stride = 0;
        else
        {
            stride = stride / GreatestCommonDivisor(stride, jobStride) * jobStride;
            if (stride > 0xFFFFFFFFu)
                stride = 0;
        }
        if (jobStride != 0)
            bytes = (bytes + jobStride - 1) / jobStride * jobStride;
        offsets[i] = bytes;
        bytes += jobStride * jobs[i].vertexCount;
        indices += jobs[i].indexCount;
    }
    const uint64_t vertices = stride != 0 ? (bytes + stride - 1) / stride : 0;
    // Counts past 32 bits cannot be a chunk: none is asked for.
    const bool fits = vertices <= 0xFFFFFFFFu && indices <= 0xFFFFFFFFu;
    outVertexCount = fits ? uint32_t(vertices) : 0;
    outIndexCount = fits ? uint32_t(indices) : 0;
    return fits ? uint32_t(stride) : 0;
}

void GfxDevice::ScheduleGeometryJobs(JobFunc* job, const GeometryJobDesc* jobs, int count)
{
    ScheduleGeometryJobsOnDevice(job, jobs, count, false);
}

void GfxDevice::ScheduleGeometryJobsOnDevice(JobFunc* job, const GeometryJobDesc* jobs, int count, bool proxies)
{
    if (job == nullptr || jobs == nullptr || count <= 0)
        return;
    // The batch starts its jobs when it goes out of scope.
    JobBatchDispatcher batch(kJobScheduleDefault, kGeometryJobsPerBatch);
    dynamic_array<GeometryJobRecord>& records = m_GeometryJobs.records;
    GrowRecords(records, kInitialGeometryJobRecords);
    for (int i = 0; i < count; ++i)
    {
        const GeometryJobDesc& desc = jobs[i];
        const uint32_t index = desc.fenceID & IndexFreeList::kIndexMask;
        GrowRecords(records, size_t(index) + 1);
        GeometryJobRecord& record = records[index];
        GfxBuffer* vertexBuffer = proxies ? RealBuffer(desc.vertexBuffer) : desc.vertexBuffer;
        GfxBuffer* indexBuffer = proxies ? RealBuffer(desc.indexBuffer) : desc.indexBuffer;
        void* vertexData = BeginJobWrite(*this, vertexBuffer, desc.vertexOffset, desc.vertexSize, record.vertexBuffer, record.vertexBytes);
        void* indexData = BeginJobWrite(*this, indexBuffer, desc.indexOffset, desc.indexSize, record.indexBuffer, record.indexBytes);
        if (desc.output != nullptr)
        {
            desc.output->vertexData = vertexData;
            desc.output->indexData = indexData;
            desc.output->vertexSize = desc.vertexSize;
            desc.output->indexSize = desc.indexSize;
        }
        batch.ScheduleJob(record.fence, job, desc.output);
    }
}

void GfxDevice::FinishGeometryJob(uint32_t index)
{
    dynamic_array<GeometryJobRecord>& records = m_GeometryJobs.records;
    if (index >= records.size())
        return;
    GeometryJobRecord& record = records[index];
    // A job whose ranges did not map still runs and reads its output
    // record: it is waited for too, so the caller may free the record after.
    SyncFence(record.fence);
    if (record.vertexBuffer == nullptr && record.indexBuffer == nullptr)
        return;
    if (record.vertexBuffer != nullptr)
        EndBufferWrite(record.vertexBuffer, record.vertexBytes);
    if (record.indexBuffer != nullptr)
        EndBufferWrite(record.indexBuffer, record.indexBytes);
    record.vertexBuffer = record.indexBuffer = nullptr;
    record.vertexBytes = record.indexBytes = 0;
}

void GfxDevice::FinishGeometryJobRecords()
{
    for (size_t i = 0; i < m_GeometryJobs.records.size(); ++i)
        FinishGeometryJob(uint32_t(i));
    DynamicVBO::WaitForChunkFence(m_GeometryJobs, *this);
}

void GfxDevice::WaitForGeometryJob(uint32_t fenceID)
{
    const uint32_t index = fenceID & IndexFreeList::kIndexMask;
    if (!m_GeometryJobFenceIDs.IsAllocated(index))
        return;
    m_GeometryJobFenceIDs.Release(index);
    FinishGeometryJob(index);
}

void GfxDevice::AddPendingJobFence(const JobFence& fence)
{
    // A clear fence (the job already ran) has nothing to wait for.
    if (fence.group == nullptr)
        return;
    Mutex::AutoLock lock(m_GeometryJobs.fenceMutex);
    m_GeometryJobs.pendingJobFences.push_back(fence);
}

void GfxDevice::WaitAsyncJobs()
{
    GfxGeometryJobState& state = m_GeometryJobs;
    // Synced outside the lock: a finishing job may add another fence. The
    // list keeps its storage, so waiting costs no allocation frame to frame.
    for (;;)
    {
        JobFence fence;
        {
            Mutex::AutoLock lock(state.fenceMutex);
            if (state.pendingJobFences.empty())
                break;
            fence = state.pendingJobFences.back();
            state.pendingJobFences.pop_back();
        }
        SyncFence(fence);
    }
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings != nullptr && settings->graphicsJobs)
        FinishGraphicsJobs();
}

void GfxDevice::EndGeometryJobFrame()
{
    FinishGeometryJobRecords();
    m_GeometryJobFenceIDs.ReleaseAll();
}

void GfxDevice::ScheduleDynamicVBOGeometryJobs(JobForEachFunc* job, JobFunc* combine, GeometryJobCompletionFunc* completion,
    DynamicVBOGeometryJobDesc* jobs, int count, uint32_t topology, DynamicVBOChunkHandle* handle)
{
    // Earlier work is committed first: the chunk below may reuse its space.
    DynamicVBO::WaitForChunkFence(m_GeometryJobs, *this);
    if (job == nullptr || jobs == nullptr || count <= 0 || handle == nullptr)
        return;

    dynamic_array<uint64_t> offsets(kMemTempAlloc);
    offsets.resize_uninitialized(size_t(count));
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    const uint32_t stride = GeometryJobLayout::Compute(jobs, count, offsets.data(), vertexCount, indexCount);

    bool haveChunk = false;
    if (vertexCount != 0 || indexCount != 0)
    {
        DynamicVBO* vbo = GetDynamicVBO();
        haveChunk = vbo != nullptr && vbo->GetChunk(stride, vertexCount, indexCount, topology, handle);
    }
    uint8_t* vertexBase = haveChunk ? static_cast<uint8_t*>(handle->vbPtr) : nullptr;
    uint16_t* indexBase = haveChunk ? handle->ibPtr : nullptr;
    haveChunk = vertexBase != nullptr || indexBase != nullptr;
    uint64_t indexOffset = 0;
    for (int i = 0; i < count; ++i)
    {
        DynamicVBOGeometryJobDesc& desc = jobs[i];
        // A piece of memory the chunk does not have is null, never an offset from null.
        desc.vertexData = vertexBase != nullptr && desc.vertexCount != 0 ? vertexBase + offsets[i] : nullptr;
        desc.indexData = indexBase != nullptr && desc.indexCount != 0 ? indexBase + indexOffset : nullptr;
        indexOffset += desc.indexCount;
    }

    JobFence fence;
    ScheduleJobForEachDepends(fence, job, jobs, count, combine, JobFence());

    // Committed by the next wait on the executing thread (GetChunk,
    // DrawChunk, the frame's end), once the jobs are done. Jobs that got no
    // chunk still read the caller's descriptions: their fence is kept too,
    // so the frame's end waits for them, but no chunk is committed.
    GfxGeometryJobState& state = m_GeometryJobs;
    if (state.threaded)
        state.mutex.Lock();
    state.issued += 1;
    state.pendingHandle = haveChunk ? *handle : DynamicVBOChunkHandle();
    state.pendingVertices = haveChunk ? vertexCount : 0;
    state.pendingIndices = haveChunk ? indexCount : 0;
    state.pendingFence = fence;
    if (state.threaded)
        state.mutex.Unlock();
    if (completion != nullptr)
        completion(fence);
    ClearFence(fence);
}
