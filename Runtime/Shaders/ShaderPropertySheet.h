// The compact store of shader property values a draw binds: floats, vectors,
// matrices, textures and buffers under their property names, plain or as
// arrays of up to 1023 elements. Properties are grouped by kind (index
// ranges b0..b5); values follow each other in order of addition in one byte
// buffer, addressed through a descriptor word per property.
//
// This is the storage, the setters the parameter writers need, the finders
// and the flattened form; texture companions, hashing and colour conversion
// are added by the material code that owns them.
//
// Threading: one writer at a time (the owner); other threads read sheets
// nobody changes any more (copies, flattened blocks).
// Limits: 1,048,575 value bytes (20-bit offsets), 1023 elements per array.
//
//   ShaderPropertySheet sheet(kMemShader);
//   sheet.SetFloat(FastPropertyName(PropertyNameToId("_Glossiness")), 0, 0.5f);
//   int index = sheet.FindProperty(name, kShaderPropFloat);   // -1 when absent
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Shaders/FastPropertyName.h"

enum ShaderPropertyKind
{
    kShaderPropFloat = 0,
    kShaderPropVector = 1,
    kShaderPropMatrix = 2,
    kShaderPropTexture = 3,
    kShaderPropBuffer = 4,
    kShaderPropKindCount = 5,
};

enum : uint32_t
{
    kShaderPropOffsetMask = 0xFFFFFu,
    kShaderPropCountShift = 20,
    kShaderPropCountMask = 0x3FFu,
    kShaderPropColorFlag = 1u << 30,
    kShaderPropCompanionFlag = 1u << 31,
    kShaderPropMaxArraySize = 1023,
};

// Texture entry of the value buffer (32 bytes).
struct ShaderPropertyTexture
{
    uint32_t textureID;          // 0: none
    int32_t dimension;           // of the bound texture
    int32_t expectedDimension;   // 1: any
    int32_t bindingValue;
    int32_t defaultTextureName;  // property-name handle, -1: none
    int32_t scaleOffsetIndex;    // companion vectors, relative to b1; -1 until made
    int32_t texelSizeIndex;
    int32_t hdrIndex;
};
static_assert(sizeof(ShaderPropertyTexture) == 32, "texture entries are 32 bytes");

class ShaderPropertySheet
{
public:
    explicit ShaderPropertySheet(MemLabelIdentifier label = kMemShader);
    ShaderPropertySheet(MemLabelIdentifier label, const ShaderPropertySheet& other);

    void CopyFrom(const ShaderPropertySheet& other);
    void Clear(bool keepMemory);
    void ReserveProperties(size_t count);
    void ReserveValueBytes(size_t bytes);

    // Index of the property within the whole sheet (inside the kind's
    // range), -1 when absent.
    int FindProperty(FastPropertyName name, int kind) const;
    int AddProperty(FastPropertyName name, int kind, int elementCount);
    // flags bit 1: add without searching.
    int GetOrAddProperty(FastPropertyName name, int kind, int elementCount, uint32_t flags);
    bool HasProperty(FastPropertyName name) const;

    void SetFloat(FastPropertyName name, uint32_t flags, float value);
    void SetVector(FastPropertyName name, const float* value, uint32_t flags);
    void SetMatrix(FastPropertyName name, const float* value, uint32_t flags);
    void SetComputeBuffer(FastPropertyName name, int32_t bufferID, uint32_t flags);
    // Copies count elements (zeros without a source); count is capped at
    // 1023 and at a size the array already has. -1 when count is 0.
    int SetArrayProperty(FastPropertyName name, int kind, const void* source, int count);
    // Updates or adds the texture entry; no companions.
    void SetTextureById(FastPropertyName name, uint32_t textureID, int dimension, int bindingValue);
    // Value offset of the texture entry, -1 when absent.
    int FindTextureOffset(FastPropertyName name) const;

    int GetRangeBegin(int kind) const { return m_Ranges[kind]; }
    int GetRangeEnd(int kind) const { return m_Ranges[kind + 1]; }
    int GetPropertyCount() const { return m_Ranges[kShaderPropKindCount]; }
    FastPropertyName GetName(int index) const { return FastPropertyName(m_Names[index]); }
    uint32_t GetDescriptor(int index) const { return m_Descriptors[index]; }
    static int GetValueOffset(uint32_t descriptor) { return int(descriptor & kShaderPropOffsetMask); }
    static int GetElementCount(uint32_t descriptor) { return int((descriptor >> kShaderPropCountShift) & kShaderPropCountMask); }
    int GetValueOffsetAt(int index) const { return GetValueOffset(m_Descriptors[index]); }
    int GetElementCountAt(int index) const { return GetElementCount(m_Descriptors[index]); }
    const uint8_t* GetValueData() const { return m_Values.data(); }
    size_t GetValueSize() const { return m_Values.size(); }
    float GetFloatAt(int index) const;
    const ShaderPropertyTexture& GetTextureAt(int index) const;
    static int GetElementSize(int kind);

    uint32_t GetHash() const { return m_Hash; }
    uint32_t GetLayoutHash() const { return m_LayoutHash; }

    // The sheet as one block (ranges, names, descriptors, values, hashes) to
    // travel by value; ViewFlattened makes this sheet stand on such a block
    // without owning it (read only, must not outlive the block).
    size_t GetFlattenedSize() const;
    void FlattenTo(uint8_t* block) const;
    bool ViewFlattened(const uint8_t* block, size_t blockSize);

private:
    uint8_t* ValueAt(int index) { return m_Values.data() + GetValueOffsetAt(index); }

    int32_t m_Ranges[kShaderPropKindCount + 1];
    dynamic_array<int32_t> m_Names;
    dynamic_array<uint32_t> m_Descriptors;
    dynamic_array<uint8_t> m_Values;
    uint32_t m_Hash;
    uint32_t m_LayoutHash;
};
