/*
 * Register fills the next slot of four parallel arrays: the name hash, the getter, the setter and
 * the value type. GenerateBinding turns a curve's attribute name into its CRC-32, and BindValue
 * turns that hash into the slot index. The float calls then use the index stored in the bound
 * curve to reach that slot's accessors.
 */
#include "Runtime/GameCode/GenericPropertyBinding.h"

#include <cstring>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/Format.h"

namespace
{
uint32_t PropertyBindingNameHash(const char* name)
{
    // Hashes every byte of the name as it is, so a change of case or a trailing space gives a
    // different hash.
    return CRC32End(CRC32Update(CRC32Begin(), name, std::strlen(name)));
}
}

bool GenericPropertyBinding::Register(const char* name, const Type* valueType, Getter getter, Setter setter)
{
    if (m_Count >= kMaxProperties)
    {
        ErrorString(FormatString("GenericPropertyBinding: no room for property '%s' (at most %d).", name, int(kMaxProperties)).c_str());
        return false;
    }
    // Names are not checked for repeats: a repeated name takes a new slot, but FindProperty only
    // ever returns the first one.
    m_Hashes[m_Count] = PropertyBindingNameHash(name);
    m_Getters[m_Count] = getter;
    m_Setters[m_Count] = setter;
    m_Types[m_Count] = valueType;
    ++m_Count;
    return true;
}

int32_t GenericPropertyBinding::FindProperty(uint32_t hash) const
{
    for (uint32_t i = 0; i < m_Count; ++i)
        if (m_Hashes[i] == hash)
            return int32_t(i);
    return -1;
}

float GenericPropertyBinding::GetFloatValue(const BoundCurve& bound) const
{
    // The index must come from BindValue; it is used here without a range check.
    return m_Getters[bound.customBindingIndex](bound.targetObject, bound);
}

void GenericPropertyBinding::SetFloatValue(const BoundCurve& bound, float value) const
{
    m_Setters[bound.customBindingIndex](bound.targetObject, bound, value);
}

bool GenericPropertyBinding::GenerateBinding(const char* attribute, bool isObjectReference, GenericBinding& outBinding) const
{
    if (isObjectReference || attribute == nullptr)
        return false;
    const uint32_t hash = PropertyBindingNameHash(attribute);
    if (FindProperty(hash) < 0)
        return false;
    outBinding.attribute = hash;
    return true;
}

const Type* GenericPropertyBinding::BindValue(const GenericBinding& binding, int32_t& outIndex) const
{
    if (binding.isPPtrCurve != 0)
        return nullptr;
    const int32_t index = FindProperty(binding.attribute);
    if (index < 0)
        return nullptr;
    outIndex = index;
    return m_Types[index];
}
