/*
 * Implements the property sheet's storage. Each property has a name and a descriptor word, grouped
 * into per-kind index ranges, and all values are appended to one byte buffer. Every setter goes
 * through FindProperty and AddProperty, so adding a property shifts the indices of all properties
 * of later kinds while value offsets stay fixed; texture code therefore looks texture indices up
 * again after creating companion vectors. Colour-flagged floats and vectors are converted to
 * linear on write and back to gamma on read when SheetRendersLinear holds. ComputeHash chains
 * hashes over names, descriptors and values, and FlattenTo and ViewFlattened move the same arrays
 * as one block, while DynamicPropertySheet appends values first and merges their entries in
 * CommitPendingSheetEntries.
 */
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cmath>
#include <cstring>
#include <xxhash.h>

#include "Runtime/GameManagers/PlayerSettings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/TexEnvBinding.h"
#include "Runtime/Textures/MipMap.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Utilities/Format.h"

namespace
{
// Bytes per element, indexed by ShaderPropertyKind: float 4, vector 16, matrix 64, texture entry
// 32 (sizeof ShaderPropertyTexture), buffer identifier 4.
const int kSheetElementSizes[kShaderPropKindCount] = { 4, 16, 64, 32, 4 };

// Field order follows ShaderPropertyTexture: no texture, dimension 0, expectedDimension 1 (any),
// binding 0, no default texture, and all three companion indices at -1 so CompanionVector creates
// them on first need.
const ShaderPropertyTexture kSheetNewTextureEntry = { 0, 0, 1, 0, -1, -1, -1, -1 };
const uint32_t kSheetHashSeed = 0x8F37154Bu;
const char* const kSheetCompanionSuffixes[3] = { "_ST", "_TexelSize", "_HDR" };
const float kSheetDefaultScaleOffset[4] = { 1, 1, 0, 0 };
const float kSheetDefaultTexelSize[4] = { 1, 1, 1, 1 };
const float kSheetDefaultHDR[4] = { 1, 1, 0, 0 };

float SheetGammaToLinear(float x)
{
    if (x <= 0.04045f)
        return x / 12.92f;
    if (x < 1.0f)
        return std::pow((x + 0.055f) / 1.055f, 2.4f);
    if (x == 1.0f)
        return 1.0f;
    return std::pow(x, 2.2f);
}

// Inverse of SheetGammaToLinear: 0.41666667 is 1/2.4 and 0.45454547 is 1/2.2, and negative inputs
// clamp to 0. Reading back the 0.214 stored for 0.5 gives about 0.5 again.
float SheetLinearToGamma(float x)
{
    if (x <= 0.0f)
        return 0.0f;
    if (x <= 0.0031308f)
        return x * 12.92f;
    if (x < 1.0f)
        return 1.055f * std::pow(x, 0.41666667f) - 0.055f;
    if (x == 1.0f)
        return 1.0f;
    return std::pow(x, 0.45454547f);
}

bool SheetRendersLinear()
{
    return GetActiveColorSpace() == 1;
}

// An explicitly given companion name wins; otherwise the texture's name gets the suffix, so a
// texture named "_MainTex" yields "_MainTex_ST", "_MainTex_TexelSize" or "_MainTex_HDR". The
// companion enum value indexes both arrays, so its order must match kSheetCompanionSuffixes.
FastPropertyName CompanionName(const TexturePropertyName& name, ShaderPropertyCompanion companion)
{
    const FastPropertyName given[3] = { name.scaleOffsetName, name.texelSizeName, name.hdrName };
    if (given[companion].IsValid())
        return given[companion];
    core::string text(name.name.GetName());
    text += kSheetCompanionSuffixes[companion];
    FastPropertyName result;
    result.Init(text.c_str());
    return result;
}
}

ShaderPropertySheet::ShaderPropertySheet(MemLabelIdentifier label)
    : ThreadSharedObject<ShaderPropertySheet>(label), m_Names(label), m_Descriptors(label), m_Values(label), m_Hash(0), m_LayoutHash(0)
{
    // All range bounds start at 0, so every kind's range is empty and GetPropertyCount returns 0.
    std::memset(m_Ranges, 0, sizeof(m_Ranges));
}

