/*
 * Manages GL buffer storage for the GLES device. One lazily created DataBufferPool recycles
 * DataBufferGLES objects through size-sorted free lists per usage. It also tracks frames: MarkUsed
 * stamps a buffer, and AdvanceFrame, called once per frame, learns which frames the GPU finished,
 * files released buffers once no longer in flight and periodically destroys idle ones. BufferGLES
 * takes its storage from the pool and swaps it when the current buffer is in flight, so CPU writes
 * avoid data a pending draw reads. UniformBufferSetGLES keeps CPU shadows of uniform blocks and
 * uploads only the dirty ones.
 */
#include "Runtime/GfxDevice/opengles/BufferGLES.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/ConsolePrint.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// One GL usage hint per data-buffer usage, indexed by usage number.
const GLenum kUsageHints[kDataBufferUsageCount] = {
    GL_STATIC_DRAW, GL_DYNAMIC_DRAW, GL_STREAM_DRAW, GL_STATIC_COPY,
    GL_STATIC_DRAW, GL_DYNAMIC_DRAW, GL_STREAM_DRAW,
    GL_STATIC_DRAW, GL_DYNAMIC_DRAW, GL_DYNAMIC_DRAW, GL_DYNAMIC_DRAW,
};

GLESDriver& BufferDriver()
{
    return *GetActiveGLESDriver();
}

uint64_t MinimumBufferSize()
{
    const int32_t alignment = GetGraphicsCaps().gles.bufferAlignment;
    return alignment > 0 ? uint64_t(alignment) : 64u;
}

// Created by GetDataBufferPool and shared by all buffers and uniform sets.
DataBufferPool* s_DataBufferPool = nullptr;
}

GLenum GetDataBufferGLUsage(int usage)
{
    return usage >= 0 && usage < kDataBufferUsageCount ? kUsageHints[usage] : GL_DYNAMIC_DRAW;
}

int GetDataBufferTarget(int usage)
{
    const GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
    // Usages 4 to 6 are the index-buffer ones that ComputeDataUsage produces.
    const bool indexUsage = usage >= 4 && usage <= 6;
    const int plain = indexUsage ? kGLESBufferElementArray : kGLESBufferArray;
    // Buffers that may serve as either kind go through the copy target when
    // there is one; the workaround keeps vertex and index data on their own.
    const bool ownTarget = gles.needsMaliBufferWorkaround && usage <= 6 && usage != 3;
    // Example: usage 5 with copy buffers and no workaround uses the copy-write target, and with
    // the workaround the element array. Usage 3 takes the copy-write target whenever copy buffers
    // exist.
    if (ownTarget || !gles.hasCopyBuffer)
        return plain;
    return kGLESBufferCopyWrite;
}

// ---- DataBufferGLES

DataBufferGLES::DataBufferGLES(DataBufferPool& pool, uint64_t size, int usage)
    : m_Pool(&pool), m_Name(0), m_Size(size), m_Usage(usage), m_GLUsage(GL_DYNAMIC_DRAW), m_Allocated(false),
      m_ReadOnlyMapping(false), m_AllocationFrame(0), m_UpdateFrame(0), m_UseFrame(0)
{
    if (usage < 0 || usage >= kDataBufferUsageCount)
    {
        ConsolePrint("ERROR: Invalid DataBufferGLES usage: %d\n", usage);
        // A valid free list must hold it later; the last one is dynamic too.
        m_Usage = kDataBufferUsageAuxiliary;
    }
    m_GLUsage = GetDataBufferGLUsage(m_Usage);
}

void DataBufferGLES::Allocate(uint64_t size, const void* data)
{
    GLESDriver& driver = BufferDriver();
    const int target = GetDataBufferTarget(m_Usage);
    // The GL name is made on first allocation; later calls respecify the whole store under the
    // same name and restart the update frame.
    if (m_Name == 0)
        driver.gl.glGenBuffers(1, &m_Name);
    driver.BufferData(m_Name, target, GLsizeiptr(size), data, m_GLUsage);
    m_Size = size;
    m_AllocationFrame = m_Pool->GetCurrentFrame();
    m_UpdateFrame = m_AllocationFrame;
    m_Allocated = true;
}

