// The compact store of shader property values a draw binds: floats, vectors,
// matrices, textures and buffers under their property names, plain or as
// arrays of up to 1023 elements. Properties are grouped by kind (index
// ranges b0..b5); values follow each other in order of addition in one byte
// buffer, addressed through a descriptor word per property.
//
// Texture entries get companion vectors ("_ST", "_TexelSize", "_HDR") on
// first need. Values flagged as colours are given and read in gamma space and
// stored linear when the project renders in linear space. Sheets are shared
// by reference count, hashed to spot unchanged blocks and flattened into one
// block to travel through the render command stream.
//
// Threading: only the reference count is atomic. One writer at a time (the
// owner); other threads read sheets nobody changes any more (copies,
// flattened blocks).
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
#include "Runtime/Utilities/ThreadSharedObject.h"

class Texture;
class DynamicPropertySheet;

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

// How callers name a texture property: the texture's name and its three
// companions' names; a companion left at -1 is the texture's name plus
// "_ST", "_TexelSize" or "_HDR".
struct TexturePropertyName
{
    TexturePropertyName() {}
    explicit TexturePropertyName(FastPropertyName texture) : name(texture) {}

    FastPropertyName name;
    FastPropertyName scaleOffsetName;
    FastPropertyName texelSizeName;
    FastPropertyName hdrName;
};

// A texture known by its binding values only (render loops' targets).
struct TextureBindingInfo
{
    uint32_t textureID;
    int dimension;
    int bindingValue;
    float texelSize[4];
    float hdrDecode[4];
};

enum ShaderPropertyCompanion
{
    kShaderCompanionScaleOffset = 0,
    kShaderCompanionTexelSize = 1,
    kShaderCompanionHDR = 2,
};

class ShaderPropertySheet : public ThreadSharedObject<ShaderPropertySheet>
{
public:
    explicit ShaderPropertySheet(MemLabelIdentifier label = kMemShader);
    ShaderPropertySheet(MemLabelIdentifier label, const ShaderPropertySheet& other);
    virtual ~ShaderPropertySheet();
    virtual bool HasExtraEntries() const { return false; }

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

    // flags bit 0: the value is a colour (given in gamma space); the flag
    // stays on the property, so later writes convert too.
    void SetFloat(FastPropertyName name, uint32_t flags, float value);
    void SetVector(FastPropertyName name, const float* value, uint32_t flags);
    // A new property takes the other components from defaultValue.
    void SetVectorComponent(FastPropertyName name, int component, const float* defaultValue, uint32_t flags, float value);
    void SetMatrix(FastPropertyName name, const float* value, uint32_t flags);
    void SetComputeBuffer(FastPropertyName name, int32_t bufferID, uint32_t flags);
    // Copies count elements (zeros without a source); count is capped at
    // 1023 and at a size the array already has. -1 when count is 0.
    int SetArrayProperty(FastPropertyName name, int kind, const void* source, int count);
    // Finds or adds the array (values left as they are); -1 when count is 0.
    int SetArrayPropertyCapped(FastPropertyName name, int kind, int count);
    // Value offset of a vector property, -1 when absent; copies one from
    // another sheet (value as stored, with its colour and companion flags).
    int FindVectorOffset(FastPropertyName name) const;
    void CopyVectorFrom(FastPropertyName name, const ShaderPropertySheet& source, int sourceIndex);

