// The inputs a GPU program reads (loose values, constant buffers with their
// members, textures, buffers, random-write targets, samplers, the bindings of
// six built-in matrices) and the flat parameter buffer made from them before a
// draw. PrepareGpuProgramParameters writes every value, resolved against two
// property sheets and the device's built-in values;
// GfxDevice::SetShaderPropertiesShared writes only what one sheet holds.
//
// Buffer, little-endian 32-bit words: the loose value block, one block per
// constant buffer, the texture section (count, 12-byte records), the buffer
// section ((position, handle) pairs ending at -1), the sampler section
// (count, 8-byte records). A value block is entries of
// (element count << 16) | parameter number followed by the elements, ended by
// 0xFFFF; parameter numbers count floats, then vectors, then matrices.
//
// Threading: a table is filled once (Add..., Finalize) and then only read.
// Limits: 1023 elements per array parameter (the sheets' limit).
//
//   params.AddVectorParam("_Color", 0, 0, 0, 4, -1, nullptr);
//   params.Finalize();
//   dynamic_array<uint8_t> buffer(kMemGfxDevice);
//   PrepareGpuProgramParameters(params, &material, &globals, buffer, 0, nullptr, nullptr);
#pragma once

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Shaders/FastPropertyName.h"

class GfxDevice;
class ShaderPropertySheet;
struct GfxTextureBinding;
struct BuiltinShaderParamValues;

enum : uint32_t
{
    kGpuParamBlockEnd = 0xFFFFu,
    kValueParamFlagMatrix = 1,
    kValueParamFlagBuiltinBinding = 2,
};

// Built-in matrices whose bindings a program table keeps.
enum BuiltinMatrixBinding
{
    kBuiltinBindingObjectToWorld = 0,
    kBuiltinBindingWorldToObject = 1,
    kBuiltinBindingMatrixV = 2,
    kBuiltinBindingMatrixInvV = 3,
    kBuiltinBindingProjection = 4,
    kBuiltinBindingMatrixVP = 5,
    kBuiltinBindingCount = 6,
};

// Constant-buffer kinds.
enum
{
    kConstantBufferOrdinary = 0,
    kConstantBufferInstancing = 1,
    kConstantBufferDeviceFilled = 2,
};

struct ValueParameter
{
    int32_t name;
    int32_t index;       // uniform location or byte offset in the constant buffer
    int32_t arraySize;   // 0: a plain value
    int32_t type;        // 0 float, 1 int, 2 bool, 5 uint
    uint8_t rowCount;
    uint8_t columnCount;
    uint8_t flags;
};

struct TextureParameter
{
    int32_t name;
    int32_t index;
    int32_t samplerIndex;   // -1: none
    int32_t dimension;      // 1: any
};

struct UAVParameter
{
    int32_t name;
    int32_t index;
    int32_t originalIndex;
};

struct BufferBinding
{
    int32_t name;
    int32_t index;           // binding point; a texture-buffer unit has bit 31 set
    int32_t counterBinding;  // -1: no counter
    int32_t counterOffset;
};

struct SamplerParameter
{
    uint32_t sampler;
    int32_t bindPoint;
};
static_assert(sizeof(SamplerParameter) == 8, "sampler records are 8 bytes");

struct ImageParameter
{
    int32_t name;
    int32_t unit;   // bit 30 set for the image kinds the GLSL program marks
};

struct BuiltinMatrixParamBinding
{
    int32_t index;       // -1: unused
    int16_t rowCount;
    int16_t columnCount;
    int32_t constantBufferKey;   // name id | size << 16; 0 for a loose uniform
    uint8_t flag;
};

struct ConstantBuffer
{
    ConstantBuffer();

    int32_t name;
    dynamic_array<ValueParameter> valueParams;
    int32_t size;
    int32_t bindPoint;   // -1: not listed
    int32_t kind;
    int32_t floatCount;
    int32_t vectorCount;
    int32_t matrixCount;
};

class GpuProgramParameters
{
public:
    GpuProgramParameters();
    ~GpuProgramParameters();
    GpuProgramParameters(const GpuProgramParameters&) = delete;
    GpuProgramParameters& operator=(const GpuProgramParameters&) = delete;

    void AddVectorParam(const char* name, int index, int arraySize, int type, int dimension, int constantBuffer, dynamic_array<int32_t>* names);
    void AddMatrixParam(const char* name, int index, int arraySize, int type, int rowCount, int columnCount, int constantBuffer, int flags, dynamic_array<int32_t>* names);
    void AddTextureParam(const char* name, int index, int samplerIndex, int dimension, dynamic_array<int32_t>* names);
    void AddUAVParam(const char* name, int index, int originalIndex, dynamic_array<int32_t>* names);
    void AddBufferParam(const char* name, int index, dynamic_array<int32_t>* names, int counterBinding, int counterOffset);
    void AddSamplerParam(uint32_t sampler, int bindPoint);
    void AddImageParam(const char* name, int unit);
    // A new constant buffer; returns its number for the Add... calls.
    int AddConstantBuffer(const char* name, int size, int bindPoint, int kind);
    // Sorts and counts every value list and computes the size estimate.
    void Finalize();

    int GetFloatCount() const { return m_FloatCount; }
    int GetVectorCount() const { return m_VectorCount; }
    int GetMatrixCount() const { return m_MatrixCount; }
    int GetBufferSizeEstimate() const { return m_BufferSizeEstimate; }

