// OpenGL ES buffers. A BufferGLES does not own one GL buffer for life: its
// contents live in a DataBufferGLES taken from the process-wide pool, and a
// buffer rewritten while the GPU may still read it takes a fresh one and
// hands the old one back (orphaning without trusting the driver to do it).
// The pool knows which GL buffers are in flight from its frame counters and
// GL fences, reuses free ones by usage and size (up to 1.5 times larger)
// and deletes those left unused for a while. The device's constant buffers
// (UniformBufferSetGLES) draw from the same pool.
//
// Threading: everything here runs on the thread that owns the device's GL
// context, through the active GLESDriver; the pool has no lock.
//
//   BufferGLES* vb = new BufferGLES(desc, vertices);
//   void* p = vb->BeginWrite(0, 0);   ... vb->EndWrite(bytes);
//   GetDataBufferPool().AdvanceFrame();   // once per frame, by the device
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/opengles/ComputeBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLESDriver.h"

class DataBufferPool;

enum
{
    kDataBufferUsageCount = 11,
    kDataBufferUsageCopyTarget = 3,   // storage made at creation
    kDataBufferUsageUniform = 8,
    kDataBufferUsageCompute = 9,
    kDataBufferUsageAuxiliary = 10,
};

// GL usage hint of a usage 0-10; GL_DYNAMIC_DRAW for any other.
GLenum GetDataBufferGLUsage(int usage);
// The driver's buffer target (GLESBufferTarget) a usage binds to.
int GetDataBufferTarget(int usage);

// One GL buffer object.
class DataBufferGLES
{
public:
    // A usage outside 0-10 is reported and treated as 10.
    DataBufferGLES(DataBufferPool& pool, uint64_t size, int usage);

    // glBufferData, creating the GL buffer on first use.
    void Allocate(uint64_t size, const void* data);
    void Upload(uint64_t offset, uint64_t size, const void* data);
    void* Map(uint64_t offset, uint64_t size, GLbitfield access);
    void FlushMapped(uint64_t offset, uint64_t size);
    void Unmap();
    void CopyFrom(DataBufferGLES& source, uint64_t sourceOffset, uint64_t destinationOffset, uint64_t size);
    void MarkUsed();
    void Destroy();

    // Last completed frame < use frame <= current frame.
    bool IsInFlight() const;

    GLuint GetName() const { return m_Name; }
    uint64_t GetSize() const { return m_Size; }
    int GetUsage() const { return m_Usage; }
    GLenum GetGLUsage() const { return m_GLUsage; }
    bool IsAllocated() const { return m_Allocated; }
    uint32_t GetUseFrame() const { return m_UseFrame; }
    uint32_t GetUpdateFrame() const { return m_UpdateFrame; }

private:
    DataBufferPool* m_Pool;
    GLuint m_Name;
    uint64_t m_Size;
    int32_t m_Usage;
    GLenum m_GLUsage;
    bool m_Allocated;
    bool m_ReadOnlyMapping;
    uint32_t m_AllocationFrame;
    uint32_t m_UpdateFrame;
    uint32_t m_UseFrame;
};

class DataBufferPool
{
public:
    DataBufferPool();
    ~DataBufferPool();   // deletes every pooled GL buffer
    DataBufferPool(const DataBufferPool&) = delete;
    DataBufferPool& operator=(const DataBufferPool&) = delete;

    // A buffer of at least size bytes that is not in flight; zero clears
    // its first size bytes.
    DataBufferGLES* Acquire(uint64_t size, int usage, bool zero);
    void Release(DataBufferGLES* buffer);
    // End of frame: retire signalled fences (or assume a four-frame lag
    // without fences), fence the frame, return finished buffers to the
    // free lists and, every tenth frame, delete long-unused ones.
    void AdvanceFrame();
    // Deletes the GL objects of every pooled buffer and empties the lists.
    void ReleaseAll();

    uint32_t GetCurrentFrame() const { return m_CurrentFrame; }
    uint32_t GetLastCompletedFrame() const { return m_LastCompletedFrame; }
    size_t GetFreeCount(int usage) const;
    size_t GetInFlightCount() const { return m_InFlight.size(); }
    size_t GetFenceCount() const { return m_Fences.size(); }

private:
    struct Fence
    {
        GLsync sync;
        uint32_t frame;
    };

    void DestroyBuffer(DataBufferGLES* buffer);

