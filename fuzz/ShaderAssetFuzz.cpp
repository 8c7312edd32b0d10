// fuzz-shaderasset: arbitrary bytes as a stored shader. The first byte picks
// what they are: even, a Shader object's stream (its parsed form, platform
// slices and dependencies), read with no graphics device so the first slice
// is unpacked; odd, a program blob whose entries are parsed one by one. A
// shader that reads is written again and read back.
//
// Without a corpus folder on the command line the run starts from seeds the
// engine's own writers make, in "<executable>-corpus".
#include <cstdint>
#include <cstdio>
#include <string>

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/StreamReader.h"
#include "Runtime/Serialize/StreamWriter.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Shaders/SerializedProgram.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderBlobEntry.h"
#include "Runtime/Shaders/ShaderStoredFormTestSupport.h"
#include "fuzz/FuzzSupport.h"

namespace
{
// Each decode result is written here; because the variable is volatile, those writes cannot be
// removed, and neither can the calls that feed them.
volatile size_t g_FuzzShaderSink;

// Builds a one-entry program blob: one sub-program with the code text (sizeof - 1 drops the
// terminating NUL), one bind channel, one vector and one texture parameter, serialized by
// WriteBlobEntry and wrapped by WriteProgramBlob.
void FuzzShaderSeedProgram(dynamic_array<uint8_t>& blob)
{
    SerializedSubProgram program;
    program.m_GpuProgramType = 4;
    program.m_KeywordMask.Enable(16);
    const char code[] = "void main() {}";
    program.m_ProgramCode.assign(reinterpret_cast<const uint8_t*>(code), reinterpret_cast<const uint8_t*>(code) + sizeof(code) - 1);
    program.m_Channels.m_Channels.push_back(ShaderBindChannel{ 0, 12 });
    SerializedVectorParameter color;
    color.m_NameString = "_Color";
    color.m_Dim = 4;
    program.m_VectorParams.push_back(color);
    SerializedTextureParameter texture;
    texture.m_NameString = "_MainTex";
    texture.m_SamplerIndex = 0;
    texture.m_Dim = 2;
    program.m_TextureParams.push_back(texture);
    dynamic_array<uint8_t> entry(kMemShader);
    WriteBlobEntry(program, entry);
    const dynamic_array<uint8_t>* entries[1] = { &entry };
    WriteProgramBlob(entries, 1, blob);
}

void FuzzShaderWriteFile(const std::string& path, uint8_t mode, const dynamic_array<uint8_t>& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return;
    // The mode byte comes first and becomes data[0] when the seed runs: 1 selects blob parsing, 0
    // selects the shader stream.
    std::fputc(mode, file);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

// Writes two seeds, the raw blob and a baked shader whose single platform slice holds that blob.
// If AddPlatform refuses, only the blob seed exists.
void FuzzShaderWriteSeeds(const std::string& folder)
{
    dynamic_array<uint8_t> blob(kMemShader);
    FuzzShaderSeedProgram(blob);
    FuzzShaderWriteFile(folder + "/blob", 1, blob);

    ShaderTestStoredForm seed;
    seed.m_ShaderIsBaked = true;
    seed.m_Name = "Fuzz/Seed";
    seed.m_ParsedForm.m_Name = "Fuzz/Seed";
    seed.m_ParsedForm.m_SubShaders.resize(1);
    SerializedPass& pass = seed.m_ParsedForm.m_SubShaders[0].m_Passes.emplace_back();
    // Bit 1 of the mask matches the m_Programs[1] slot filled just below.
    pass.m_ProgramMask = 1u << 1;
    SerializedSubProgram& sub = pass.m_Programs[1].m_SubPrograms.emplace_back();
    // Points the sub-program at entry 0, the only entry in the seed blob.
    sub.m_BlobIndex = 0;
    SerializedVectorParameter color;
    color.m_NameString = "_Color";
    sub.m_VectorParams.push_back(color);
    if (!seed.AddPlatform(9, blob.data(), blob.size()))
        return;

    dynamic_array<uint8_t> bytes(kMemSerialization);
    MemoryCacheWriter memory(bytes);
    StreamWriter writer(kNoTransferInstructionFlags);
    writer.GetCachedWriter().Open(&memory);
    seed.Transfer(writer);
    // Finish runs before the bytes are written out, so the file holds the complete stream.
    writer.GetCachedWriter().Finish();
    FuzzShaderWriteFile(folder + "/shader", 0, bytes);
}

// Reads entries by index until GetProgramBlobEntry fails, capped at 64 so a large entry count
// stays bounded. The program type is read even for entries whose full parse then fails.
void FuzzShaderParseBlob(const dynamic_array<uint8_t>& blob)
{
    for (uint32_t index = 0; index < 64; ++index)
    {
        const uint8_t* entry = nullptr;
        size_t size = 0;
        if (!GetProgramBlobEntry(blob, index, entry, size))
            break;
        SerializedSubProgram program;
        g_FuzzShaderSink = size_t(GetBlobEntryProgramType(entry, size));
        if (ParseBlobEntry(entry, size, program))
            g_FuzzShaderSink = program.m_ProgramCode.size() + program.m_VectorParams.size();
    }
}

// Reads a Shader from the bytes, parses its blob, writes it back and reads that into a second
// Shader. Each reader and writer lives in its own scope, so it is closed or finished before the
// next step uses its buffer.
void FuzzShaderReadAndRewrite(dynamic_array<uint8_t>& bytes)
{
    Shader* shader = NewObject<Shader>();
    {
        MemoryCacheReader memory(bytes);
        StreamReader reader(kNoTransferInstructionFlags, kMemShader);
        reader.GetCachedReader().Open(&memory, 0, bytes.size());
        shader->VirtualTransfer(reader);
        // The byte count from this Close is not checked: a fuzzed stream need not be consumed
        // whole.
        reader.GetCachedReader().Close();
    }
    FuzzShaderParseBlob(shader->GetProgramBlob());

    dynamic_array<uint8_t> written(kMemSerialization);
    {
        MemoryCacheWriter memory(written);
        StreamWriter writer(kNoTransferInstructionFlags);
        writer.GetCachedWriter().Open(&memory);
        shader->VirtualTransfer(writer);
        writer.GetCachedWriter().Finish();
    }
    Shader* again = NewObject<Shader>();
    {
        MemoryCacheReader memory(written);
        StreamReader reader(kNoTransferInstructionFlags, kMemShader);
        reader.GetCachedReader().Open(&memory, 0, written.size());
        again->VirtualTransfer(reader);
        if (reader.GetCachedReader().Close() != int64_t(written.size()))
            __builtin_trap();   // a shader's own write must read back whole
    }
    DestroySingleObject(again);
    DestroySingleObject(shader);
}
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Classes are registered and InitializeAllTypes runs after the shared start-up and before any
    // run calls NewObject<Shader>.
    const int result = FuzzInitialize(argc, argv, FuzzShaderWriteSeeds);
    TypeRegistry& registry = TypeRegistry::Get();
    EditorExtension::RegisterClass(registry);
    NamedObject::RegisterClass(registry);
    Shader::RegisterClass(registry);
    registry.InitializeAllTypes();
    return result;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    dynamic_array<uint8_t> bytes(kMemSerialization);
    // Drops the selector byte; an input of one byte gives an empty buffer.
    bytes.assign(data + 1, data + size);
    if ((data[0] & 1) != 0)
        FuzzShaderParseBlob(bytes);
    else
        FuzzShaderReadAndRewrite(bytes);
    return 0;
}
