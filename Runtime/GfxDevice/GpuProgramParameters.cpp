/*
 * Builds and reads the flat per-draw parameter buffer for a GPU program. A GpuProgramParameters
 * table is filled through the Add... calls and then Finalize, which sorts each value list into
 * floats, vectors and matrices and sizes the buffer; the writers need that sorted order.
 * PrepareGpuProgramParameters resolves each value, texture and buffer from the first sheet, then
 * the second, then the built-in values or the installed defaults. When patch lists are passed, it
 * records one entry for each slot not taken from the first sheet. WriteSharedShaderProperties
 * emits only what one sheet holds, the Apply... readers hand the texture and sampler sections to
 * the device, and SetShaderTimeParameters fills the built-in time vectors the resolver later
 * reads.
 */
#include "Runtime/GfxDevice/GpuProgramParameters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GameManagers/TimeManager.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Shaders/BuiltinConstantBufferNames.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// Process-wide fallbacks read by the resolvers below; all zero or null until
// SetGpuProgramParameterDefaults copies in a set, so until then a missing texture binds texture 0
// and a missing buffer binds handle 0.
GpuProgramParameterDefaults s_ParameterDefaults;

// Source kinds of a resolved value.
enum
{
    // Values from the first sheet are written once and get no patch record; every other source,
    // Missing included, gets one when patch lists are supplied.
    kParamSourceFirstSheet = 0,
    kParamSourceSecondSheet = 1,
    kParamSourceBuiltin = 2,
    kParamSourceMissing = 4,
};

// Bytes per element for the three value classes, indexed 0 float, 1 vector, 2 matrix; the second
// table gives the sheet property kind looked up for each class.
const int kParamValueClassBytes[3] = { 4, 16, 64 };
const int kParamValueClassKinds[3] = { kShaderPropFloat, kShaderPropVector, kShaderPropMatrix };

// Interns the name into a property handle; callers keep only its index in the parameter records.
FastPropertyName ParamMakeName(const char* name)
{
    FastPropertyName handle;
    handle.Init(name);
    return handle;
}

// Collects the non-built-in names a program uses; built-in names are left out, and a null list
// skips recording.
void ParamRecordName(FastPropertyName name, dynamic_array<int32_t>* names)
{
    if (names != nullptr && !name.IsBuiltin())
        names->push_back(name.index);
}

// Orders by row count, then column count, then the matrix flag; with vectors added as one row and
// matrices flagged, single-column entries lead, then unflagged vectors, then matrices, which is
// the grouping ParamFinalizeValueList counts.
bool ParamValueParamLess(const ValueParameter& a, const ValueParameter& b)
{
    if (a.rowCount != b.rowCount)
        return a.rowCount < b.rowCount;
    if (a.columnCount != b.columnCount)
        return a.columnCount < b.columnCount;
    return (a.flags & kValueParamFlagMatrix) < (b.flags & kValueParamFlagMatrix);
}

// Sorts a list and counts its classes; returns the block size.
int ParamFinalizeValueList(dynamic_array<ValueParameter>& params, int32_t& floats, int32_t& vectors, int32_t& matrices)
{
    // stable_sort keeps declaration order among parameters of equal shape, so the position each
    // one gets, which the buffer headers store, is deterministic.
    std::stable_sort(params.begin(), params.end(), ParamValueParamLess);
    const int count = int(params.size());
    int i = 0;
    // Counting stops at the first multi-column entry and then at the first flagged entry, so the
    // three counts split the sorted list into contiguous class ranges.
    while (i < count && params[i].columnCount == 1)
        ++i;
    floats = i;
    while (i < count && (params[i].flags & kValueParamFlagMatrix) == 0)
        ++i;
    vectors = i - floats;
    matrices = count - i;

    // Starts at 4 for the block-end word; each entry adds a 4-byte header plus class bytes times
    // elements, e.g. a float, a vector and a two-element matrix array give 4 + (4+4) + (16+4) +
    // (64*2+4) = 164.
    int size = 4;
    for (int p = 0; p < count; ++p)
    {
        const int cls = p < floats ? 0 : (p < floats + vectors ? 1 : 2);
        const int elements = params[p].arraySize == 0 ? 1 : params[p].arraySize;
        size += kParamValueClassBytes[cls] * elements + 4;
    }
    return size;
}

// Maps a position in a finalized list to its class using the counts from ParamFinalizeValueList;
// meaningful only on a list sorted by it.
int ParamValueClassOf(int position, int floats, int vectors)
{
    return position < floats ? 0 : (position < floats + vectors ? 1 : 2);
}

