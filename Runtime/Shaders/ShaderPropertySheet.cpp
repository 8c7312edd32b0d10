#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstring>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

namespace
{
const int kSheetElementSizes[kShaderPropKindCount] = { 4, 16, 64, 32, 4 };

const ShaderPropertyTexture kSheetNewTextureEntry = { 0, 0, 1, 0, -1, -1, -1, -1 };
}

ShaderPropertySheet::ShaderPropertySheet(MemLabelIdentifier label)
    : m_Names(label), m_Descriptors(label), m_Values(label), m_Hash(0), m_LayoutHash(0)
{
    std::memset(m_Ranges, 0, sizeof(m_Ranges));
}

ShaderPropertySheet::ShaderPropertySheet(MemLabelIdentifier label, const ShaderPropertySheet& other)
    : ShaderPropertySheet(label)
{
    CopyFrom(other);
}

void ShaderPropertySheet::CopyFrom(const ShaderPropertySheet& other)
{
    if (&other == this)
        return;
    std::memcpy(m_Ranges, other.m_Ranges, sizeof(m_Ranges));
    m_Names.assign(other.m_Names.begin(), other.m_Names.end());
    m_Descriptors.assign(other.m_Descriptors.begin(), other.m_Descriptors.end());
    m_Values.assign(other.m_Values.begin(), other.m_Values.end());
    m_Hash = other.m_Hash;
    m_LayoutHash = other.m_LayoutHash;
}

void ShaderPropertySheet::Clear(bool keepMemory)
{
    std::memset(m_Ranges, 0, sizeof(m_Ranges));
    m_Hash = 0;
    m_LayoutHash = 0;
    if (keepMemory && m_Names.owns_data())
    {
        m_Names.clear();
        m_Descriptors.clear();
        m_Values.clear();
    }
    else
    {
        m_Names.clear_dealloc();
        m_Descriptors.clear_dealloc();
        m_Values.clear_dealloc();
    }
}

void ShaderPropertySheet::ReserveProperties(size_t count)
{
    m_Names.reserve(count);
    m_Descriptors.reserve(count);
}

void ShaderPropertySheet::ReserveValueBytes(size_t bytes)
{
    m_Values.reserve(bytes);
}

int ShaderPropertySheet::GetElementSize(int kind)
{
    return kSheetElementSizes[kind];
}

int ShaderPropertySheet::FindProperty(FastPropertyName name, int kind) const
{
    for (int i = m_Ranges[kind], end = m_Ranges[kind + 1]; i < end; ++i)
        if (m_Names[i] == name.index)
            return i;
    return -1;
}

int ShaderPropertySheet::AddProperty(FastPropertyName name, int kind, int elementCount)
{
    const size_t bytes = size_t(elementCount) * kSheetElementSizes[kind];
    if (m_Values.size() + bytes > kShaderPropOffsetMask + 1u)
    {
        ErrorString("Shader property sheet is full: its values exceed 1,048,575 bytes.");
        return -1;
    }
    const int index = m_Ranges[kind + 1];
    for (int k = kind + 1; k <= kShaderPropKindCount; ++k)
        m_Ranges[k]++;
    const uint32_t descriptor = uint32_t(m_Values.size()) | (uint32_t(elementCount) << kShaderPropCountShift);
    m_Names.insert(m_Names.begin() + index, name.index);
    m_Descriptors.insert(m_Descriptors.begin() + index, descriptor);
    m_Values.resize_uninitialized(m_Values.size() + bytes);
    return index;
}

int ShaderPropertySheet::GetOrAddProperty(FastPropertyName name, int kind, int elementCount, uint32_t flags)
{
    if ((flags & 2u) == 0)
    {
        const int found = FindProperty(name, kind);
        if (found >= 0)
            return found;
    }
    return AddProperty(name, kind, elementCount);
}

bool ShaderPropertySheet::HasProperty(FastPropertyName name) const
{
    for (int32_t n : m_Names)
        if (n == name.index)
            return true;
    return false;
}

void ShaderPropertySheet::SetFloat(FastPropertyName name, uint32_t flags, float value)
{
    const int index = GetOrAddProperty(name, kShaderPropFloat, 1, flags);
    if (index < 0)
        return;
    if (flags & 1u)
        m_Descriptors[index] |= kShaderPropColorFlag;
    std::memcpy(ValueAt(index), &value, sizeof(float));
}

void ShaderPropertySheet::SetVector(FastPropertyName name, const float* value, uint32_t flags)
{
    const int index = GetOrAddProperty(name, kShaderPropVector, 1, flags);
    if (index < 0)
        return;
    if (flags & 1u)
        m_Descriptors[index] |= kShaderPropColorFlag;
    std::memcpy(ValueAt(index), value, 16);
}

void ShaderPropertySheet::SetMatrix(FastPropertyName name, const float* value, uint32_t flags)
{
    const int index = GetOrAddProperty(name, kShaderPropMatrix, 1, flags);
    if (index >= 0)
        std::memcpy(ValueAt(index), value, 64);
}

