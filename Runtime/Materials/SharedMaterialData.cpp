/*
 * Implements the copy-on-write material record. The copy constructor duplicates every field under
 * the source's memory label, building its shared base from that label alone. Override tags are
 * kept in an array sorted by tag and found by binary search, and UnshareMaterialData replaces a
 * shared record with a private copy.
 */
#include "Runtime/Materials/SharedMaterialData.h"

#include <algorithm>

namespace
{
// Orders entries by tag alone, for lower_bound.
bool SharedOverrideTagLess(const SharedMaterialData::OverrideTag& entry, ShaderTag tag)
{
    return entry.tag < tag;
}
}

SharedMaterialData::SharedMaterialData(MemLabelIdentifier label)
    : ThreadSharedObject<SharedMaterialData>(label)
    , sheet(label)
    , disabledPasses(label)
    , m_OverrideTags(label)
{
}

// Flags are copied through GetFlags because the atomic member cannot be copy-constructed.
SharedMaterialData::SharedMaterialData(const SharedMaterialData& source)
    : ThreadSharedObject<SharedMaterialData>(source.GetMemoryLabel())
    , shader(source.shader)
    , sheet(source.GetMemoryLabel(), source.sheet)
    , keywords(source.keywords)
    , shadowCasterHash(source.shadowCasterHash)
    , stateKey(source.stateKey)
    , owner(source.owner)
    , disabledPasses(source.disabledPasses)
    , m_Flags(source.GetFlags())
    , m_OverrideTags(source.m_OverrideTags)
{
}

SharedMaterialData::~SharedMaterialData()
{
}

ShaderTag SharedMaterialData::FindOverrideTag(ShaderTag tag) const
{
    const auto at = std::lower_bound(m_OverrideTags.begin(), m_OverrideTags.end(), tag, &SharedOverrideTagLess);
    return at != m_OverrideTags.end() && at->tag == tag ? at->value : 0;
}

void SharedMaterialData::SetOverrideTag(ShaderTag tag, ShaderTag value)
{
    auto at = std::lower_bound(m_OverrideTags.begin(), m_OverrideTags.end(), tag, &SharedOverrideTagLess);
    const bool present = at != m_OverrideTags.end() && at->tag == tag;
    if (value == 0)
    {
        if (present)
            m_OverrideTags.erase(at);
        return;
    }
    if (present)
    {
        at->value = value;
        return;
    }
    // The index is saved before push_back because push_back may reallocate and invalidate at. The
    // rotate then moves the new last entry into place: tags [2,5,9] with 7 added give index 2,
    // then [2,5,9,7], then [2,5,7,9].
    const size_t index = size_t(at - m_OverrideTags.begin());
    m_OverrideTags.push_back(OverrideTag { tag, value });
    std::rotate(m_OverrideTags.begin() + index, m_OverrideTags.end() - 1, m_OverrideTags.end());
}

void UnshareMaterialData(SharedMaterialData*& data)
{
    // A count of 1 cannot change under us: only the main thread takes new
    // references to a material's own record.
    if (data == nullptr || data->GetRefCount() == 1)
        return;
    // The holder gets a private copy, and Release drops only its reference to the shared record,
    // which the other holders keep.
    SharedMaterialData* copy = MIRUX_NEW(SharedMaterialData, kMemMaterial)(*data);
    data->Release();
    data = copy;
}