void DataBufferGLES::Upload(uint64_t offset, uint64_t size, const void* data)
{
    if (!m_Allocated)
    {
        // Example: with m_Size 256, Upload(0, 256, data) is one BufferData call. Upload(16, 32,
        // data) first allocates 256 empty bytes, then writes the range.
        if (offset == 0 && size == m_Size)
        {
            Allocate(size, data);
            return;
        }
        Allocate(m_Size, nullptr);
    }
    if (data != nullptr && size != 0)
        BufferDriver().BufferSubData(m_Name, GetDataBufferTarget(m_Usage), GLintptr(offset), GLsizeiptr(size), data);
    m_UpdateFrame = m_Pool->GetCurrentFrame();
}

void* DataBufferGLES::Map(uint64_t offset, uint64_t size, GLbitfield access)
{
    if (!m_Allocated)
        Allocate(m_Size, nullptr);
    m_ReadOnlyMapping = (access & GL_MAP_READ_BIT) != 0 && (access & GL_MAP_WRITE_BIT) == 0;
    return BufferDriver().MapBufferRange(m_Name, GetDataBufferTarget(m_Usage), GLintptr(offset), GLsizeiptr(size), access);
}

void DataBufferGLES::FlushMapped(uint64_t offset, uint64_t size)
{
    if (GetGraphicsCaps().gles.hasMapBufferRange)
        BufferDriver().FlushMappedBufferRange(m_Name, GetDataBufferTarget(m_Usage), GLintptr(offset), GLsizeiptr(size));
}

void DataBufferGLES::Unmap()
{
    BufferDriver().UnmapBuffer(m_Name, GetDataBufferTarget(m_Usage));
    if (!m_ReadOnlyMapping)
        m_UpdateFrame = m_Pool->GetCurrentFrame();
}

void DataBufferGLES::CopyFrom(DataBufferGLES& source, uint64_t sourceOffset, uint64_t destinationOffset, uint64_t size)
{
    if (!m_Allocated)
        Allocate(m_Size, nullptr);
    // Both sides need a store before a GPU copy, so an unallocated source is given an empty one
    // first.
    if (!source.m_Allocated)
        source.Allocate(source.m_Size, nullptr);
    BufferDriver().CopyBufferSubData(source.m_Name, m_Name, GLintptr(sourceOffset), GLintptr(destinationOffset), GLsizeiptr(size));
    m_UpdateFrame = m_Pool->GetCurrentFrame();
}

void DataBufferGLES::MarkUsed()
{
    m_UseFrame = m_Pool->GetCurrentFrame();
}

void DataBufferGLES::Destroy()
{
    if (m_Name != 0)
        BufferDriver().DeleteBuffer(m_Name);
    m_Name = 0;
    m_Allocated = false;
}

bool DataBufferGLES::IsInFlight() const
{
    // True when the buffer was used after the last completed frame and not after the current one.
    // Example: with last completed 5 and current 7, use frame 6 is in flight and 5 is not; a
    // never-used buffer, with use frame 0, never is.
    return m_Pool->GetLastCompletedFrame() < m_UseFrame && m_UseFrame <= m_Pool->GetCurrentFrame();
}

// ---- DataBufferPool

DataBufferPool::DataBufferPool() : m_CurrentFrame(4), m_LastCompletedFrame(0) {}

DataBufferPool::~DataBufferPool()
{
    ReleaseAll();
}

size_t DataBufferPool::GetFreeCount(int usage) const
{
    return usage >= 0 && usage < kDataBufferUsageCount ? m_Free[usage].size() : 0;
}