// Appends a 32-bit word in host byte order; memcpy avoids an unaligned store, since the buffer is
// a byte array.
void ParamAppendWord(dynamic_array<uint8_t>& buffer, uint32_t word)
{
    const size_t at = buffer.size();
    buffer.resize_uninitialized(at + 4);
    std::memcpy(buffer.data() + at, &word, 4);
}

// A null data pointer appends zeroes instead, which the value writer uses to pad elements no
// source supplied.
void ParamAppendBytes(dynamic_array<uint8_t>& buffer, const void* data, size_t bytes)
{
    const size_t at = buffer.size();
    buffer.resize_uninitialized(at + bytes);
    if (data != nullptr)
        std::memcpy(buffer.data() + at, data, bytes);
    else
        std::memset(buffer.data() + at, 0, bytes);
}

// Overwrites a word already appended at byte offset at; those four bytes must already exist in the
// buffer.
void ParamStoreWord(dynamic_array<uint8_t>& buffer, size_t at, uint32_t word)
{
    std::memcpy(buffer.data() + at, &word, 4);
}

// Installed defaults take precedence over the live device's values; returns null when neither
// exists, and the resolvers then treat every built-in as missing.
const BuiltinShaderParamValues* ParamBuiltins()
{
    if (s_ParameterDefaults.builtins != nullptr)
        return s_ParameterDefaults.builtins;
    const GfxDevice* device = GetGfxDevicePtr();
    return device != nullptr ? &device->GetBuiltinParamValues() : nullptr;
}

// Result of a value lookup: data points at the first element or is null, available counts readable
// elements, and sourceOffset is a sheet byte offset or a built-in index, -1 when missing.
struct ParamResolvedValue
{
    const uint8_t* data;
    int available;
    int sourceOffset;
    int source;
};

ParamResolvedValue ParamResolveValue(FastPropertyName name, int cls, const ShaderPropertySheet* first, const ShaderPropertySheet* second)
{
    // Starts as missing with one available element; the copied count still falls to zero because
    // data stays null.
    ParamResolvedValue result = { nullptr, 1, -1, kParamSourceMissing };
    if (name.IsBuiltin())
    {
        const BuiltinShaderParamValues* builtins = ParamBuiltins();
        const int index = name.BuiltinIndex();
        if (builtins == nullptr)
            return result;
        // Matrix-class slots read the matrix table and the other classes the vector table;
        // available is at least 1 and clamped so an array never runs past its table's end, and a
        // float reads only one element.
        if (cls == 2 && name.IsBuiltinMatrix() && index < kBuiltinMatrixParamCount)
        {
            result.data = reinterpret_cast<const uint8_t*>(builtins->matrices[index].GetPtr());
            result.available = std::max(1, std::min(GetBuiltinMatrixParamArraySize(index), kBuiltinMatrixParamCount - index));
        }
        else if (cls != 2 && name.IsBuiltinVector() && index < kBuiltinVectorParamCount)
        {
            result.data = reinterpret_cast<const uint8_t*>(&builtins->vectors[index]);
            result.available = cls == 0 ? 1 : std::max(1, std::min(GetBuiltinVectorParamArraySize(index), kBuiltinVectorParamCount - index));
        }
        else
            return result;
        result.sourceOffset = index;
        result.source = kParamSourceBuiltin;
        return result;
    }
    // Sheets are tried in order, so the first sheet overrides the second; a null sheet is skipped.
    const ShaderPropertySheet* sheets[2] = { first, second };
    for (int s = 0; s < 2; ++s)
    {
        if (sheets[s] == nullptr)
            continue;
        // The lookup uses the property kind of the parameter's class, so a name stored under
        // another kind is not found here.
        const int index = sheets[s]->FindProperty(name, kParamValueClassKinds[cls]);
        if (index < 0)
            continue;
        result.sourceOffset = sheets[s]->GetValueOffsetAt(index);
        result.data = sheets[s]->GetValueData() + result.sourceOffset;
        result.available = sheets[s]->GetElementCountAt(index);
        result.source = s == 0 ? kParamSourceFirstSheet : kParamSourceSecondSheet;
        return result;
    }
    return result;
}

// Appends one record to the list for the class or section; value lists total elements, while the
// texture and buffer lists total records. Counts are narrowed to 16 bits, which the 1023-element
// array limit fits.
void ParamAddPatch(GpuProgramPatchLists* patches, int list, uint64_t offset, int32_t name, int32_t sourceOffset, int textureUnit, int samplerUnit, int available, int elements)
{
    GpuProgramPatchRecord record;
    record.bufferOffset = offset;
    record.name = name;
    record.sourceOffset = sourceOffset;
    record.textureUnit = textureUnit;
    record.samplerUnit = int16_t(samplerUnit);
    record.availableCount = int16_t(available);
    record.elementCount = int16_t(elements);
    patches->lists[list].push_back(record);
    patches->totals[list] += list < kPatchTextures ? uint64_t(elements) : 1u;
}