ShaderPropertySheet::ShaderPropertySheet(MemLabelIdentifier label, const ShaderPropertySheet& other)
    : ShaderPropertySheet(label)
{
    CopyFrom(other);
}

ShaderPropertySheet::~ShaderPropertySheet()
{
}

void ShaderPropertySheet::CopyFrom(const ShaderPropertySheet& other)
{
    // Self-copy is skipped because assign from the object's own arrays would read storage it is
    // replacing.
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
    // Memory is kept only when m_Names reports owning its data; otherwise all three arrays are
    // deallocated, which also drops arrays that were set up by ViewFlattened.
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
    // Linear scan of the kind's range only, so the same name may exist under different kinds; the
    // first match wins when a name was added twice with flag bit 1.
    for (int i = m_Ranges[kind], end = m_Ranges[kind + 1]; i < end; ++i)
        if (m_Names[i] == name.index)
            return i;
    return -1;
}

int ShaderPropertySheet::AddProperty(FastPropertyName name, int kind, int elementCount)
{
    // Arrays take elementCount times the element size; a 3-element vector array needs 48 bytes.
    const size_t bytes = size_t(elementCount) * kSheetElementSizes[kind];
    // The 20-bit offset field can address bytes 0..0xFFFFF, so the buffer may not grow past
    // 0x100000 bytes; on overflow nothing is added and -1 is returned.
    if (m_Values.size() + bytes > kShaderPropOffsetMask + 1u)
    {
        ErrorString("Shader property sheet is full: its values exceed 1,048,575 bytes.");
        return -1;
    }
    // The new property goes at the end of its kind's range and every later bound moves up by one.
    // With ranges {0,2,5,5,6,6}, adding a vector gives index 5 and ranges {0,2,6,6,7,7}, so the
    // texture formerly at 5 is now at 6.
    const int index = m_Ranges[kind + 1];
    for (int k = kind + 1; k <= kShaderPropKindCount; ++k)
        m_Ranges[k]++;
    // The value goes to the end of the buffer regardless of kind, so value offsets follow addition
    // order rather than index order. Offset 48 with 3 elements gives 48 | (3 << 20) = 0x300030;
    // colour and companion flags start cleared.
    const uint32_t descriptor = uint32_t(m_Values.size()) | (uint32_t(elementCount) << kShaderPropCountShift);
    m_Names.insert(m_Names.begin() + index, name.index);
    m_Descriptors.insert(m_Descriptors.begin() + index, descriptor);
    // Bytes are left uninitialized; each caller writes the value right after adding.
    m_Values.resize_uninitialized(m_Values.size() + bytes);
    return index;
}

int ShaderPropertySheet::GetOrAddProperty(FastPropertyName name, int kind, int elementCount, uint32_t flags)
{
    // Flag bit 1 (value 2) skips the search, so a second property of the same name and kind is
    // appended.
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
    // The colour flag is sticky: once set it stays, and later writes without flag bit 0 are still
    // converted.
    if (flags & 1u)
        m_Descriptors[index] |= kShaderPropColorFlag;
    // The value is stored linear, so with linear rendering SetFloat(name, 1, 0.5f) stores about
    // 0.214 while GetFloatAt returns about 0.5.
    if ((m_Descriptors[index] & kShaderPropColorFlag) != 0 && SheetRendersLinear())
        value = SheetGammaToLinear(value);
    std::memcpy(ValueAt(index), &value, sizeof(float));
}

void ShaderPropertySheet::SetVector(FastPropertyName name, const float* value, uint32_t flags)
{
    const int index = GetOrAddProperty(name, kShaderPropVector, 1, flags);
    if (index < 0)
        return;
    if (flags & 1u)
        m_Descriptors[index] |= kShaderPropColorFlag;
    WriteVector(index, value);
}

void ShaderPropertySheet::WriteVector(int index, const float* value)
{
    // Copied to a local so the caller's array is not changed by the conversion.
    float stored[4] = { value[0], value[1], value[2], value[3] };
    if ((m_Descriptors[index] & kShaderPropColorFlag) != 0 && SheetRendersLinear())
        for (int i = 0; i < 3; ++i)   // alpha is never converted
            stored[i] = SheetGammaToLinear(stored[i]);
    std::memcpy(ValueAt(index), stored, 16);
}

