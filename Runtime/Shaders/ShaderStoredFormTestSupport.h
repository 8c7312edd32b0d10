// Test support: a Shader object's stored form as the data tool writes it,
// platform program slices included, for tests and the shader fuzz target to
// build streams the reader must take (or refuse). No test framework here, so
// the fuzz target can include it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Compression/Lz4Compressor.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"

struct ShaderTestStoredForm
{
    MIRUX_DECLARE_SERIALIZE(Shader)
    core::string m_Name;
    SerializedShader m_ParsedForm;
    dynamic_array<uint32_t> platforms { kMemShader };
    dynamic_array<uint32_t> offsets { kMemShader };
    dynamic_array<uint32_t> compressedLengths { kMemShader };
    dynamic_array<uint32_t> decompressedLengths { kMemShader };
    dynamic_array<uint8_t> compressedBlob { kMemShader };
    dynamic_array<PPtr<Shader> > m_Dependencies { kMemShader };
    bool m_ShaderIsBaked = false;

    // Appends one platform's LZ4 slice of `program`; false when LZ4 refuses.
    bool AddPlatform(uint32_t platform, const void* program, size_t size)
    {
        Lz4Compressor lz4;
        std::vector<uint8_t> packed(size_t(lz4.GetMaxCompressedSize(size)));
        size_t packedSize = packed.size();
        if (!lz4.Compress(program, size, packed.data(), &packedSize))
            return false;
        platforms.push_back(platform);
        offsets.push_back(uint32_t(compressedBlob.size()));
        compressedLengths.push_back(uint32_t(packedSize));
        decompressedLengths.push_back(uint32_t(size));
        for (size_t i = 0; i < packedSize; ++i)
            compressedBlob.push_back(packed[i]);
        return true;
    }
    bool AddPlatform(uint32_t platform, const std::string& program) { return AddPlatform(platform, program.data(), program.size()); }
};

template<class TransferFunction>
void ShaderTestStoredForm::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Name);
    TRANSFER(m_ParsedForm);
    TRANSFER(platforms);
    TRANSFER(offsets);
    TRANSFER(compressedLengths);
    TRANSFER(decompressedLengths);
    TRANSFER(compressedBlob);
    TRANSFER(m_Dependencies);
    TRANSFER(m_ShaderIsBaked);
    transfer.Align();
}