    dynamic_array<ValueParameter>& GetValueParams() { return m_ValueParams; }
    const dynamic_array<ValueParameter>& GetValueParams() const { return m_ValueParams; }
    const dynamic_array<TextureParameter>& GetTextureParams() const { return m_TextureParams; }
    const dynamic_array<UAVParameter>& GetUAVParams() const { return m_UAVParams; }
    const dynamic_array<BufferBinding>& GetBufferParams() const { return m_BufferParams; }
    dynamic_array<BufferBinding>& GetBufferParams() { return m_BufferParams; }
    const dynamic_array<SamplerParameter>& GetSamplerParams() const { return m_SamplerParams; }
    const dynamic_array<ImageParameter>& GetImageParams() const { return m_ImageParams; }
    dynamic_array<int32_t>& GetAtomicCounterBindings() { return m_AtomicCounterBindings; }
    const dynamic_array<int32_t>& GetAtomicCounterBindings() const { return m_AtomicCounterBindings; }
    int GetConstantBufferCount() const { return int(m_ConstantBuffers.size()); }
    ConstantBuffer& GetConstantBuffer(int index) { return *m_ConstantBuffers[index]; }
    const ConstantBuffer& GetConstantBuffer(int index) const { return *m_ConstantBuffers[index]; }
    const BuiltinMatrixParamBinding& GetBuiltinMatrixBinding(int index) const { return m_BuiltinMatrices[index]; }

private:
    void AddValueParam(const ValueParameter& param, int constantBuffer, dynamic_array<int32_t>* names);

    int32_t m_FloatCount;
    int32_t m_VectorCount;
    int32_t m_MatrixCount;
    int32_t m_BufferSizeEstimate;
    dynamic_array<ValueParameter> m_ValueParams;
    dynamic_array<TextureParameter> m_TextureParams;
    dynamic_array<UAVParameter> m_UAVParams;
    dynamic_array<BufferBinding> m_BufferParams;
    dynamic_array<SamplerParameter> m_SamplerParams;
    // Owned; pointers keep the non-trivial buffers out of the bytewise array.
    dynamic_array<ConstantBuffer*> m_ConstantBuffers;
    dynamic_array<ImageParameter> m_ImageParams;
    dynamic_array<int32_t> m_AtomicCounterBindings;
    BuiltinMatrixParamBinding m_BuiltinMatrices[kBuiltinBindingCount];
};

// One place a refreshed value goes.
struct GpuProgramPatchRecord
{
    uint64_t bufferOffset;
    int32_t name;
    int32_t sourceOffset;   // offset in its sheet, built-in number, -1 missing
    int32_t textureUnit;
    int16_t samplerUnit;
    int16_t availableCount;
    int16_t elementCount;
};

enum GpuProgramPatchList
{
    kPatchFloats = 0,
    kPatchVectors = 1,
    kPatchMatrices = 2,
    kPatchTextures = 3,
    kPatchBuffers = 4,
    kPatchListCount = 5,
};

struct GpuProgramPatchLists
{
    dynamic_array<GpuProgramPatchRecord> lists[kPatchListCount];
    uint64_t totals[kPatchListCount] = {};
    void Clear();
};

// Where the lookups fall back: the device's built-in values, the default
// texture per dimension (index 0..6) and the null buffer. The device and the
// shader system own them; until they install theirs every default is 0.
struct GpuProgramParameterDefaults
{
    const BuiltinShaderParamValues* builtins = nullptr;
    uint32_t defaultTextures[7] = {};
    int32_t nullBuffer = 0;
};
// 1 for an instancing buffer (name starting "MiruxInstancing"), 2 for the
// buffers the device fills itself at their expected sizes, else 0.
int GetConstantBufferKind(const char* name, int size);

void SetGpuProgramParameterDefaults(const GpuProgramParameterDefaults& defaults);
const GpuProgramParameterDefaults& GetGpuProgramParameterDefaults();

void PrepareGpuProgramParameters(const GpuProgramParameters& params, const ShaderPropertySheet* first, const ShaderPropertySheet* second,
    dynamic_array<uint8_t>& buffer, uint64_t baseOffset, GpuProgramPatchLists* patches, uint8_t* usedDefaultTexture);
// The partial buffer of what one sheet provides (what
// GfxDevice::SetShaderPropertiesShared appends).
void WriteSharedShaderProperties(const GpuProgramParameters& params, const ShaderPropertySheet& sheet, dynamic_array<uint8_t>& buffer);

// What a texture parameter binds for a draw: its slots and the texture the
// sheets give it (material first, then global, then the built-in default its
// entry names), or the default texture of its dimension.
GfxTextureBinding MakeTextureBinding(const TextureParameter& param, const ShaderPropertySheet* first, const ShaderPropertySheet* second);

// The built-in time vectors ("_Time", "_SinTime", "_CosTime", "_PiTime",
// "mirux_DeltaTime") on the device: t is `time` when it is 0 or more, else
// the time since the level loaded; the frame's deltas are clamped to
// [0.005, 0.2].
void SetShaderTimeParameters(GfxDevice& device, float time);
void SetShaderTimeParameters(float time);

// Readers of a buffer, the cursor at the texture section; each returns the
// cursor behind its section.
const uint8_t* ApplyTextureSection(const uint8_t* cursor, GfxDevice& device, int stage);
const uint8_t* ApplySamplerSection(const uint8_t* cursor, GfxDevice& device, int stage);