DataBufferGLES* DataBufferPool::Acquire(uint64_t size, int usage, bool zero)
{
    const uint64_t minimum = MinimumBufferSize();
    const bool exact = usage == kDataBufferUsageCompute;
    if (usage >= 0 && usage < kDataBufferUsageCount)
    {
        std::multimap<uint64_t, DataBufferGLES*>& list = m_Free[usage];
        auto found = list.lower_bound(size);
        // Reuse takes the smallest free buffer of at least the size, up to 1.5 times it or the
        // minimum size; compute usage needs an exact size. Example: size 1000 with minimum 64
        // accepts a free 1400-byte buffer but not a 1600-byte one.
        const uint64_t limit = exact ? size : std::max(size * 3 / 2, minimum);
        if (found != list.end() && found->first <= limit)
        {
            DataBufferGLES* buffer = found->second;
            list.erase(found);
            // On reuse only the requested prefix is zeroed; the rest keeps its old contents.
            if (zero && size != 0)
            {
                if (!buffer->IsAllocated())
                    buffer->Allocate(buffer->GetSize(), nullptr);
                BufferDriver().ClearBuffer(buffer->GetName(), GetDataBufferTarget(buffer->GetUsage()), 0, GLsizeiptr(size));
            }
            return buffer;
        }
    }
    // Apart from compute, a new buffer is never below the minimum size, so size 10 makes a 64-byte
    // buffer. Invalid usages skip the free lists, and the constructor replaces them.
    const uint64_t newSize = exact ? size : std::max(size, minimum);
    DataBufferGLES* buffer = MIRUX_NEW(DataBufferGLES, kMemGfxDevice)(*this, newSize, usage);
    // New buffers that need no zeroing get their GL store later, on first upload, map or copy.
    if (zero)
    {
        buffer->Allocate(newSize, nullptr);
        if (newSize != 0)
            BufferDriver().ClearBuffer(buffer->GetName(), GetDataBufferTarget(buffer->GetUsage()), 0, GLsizeiptr(newSize));
    }
    return buffer;
}

void DataBufferPool::Release(DataBufferGLES* buffer)
{
    if (buffer == nullptr)
        return;
    // A buffer that a pending frame may read waits in the in-flight list; AdvanceFrame files it
    // once that frame completes.
    if (buffer->IsInFlight())
        m_InFlight.push_back(buffer);
    else
        m_Free[buffer->GetUsage()].emplace(buffer->GetSize(), buffer);
}

void DataBufferPool::AdvanceFrame()
{
    if (GetGraphicsCaps().gles.hasFenceSync)
    {
        GLESDriver& driver = BufferDriver();
        // Fences are stored newest first, so the back is the oldest. Polling with a zero timeout
        // stops at the first unsignalled fence, and each signalled one moves the last completed
        // frame up to its own.
        while (!m_Fences.empty())
        {
            Fence& oldest = m_Fences.back();
            if (driver.gl.glClientWaitSync(oldest.sync, 0, 0) != GL_ALREADY_SIGNALED)
                break;
            m_LastCompletedFrame = oldest.frame;
            driver.gl.glDeleteSync(oldest.sync);
            m_Fences.pop_back();
        }
        // Each call adds a fence for the frame just submitted.
        const GLsync sync = driver.gl.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        m_Fences.insert(m_Fences.begin(), Fence{ sync, m_CurrentFrame });
    }
    else
        ++m_LastCompletedFrame;
    ++m_CurrentFrame;

    // Compacts the in-flight list in place, filing finished buffers by usage and size.
    size_t kept = 0;
    for (DataBufferGLES* buffer : m_InFlight)
    {
        if (buffer->IsInFlight())
            m_InFlight[kept++] = buffer;
        else
            m_Free[buffer->GetUsage()].emplace(buffer->GetSize(), buffer);
    }
    m_InFlight.resize(kept);

    // The free lists are trimmed only every tenth frame.
    if (m_CurrentFrame % 10 != 0)
        return;
    for (std::multimap<uint64_t, DataBufferGLES*>& list : m_Free)
    {
        for (auto it = list.begin(); it != list.end();)
        {
            DataBufferGLES* buffer = it->second;
            // Age is the frames since last use plus one per 6000 bytes, capped at 50, and a buffer
            // is destroyed at 59. Example: a 6000-byte buffer goes after 58 idle frames, one of
            // 300000 bytes or more after 9.
            const float age = float(m_CurrentFrame - buffer->GetUseFrame()) + std::min(float(buffer->GetSize()) * 0.00016666666f, 50.0f);
            if (age >= 59.0f && !buffer->IsInFlight())
            {
                DestroyBuffer(buffer);
                it = list.erase(it);
            }
            else
                ++it;
        }
    }
}

