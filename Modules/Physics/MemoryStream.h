// The byte stream cooked meshes pass through: an owning stream the cooker
// writes (it grows by at least 4096 bytes, or twice the write), or a
// read-only stream over bytes that someone else owns.
//
// Sizes are 64-bit and a stream never grows past 4 GiB: a write that would
// is refused (nothing written, 0 returned) with an error.
//
// Threading: one thread at a time.
//
//   MemoryStream stream(kMemTempAlloc);
//   cooking.CookTriangleMesh(desc, stream);
//   TriangleMesh* mesh = physics.CreateTriangleMesh(stream);
#pragma once

#include <cstdint>

#include "Platform/PhysicsWorld/Stream.h"
#include "Runtime/Allocator/MemoryLabels.h"

class MemoryStream : public PhysicsWorld::OutputStream, public PhysicsWorld::InputStream
{
public:
    static constexpr uint64_t kMaxSize = uint64_t(1) << 32;

    // Owning, empty.
    explicit MemoryStream(MemLabelIdentifier label);
    // Read-only over `length` bytes at `data`, from position 0.
    MemoryStream(MemLabelIdentifier label, const void* data, uint64_t length);
    ~MemoryStream() override;
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    uint32_t Write(const void* source, uint32_t count) override;
    uint32_t Read(void* destination, uint32_t count) override;

    bool OwnsBuffer() const { return m_OwnsBuffer; }
    const uint8_t* GetData() const { return m_Buffer; }
    uint64_t GetWrittenLength() const { return m_WrittenLength; }
    uint64_t GetSize() const { return m_Size; }
    uint64_t GetReadPosition() const { return m_ReadPosition; }

private:
    bool m_OwnsBuffer;
    MemLabelIdentifier m_Label;
    uint64_t m_ReadPosition = 0;
    uint64_t m_WrittenLength = 0;
    // Readable bytes of a read-only stream, the capacity of a written one.
    uint64_t m_Size = 0;
    uint8_t* m_Buffer = nullptr;
};