// Writes one entry per parameter even when nothing resolves: header word, copied elements, then
// zero fill up to the declared count. Example: a 3-element vector array whose sheet holds 2 writes
// 2*16 bytes of data then 16 zero bytes, and its patch records available 2, elements 3.
void ParamWriteFullValueBlock(const dynamic_array<ValueParameter>& params, int floats, int vectors, const ShaderPropertySheet* first,
    const ShaderPropertySheet* second, dynamic_array<uint8_t>& buffer, uint64_t baseOffset, GpuProgramPatchLists* patches)
{
    for (size_t p = 0; p < params.size(); ++p)
    {
        const ValueParameter& param = params[p];
        const int cls = ParamValueClassOf(int(p), floats, vectors);
        const int elements = param.arraySize == 0 ? 1 : param.arraySize;
        const ParamResolvedValue value = ParamResolveValue(FastPropertyName(param.name), cls, first, second);
        const int copied = value.data != nullptr ? std::min(value.available, elements) : 0;

        // The header packs the element count in the high 16 bits and the list position in the low
        // 16, e.g. 2 elements at position 5 give 0x00020005.
        ParamAppendWord(buffer, (uint32_t(elements) << 16) | (uint32_t(p) & 0xFFFFu));
        const size_t valueAt = buffer.size();
        const size_t bytes = size_t(kParamValueClassBytes[cls]);
        ParamAppendBytes(buffer, value.data, bytes * copied);
        ParamAppendBytes(buffer, nullptr, bytes * (elements - copied));
        // The patch offset points at the element data, not the header; a missing value records
        // available 0 because no data was copied.
        if (patches != nullptr && value.source != kParamSourceFirstSheet)
            ParamAddPatch(patches, cls, baseOffset + valueAt, param.name, value.sourceOffset, 0, 0, value.data != nullptr ? value.available : 0, elements);
    }
    // Every header here has at least one element in its high half, so none can equal this end
    // word.
    ParamAppendWord(buffer, kGpuParamBlockEnd);
}

// Unlike the full block, parameters the sheet lacks are skipped and nothing is padded, so
// positions may be absent and each entry's size follows its header count.
void ParamWriteSharedValueBlock(const dynamic_array<ValueParameter>& params, int floats, int vectors, const ShaderPropertySheet& sheet, dynamic_array<uint8_t>& buffer)
{
    for (size_t p = 0; p < params.size(); ++p)
    {
        const ValueParameter& param = params[p];
        const int cls = ParamValueClassOf(int(p), floats, vectors);
        const int index = sheet.FindProperty(FastPropertyName(param.name), kParamValueClassKinds[cls]);
        if (index < 0)
            continue;
        // Writes only as many elements as both the sheet holds and the parameter declares, e.g. 5
        // stored against a declared 3 gives 3.
        const int elements = std::min(sheet.GetElementCountAt(index), param.arraySize == 0 ? 1 : param.arraySize);
        ParamAppendWord(buffer, (uint32_t(elements) << 16) | (uint32_t(p) & 0xFFFFu));
        ParamAppendBytes(buffer, sheet.GetValueData() + sheet.GetValueOffsetAt(index), size_t(kParamValueClassBytes[cls]) * elements);
    }
    ParamAppendWord(buffer, kGpuParamBlockEnd);
}

// An expected dimension of 1 accepts any texture; otherwise the dimensions must match exactly.
bool ParamDimensionQualifies(int textureDimension, int expected)
{
    return expected == 1 || textureDimension == expected;
}

// Fails on a null table, an index outside the built-in texture table, an unset handle or a
// dimension mismatch; textureID is written only on success.
bool ParamBuiltinTexture(int index, int dimension, uint32_t& textureID)
{
    const BuiltinShaderParamValues* builtins = ParamBuiltins();
    if (builtins == nullptr || index < 0 || index >= kBuiltinTextureParamCount)
        return false;
    const BuiltinTextureParam& slot = builtins->textures[index];
    if (slot.textureHandle == 0 || !ParamDimensionQualifies(int(slot.value), dimension))
        return false;
    textureID = uint32_t(slot.textureHandle);
    return true;
}

struct ParamResolvedTexture
{
    uint32_t textureID;
    int sourceOffset;
    int source;
};