void DataBufferPool::DestroyBuffer(DataBufferGLES* buffer)
{
    buffer->Destroy();
    MIRUX_DELETE(buffer, kMemGfxDevice);
}

void DataBufferPool::ReleaseAll()
{
    for (DataBufferGLES* buffer : m_InFlight)
        DestroyBuffer(buffer);
    m_InFlight.clear();
    for (std::multimap<uint64_t, DataBufferGLES*>& list : m_Free)
    {
        for (auto& entry : list)
            DestroyBuffer(entry.second);
        list.clear();
    }
    // Fences are deleted only while a driver with glDeleteSync exists; the list is emptied either
    // way.
    GLESDriver* driver = GetActiveGLESDriver();
    for (const Fence& fence : m_Fences)
    {
        if (driver != nullptr && driver->gl.glDeleteSync != nullptr)
            driver->gl.glDeleteSync(fence.sync);
    }
    m_Fences.clear();
}

DataBufferPool& GetDataBufferPool()
{
    // Created on first use. DestroyDataBufferPool frees it, destroying every pooled buffer, and a
    // later call makes a new one.
    if (s_DataBufferPool == nullptr)
        s_DataBufferPool = MIRUX_NEW(DataBufferPool, kMemGfxDevice)();
    return *s_DataBufferPool;
}

void DestroyDataBufferPool()
{
    MIRUX_DELETE(s_DataBufferPool, kMemGfxDevice);
    s_DataBufferPool = nullptr;
}

// ---- BufferGLES

int BufferGLES::ComputeDataUsage(const GfxBufferDesc& desc)
{
    const uint32_t mode = desc.usage;
    // Compute targets win over index and vertex ones. Index modes map to usages 4 and up and
    // vertex modes to their own number; unknown modes fall back to 5 and 1.
    if ((desc.target & kGfxBufferTargetComputeMask) != 0)
        return kDataBufferUsageCompute;
    if ((desc.target & kGfxBufferTargetIndex) != 0)
        return mode <= kGfxBufferModeStreamed ? int(mode) + 4 : 5;
    if ((desc.target & kGfxBufferTargetVertex) != 0)
        return mode <= kGfxBufferModeCopyTarget ? int(mode) : 1;
    return 0;
}

BufferGLES::BufferGLES(const GfxBufferDesc& desc, const void* initialData)
    : GfxBuffer(desc), m_Storage(nullptr), m_CounterStorage(nullptr), m_ComputeRecord(nullptr), m_DataUsage(ComputeDataUsage(desc)),
      m_Mapped(false), m_WriteOpen(false), m_WriteOffset(0), m_WriteSize(0)
{
    const bool compute = (desc.target & kGfxBufferTargetComputeMask) != 0;
    // When this caps bit is clear a compute buffer gets no storage, and Update and BeginWrite
    // later return 0 and null.
    if (compute && (GetGraphicsCaps().shaderCaps & 0x4000) == 0)
        return;
    if (compute)
    {
        m_ComputeRecord = MIRUX_NEW(ComputeBufferGLES, kMemGfxDevice)();
        m_ComputeRecord->buffer = this;
    }
    AcquireStorage(m_Storage, desc.size, m_DataUsage);
    // Counter targets get a separate 4-byte buffer with compute usage.
    if ((desc.target & kGfxBufferTargetCounterMask) != 0)
        AcquireStorage(m_CounterStorage, 4, kDataBufferUsageCompute);
    if (initialData != nullptr)
    {
        AcquireStorage(m_Storage, desc.size, m_DataUsage);
        m_Storage->Upload(0, desc.size, initialData);
    }
}

