// Geometry jobs: vertex and index data written on job-system workers. A
// renderer takes a fence id from the device's free list, schedules jobs that
// write either into mapped ranges of ordinary buffers (ScheduleGeometryJobs)
// or into their pieces of one shared dynamic-buffer chunk
// (ScheduleDynamicVBOGeometryJobs), and waits on the id (or the frame's end)
// before it draws. This header holds what callers pass and the per-device
// state the device keeps; the operations are the device's.
//
// Threading: jobs only write through the pointers they are handed. Buffers
// are ended and chunks released on the thread that executes the device; the
// pending chunk is guarded by the state's mutex once the device renders on
// a render thread.
//
//   const uint32_t id = device.GetGeometryJobFenceIDs().Allocate();
//   GeometryJobDesc desc = { id, &output, vertexBuffer, 0, bytes, nullptr, 0, 0 };
//   device.ScheduleGeometryJobs(FillVertices, &desc, 1);   // FillVertices(&output)
//   ...
//   device.WaitForGeometryJob(id);                         // the buffer is ended
#pragma once

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Threads/Mutex.h"

class GfxBuffer;

// What a buffer job gets as its user data: the mapped ranges (null when the
// mapping failed; the job must check) and their sizes.
struct GeometryJobOutput
{
    void* vertexData;
    void* indexData;
    uint32_t vertexSize;
    uint32_t indexSize;
};

struct GeometryJobDesc
{
    uint32_t fenceID;   // the low 24 bits name the job's record
    GeometryJobOutput* output;
    GfxBuffer* vertexBuffer;
    uint32_t vertexOffset;
    uint32_t vertexSize;
    GfxBuffer* indexBuffer;
    uint32_t indexOffset;
    uint32_t indexSize;
};
static_assert(sizeof(GeometryJobDesc) == 48, "geometry-job description");

// One job's piece of a shared chunk: the pointers are filled by the device
// (null when the job has no vertices or indices, or no chunk was had).
struct DynamicVBOGeometryJobDesc
{
    void* vertexData;
    uint16_t* indexData;
    uint32_t vertexCount;
    uint32_t indexCount;
    uint32_t vertexStride;
    uint32_t userValue;   // the caller's; the device never reads it
};
static_assert(sizeof(DynamicVBOGeometryJobDesc) == 32, "dynamic-buffer job description");

// Called once the jobs are scheduled, with the fence of their group.
typedef void GeometryJobCompletionFunc(const JobFence& fence);

struct GeometryJobRecord
{
    GfxBuffer* vertexBuffer;
    GfxBuffer* indexBuffer;
    uint32_t vertexBytes;
    uint32_t indexBytes;
    JobFence fence;
};

struct GfxGeometryJobState
{
    GfxGeometryJobState() : records(kMemGfxDevice), threaded(false), issued(0), completed(0), pendingVertices(0), pendingIndices(0), pendingJobFences(kMemGfxDevice) {}

    // Indexed by fence id; grown, never shrunk.
    dynamic_array<GeometryJobRecord> records;
    // Taken only while the device renders on a render thread.
    Mutex mutex;
    bool threaded;
    // The last dynamic-buffer jobs: their fence, and the chunk they write
    // (none when they got none), committed with these counts once the
    // fence is synced.
    uint32_t issued;
    uint32_t completed;
    DynamicVBOChunkHandle pendingHandle;
    uint32_t pendingVertices;
    uint32_t pendingIndices;
    JobFence pendingFence;
    // Jobs the device's users scheduled and the device must see finished
    // before it frees what they read (WaitAsyncJobs); under `fenceMutex`,
    // since any thread may add one.
    Mutex fenceMutex;
    dynamic_array<JobFence> pendingJobFences;
};

namespace GeometryJobLayout
{
// Where each job's vertices start in a chunk shared by jobs of different
// strides: each start rounded up to its own stride. Fills `offsets` (one
// per job) and returns the chunk's stride (the least common multiple of
// the strides, 0 when one is 0 or it passes 32 bits) and its counts.
uint32_t Compute(const DynamicVBOGeometryJobDesc* jobs, int count, uint64_t* offsets, uint32_t& outVertexCount, uint32_t& outIndexCount);
}
