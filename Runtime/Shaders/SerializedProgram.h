// The stored compiled programs of a pass stage: a SerializedProgram lists
// its variants (SerializedSubProgram), one per keyword set, hardware tier and
// GPU program type. A variant names an entry of the shader's platform blob
// (m_BlobIndex) or carries its parameter tables itself. Names are not stored
// in the records: each holds an index into its pass's name table, resolved
// into m_NameString after reading (SerializedPass::ResolveNameIndices).
#pragma once

#include <cstdint>

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Shaders/SerializedShaderTransfer.h"
#include "Runtime/Shaders/ShaderKeywordMask.h"

// The parameter records are stored under their plain names ("VectorParameter"
// ...); in code they carry a prefix, apart from the device's parameter tables.
#define MIRUX_DECLARE_SHADER_RECORD(StoredName)                           \
public:                                                                   \
    static const char* GetTypeString() { return #StoredName; }            \
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

struct ShaderBindChannel
{
    MIRUX_DECLARE_SERIALIZE(ShaderBindChannel)
    int32_t source = -1;
    int32_t target = -1;
};

struct ParserBindChannels
{
    MIRUX_DECLARE_SERIALIZE(ParserBindChannels)
    ShaderRecordList<ShaderBindChannel> m_Channels;
    int32_t m_SourceMap = 0;
};

struct SerializedVectorParameter
{
    MIRUX_DECLARE_SHADER_RECORD(VectorParameter)
    core::string m_NameString;
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    int32_t m_ArraySize = 0;
    int32_t m_Type = 0;
    int8_t m_Dim = 0;
};

struct SerializedMatrixParameter
{
    MIRUX_DECLARE_SHADER_RECORD(MatrixParameter)
    core::string m_NameString;
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    int32_t m_ArraySize = 0;
    int32_t m_Type = 0;
    int8_t m_RowCount = 0;
};

struct SerializedTextureParameter
{
    MIRUX_DECLARE_SHADER_RECORD(TextureParameter)
    core::string m_NameString;
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    int32_t m_SamplerIndex = -1;
    int32_t m_Dim = 0;
};

struct SerializedBufferBinding
{
    MIRUX_DECLARE_SHADER_RECORD(BufferBinding)
    core::string m_NameString;
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
};

struct SerializedConstantBuffer
{
    MIRUX_DECLARE_SHADER_RECORD(ConstantBuffer)
    core::string m_NameString;
    int32_t m_NameIndex = -1;
    ShaderRecordList<SerializedMatrixParameter> m_MatrixParams;
    ShaderRecordList<SerializedVectorParameter> m_VectorParams;
    int32_t m_Size = 0;
};

struct SerializedUAVParameter
{
    MIRUX_DECLARE_SHADER_RECORD(UAVParameter)
    core::string m_NameString;
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    int32_t m_OriginalIndex = 0;
};

struct SerializedSamplerParameter
{
    MIRUX_DECLARE_SHADER_RECORD(SamplerParameter)
    uint32_t sampler = 0;
    int32_t bindPoint = 0;
};

struct SerializedSubProgram
{
    MIRUX_DECLARE_SERIALIZE(SerializedSubProgram)
    enum { kVersion = 2, kNoBlobEntry = 0xFFFFFFFFu, kAnyTier = 3 };

    SerializedSubProgram();

    int32_t m_ShaderHardwareTier = kAnyTier;
    int32_t m_GpuProgramType = 0;
    int32_t m_ShaderRequirements = 0;
    // Not stored: the code of a parsed blob entry.
    dynamic_array<uint8_t> m_ProgramCode { kMemShader };
    uint32_t m_BlobIndex = kNoBlobEntry;
    ParserBindChannels m_Channels;
    dynamic_array<uint16_t> m_KeywordIndices { kMemShader };
    // Not stored: the keywords in the global numbering.
    ShaderKeywordMask m_KeywordMask;
    ShaderRecordList<SerializedVectorParameter> m_VectorParams;
    ShaderRecordList<SerializedMatrixParameter> m_MatrixParams;
    ShaderRecordList<SerializedTextureParameter> m_TextureParams;
    ShaderRecordList<SerializedUAVParameter> m_UAVParams;
    ShaderRecordList<SerializedBufferBinding> m_BufferParams;
    ShaderRecordList<SerializedConstantBuffer> m_ConstantBuffers;
    ShaderRecordList<SerializedBufferBinding> m_ConstantBufferBindings;
    ShaderRecordList<SerializedSamplerParameter> m_Samplers;
};

struct SerializedProgram
{
    MIRUX_DECLARE_SERIALIZE(SerializedProgram)
    ShaderRecordList<SerializedSubProgram> m_SubPrograms;
};