BufferGLES::~BufferGLES()
{
    // Storage is handed back to the pool rather than deleted, so an in-flight buffer lives on
    // until its frame completes.
    if (m_Mapped && m_Storage != nullptr)
        m_Storage->Unmap();
    DataBufferPool& pool = GetDataBufferPool();
    pool.Release(m_Storage);
    pool.Release(m_CounterStorage);
    MIRUX_DELETE(m_ComputeRecord, kMemGfxDevice);
}

void BufferGLES::AcquireStorage(DataBufferGLES*& slot, uint64_t size, int usage)
{
    DataBufferPool& pool = GetDataBufferPool();
    // Storage that is too small or in flight is released and replaced, so the new writes go to a
    // buffer no pending draw reads.
    if (slot != nullptr && (slot->GetSize() < size || slot->IsInFlight()))
    {
        pool.Release(slot);
        slot = nullptr;
    }
    if (slot == nullptr)
        slot = pool.Acquire(size, usage, (m_Desc.target & kGfxBufferTargetComputeMask) != 0);
    // Copy-target storage gets its GL store right away, grown to the larger of the two sizes.
    if (slot->GetUsage() == kDataBufferUsageCopyTarget && (!slot->IsAllocated() || slot->GetSize() < size))
        slot->Allocate(std::max(size, slot->GetSize()), nullptr);
}

DataBufferGLES* BufferGLES::AcquireCurrentStorage()
{
    if (m_Storage == nullptr)
        return nullptr;
    AcquireStorage(m_Storage, m_Desc.size, m_DataUsage);
    return m_Storage;
}

void BufferGLES::AcquireStorageKeeping(uint64_t size, bool partial)
{
    // Applies only when copy buffers exist; the old storage goes back to the pool, which holds it
    // until its frame completes.
    if (partial && m_Storage != nullptr && m_Storage->IsAllocated() && m_Storage->IsInFlight() && GetGraphicsCaps().gles.hasCopyBuffer)
    {
        // A fresh buffer starts with the bytes the write leaves alone.
        DataBufferPool& pool = GetDataBufferPool();
        DataBufferGLES* fresh = pool.Acquire(std::max(size, m_Storage->GetSize()), m_DataUsage, false);
        fresh->CopyFrom(*m_Storage, 0, 0, m_Storage->GetSize());
        pool.Release(m_Storage);
        m_Storage = fresh;
        return;
    }
    AcquireStorage(m_Storage, size, m_DataUsage);
}

uint64_t BufferGLES::Update(const void* data, uint64_t offset, uint64_t size)
{
    const uint64_t whole = m_Desc.size;
    // Size 0 means up to the end: with a 256-byte buffer, offset 64 and size 0 write 192 bytes.
    // The check compares against whole - offset so that offset + size cannot overflow.
    if (size == 0 && offset <= whole)
        size = whole - offset;
    if (offset > whole || size > whole - offset)
    {
        ErrorString("Illegal offset/size in UpdateBuffer()");
        return 0;
    }
    if (m_Storage == nullptr && (m_Desc.target & kGfxBufferTargetComputeMask) != 0 && (GetGraphicsCaps().shaderCaps & 0x4000) == 0)
        return 0;
    AcquireStorageKeeping(whole, offset != 0 || size != whole);
    m_Storage->Upload(offset, size, data);
    return size;
}

