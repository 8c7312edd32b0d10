// The worker's reading side of the command stream, shared by the files that
// hold its command handlers: reads with the writer's widths and alignments,
// the data-block forms, and the resolution of the addresses that travel.
// Internal to the worker; included by nobody else.
#pragma once

#include <cstring>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceCommands.h"
#include "Runtime/GfxDevice/GfxDeviceWorker.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

// What a failed fixed-size read yields, so a handler never follows garbage.
const size_t kGfxCommandLargestFixedRecord = 256;
inline const uint8_t kGfxCommandZeros[kGfxCommandLargestFixedRecord] = {};

inline ClientRenderSurface* AsClient(uint64_t address)
{
    return reinterpret_cast<ClientRenderSurface*>(uintptr_t(address));
}

inline RenderSurfaceBase* RealOf(uint64_t address)
{
    ClientRenderSurface* surface = AsClient(address);
    return surface != nullptr ? surface->realSurface : nullptr;
}

inline uint64_t DynamicChunkKey(const DynamicVBOChunkHandle& handle)
{
    return (uint64_t(handle.frame) << 32) | handle.chunkNumber;
}

template<class T>
inline T* PointerOf(uint64_t address)
{
    return reinterpret_cast<T*>(uintptr_t(address));
}

// Reads with the writer's widths and alignments; a read that finds no data
// marks the worker's read error and yields zeros.
class GfxCommandReader
{
public:
    GfxCommandReader(GfxDeviceWorker& worker, ThreadedStreamBuffer& stream) : m_Worker(worker), m_Stream(stream) {}

    const uint8_t* Record(size_t size, size_t alignment = 4)
    {
        const void* at = m_Stream.GetReadDataPointer(size, alignment);
        if (at == nullptr)
        {
            m_Worker.m_ReadError = true;
            return kGfxCommandZeros;
        }
        return static_cast<const uint8_t*>(at);
    }
    // A variable block: null (and a read error) when it is not there.
    const uint8_t* Block(size_t size)
    {
        if (size == 0)
            return kGfxCommandZeros;
        const void* at = m_Stream.GetReadDataPointer(size, 4);
        if (at == nullptr)
            m_Worker.m_ReadError = true;
        return static_cast<const uint8_t*>(at);
    }
    template<class T> T Get()
    {
        T value;
        std::memcpy(&value, Record(sizeof(T)), sizeof(T));
        return value;
    }
    uint64_t Get64()
    {
        uint64_t value;
        std::memcpy(&value, Record(8, 8), 8);
        return value;
    }
    template<class T> T* Pointer() { return PointerOf<T>(Get64()); }
    bool Failed() const { return m_Worker.m_ReadError; }

    // A data block in the form the client chose: by reference, streamed or inline.
    const uint8_t* DataBlock(uint64_t size, bool byReference)
    {
        if (byReference)
        {
            const uint8_t* address = Pointer<const uint8_t>();
            m_Stream.ReadReleaseData();
            return address;
        }
        // Only the ring streams: a list is recorded into a growing buffer,
        // where every block is inline, and replayed as a fixed one.
        if (m_Stream.GetMode() == ThreadedStreamBuffer::kModeThreaded && size > m_Stream.GetCapacity() / 2)
            return Streamed(size);
        m_Stream.ReadReleaseData();
        return Block(size_t(size));
    }
    // Always the chunked form, into the worker's scratch.
    const uint8_t* Streamed(uint64_t size)
    {
        if (size > ThreadedStreamBuffer::kMaxBufferSize)
        {
            m_Worker.m_ReadError = true;
            return nullptr;
        }
        dynamic_array<uint8_t>& scratch = m_Worker.m_Scratch;
        if (scratch.size() < size)
            scratch.resize_uninitialized(size_t(size));
        if (scratch.size() < size)
        {
            m_Worker.m_ReadError = true;
            return nullptr;
        }
        return StreamedInto(scratch.data(), size) ? scratch.data() : nullptr;
    }
    // The chunked form straight into the destination (null: read and dropped).
    bool StreamedInto(uint8_t* destination, uint64_t size)
    {
        const uint32_t announced = Get<uint32_t>();
        if (Failed() || announced != size)
        {
            m_Worker.m_ReadError = true;
            return false;
        }
        size_t remaining = size_t(size);
        while (remaining > 0)
        {
            const size_t piece = remaining < kGfxCmdStreamChunkSize ? remaining : size_t(kGfxCmdStreamChunkSize);
            const uint8_t* chunk = Block(piece);
            if (chunk == nullptr)
                return false;
            if (destination != nullptr)
            {
                std::memcpy(destination, chunk, piece);
                destination += piece;
            }
            remaining -= piece;
            m_Stream.ReadReleaseData();
        }
        return true;
    }
    void Publish() { m_Stream.ReadReleaseData(); }

private:
    GfxDeviceWorker& m_Worker;
    ThreadedStreamBuffer& m_Stream;
};