void ShaderPropertySheet::SetVectorComponent(FastPropertyName name, int component, const float* defaultValue, uint32_t flags, float value)
{
    if (component < 0 || component > 3)
        return;
    // Flag bit 2 forces a new property here too, as in GetOrAddProperty.
    int index = (flags & 2u) != 0 ? -1 : FindProperty(name, kShaderPropVector);
    float current[4];
    if (index < 0)
    {
        index = AddProperty(name, kShaderPropVector, 1);
        if (index < 0)
            return;
        if (flags & 1u)
            m_Descriptors[index] |= kShaderPropColorFlag;
        WriteVector(index, defaultValue);
    }
    else if (flags & 1u)
    {
        m_Descriptors[index] |= kShaderPropColorFlag;
    }
    // The stored vector is read back through GetVectorValue, which turns colour values back into
    // gamma, so the merged vector is converted again exactly once by WriteVector.
    GetVectorValue(index, current);
    current[component] = value;
    WriteVector(index, current);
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

int ShaderPropertySheet::SetArrayPropertyCapped(FastPropertyName name, int kind, int count)
{
    if (count <= 0)
        return -1;
    // Values above 1023 do not fit the 10-bit count field of the descriptor, hence the cap.
    if (count > int(kShaderPropMaxArraySize))
    {
        WarningString(FormatString("Property (%s) exceeds maximum allowed array size (%d). Cap to (%d).", name.GetName(), count, int(kShaderPropMaxArraySize)).c_str());
        count = kShaderPropMaxArraySize;
    }
    const int index = FindProperty(name, kind);
    return index >= 0 ? index : AddProperty(name, kind, count);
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
    // An existing array keeps its size; writing 8 vectors into a 4-element array copies only 4 ×
    // 16 = 64 bytes, and a new array has exactly count elements.
    const int existing = GetElementCountAt(index);
    if (existing < count)
    {
        WarningString(FormatString("Property (%s) exceeds previous array size (%d vs %d). Cap to previous size.", name.GetName(), count, existing).c_str());
        count = existing;
    }
    const size_t bytes = size_t(count) * kSheetElementSizes[kind];
    // Without a source the elements are zeroed, so callers can reset an array by passing nullptr.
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
        // A new entry gets the default record before binding, so companion indices start at -1
        // here and no companion vectors are made.
        std::memcpy(ValueAt(index), &kSheetNewTextureEntry, sizeof(kSheetNewTextureEntry));
    }
    // TexEnvBinding::SetTexture receives the entry in place and fills its texture fields for this
    // name.
    TexEnvBinding::SetTexture(*TextureAt(index), textureID, dimension, bindingValue, name);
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
    // Matches the conversion done in SetFloat, so a colour property reads back in the space it was
    // given in.
    if ((m_Descriptors[index] & kShaderPropColorFlag) != 0 && SheetRendersLinear())
        value = SheetLinearToGamma(value);
    return value;
}

void ShaderPropertySheet::GetVectorValue(int index, float out[4]) const
{
    std::memcpy(out, m_Values.data() + GetValueOffsetAt(index), 16);
    if ((m_Descriptors[index] & kShaderPropColorFlag) != 0 && SheetRendersLinear())
        for (int i = 0; i < 3; ++i)
            out[i] = SheetLinearToGamma(out[i]);
}

int ShaderPropertySheet::FindVectorOffset(FastPropertyName name) const
{
    const int index = FindProperty(name, kShaderPropVector);
    return index < 0 ? -1 : GetValueOffsetAt(index);
}

void ShaderPropertySheet::CopyVectorFrom(FastPropertyName name, const ShaderPropertySheet& source, int sourceIndex)
{
    const int index = GetOrAddProperty(name, kShaderPropVector, 1, 0);
    if (index < 0)
        return;
    // Only the colour and companion bits carry over; the destination keeps its own offset and
    // count, and the 16 bytes are copied as stored, with no colour conversion.
    const uint32_t flags = source.m_Descriptors[sourceIndex] & (kShaderPropColorFlag | kShaderPropCompanionFlag);
    m_Descriptors[index] |= flags;
    std::memcpy(ValueAt(index), source.m_Values.data() + source.GetValueOffsetAt(sourceIndex), 16);
}