void* BufferGLES::BeginWrite(uint64_t offset, uint64_t size)
{
    const uint64_t whole = m_Desc.size;
    if (size == 0 && offset <= whole)
        size = whole - offset;
    if (offset > whole || size > whole - offset)
    {
        ErrorString("Illegal offset/size in BeginBufferWrite()");
        return nullptr;
    }
    const bool compute = (m_Desc.target & kGfxBufferTargetComputeMask) != 0;
    if (compute && (GetGraphicsCaps().shaderCaps & 0x4000) == 0)
        return nullptr;

    void* result = nullptr;
    if (GetGraphicsCaps().gles.hasMapBufferRange)
    {
        // Dynamic writes map with invalidate and unsynchronized flags, after making sure the
        // storage covers offset + size and is not in flight.
        if (m_Desc.usage == kGfxBufferModeDynamic)
        {
            AcquireStorage(m_Storage, offset + size, m_DataUsage);
            result = m_Storage->Map(offset, size, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT | GL_MAP_FLUSH_EXPLICIT_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
        }
        else if (m_Desc.usage == kGfxBufferModeStreamed)
        {
            // A new round of streamed writes starts on a buffer not in flight.
            if (offset == 0)
                AcquireStorage(m_Storage, whole, m_DataUsage);
            result = m_Storage->Map(offset, size, GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
        }
        // With map-buffer-range, modes other than dynamic and streamed get no mapping, so
        // BeginWrite returns null for them.
        if (result == nullptr)
            return nullptr;
        m_Mapped = true;
    }
    else
    {
        // Without map-buffer-range, writes go to a CPU shadow of the whole buffer. It is returned
        // at the write offset and uploaded in EndWrite.
        if (m_Shadow.size() < whole)
            m_Shadow.resize(size_t(whole));
        result = m_Shadow.data() + offset;
    }
    m_WriteOpen = true;
    m_WriteOffset = offset;
    m_WriteSize = size;
    return result;
}

uint64_t BufferGLES::EndWrite(uint64_t bytesWritten)
{
    if (!m_WriteOpen)
        return 0;
    m_WriteOpen = false;
    // Never more than BeginWrite's size: begin with 100, end with 150, and 100 bytes are
    // committed.
    bytesWritten = std::min(bytesWritten, m_WriteSize);
    if (m_Mapped)
    {
        // Flush offsets are relative to the mapped range, so 0 here is the write offset.
        m_Storage->FlushMapped(0, bytesWritten);
        m_Storage->Unmap();
        m_Mapped = false;
    }
    else
    {
        AcquireStorageKeeping(m_WriteOffset + bytesWritten, m_WriteOffset != 0 || bytesWritten != m_Desc.size);
        // The bytes were written at the write offset of the shadow.
        m_Storage->Upload(m_WriteOffset, bytesWritten, m_Shadow.data() + m_WriteOffset);
        if (m_Desc.usage == kGfxBufferModeImmutable)
            std::vector<uint8_t>().swap(m_Shadow);
    }
    return bytesWritten;
}

// ---- UniformBufferSetGLES

int UniformBufferSetGLES::Find(uint64_t key) const
{
    // Linear search over the key list, whose indices match m_Entries.
    for (size_t i = 0; i < m_Keys.size(); ++i)
    {
        if (m_Keys[i] == key)
            return int(i);
    }
    return -1;
}

int UniformBufferSetGLES::Add(int nameID, int size, const void* data)
{
    if (size < 0)
        return -1;
    const uint64_t key = Key(nameID, size);
    const int existing = Find(key);
    // A repeat Add refreshes the shadow when data is given, marks the entry dirty and returns its
    // index.
    if (existing >= 0)
    {
        Entry& entry = *m_Entries[existing];
        if (data != nullptr)
            std::memcpy(entry.shadow.data(), data, size_t(size));
        entry.dirty = true;
        return existing;
    }
    Entry* entry = MIRUX_NEW(Entry, kMemGfxDevice)();
    // New shadows start zeroed; the storage comes from the pool with uniform usage and is filled
    // on the first Upload.
    entry->shadow.assign(size_t(size), 0);
    if (data != nullptr && size != 0)
        std::memcpy(entry->shadow.data(), data, size_t(size));
    entry->storage = GetDataBufferPool().Acquire(uint64_t(size), kDataBufferUsageUniform, false);
    m_Keys.push_back(key);
    m_Entries.push_back(entry);
    return int(m_Entries.size() - 1);
}

int UniformBufferSetGLES::SetBindingPoint(int nameID, int binding, int size)
{
    const int index = Find(Key(nameID, size));
    if (index >= 0)
        m_Entries[index]->binding = int16_t(binding);
    return index;
}

void UniformBufferSetGLES::ResetBindingPoints()
{
    for (Entry* entry : m_Entries)
        entry->binding = -1;
}

void UniformBufferSetGLES::SetData(int index, int offset, const void* data, int size)
{
    if (index < 0 || size_t(index) >= m_Entries.size() || data == nullptr)
        return;
    Entry& entry = *m_Entries[index];
    // Example: offset 12 and size 8 on a 16-byte shadow is refused, since 20 > 16.
    if (offset < 0 || size < 0 || size_t(offset) + size_t(size) > entry.shadow.size())
        return;
    uint8_t* target = entry.shadow.data() + offset;
    // Unchanged bytes leave the entry clean, so an identical write triggers no upload; four-byte
    // values take a direct integer compare.
    if (size == 4)
    {
        uint32_t oldValue, newValue;
        std::memcpy(&oldValue, target, 4);
        std::memcpy(&newValue, data, 4);
        if (oldValue == newValue)
            return;
    }
    else if (std::memcmp(target, data, size_t(size)) == 0)
        return;
    std::memcpy(target, data, size_t(size));
    entry.dirty = true;
}

void UniformBufferSetGLES::LinkAliases(int leftNameID, int rightNameID, int targetNameID, int size)
{
    const int left = Find(Key(leftNameID, size));
    const int right = Find(Key(rightNameID, size));
    const int target = Find(Key(targetNameID, size));
    if (left < 0 || right < 0 || target < 0)
        return;
    // The target then draws from the left entry for column 0 and from the right one for column 1.
    m_Entries[target]->left = m_Entries[left];
    m_Entries[target]->right = m_Entries[right];
}

void UniformBufferSetGLES::Upload(int column, bool skipIdentical)
{
    DataBufferPool& pool = GetDataBufferPool();
    for (Entry* entry : m_Entries)
    {
        // With skipIdentical, an entry whose two aliases are the same entry is skipped entirely.
        if (skipIdentical && entry->left != nullptr && entry->left == entry->right)
            continue;
        Entry* source = entry;
        if (column == 0 && entry->left != nullptr)
            source = entry->left;
        else if (column == 1 && entry->right != nullptr)
            source = entry->right;
        if (source->dirty)
        {
            const uint64_t size = source->shadow.size();
            // In-flight storage is swapped for a fresh pool buffer before uploading, so a pending
            // draw keeps its data.
            if (source->storage->IsInFlight())
            {
                pool.Release(source->storage);
                source->storage = pool.Acquire(size, kDataBufferUsageUniform, false);
            }
            source->storage->Upload(0, size, source->shadow.data());
            source->dirty = false;
        }
        if (entry->binding >= 0)
        {
            // A bound entry that was never uploaded still needs a GL store before binding.
            if (!source->storage->IsAllocated())
                source->storage->Allocate(source->storage->GetSize(), nullptr);
            BufferDriver().BindUniformBuffer(entry->binding, source->storage->GetName());
        }
    }
}

void UniformBufferSetGLES::MarkUsed()
{
    for (Entry* entry : m_Entries)
    {
        if (entry->binding >= 0)
            entry->storage->MarkUsed();
        // An aliased buffer is drawn from its eyes' storage.
        if (entry->binding >= 0 && entry->left != nullptr)
            entry->left->storage->MarkUsed();
        if (entry->binding >= 0 && entry->right != nullptr)
            entry->right->storage->MarkUsed();
    }
}

void UniformBufferSetGLES::Clear()
{
    // Reads the pool pointer directly so clearing never creates a pool; without a pool the storage
    // is not returned.
    DataBufferPool* pool = s_DataBufferPool;
    for (Entry* entry : m_Entries)
    {
        if (pool != nullptr)
            pool->Release(entry->storage);
        MIRUX_DELETE(entry, kMemGfxDevice);
    }
    m_Entries.clear();
    m_Keys.clear();
}
