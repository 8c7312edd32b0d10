#include "Runtime/Shaders/Shader.h"

#include <cstring>

#include "Runtime/Compression/Compression.h"
#include "Runtime/Compression/IDecompressor.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderGlobals.h"
#include "Runtime/Utilities/Format.h"

namespace
{
const int kShaderRendererNone = 4;

// Platform by renderer id 0-23.
const int kShaderCompilerPlatforms[24] = {
    20, 1, 4, 20, 20, 20, 20, 20, 5, 20, 20, 9, 10, 11, 12, 20, 14, 15, 4, 16, 17, 18, 19, 0,
};

ShaderRendererQuery g_ShaderRendererQuery = nullptr;

// LZ4 expands at most 255 bytes per input byte (plus a few of framing).
uint64_t MaxLz4Output(uint64_t compressedLength)
{
    return 255u * compressedLength + 16u;
}

void UnpackRunningPlatform(const dynamic_array<uint32_t>& platforms, const dynamic_array<uint32_t>& offsets,
    const dynamic_array<uint32_t>& compressedLengths, const dynamic_array<uint32_t>& decompressedLengths,
    const dynamic_array<uint8_t>& compressedBlob, dynamic_array<uint8_t>& programBlob)
{
    if (platforms.empty())
        return;
    IDecompressor* decompressor = CreateDecompressor(kCompressionLz4HC, kMemTempAlloc);
    const uint32_t index = GetPlatformBlobIndex(platforms);
    if (decompressor != nullptr && index < offsets.size() && index < compressedLengths.size() && index < decompressedLengths.size())
        UnpackPlatformBlob(*decompressor, compressedBlob, programBlob, decompressedLengths[index], compressedLengths[index], offsets[index]);
    DestroyDecompressor(decompressor, kMemTempAlloc);
}
}

Type Shader::s_TypeRecord;

void Shader::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<Shader>("Shader", "", kClassID, kTypeNoFlags, nullptr));
}

Shader::Shader(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode)
    , m_ParsedForm(MIRUX_NEW(SerializedShader, kMemShader)())
    , m_ProgramBlob(kMemShader)
    , m_DependencyShaders(kMemShader)
    , m_RuntimeShader(nullptr)
    , m_IsBaked(false)
{
    InitGlobalMaximumLOD();
}

Shader::~Shader()
{
    MIRUX_DELETE(m_ParsedForm, kMemShader);
    if (m_RuntimeShader != nullptr)
        MIRUX_DELETE(m_RuntimeShader, kMemShader);
}

Shader* Shader::FindDependencyShader(const char* name, dynamic_array<PPtr<Shader> >& dependencies, bool baked)
{
    if (!baked)
        return nullptr;
    for (const PPtr<Shader>& dependency : dependencies)
    {
        Shader* candidate = dependency;
        if (candidate != nullptr && std::strcmp(candidate->GetName(), name) == 0)
            return candidate;
    }
    return nullptr;
}

template<class TransferFunction>
void Shader::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (!TransferFunction::IsRemapPPtrTransfer())
    {
        // A built shader has dropped its parsed form; it is described and
        // written as an empty one.
        if (m_ParsedForm == nullptr)
            m_ParsedForm = MIRUX_NEW(SerializedShader, kMemShader)();
        transfer.Transfer(*m_ParsedForm, "m_ParsedForm");

        {
            // Only read, never kept: the running platform's slice is unpacked
            // and the rest dropped before the transfer goes on.
            dynamic_array<uint32_t> platforms(kMemTempAlloc);
            dynamic_array<uint32_t> offsets(kMemTempAlloc);
            dynamic_array<uint32_t> compressedLengths(kMemTempAlloc);
            dynamic_array<uint32_t> decompressedLengths(kMemTempAlloc);
            dynamic_array<uint8_t> compressedBlob(kMemTempAlloc);
            TRANSFER(platforms);
            TRANSFER(offsets);
            TRANSFER(compressedLengths);
            TRANSFER(decompressedLengths);
            TRANSFER(compressedBlob);
            if constexpr (TransferFunction::IsReading())
                UnpackRunningPlatform(platforms, offsets, compressedLengths, decompressedLengths, compressedBlob, m_ProgramBlob);
        }
    }
    transfer.Transfer(m_DependencyShaders, "m_Dependencies");
    if constexpr (!TransferFunction::IsRemapPPtrTransfer())
    {
        bool m_ShaderIsBaked = m_IsBaked;
        if constexpr (TransferFunction::IsWriting())
            m_ShaderIsBaked = true;   // a written shader names its dependencies itself
        TRANSFER(m_ShaderIsBaked);
        transfer.Align();
        if constexpr (TransferFunction::IsReading())
            m_IsBaked = m_ShaderIsBaked;
    }
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(Shader)

int GetShaderCompilerPlatform(int renderer)
{
    if (renderer < 0 || renderer >= int(sizeof(kShaderCompilerPlatforms) / sizeof(kShaderCompilerPlatforms[0])))
        return 20;
    return kShaderCompilerPlatforms[renderer];
}

void SetShaderRendererQuery(ShaderRendererQuery query)
{
    g_ShaderRendererQuery = query;
}

int GetShaderRenderer()
{
    return g_ShaderRendererQuery != nullptr ? g_ShaderRendererQuery() : kShaderRendererNone;
}

uint32_t GetPlatformBlobIndex(const dynamic_array<uint32_t>& platforms)
{
    const int renderer = GetShaderRenderer();
    if (renderer == kShaderRendererNone)
        return 0;
    const uint32_t platform = uint32_t(GetShaderCompilerPlatform(renderer));
    for (size_t i = 0; i < platforms.size(); ++i)
        if (platforms[i] == platform)
            return uint32_t(i);
    ErrorString(FormatString("Desired shader compiler platform %u is not available in shader blob", platform).c_str());
    return 0;
}

void UnpackPlatformBlob(const IDecompressor& decompressor, const dynamic_array<uint8_t>& compressedBlob, dynamic_array<uint8_t>& programBlob,
    uint32_t decompressedLength, uint32_t compressedLength, uint32_t offset)
{
    if (compressedLength == 0 || decompressedLength == 0)
        return;
    if (uint64_t(offset) + compressedLength > compressedBlob.size())
        return;
    if (decompressedLength > MaxLz4Output(compressedLength))
    {
        ErrorString(FormatString("Shader program data is corrupt: %u compressed bytes cannot hold %u bytes.", compressedLength, decompressedLength).c_str());
        return;
    }
    programBlob.resize_uninitialized(decompressedLength);
    if (programBlob.size() != decompressedLength)
        return;
    size_t sourceSize = compressedLength;
    size_t producedSize = decompressedLength;
    if (!decompressor.Decompress(compressedBlob.data() + offset, &sourceSize, programBlob.data(), &producedSize) || producedSize != decompressedLength)
    {
        // Half-decoded program data would be read as program entries.
        ErrorString(FormatString("Shader program data failed to decompress: %u bytes expected.", decompressedLength).c_str());
        programBlob.clear();
    }
}