// Order: built-in name, then each sheet's own texture, then the built-in texture that sheet entry
// names as its default, then the next sheet; only when all fail does the default texture of the
// parameter's dimension apply, with the source left missing.
ParamResolvedTexture ParamResolveTexture(const TextureParameter& param, const ShaderPropertySheet* first, const ShaderPropertySheet* second)
{
    const FastPropertyName name(param.name);
    ParamResolvedTexture result = { 0, -1, kParamSourceMissing };
    if (name.IsBuiltinTexture() && ParamBuiltinTexture(name.BuiltinIndex(), param.dimension, result.textureID))
    {
        result.sourceOffset = name.BuiltinIndex();
        result.source = kParamSourceBuiltin;
        return result;
    }
    const ShaderPropertySheet* sheets[2] = { first, second };
    for (int s = 0; s < 2; ++s)
    {
        if (sheets[s] == nullptr)
            continue;
        const int index = sheets[s]->FindProperty(name, kShaderPropTexture);
        if (index < 0)
            continue;
        // An entry with no texture or the wrong dimension does not end the search: its named
        // built-in default is tried before the second sheet.
        const ShaderPropertyTexture& entry = sheets[s]->GetTextureAt(index);
        if (entry.textureID != 0 && ParamDimensionQualifies(entry.dimension, param.dimension))
        {
            result.textureID = entry.textureID;
            result.sourceOffset = sheets[s]->GetValueOffsetAt(index);
            result.source = s == 0 ? kParamSourceFirstSheet : kParamSourceSecondSheet;
            return result;
        }
        const FastPropertyName fallback(entry.defaultTextureName);
        if (fallback.IsBuiltinTexture() && ParamBuiltinTexture(fallback.BuiltinIndex(), param.dimension, result.textureID))
        {
            result.sourceOffset = fallback.BuiltinIndex();
            result.source = kParamSourceBuiltin;
            return result;
        }
    }
    // Dimensions outside 0..6 use slot 0 of the seven defaults.
    const int dimension = param.dimension >= 0 && param.dimension < 7 ? param.dimension : 0;
    result.textureID = s_ParameterDefaults.defaultTextures[dimension];
    return result;
}

// Reads the 4-byte handle stored at the property's value offset; handle and sourceOffset are left
// untouched on failure, so callers preset them.
bool ParamResolveBuffer(FastPropertyName name, const ShaderPropertySheet* sheet, int32_t& handle, int& sourceOffset)
{
    if (sheet == nullptr)
        return false;
    const int index = sheet->FindProperty(name, kShaderPropBuffer);
    if (index < 0)
        return false;
    sourceOffset = sheet->GetValueOffsetAt(index);
    std::memcpy(&handle, sheet->GetValueData() + sourceOffset, 4);
    return true;
}
}

// Name -1 and bindPoint -1 mark an unnamed, unbound buffer until AddConstantBuffer fills them.
ConstantBuffer::ConstantBuffer()
    : name(-1), valueParams(kMemDynamicArray), size(0), bindPoint(-1), kind(kConstantBufferOrdinary), floatCount(0), vectorCount(0), matrixCount(0)
{
}

GpuProgramParameters::GpuProgramParameters()
    : m_FloatCount(0), m_VectorCount(0), m_MatrixCount(0), m_BufferSizeEstimate(0)
    , m_ValueParams(kMemDynamicArray), m_TextureParams(kMemDynamicArray), m_UAVParams(kMemDynamicArray)
    , m_BufferParams(kMemDynamicArray), m_SamplerParams(kMemDynamicArray), m_ConstantBuffers(kMemDynamicArray)
    , m_ImageParams(kMemDynamicArray), m_AtomicCounterBindings(kMemDynamicArray)
{
    // Index -1 marks each built-in matrix binding unused until AddMatrixParam claims it.
    for (BuiltinMatrixParamBinding& binding : m_BuiltinMatrices)
        binding = BuiltinMatrixParamBinding{ -1, 0, 0, 0, 0 };
}

// The table owns every constant buffer it allocated; with copying deleted, each is freed once.
GpuProgramParameters::~GpuProgramParameters()
{
    for (ConstantBuffer* buffer : m_ConstantBuffers)
        MIRUX_DELETE(buffer, kMemGfxDevice);
}

// Returns the new buffer's position, which the Add... calls take as constantBuffer; kind decides
// how Finalize and the writers treat the buffer.
int GpuProgramParameters::AddConstantBuffer(const char* name, int size, int bindPoint, int kind)
{
    ConstantBuffer* buffer = MIRUX_NEW(ConstantBuffer, kMemGfxDevice)();
    buffer->name = ParamMakeName(name).index;
    buffer->size = size;
    buffer->bindPoint = bindPoint;
    buffer->kind = kind;
    m_ConstantBuffers.push_back(buffer);
    return int(m_ConstantBuffers.size()) - 1;
}

