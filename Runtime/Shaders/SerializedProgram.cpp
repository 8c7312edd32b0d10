/*
 * Serialisation for the compiled program records of a pass. Each record's Transfer lists its
 * fields in stored order. Several fields held as int32_t in memory are stored as one signed byte,
 * and Align calls pad after byte-sized fields. A SerializedProgram transfers its sub-programs;
 * each of these transfers its channels, keyword indices and parameter tables, and each constant
 * buffer nests its own matrix and vector tables. Only the five transfer function types listed at
 * the end are instantiated.
 */
#include "Runtime/Shaders/SerializedProgram.h"

#include "Runtime/Serialize/TransferFunctions.h"

namespace
{
// A one-byte stored field kept 32 bits wide: sign-extended on reading,
// truncated on writing; the checked reader starts from the member's low byte.
template<class TransferFunction>
void TransferSignedByte(int32_t& member, const char* name, TransferFunction& transfer)
{
    // Example: -1 is stored as byte 0xFF and reads back as -1; 200 is stored as -56 and reads back
    // as -56.
    int8_t stored = int8_t(member);
    transfer.Transfer(stored, name);
    if constexpr (TransferFunction::IsReading())
        member = stored;
}
}

SerializedSubProgram::SerializedSubProgram()
{
    // Reserves capacity only; the tables still start empty.
    m_VectorParams.reserve(8);
    m_MatrixParams.reserve(4);
    m_TextureParams.reserve(4);
}

template<class TransferFunction>
void ShaderBindChannel::Transfer(TransferFunction& transfer)
{
    TransferSignedByte(source, "source", transfer);
    TransferSignedByte(target, "target", transfer);
}

template<class TransferFunction>
void ParserBindChannels::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Channels);
    // Each channel record is two bytes, so this pad puts m_SourceMap back on a 4-byte boundary.
    transfer.Align();
    TRANSFER(m_SourceMap);
}

template<class TransferFunction>
void SerializedVectorParameter::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NameIndex);
    TRANSFER(m_Index);
    TRANSFER(m_ArraySize);
    // m_Type is stored as one byte and m_Dim is int8_t, so the Align below pads the record to a
    // 4-byte boundary before the next one.
    TransferSignedByte(m_Type, "m_Type", transfer);
    TRANSFER(m_Dim);
    transfer.Align();
}

template<class TransferFunction>
void SerializedMatrixParameter::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NameIndex);
    TRANSFER(m_Index);
    TRANSFER(m_ArraySize);
    TransferSignedByte(m_Type, "m_Type", transfer);
    TRANSFER(m_RowCount);
    transfer.Align();
}

template<class TransferFunction>
void SerializedTextureParameter::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NameIndex);
    TRANSFER(m_Index);
    TRANSFER(m_SamplerIndex);
    // m_Dim is held as int32_t but stored as one byte, like m_Type above.
    TransferSignedByte(m_Dim, "m_Dim", transfer);
    transfer.Align();
}

template<class TransferFunction>
void SerializedBufferBinding::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NameIndex);
    TRANSFER(m_Index);
}

template<class TransferFunction>
void SerializedConstantBuffer::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NameIndex);
    TRANSFER(m_MatrixParams);
    TRANSFER(m_VectorParams);
    TRANSFER(m_Size);
}

template<class TransferFunction>
void SerializedUAVParameter::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_NameIndex);
    TRANSFER(m_Index);
    TRANSFER(m_OriginalIndex);
}

template<class TransferFunction>
void SerializedSamplerParameter::Transfer(TransferFunction& transfer)
{
    TRANSFER(sampler);
    TRANSFER(bindPoint);
}

template<class TransferFunction>
void SerializedSubProgram::Transfer(TransferFunction& transfer)
{
    // Tags this record's stored layout with version 2.
    transfer.SetVersion(kVersion);
    TRANSFER(m_BlobIndex);
    TRANSFER(m_Channels);
    TRANSFER(m_KeywordIndices);
    TransferSignedByte(m_ShaderHardwareTier, "m_ShaderHardwareTier", transfer);
    TransferSignedByte(m_GpuProgramType, "m_GpuProgramType", transfer);
    // Hardware tier and program type are one byte each; this pad puts the parameter arrays back on
    // a 4-byte boundary.
    transfer.Align();
    TRANSFER(m_VectorParams);
    TRANSFER(m_MatrixParams);
    TRANSFER(m_TextureParams);
    TRANSFER(m_BufferParams);
    TRANSFER(m_ConstantBuffers);
    TRANSFER(m_ConstantBufferBindings);
    TRANSFER(m_UAVParams);
    TRANSFER(m_Samplers);
    TRANSFER(m_ShaderRequirements);
}

template<class TransferFunction>
void SerializedProgram::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_SubPrograms);
}

// The Transfer templates are defined only in this file, so each transfer function a record is
// serialised with needs a line here; any other one would fail to link.
#define MIRUX_INSTANTIATE_SHADER_PROGRAM_TRANSFER(Type)     \
    template void Type::Transfer(StreamWriter&);            \
    template void Type::Transfer(StreamReader&);            \
    template void Type::Transfer(PPtrRemapper&);            \
    template void Type::Transfer(TypeTreeGenerator&);       \
    template void Type::Transfer(SafeTypeTreeReader&);

MIRUX_INSTANTIATE_SHADER_PROGRAM_TRANSFER(SerializedSubProgram)
MIRUX_INSTANTIATE_SHADER_PROGRAM_TRANSFER(SerializedProgram)