int ShaderPropertySheet::FindOrAddTexture(const TexturePropertyName& name)
{
    const int offset = FindTextureOffset(name.name);
    // Both paths return a value offset, not an index, because an index can shift when companions
    // are added.
    return offset >= 0 ? offset : AddTextureProperty(name);
}

int ShaderPropertySheet::AddTextureProperty(const TexturePropertyName& name, int expectedDimension, FastPropertyName defaultTexture)
{
    const int index = AddProperty(name.name, kShaderPropTexture, 1);
    if (index < 0)
        return -1;
    // Starts from the default record so all companion slots are -1 and CompanionVector creates
    // each one.
    ShaderPropertyTexture entry = kSheetNewTextureEntry;
    entry.expectedDimension = expectedDimension;
    entry.defaultTextureName = defaultTexture.index;
    std::memcpy(ValueAt(index), &entry, sizeof(entry));
    const int offset = GetValueOffsetAt(index);
    // Companions are appended to the vector range, which lies below the
    // textures: the entry's index moves, its value offset does not.
    std::memcpy(CompanionVector(index, name, kShaderCompanionScaleOffset), kSheetDefaultScaleOffset, 16);
    // Each companion call may append a vector and shift texture indices, so the texture is looked
    // up again by name before each later call.
    std::memcpy(CompanionVector(FindProperty(name.name, kShaderPropTexture), name, kShaderCompanionTexelSize), kSheetDefaultTexelSize, 16);
    // Decode values for usage mode 0 and no linear conversion are the default written to the new
    // "_HDR" vector.
    const Vector4f hdr = GetTextureDecodeValues(0, false);
    std::memcpy(CompanionVector(FindProperty(name.name, kShaderPropTexture), name, kShaderCompanionHDR), &hdr, 16);
    return offset;
}

float* ShaderPropertySheet::CompanionVector(int textureIndex, const TexturePropertyName& name, ShaderPropertyCompanion companion)
{
    // Only the value offset survives adding the vector (indices above the
    // vector range move up by one).
    const int entryOffset = GetValueOffsetAt(textureIndex);
    ShaderPropertyTexture* entry = reinterpret_cast<ShaderPropertyTexture*>(m_Values.data() + entryOffset);
    int32_t* slots[3] = { &entry->scaleOffsetIndex, &entry->texelSizeIndex, &entry->hdrIndex };
    // A slot below zero means this companion has never been linked for this entry; an existing
    // vector of that name is reused and only linked.
    if (*slots[companion] < 0)
    {
        const FastPropertyName vectorName = CompanionName(name, companion);
        int vector = FindProperty(vectorName, kShaderPropVector);
        if (vector < 0)
        {
            vector = AddProperty(vectorName, kShaderPropVector, 1);
            if (vector < 0)
                return nullptr;
            // A newly made companion starts zeroed; callers then write its real value through the
            // returned pointer.
            std::memset(ValueAt(vector), 0, 16);
        }
        // The companion flag marks the vector as belonging to a texture; CopyVectorFrom carries it
        // to other sheets.
        m_Descriptors[vector] |= kShaderPropCompanionFlag;
        // AddProperty may reallocate m_Values, so the entry pointer and slot pointers are taken
        // again from the saved offset.
        entry = reinterpret_cast<ShaderPropertyTexture*>(m_Values.data() + entryOffset);
        // The slot stores the position relative to the start of the vector range. With vectors
        // starting at 2 and the companion at 6 it stores 4, which stays right when floats are
        // added before the range, because those only move the bound.
        int32_t* again[3] = { &entry->scaleOffsetIndex, &entry->texelSizeIndex, &entry->hdrIndex };
        *again[companion] = vector - m_Ranges[kShaderPropVector];
        return reinterpret_cast<float*>(ValueAt(vector));
    }
    // Converts the stored relative position back to a sheet index through the current vector range
    // start.
    return reinterpret_cast<float*>(ValueAt(m_Ranges[kShaderPropVector] + *slots[companion]));
}