void GpuProgramParameters::AddValueParam(const ValueParameter& param, int constantBuffer, dynamic_array<int32_t>* names)
{
    // A negative constantBuffer means a loose value; an out-of-range one is reported and dropped
    // without recording its name.
    if (constantBuffer < 0)
        m_ValueParams.push_back(param);
    else if (constantBuffer < int(m_ConstantBuffers.size()))
        m_ConstantBuffers[constantBuffer]->valueParams.push_back(param);
    else
    {
        ErrorString("GpuProgramParameters: value parameter names a constant buffer the program does not have.");
        return;
    }
    ParamRecordName(FastPropertyName(param.name), names);
}

void GpuProgramParameters::AddVectorParam(const char* name, int index, int arraySize, int type, int dimension, int constantBuffer, dynamic_array<int32_t>* names)
{
    // Vectors are stored as one row of dimension columns with no flags, so a dimension of 1 sorts
    // with the floats.
    const ValueParameter param = { ParamMakeName(name).index, index, arraySize, type, 1, uint8_t(dimension), 0 };
    AddValueParam(param, constantBuffer, names);
}

void GpuProgramParameters::AddMatrixParam(const char* name, int index, int arraySize, int type, int rowCount, int columnCount, int constantBuffer, int flags, dynamic_array<int32_t>* names)
{
    int builtin;
    // A per-object built-in matrix records where the program wants it; the key packs the buffer's
    // name id in the low 16 bits and its size above, e.g. name 7 and size 256 give 0x01000007, and
    // stays 0 for a loose uniform.
    if (FindBuiltinPerObjectMatrixParam(name, builtin) && builtin < kBuiltinBindingCount)
    {
        BuiltinMatrixParamBinding& binding = m_BuiltinMatrices[builtin];
        binding.index = index;
        binding.rowCount = int16_t(rowCount);
        binding.columnCount = int16_t(columnCount);
        binding.constantBufferKey = 0;
        if (constantBuffer >= 0 && constantBuffer < int(m_ConstantBuffers.size()))
        {
            const ConstantBuffer& buffer = *m_ConstantBuffers[constantBuffer];
            binding.constantBufferKey = int32_t((uint32_t(buffer.name) & 0xFFFFu) | (uint32_t(buffer.size) << 16));
        }
        // Keeps bit 1 of flags, the kValueParamFlagBuiltinBinding bit.
        binding.flag = uint8_t((flags >> 1) & 1);
        // Object-to-world and world-to-object are set per draw by the device.
        if (builtin <= kBuiltinBindingWorldToObject)
            return;
    }
    // The other built-in matrices fall through and are also kept as ordinary value parameters, so
    // they are resolved and written like any other matrix.
    const ValueParameter param = { ParamMakeName(name).index, index, arraySize, type, uint8_t(rowCount), uint8_t(columnCount), uint8_t(flags) };
    AddValueParam(param, constantBuffer, names);
}

// Texture records keep declaration order, which is the order of the texture section's records.
void GpuProgramParameters::AddTextureParam(const char* name, int index, int samplerIndex, int dimension, dynamic_array<int32_t>* names)
{
    const TextureParameter param = { ParamMakeName(name).index, index, samplerIndex, dimension };
    m_TextureParams.push_back(param);
    ParamRecordName(FastPropertyName(param.name), names);
}

void GpuProgramParameters::AddUAVParam(const char* name, int index, int originalIndex, dynamic_array<int32_t>* names)
{
    const UAVParameter param = { ParamMakeName(name).index, index, originalIndex };
    m_UAVParams.push_back(param);
    ParamRecordName(FastPropertyName(param.name), names);
}

// Buffer parameters keep declaration order; their position is the word written before each handle
// in the buffer section.
void GpuProgramParameters::AddBufferParam(const char* name, int index, dynamic_array<int32_t>* names, int counterBinding, int counterOffset)
{
    const BufferBinding param = { ParamMakeName(name).index, index, counterBinding, counterOffset };
    m_BufferParams.push_back(param);
    ParamRecordName(FastPropertyName(param.name), names);
}

// Sampler records are copied byte for byte into the sampler section, so their layout is the 8-byte
// record the header asserts.
void GpuProgramParameters::AddSamplerParam(uint32_t sampler, int bindPoint)
{
    m_SamplerParams.push_back(SamplerParameter{ sampler, bindPoint });
}

void GpuProgramParameters::AddImageParam(const char* name, int unit)
{
    m_ImageParams.push_back(ImageParameter{ ParamMakeName(name).index, unit });
}

