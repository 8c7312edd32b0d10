// What drawing reads of a material: the built property sheet, the shader,
// the keyword set, the render-state key, the override tags and disabled
// passes. Reference counted and copy-on-write: renderers, command buffers
// and batches hold references while they draw, possibly on other threads,
// and the material copies the record before it changes one anybody else
// holds, so a holder sees one consistent snapshot.
//
// Threading: only the main thread creates records and writes into them,
// and only into records whose count is 1. Holders on any thread read and
// release; the release that reaches 0 destroys the record on that thread.
// Flags are relaxed atomics, so a job sees an unbuilt record either before
// or after clean-up marked it.
//
//   UnshareMaterialData(data);            // before every change
//   data->sheet.SetFloat(name, 0, 0.5f);
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Shaders/ShaderKeywordMask.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTagMap.h"
#include "Runtime/Utilities/ThreadSharedObject.h"

class Shader;

class SharedMaterialData : public ThreadSharedObject<SharedMaterialData>
{
public:
    enum Flags : uint32_t
    {
        kFlagBuilt = 1,        // the sheet holds the shader's properties with the material's values
        kFlagInstancing = 2,   // m_EnableInstancingVariants
        kFlagStale = 4,        // the two hashes must be recomputed
    };
    struct OverrideTag
    {
        ShaderTag tag;
        ShaderTag value;
    };

    explicit SharedMaterialData(MemLabelIdentifier label);
    SharedMaterialData(const SharedMaterialData& source);
    virtual ~SharedMaterialData();
    SharedMaterialData& operator=(const SharedMaterialData&) = delete;

    uint32_t GetFlags() const { return m_Flags.load(std::memory_order_relaxed); }
    bool HasFlag(uint32_t flag) const { return (GetFlags() & flag) != 0; }
    void SetFlag(uint32_t flag, bool on)
    {
        if (on)
            m_Flags.fetch_or(flag, std::memory_order_relaxed);
        else
            m_Flags.fetch_and(~flag, std::memory_order_relaxed);
    }

    // 0 when the tag has no override.
    ShaderTag FindOverrideTag(ShaderTag tag) const;
    // The empty value (0) removes the override.
    void SetOverrideTag(ShaderTag tag, ShaderTag value);
    const dynamic_array<OverrideTag>& GetOverrideTags() const { return m_OverrideTags; }
    void ClearOverrideTags() { m_OverrideTags.clear(); }

    Shader* shader = nullptr;
    ShaderPropertySheet sheet;
    ShaderKeywordMask keywords;
    uint32_t shadowCasterHash = 0;
    uint32_t stateKey = 0;
    int32_t owner = 0;
    dynamic_array<ShaderTag> disabledPasses;

private:
    std::atomic<uint32_t> m_Flags { 0 };
    // Sorted by tag (signed), one entry per tag.
    dynamic_array<OverrideTag> m_OverrideTags;
};

// A record the holder may change: the holder's own when nobody else holds
// it, else a fresh copy that replaces the holder's reference.
void UnshareMaterialData(SharedMaterialData*& data);