int ShaderPropertySheet::GetCompanionVectorOffset(int textureIndex, ShaderPropertyCompanion companion) const
{
    const ShaderPropertyTexture& entry = GetTextureAt(textureIndex);
    const int32_t relative[3] = { entry.scaleOffsetIndex, entry.texelSizeIndex, entry.hdrIndex };
    // Unlike CompanionVector this never creates the vector, so it can run on a const sheet.
    if (relative[companion] < 0)
        return -1;
    return GetValueOffsetAt(m_Ranges[kShaderPropVector] + relative[companion]);
}

void ShaderPropertySheet::BindTexture(int textureIndex, const TexturePropertyName& name, const Texture* texture, bool fromDataAccessors)
{
    // A texture that cannot be bound is handled like no texture: the entry is unbound and
    // companions reset.
    if (texture != nullptr && texture->IsNotBindable())
        texture = nullptr;
    const int entryOffset = GetValueOffsetAt(textureIndex);
    // Defaults written when no texture is bound, matching kSheetDefaultTexelSize and
    // kSheetDefaultHDR.
    float texel[4] = { 1, 1, 1, 1 };
    float hdr[4] = { 1, 1, 0, 0 };
    if (texture != nullptr)
    {
        TexEnvBinding::SetTexture(*TextureAt(textureIndex), texture->GetTextureID(), texture->GetDimension(), texture->GetBindingValue(), name.name);
        // The texel vector stores texel sizes in x and y and the pixel size in z and w. A 256 ×
        // 128 texture whose texel sizes are 1/256 and 1/128 gives {0.0039, 0.0078, 256, 128}.
        const int width = fromDataAccessors ? texture->GetDataWidth() : texture->GetGLWidth();
        const int height = fromDataAccessors ? texture->GetDataHeight() : texture->GetGLHeight();
        texel[0] = texture->GetTexelSizeX();
        texel[1] = texture->GetTexelSizeY();
        texel[2] = float(width);
        texel[3] = float(height);
        const Vector4f decode = GetTextureDecodeValues(texture->GetUsageMode(), SheetRendersLinear() && texture->GetStoredColorSpace() != 0);
        std::memcpy(hdr, &decode, sizeof(hdr));
    }
    else
    {
        TexEnvBinding::SetTexture(*TextureAt(textureIndex), 0, 0, 0, name.name);
    }
    float* texelVector = CompanionVector(textureIndex, name, kShaderCompanionTexelSize);
    if (texelVector != nullptr)
        std::memcpy(texelVector, texel, 16);
    // Creating the "_TexelSize" vector may have shifted the texture's index, so it is looked up
    // again through its unchanged value offset before the "_HDR" companion is handled.
    const int index = FindTextureIndexByOffset(entryOffset);
    float* hdrVector = CompanionVector(index, name, kShaderCompanionHDR);
    if (hdrVector != nullptr)
        std::memcpy(hdrVector, hdr, 16);
}

int ShaderPropertySheet::FindTextureIndexByOffset(int valueOffset) const
{
    for (int i = m_Ranges[kShaderPropTexture], end = m_Ranges[kShaderPropTexture + 1]; i < end; ++i)
        if (GetValueOffsetAt(i) == valueOffset)
            return i;
    return -1;
}

void ShaderPropertySheet::SetTextureWithDefault(const TexturePropertyName& name, const Texture* texture)
{
    FindOrAddTexture(name);
    // FindOrAddTexture returns an offset, so the index is looked up by name afterwards.
    BindTexture(FindProperty(name.name, kShaderPropTexture), name, texture, false);
}

void ShaderPropertySheet::SetTextureWithScaleOffset(const TexturePropertyName& name, const Texture* texture, const float scale[2], const float offset[2])
{
    SetTextureWithDefault(name, texture);
    SetScaleOffset(name, scale, offset);
}

void ShaderPropertySheet::SetTextureDataWithScaleOffset(const TexturePropertyName& name, const Texture* texture, const float scale[2], const float offset[2])
{
    // Same as SetTextureWithDefault but sizes come from the data accessors, chosen by
    // fromDataAccessors in BindTexture.
    FindOrAddTexture(name);
    BindTexture(FindProperty(name.name, kShaderPropTexture), name, texture, true);
    SetScaleOffset(name, scale, offset);
}

