// The device-level object behind every vertex, index and compute buffer.
// Each device derives its own buffer class; callers hold the GfxBuffer
// pointer the device's CreateBuffer returns and hand it back to the device.
// A live buffer sits in its device's intrusive list (the two links below).
#pragma once

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

// Two links of an intrusive doubly linked list; unlinked when both are null.
struct GfxListNode
{
    GfxListNode* prev = nullptr;
    GfxListNode* next = nullptr;

    bool IsInList() const { return next != nullptr; }
    void RemoveFromList()
    {
        if (next == nullptr)
            return;
        prev->next = next;
        next->prev = prev;
        prev = nullptr;
        next = nullptr;
    }
    void InsertAfter(GfxListNode& position)
    {
        prev = &position;
        next = position.next;
        position.next->prev = this;
        position.next = this;
    }
};

class GfxBuffer : public GfxListNode
{
public:
    explicit GfxBuffer(const GfxBufferDesc& desc) : m_Desc(desc) {}
    virtual ~GfxBuffer() {}

    const GfxBufferDesc& GetDesc() const { return m_Desc; }
    uint64_t GetBufferSize() const { return m_Desc.size; }
    uint32_t GetTarget() const { return m_Desc.target; }
    uint32_t GetUsage() const { return m_Desc.usage; }

protected:
    GfxBufferDesc m_Desc;
};