    // Textures. Binding goes through TexEnvBinding's dimension check.
    int FindOrAddTexture(const TexturePropertyName& name);
    // Appends an entry with default companions; expectedDimension 1 is any,
    // defaultTexture the built-in default's name (-1 none). Returns its value offset.
    int AddTextureProperty(const TexturePropertyName& name, int expectedDimension = 1, FastPropertyName defaultTexture = FastPropertyName());
    void SetTextureWithDefault(const TexturePropertyName& name, const Texture* texture);
    void SetTextureWithScaleOffset(const TexturePropertyName& name, const Texture* texture, const float scale[2], const float offset[2]);
    // Takes identifier and size from the texture's accessors (render loops).
    void SetTextureDataWithScaleOffset(const TexturePropertyName& name, const Texture* texture, const float scale[2], const float offset[2]);
    void SetTextureFromBindingInfo(const TexturePropertyName& name, const TextureBindingInfo* info);
    void SetTextureIdWithSize(const TexturePropertyName& name, uint32_t textureID, int width, int height, float texelWidth, float texelHeight);
    // Updates or adds the texture entry; no companions.
    void SetTextureById(FastPropertyName name, uint32_t textureID, int dimension, int bindingValue);
    void SetScaleOffset(const TexturePropertyName& name, const float scale[2], const float offset[2]);
    void SetScaleOffsetComponent(const TexturePropertyName& name, int component, float value);
    void SetTextureRecord(FastPropertyName name, const ShaderPropertyTexture& record);
    void CopyTexturePropertyFrom(const TexturePropertyName& name, const ShaderPropertySheet& source);
    // Unbinds every entry holding the identifier (a destroyed texture).
    void ClearTextureId(uint32_t textureID);
    // Value offset of the texture entry, -1 when absent.
    int FindTextureOffset(FastPropertyName name) const;
    // The companion vector's value, -1 offset when it does not exist yet.
    int GetCompanionVectorOffset(int textureIndex, ShaderPropertyCompanion companion) const;

    void ComputeHash();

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
    // Colour-flagged values read back in gamma space when rendering is linear.
    float GetFloatAt(int index) const;
    void GetVectorValue(int index, float out[4]) const;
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

protected:
    uint8_t* ValueAt(int index) { return m_Values.data() + GetValueOffsetAt(index); }
    ShaderPropertyTexture* TextureAt(int index) { return reinterpret_cast<ShaderPropertyTexture*>(ValueAt(index)); }
    void WriteVector(int index, const float* value);
    float* CompanionVector(int textureIndex, const TexturePropertyName& name, ShaderPropertyCompanion companion);
    int FindTextureIndexByOffset(int valueOffset) const;
    void BindTexture(int textureIndex, const TexturePropertyName& name, const Texture* texture, bool fromDataAccessors);

    friend void CommitPendingSheetEntries(DynamicPropertySheet& sheet);

    int32_t m_Ranges[kShaderPropKindCount + 1];
    dynamic_array<int32_t> m_Names;
    dynamic_array<uint32_t> m_Descriptors;
    dynamic_array<uint8_t> m_Values;
    uint32_t m_Hash;
    uint32_t m_LayoutHash;
};

// A render loop's per-frame sheet. Values may be appended to the value
// buffer and only listed as pending (kind, name, value offset); they join
// their kind ranges when the sheet is committed, just before the device
// gets it (CommitPendingSheetEntries).
struct PendingSheetEntry
{
    int32_t kind;
    int32_t name;
    uint32_t valueOffset;
};

class DynamicPropertySheet : public ShaderPropertySheet
{
public:
    explicit DynamicPropertySheet(MemLabelIdentifier label = kMemShader) : ShaderPropertySheet(label), m_PendingEntries(label) {}
    bool HasExtraEntries() const override { return !m_PendingEntries.empty(); }
    // Appends one element of `kind` (0-3) to the value buffer and lists it.
    void AddPendingValue(FastPropertyName name, int kind, const void* value);
    dynamic_array<PendingSheetEntry>& GetPendingEntries() { return m_PendingEntries; }

private:
    friend void CommitPendingSheetEntries(DynamicPropertySheet& sheet);
    dynamic_array<PendingSheetEntry> m_PendingEntries;
};

// Merges the pending entries into their kind ranges, after the existing
// entries of each kind in pending order, and empties the list.
void CommitPendingSheetEntries(DynamicPropertySheet& sheet);