void ShaderPropertySheet::SetTextureFromBindingInfo(const TexturePropertyName& name, const TextureBindingInfo* info)
{
    FindOrAddTexture(name);
    int index = FindProperty(name.name, kShaderPropTexture);
    if (info == nullptr)
    {
        BindTexture(index, name, nullptr, false);
        return;
    }
    TexEnvBinding::SetTexture(*TextureAt(index), info->textureID, info->dimension, info->bindingValue, name.name);
    float* texel = CompanionVector(index, name, kShaderCompanionTexelSize);
    if (texel != nullptr)
        std::memcpy(texel, info->texelSize, 16);
    // Looked up again by name because creating the texel companion may have moved the texture
    // entry's index.
    index = FindProperty(name.name, kShaderPropTexture);
    float* hdr = CompanionVector(index, name, kShaderCompanionHDR);
    if (hdr != nullptr)
        std::memcpy(hdr, info->hdrDecode, 16);
}

void ShaderPropertySheet::SetTextureIdWithSize(const TexturePropertyName& name, uint32_t textureID, int width, int height, float texelWidth, float texelHeight)
{
    FindOrAddTexture(name);
    int index = FindProperty(name.name, kShaderPropTexture);
    // The dimension is set only for a non-zero identifier; zero unbinds, and then the texel vector
    // gets the {1,1,1,1} defaults instead of the given sizes.
    TexEnvBinding::SetTexture(*TextureAt(index), textureID, textureID != 0 ? 2 : 0, 0, name.name);
    const float texelValue[4] = { texelWidth, texelHeight, float(width), float(height) };
    float* texel = CompanionVector(index, name, kShaderCompanionTexelSize);
    if (texel != nullptr)
        std::memcpy(texel, textureID != 0 ? texelValue : kSheetDefaultTexelSize, 16);
    index = FindProperty(name.name, kShaderPropTexture);
    float* hdr = CompanionVector(index, name, kShaderCompanionHDR);
    if (hdr != nullptr)
        std::memcpy(hdr, kSheetDefaultHDR, 16);
}

void ShaderPropertySheet::SetScaleOffset(const TexturePropertyName& name, const float scale[2], const float offset[2])
{
    FindOrAddTexture(name);
    float* vector = CompanionVector(FindProperty(name.name, kShaderPropTexture), name, kShaderCompanionScaleOffset);
    if (vector == nullptr)
        return;
    // Values within 1e-6 of the identity are stored exactly, so sheets that
    // differ by rounding noise hash alike.
    const bool unitScale = std::fabs(scale[0] - 1.0f) <= 1e-6f && std::fabs(scale[1] - 1.0f) <= 1e-6f;
    const bool zeroOffset = std::fabs(offset[0]) <= 1e-6f && std::fabs(offset[1]) <= 1e-6f;
    const float value[4] = { unitScale ? 1.0f : scale[0], unitScale ? 1.0f : scale[1], zeroOffset ? 0.0f : offset[0], zeroOffset ? 0.0f : offset[1] };
    std::memcpy(vector, value, 16);
}

void ShaderPropertySheet::SetScaleOffsetComponent(const TexturePropertyName& name, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    // Starts from identity scale and zero offset when neither the texture nor its "_ST" companion
    // exists yet.
    float current[4] = { 1, 1, 0, 0 };
    const int index = FindProperty(name.name, kShaderPropTexture);
    if (index >= 0)
    {
        const int offset = GetCompanionVectorOffset(index, kShaderCompanionScaleOffset);
        // The raw 16 bytes are read without colour conversion, because companion vectors are
        // written raw as well.
        if (offset >= 0)
            std::memcpy(current, m_Values.data() + offset, 16);
    }
    // The other three components keep their stored values; SetScaleOffset then applies the 1e-6
    // snapping to the whole vector and creates the texture and companion if needed.
    current[component] = value;
    SetScaleOffset(name, current, current + 2);
}

void ShaderPropertySheet::SetTextureRecord(FastPropertyName name, const ShaderPropertyTexture& record)
{
    int index = FindProperty(name, kShaderPropTexture);
    if (index < 0)
        index = AddProperty(name, kShaderPropTexture, 1);
    if (index >= 0)
        std::memcpy(ValueAt(index), &record, sizeof(record));
}