    uint32_t m_CurrentFrame;
    uint32_t m_LastCompletedFrame;
    std::vector<DataBufferGLES*> m_InFlight;
    std::multimap<uint64_t, DataBufferGLES*> m_Free[kDataBufferUsageCount];
    std::vector<Fence> m_Fences;   // newest first
};

// The process-wide pool, made on first use; destroyed with the device.
DataBufferPool& GetDataBufferPool();
void DestroyDataBufferPool();

class BufferGLES : public GfxBuffer
{
public:
    BufferGLES(const GfxBufferDesc& desc, const void* initialData);
    ~BufferGLES() override;

    // The slot holds a buffer of at least size bytes that is not in flight.
    void AcquireStorage(DataBufferGLES*& slot, uint64_t size, int usage);
    // The buffer's own storage made ready for a GPU write of all of it;
    // null for a buffer without storage.
    DataBufferGLES* AcquireCurrentStorage();

    // The device's UpdateBuffer; size 0 means to the end. Returns the bytes
    // uploaded (0 when the range lies outside the buffer).
    uint64_t Update(const void* data, uint64_t offset, uint64_t size);
    // The device's BeginBufferWrite; size 0 means to the end. Null for a
    // range outside the buffer, a buffer without storage, or an immutable
    // buffer where writes go through a mapping.
    void* BeginWrite(uint64_t offset, uint64_t size);
    // The device's EndBufferWrite; returns the bytes uploaded, clamped to
    // the open write's size.
    uint64_t EndWrite(uint64_t bytesWritten);

    DataBufferGLES* GetStorage() const { return m_Storage; }
    DataBufferGLES* GetCounterStorage() const { return m_CounterStorage; }
    // Null unless the description has compute bits.
    ComputeBufferGLES* GetComputeRecord() const { return m_ComputeRecord; }
    int GetDataUsage() const { return m_DataUsage; }
    bool HasShadow() const { return !m_Shadow.empty(); }

    // Usage of a description: 9 for compute, index 4-6, vertex 0-3.
    static int ComputeDataUsage(const GfxBufferDesc& desc);

private:
    // AcquireStorage that, for a write covering part of a buffer in flight,
    // copies the old contents into the fresh storage first.
    void AcquireStorageKeeping(uint64_t size, bool partial);

    DataBufferGLES* m_Storage;
    DataBufferGLES* m_CounterStorage;
    ComputeBufferGLES* m_ComputeRecord;
    int32_t m_DataUsage;
    std::vector<uint8_t> m_Shadow;
    bool m_Mapped;
    bool m_WriteOpen;
    uint64_t m_WriteOffset;
    uint64_t m_WriteSize;
};

// The device's constant buffers, keyed by name id and size.
class UniformBufferSetGLES
{
public:
    UniformBufferSetGLES() {}
    ~UniformBufferSetGLES() { Clear(); }
    UniformBufferSetGLES(const UniformBufferSetGLES&) = delete;
    UniformBufferSetGLES& operator=(const UniformBufferSetGLES&) = delete;

    int Add(int nameID, int size, const void* data);
    // Index of the buffer, or -1 when there is none of that name and size.
    int SetBindingPoint(int nameID, int binding, int size);
    void ResetBindingPoints();
    // Copies only a change and marks the buffer dirty then.
    void SetData(int index, int offset, const void* data, int size);
    // The target's left and right aliases become the other two buffers.
    void LinkAliases(int leftNameID, int rightNameID, int targetNameID, int size);
    // Column 0 left eye, 1 right eye, 2 the buffers themselves.
    void Upload(int column, bool skipIdentical);
    void MarkUsed();
    void Clear();

    size_t GetCount() const { return m_Entries.size(); }
    bool IsDirty(int index) const { return m_Entries[index]->dirty; }
    DataBufferGLES* GetStorage(int index) const { return m_Entries[index]->storage; }
    int GetBindingPoint(int index) const { return m_Entries[index]->binding; }

private:
    struct Entry
    {
        Entry* left = nullptr;
        Entry* right = nullptr;
        std::vector<uint8_t> shadow;
        DataBufferGLES* storage = nullptr;
        int16_t binding = -1;
        bool dirty = true;
    };
    int Find(uint64_t key) const;
    // Wider than name | size << 16 so large name ids never collide.
    static uint64_t Key(int nameID, int size) { return uint64_t(uint32_t(nameID)) | (uint64_t(uint32_t(size)) << 32); }

    std::vector<uint64_t> m_Keys;
    std::vector<Entry*> m_Entries;
};