// Must run after the last Add... call and before any buffer is written, since the writers use the
// sorted order and class counts set here.
void GpuProgramParameters::Finalize()
{
    int size = ParamFinalizeValueList(m_ValueParams, m_FloatCount, m_VectorCount, m_MatrixCount);
    for (ConstantBuffer* buffer : m_ConstantBuffers)
    {
        const int block = ParamFinalizeValueList(buffer->valueParams, buffer->floatCount, buffer->vectorCount, buffer->matrixCount);
        // Instancing and device-filled buffers add only their 4-byte end word, matching what
        // PrepareGpuProgramParameters writes for them.
        size += buffer->kind == kConstantBufferOrdinary ? block : 4;
    }
    // Adds 12 bytes per texture record, 8 per sampler, 20 per buffer parameter and 12 for the
    // texture count, buffer terminator and sampler count words; the estimate only reserves
    // capacity and does not change content.
    size += 12 * int(m_TextureParams.size()) + 8 * int(m_SamplerParams.size()) + 20 * int(m_BufferParams.size()) + 12;
    m_BufferSizeEstimate = size;
}

// The prefix test compares exactly the 15 characters of the instancing name, so any suffix
// matches; device-filled buffers need both an exact name and the listed size, otherwise the buffer
// is ordinary.
int GetConstantBufferKind(const char* name, int size)
{
    if (std::strncmp(name, "MiruxInstancing", 15) == 0)
        return kConstantBufferInstancing;
    static const struct { const char* name; int size; } kDeviceFilled[] = {
        { "MiruxStereoGlobals", 1088 }, { "MiruxStereoEyeIndex", 16 }, { "MiruxStereoEyeIndices", 32 }, { "MiruxDrawCallInfo", 16 },
    };
    for (const auto& filled : kDeviceFilled)
        if (size == filled.size && std::strcmp(name, filled.name) == 0)
            return kConstantBufferDeviceFilled;
    return kConstantBufferOrdinary;
}

// Resets every list and total so the same lists can collect the next preparation.
void GpuProgramPatchLists::Clear()
{
    for (int i = 0; i < kPatchListCount; ++i)
    {
        lists[i].clear();
        totals[i] = 0;
    }
}

// Copies the whole set; later changes to the caller's struct do not reach the resolvers.
void SetGpuProgramParameterDefaults(const GpuProgramParameterDefaults& defaults)
{
    s_ParameterDefaults = defaults;
}

const GpuProgramParameterDefaults& GetGpuProgramParameterDefaults()
{
    return s_ParameterDefaults;
}