void ShaderPropertySheet::CopyTexturePropertyFrom(const TexturePropertyName& name, const ShaderPropertySheet& source)
{
    const int sourceIndex = source.FindProperty(name.name, kShaderPropTexture);
    if (sourceIndex < 0)
        return;
    // Copied by value before this sheet changes, so the record does not depend on pointers into
    // either sheet's buffer.
    const ShaderPropertyTexture from = source.GetTextureAt(sourceIndex);
    FindOrAddTexture(name);
    int index = FindProperty(name.name, kShaderPropTexture);
    ShaderPropertyTexture* entry = TextureAt(index);
    entry->textureID = from.textureID;
    entry->dimension = from.dimension;
    entry->expectedDimension = from.expectedDimension;
    entry->bindingValue = from.bindingValue;
    entry->defaultTextureName = from.defaultTextureName;
    // Relinked by name on the next write: the two sheets' vector ranges differ.
    entry->scaleOffsetIndex = -1;
    entry->texelSizeIndex = -1;
    entry->hdrIndex = -1;
    const int32_t relative[3] = { from.scaleOffsetIndex, from.texelSizeIndex, from.hdrIndex };
    for (int c = 0; c < 3; ++c)
    {
        if (relative[c] < 0)
            continue;
        // The source's relative slot is turned into its absolute index, and the vector is copied
        // under its own name, so it keeps the same name in this sheet.
        const int sourceVector = source.m_Ranges[kShaderPropVector] + relative[c];
        CopyVectorFrom(source.GetName(sourceVector), source, sourceVector);
    }
}

void ShaderPropertySheet::ClearTextureId(uint32_t textureID)
{
    // Only the identifier is cleared; dimension, binding and companions stay as they are.
    for (int i = m_Ranges[kShaderPropTexture], end = m_Ranges[kShaderPropTexture + 1]; i < end; ++i)
        if (TextureAt(i)->textureID == textureID)
            TextureAt(i)->textureID = 0;
}

void ShaderPropertySheet::ComputeHash()
{
    const size_t count = size_t(GetPropertyCount());
    if (count == 0)
    {
        m_Hash = 0;
        m_LayoutHash = 0;
        return;
    }
    // Chained hashes: names are hashed first, that result seeds the descriptor hash, which gives
    // the layout hash, and that seeds the value hash. Two sheets with the same layout but
    // different values share m_LayoutHash but not m_Hash.
    const uint32_t names = XXH32(m_Names.data(), 4 * count, kSheetHashSeed);
    m_LayoutHash = XXH32(m_Descriptors.data(), 4 * count, names);
    m_Hash = XXH32(m_Values.data(), m_Values.size(), m_LayoutHash);
}

const ShaderPropertyTexture& ShaderPropertySheet::GetTextureAt(int index) const
{
    // Texture entries are 32-byte records at offsets that are multiples of 4.
    return *reinterpret_cast<const ShaderPropertyTexture*>(m_Values.data() + GetValueOffsetAt(index));
}

size_t ShaderPropertySheet::GetFlattenedSize() const
{
    // Block size is values plus 4 bytes per name and per descriptor, plus 24 bytes of ranges and 8
    // of hashes. Three properties with 40 value bytes take 40 + 24 + 32 = 96 bytes.
    return m_Values.size() + 8 * size_t(GetPropertyCount()) + 32;
}