void ShaderPropertySheet::SetComputeBuffer(FastPropertyName name, int32_t bufferID, uint32_t flags)
{
    const int index = GetOrAddProperty(name, kShaderPropBuffer, 1, flags);
    if (index >= 0)
        std::memcpy(ValueAt(index), &bufferID, sizeof(bufferID));
}

int ShaderPropertySheet::SetArrayProperty(FastPropertyName name, int kind, const void* source, int count)
{
    if (count <= 0)
        return -1;
    if (count > int(kShaderPropMaxArraySize))
    {
        WarningString(FormatString("Property (%s) exceeds maximum allowed array size (%d). Cap to (%d).", name.GetName(), count, int(kShaderPropMaxArraySize)).c_str());
        count = kShaderPropMaxArraySize;
    }
    int index = FindProperty(name, kind);
    if (index < 0)
        index = AddProperty(name, kind, count);
    if (index < 0)
        return -1;
    const int existing = GetElementCountAt(index);
    if (existing < count)
    {
        WarningString(FormatString("Property (%s) exceeds previous array size (%d vs %d). Cap to previous size.", name.GetName(), count, existing).c_str());
        count = existing;
    }
    const size_t bytes = size_t(count) * kSheetElementSizes[kind];
    if (source != nullptr)
        std::memcpy(ValueAt(index), source, bytes);
    else
        std::memset(ValueAt(index), 0, bytes);
    return index;
}

void ShaderPropertySheet::SetTextureById(FastPropertyName name, uint32_t textureID, int dimension, int bindingValue)
{
    int index = FindProperty(name, kShaderPropTexture);
    if (index < 0)
    {
        index = AddProperty(name, kShaderPropTexture, 1);
        if (index < 0)
            return;
        std::memcpy(ValueAt(index), &kSheetNewTextureEntry, sizeof(kSheetNewTextureEntry));
    }
    ShaderPropertyTexture entry;
    std::memcpy(&entry, ValueAt(index), sizeof(entry));
    entry.textureID = textureID;
    entry.dimension = dimension;
    entry.bindingValue = bindingValue;
    std::memcpy(ValueAt(index), &entry, sizeof(entry));
}

int ShaderPropertySheet::FindTextureOffset(FastPropertyName name) const
{
    const int index = FindProperty(name, kShaderPropTexture);
    return index < 0 ? -1 : GetValueOffsetAt(index);
}

float ShaderPropertySheet::GetFloatAt(int index) const
{
    float value;
    std::memcpy(&value, m_Values.data() + GetValueOffsetAt(index), sizeof(value));
    return value;
}

const ShaderPropertyTexture& ShaderPropertySheet::GetTextureAt(int index) const
{
    // Texture entries are 32-byte records at offsets that are multiples of 4.
    return *reinterpret_cast<const ShaderPropertyTexture*>(m_Values.data() + GetValueOffsetAt(index));
}

size_t ShaderPropertySheet::GetFlattenedSize() const
{
    return m_Values.size() + 8 * size_t(GetPropertyCount()) + 32;
}

void ShaderPropertySheet::FlattenTo(uint8_t* block) const
{
    const size_t count = size_t(GetPropertyCount());
    std::memcpy(block, m_Ranges, sizeof(m_Ranges));
    block += sizeof(m_Ranges);
    std::memcpy(block, m_Names.data(), 4 * count);
    block += 4 * count;
    std::memcpy(block, m_Descriptors.data(), 4 * count);
    block += 4 * count;
    std::memcpy(block, m_Values.data(), m_Values.size());
    block += m_Values.size();
    std::memcpy(block, &m_Hash, 4);
    std::memcpy(block + 4, &m_LayoutHash, 4);
}

bool ShaderPropertySheet::ViewFlattened(const uint8_t* block, size_t blockSize)
{
    int32_t ranges[kShaderPropKindCount + 1];
    if (block == nullptr || blockSize < 32)
        return false;
    std::memcpy(ranges, block, sizeof(ranges));
    for (int k = 0; k < kShaderPropKindCount; ++k)
        if (ranges[k] < 0 || ranges[k] > ranges[k + 1])
            return false;
    const size_t count = size_t(ranges[kShaderPropKindCount]);
    if (ranges[0] != 0 || 8 * count + 32 > blockSize)
        return false;
    const size_t valueBytes = blockSize - 8 * count - 32;

    // The arrays stand on the block; it is never written through them.
    uint8_t* base = const_cast<uint8_t*>(block) + sizeof(ranges);
    m_Names.clear_dealloc();
    m_Descriptors.clear_dealloc();
    m_Values.clear_dealloc();
    std::memcpy(m_Ranges, ranges, sizeof(ranges));
    m_Names.assign_external(reinterpret_cast<int32_t*>(base), reinterpret_cast<int32_t*>(base) + count);
    base += 4 * count;
    m_Descriptors.assign_external(reinterpret_cast<uint32_t*>(base), reinterpret_cast<uint32_t*>(base) + count);
    base += 4 * count;
    m_Values.assign_external(base, base + valueBytes);
    base += valueBytes;
    std::memcpy(&m_Hash, base, 4);
    std::memcpy(&m_LayoutHash, base + 4, 4);
    return true;
}