// Appends and never clears, so earlier bytes in buffer stay; the section order here is the layout
// the Apply... readers walk.
void PrepareGpuProgramParameters(const GpuProgramParameters& params, const ShaderPropertySheet* first, const ShaderPropertySheet* second,
    dynamic_array<uint8_t>& buffer, uint64_t baseOffset, GpuProgramPatchLists* patches, uint8_t* usedDefaultTexture)
{
    if (usedDefaultTexture != nullptr)
        *usedDefaultTexture = 0;
    const size_t start = buffer.size();
    buffer.reserve(start + size_t(params.GetBufferSizeEstimate()));
    // Recorded offsets are relative to this call's first byte.
    const uint64_t base = baseOffset - start;

    // With 100 bytes already in buffer and baseOffset 0, a value written at byte 104 is recorded
    // at offset 4; the unsigned subtraction above wraps and the addition undoes it.
    ParamWriteFullValueBlock(params.GetValueParams(), params.GetFloatCount(), params.GetVectorCount(), first, second, buffer, base, patches);
    // Every constant buffer gets a block in table order; non-ordinary kinds get an empty block, so
    // each buffer still has exactly one block.
    for (int c = 0; c < params.GetConstantBufferCount(); ++c)
    {
        const ConstantBuffer& cb = params.GetConstantBuffer(c);
        if (cb.kind == kConstantBufferOrdinary)
            ParamWriteFullValueBlock(cb.valueParams, cb.floatCount, cb.vectorCount, first, second, buffer, base, patches);
        else
            ParamAppendWord(buffer, kGpuParamBlockEnd);
    }

    const dynamic_array<TextureParameter>& textures = params.GetTextureParams();
    // Every texture parameter writes one record, falling back to a default texture, so this count
    // equals the parameter count.
    ParamAppendWord(buffer, uint32_t(textures.size()));
    for (const TextureParameter& param : textures)
    {
        const ParamResolvedTexture texture = ParamResolveTexture(param, first, second);
        const GfxTextureBinding record = { param.index, param.samplerIndex, texture.textureID };
        const size_t at = buffer.size();
        ParamAppendBytes(buffer, &record, sizeof(record));
        if (patches == nullptr)
            continue;
        // A built-in source is patched under a tagged name carrying the built-in index instead of
        // a sheet name id; the patch offset points at the record's textureID field.
        if (texture.source == kParamSourceSecondSheet || texture.source == kParamSourceBuiltin)
        {
            const int32_t name = texture.source == kParamSourceBuiltin ? int32_t(kBuiltinParamTagTexture | uint32_t(texture.sourceOffset)) : param.name;
            ParamAddPatch(patches, kPatchTextures, base + at + offsetof(GfxTextureBinding, textureID), name, texture.sourceOffset, param.index, param.samplerIndex, 1, 1);
        }
        else if (texture.source == kParamSourceMissing && usedDefaultTexture != nullptr)
            *usedDefaultTexture = 1;
    }

    const dynamic_array<BufferBinding>& buffers = params.GetBufferParams();
    for (size_t b = 0; b < buffers.size(); ++b)
    {
        const FastPropertyName name(buffers[b].name);
        // The null buffer is the starting handle and stays when neither sheet has the name; each
        // entry is its position then its handle, and the patch points at the handle word.
        int32_t handle = GetGpuProgramParameterDefaults().nullBuffer;
        int sourceOffset = -1;
        int source = kParamSourceMissing;
        if (ParamResolveBuffer(name, first, handle, sourceOffset))
            source = kParamSourceFirstSheet;
        else if (ParamResolveBuffer(name, second, handle, sourceOffset))
            source = kParamSourceSecondSheet;
        ParamAppendWord(buffer, uint32_t(b));
        const size_t at = buffer.size();
        ParamAppendWord(buffer, uint32_t(handle));
        if (patches != nullptr && source != kParamSourceFirstSheet)
            ParamAddPatch(patches, kPatchBuffers, base + at, buffers[b].name, sourceOffset, 0, 0, 1, 1);
    }
    // A word of all ones ends the buffer section, as positions count from 0.
    ParamAppendWord(buffer, uint32_t(-1));

    const dynamic_array<SamplerParameter>& samplers = params.GetSamplerParams();
    ParamAppendWord(buffer, uint32_t(samplers.size()));
    // Sampler records go in raw after their count, with no resolution.
    ParamAppendBytes(buffer, samplers.data(), samplers.size() * sizeof(SamplerParameter));
}

// Follows the same section order from one sheet without fallbacks: missing values, textures and
// buffers are left out rather than defaulted, and no patches are made.
void WriteSharedShaderProperties(const GpuProgramParameters& params, const ShaderPropertySheet& sheet, dynamic_array<uint8_t>& buffer)
{
    ParamWriteSharedValueBlock(params.GetValueParams(), params.GetFloatCount(), params.GetVectorCount(), sheet, buffer);
    for (int c = 0; c < params.GetConstantBufferCount(); ++c)
    {
        const ConstantBuffer& cb = params.GetConstantBuffer(c);
        // Only device-filled buffers are left empty here; ordinary and instancing buffers are
        // written from the sheet.
        if (cb.kind == kConstantBufferDeviceFilled)
            ParamAppendWord(buffer, kGpuParamBlockEnd);
        else
            ParamWriteSharedValueBlock(cb.valueParams, cb.floatCount, cb.vectorCount, sheet, buffer);
    }

    // The count is written as 0 first and back-filled once the qualifying records are known; when
    // none qualify the 0 already stands.
    const size_t countAt = buffer.size();
    ParamAppendWord(buffer, 0);
    uint32_t written = 0;
    for (const TextureParameter& param : params.GetTextureParams())
    {
        const int index = sheet.FindProperty(FastPropertyName(param.name), kShaderPropTexture);
        if (index < 0)
            continue;
        const ShaderPropertyTexture& entry = sheet.GetTextureAt(index);
        // A sheet texture that is unset or of the wrong dimension is skipped without trying any
        // fallback.
        if (entry.textureID == 0 || !ParamDimensionQualifies(entry.dimension, param.dimension))
            continue;
        const GfxTextureBinding record = { param.index, param.samplerIndex, entry.textureID };
        ParamAppendBytes(buffer, &record, sizeof(record));
        ++written;
    }
    if (written != 0)
        ParamStoreWord(buffer, countAt, written);

    const dynamic_array<BufferBinding>& buffers = params.GetBufferParams();
    for (size_t b = 0; b < buffers.size(); ++b)
    {
        int32_t handle;
        int sourceOffset;
        if (!ParamResolveBuffer(FastPropertyName(buffers[b].name), &sheet, handle, sourceOffset))
            continue;
        ParamAppendWord(buffer, uint32_t(b));
        ParamAppendWord(buffer, uint32_t(handle));
    }
    // After the -1 terminator a zero sampler count closes the buffer, giving an empty sampler
    // section.
    ParamAppendWord(buffer, uint32_t(-1));
    ParamAppendWord(buffer, 0);
}