void ShaderPropertySheet::FlattenTo(uint8_t* block) const
{
    const size_t count = size_t(GetPropertyCount());
    // Block layout, in order: six range bounds, names, descriptors, values, then m_Hash and
    // m_LayoutHash; ViewFlattened reads it back in the same order.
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
    // 32 bytes is the smallest block: the 24-byte range bounds plus the 8 hash bytes.
    if (block == nullptr || blockSize < 32)
        return false;
    std::memcpy(ranges, block, sizeof(ranges));
    for (int k = 0; k < kShaderPropKindCount; ++k)
        if (ranges[k] < 0 || ranges[k] > ranges[k + 1])
            return false;
    const size_t count = size_t(ranges[kShaderPropKindCount]);
    // Ranges must start at 0 and not decrease, and names and descriptors must fit. The rest of the
    // block is values: a 96-byte block with 3 properties gives 96 − 24 − 32 = 40 value bytes.
    if (ranges[0] != 0 || 8 * count + 32 > blockSize)
        return false;
    const size_t valueBytes = blockSize - 8 * count - 32;

    // The arrays stand on the block; it is never written through them.
    uint8_t* base = const_cast<uint8_t*>(block) + sizeof(ranges);
    // Owned storage is released before the arrays are pointed at the block; after this, Clear
    // deallocates rather than keeping memory.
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

void DynamicPropertySheet::AddPendingValue(FastPropertyName name, int kind, const void* value)
{
    // Only kinds 0 to 3 are accepted; buffer values and out-of-range kinds are ignored.
    if (kind < kShaderPropFloat || kind > kShaderPropTexture)
        return;
    const size_t bytes = size_t(kSheetElementSizes[kind]);
    // Same 20-bit offset limit as AddProperty, since the pending offset becomes a descriptor's
    // offset field on commit.
    if (m_Values.size() + bytes > kShaderPropOffsetMask + 1u)
    {
        ErrorString("Shader property sheet is full: its values exceed 1,048,575 bytes.");
        return;
    }
    const uint32_t offset = uint32_t(m_Values.size());
    m_Values.resize_uninitialized(m_Values.size() + bytes);
    std::memcpy(m_Values.data() + offset, value, bytes);
    // The value is already in the buffer, but the property is not in any range, so FindProperty
    // cannot see it until CommitPendingSheetEntries runs.
    m_PendingEntries.push_back(PendingSheetEntry{ kind, name.index, offset });
}

void CommitPendingSheetEntries(DynamicPropertySheet& sheet)
{
    dynamic_array<PendingSheetEntry>& pending = sheet.m_PendingEntries;
    if (pending.empty())
        return;
    // Counts pending entries per kind so each new range can be sized up front.
    int added[kShaderPropKindCount] = {};
    for (const PendingSheetEntry& entry : pending)
        ++added[entry.kind];

    const int oldCount = sheet.GetPropertyCount();
    const int newCount = oldCount + int(pending.size());
    dynamic_array<int32_t> names(sheet.m_Names.get_memory_label());
    dynamic_array<uint32_t> descriptors(sheet.m_Descriptors.get_memory_label());
    names.resize_uninitialized(size_t(newCount));
    descriptors.resize_uninitialized(size_t(newCount));

    int newRanges[kShaderPropKindCount + 1];
    newRanges[0] = 0;
    // Each kind's new size is its old size plus its pending count. Old ranges {0,1,3,3,4,4} with
    // one pending float and one pending vector give {0,2,5,5,6,6}.
    for (int k = 0; k < kShaderPropKindCount; ++k)
        newRanges[k + 1] = newRanges[k] + (sheet.m_Ranges[k + 1] - sheet.m_Ranges[k]) + added[k];
    int cursor[kShaderPropKindCount];
    for (int k = 0; k < kShaderPropKindCount; ++k)
    {
        cursor[k] = newRanges[k];
        // Existing entries keep their order within each kind and move to the kind's new start, and
        // cursor ends just past them, where that kind's pending entries go.
        for (int i = sheet.m_Ranges[k]; i < sheet.m_Ranges[k + 1]; ++i, ++cursor[k])
        {
            names[size_t(cursor[k])] = sheet.m_Names[size_t(i)];
            descriptors[size_t(cursor[k])] = sheet.m_Descriptors[size_t(i)];
        }
    }
    // Pending entries go in the order they were added, after their kind's existing entries.
    for (const PendingSheetEntry& entry : pending)
    {
        const int at = cursor[entry.kind]++;
        names[size_t(at)] = entry.name;
        // Each pending entry becomes a single element with no colour or companion flag; its value
        // offset is unchanged because the value bytes never move.
        descriptors[size_t(at)] = entry.valueOffset | (1u << kShaderPropCountShift);
    }
    sheet.m_Names.assign(names.begin(), names.end());
    sheet.m_Descriptors.assign(descriptors.begin(), descriptors.end());
    std::memcpy(sheet.m_Ranges, newRanges, sizeof(newRanges));
    // Clearing the list makes HasExtraEntries false again and lets the sheet take new pending
    // values.
    pending.clear();
}