// Reads the count with memcpy because the cursor may be unaligned, passes the device a pointer to
// the records inside the buffer, and skips the device call for an empty section; the returned
// cursor is where the buffer section begins.
const uint8_t* ApplyTextureSection(const uint8_t* cursor, GfxDevice& device, int stage)
{
    uint32_t count;
    std::memcpy(&count, cursor, 4);
    cursor += 4;
    if (count != 0)
        device.SetTextures(stage, int(count), reinterpret_cast<const GfxTextureBinding*>(cursor));
    return cursor + size_t(count) * sizeof(GfxTextureBinding);
}

// Same pattern for the sampler section, the last section of a buffer.
const uint8_t* ApplySamplerSection(const uint8_t* cursor, GfxDevice& device, int stage)
{
    uint32_t count;
    std::memcpy(&count, cursor, 4);
    cursor += 4;
    if (count != 0)
        device.SetExtraTextureBindings(stage, int(count), reinterpret_cast<const SamplerParameter*>(cursor));
    return cursor + size_t(count) * sizeof(SamplerParameter);
}

// Uses the same texture resolution as PrepareGpuProgramParameters but returns only the binding and
// drops the source, so no patch or default flag results.
GfxTextureBinding MakeTextureBinding(const TextureParameter& param, const ShaderPropertySheet* first, const ShaderPropertySheet* second)
{
    const ParamResolvedTexture resolved = ParamResolveTexture(param, first, second);
    const GfxTextureBinding record = { param.index, param.samplerIndex, resolved.textureID };
    return record;
}

namespace
{
// Stays -1 unless FindBuiltinVectorParam writes an index for the name.
int ParamTimeVectorIndex(const char* name)
{
    int index = -1;
    FindBuiltinVectorParam(name, index);
    return index;
}

// The lower bound keeps the reciprocal finite, e.g. a zero delta becomes 0.005 and its reciprocal
// 200.
float ParamClampDelta(float delta)
{
    return std::min(std::max(delta, 0.005f), 0.2f);
}
}

void SetShaderTimeParameters(GfxDevice& device, float time)
{
    // The indices are looked up once per process through function-local statics.
    static const int timeIndex = ParamTimeVectorIndex("_Time");
    static const int sinIndex = ParamTimeVectorIndex("_SinTime");
    static const int cosIndex = ParamTimeVectorIndex("_CosTime");
    static const int piIndex = ParamTimeVectorIndex("_PiTime");
    static const int deltaIndex = ParamTimeVectorIndex("mirux_DeltaTime");

    const TimeManager* manager = GetTimeManager();
    // A negative time selects the manager's time since scene load, or 0 when there is no time
    // manager.
    const float t = time >= 0.0f ? time : (manager != nullptr ? float(manager->GetTimeSinceSceneLoad()) : 0.0f);
    const float dt = ParamClampDelta(manager != nullptr ? manager->GetDeltaTime() : 0.0f);
    const float sdt = ParamClampDelta(manager != nullptr ? manager->GetSmoothDeltaTime() : 0.0f);
    const float pi = 3.1415927f;

    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    // Example for t = 4: _Time is (0.2, 4, 8, 12), _SinTime holds the sines of 0.5, 1, 2 and 4,
    // and _PiTime holds each multiple of t modulo pi, e.g. 4 mod pi is about 0.858.
    values.vectors[timeIndex] = Vector4f(t / 20.0f, t, t * 2.0f, t * 3.0f);
    values.vectors[sinIndex] = Vector4f(std::sin(t / 8.0f), std::sin(t / 4.0f), std::sin(t / 2.0f), std::sin(t));
    values.vectors[cosIndex] = Vector4f(std::cos(t / 8.0f), std::cos(t / 4.0f), std::cos(t / 2.0f), std::cos(t));
    values.vectors[piIndex] = Vector4f(std::fmod(t, pi), std::fmod(t * 2.0f, pi), std::fmod(t * 3.0f, pi), std::fmod(t * 4.0f, pi));
    // Both the raw and the smoothed delta are stored next to their reciprocals.
    values.vectors[deltaIndex] = Vector4f(dt, 1.0f / dt, sdt, 1.0f / sdt);
    // Marks the built-in table changed once all five vectors are written.
    values.builtinParamsChanged = true;
}

// Does nothing when there is no device.
void SetShaderTimeParameters(float time)
{
    GfxDevice* device = GetGfxDevicePtr();
    if (device != nullptr)
        SetShaderTimeParameters(*device, time);
}
