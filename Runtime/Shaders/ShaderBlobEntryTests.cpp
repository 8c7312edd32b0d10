/*
 * Round-trips one variant record through WriteBlobEntry and ParseBlobEntry, checks that truncated,
 * wrong-magic or impossibly counted entries are refused, and checks the blob index that
 * GetProgramBlobEntry reads. BlobEntryTestProgram builds the shared record with keywords, code,
 * two channel bindings, a parameter outside constant buffers, a constant buffer holding a matrix,
 * its binding, a texture and a sampler, so every counted section of the entry is non-empty. The
 * round-trip test then writes the parsed record again and compares bytes, which shows that parsing
 * changes nothing but the source map.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Shaders/SerializedProgram.h"
#include "Runtime/Shaders/ShaderBlobEntry.h"
#include "Runtime/Shaders/ShaderKeywordMap.h"

namespace
{
SerializedSubProgram BlobEntryTestProgram()
{
    SerializedSubProgram program;
    program.m_GpuProgramType = 4;
    // Indices 16 and 19 are those names' positions in the builtin keyword list, so the keyword
    // strings the entry stores resolve back to the same bits.
    program.m_KeywordMask.Enable(16);   // FOG_LINEAR
    program.m_KeywordMask.Enable(19);   // _EMISSION
    const char code[] = "#version 300 es\nvoid main() {}\n";
    // Dropping the terminating zero leaves 31 bytes; the entry pads them to 32, and the read must
    // still return 31 from the stored code length.
    program.m_ProgramCode.assign(reinterpret_cast<const uint8_t*>(code), reinterpret_cast<const uint8_t*>(code) + sizeof(code) - 1);
    program.m_Channels.m_SourceMap = 0x3;
    program.m_Channels.m_Channels.push_back(ShaderBindChannel{ 0, 12 });
    program.m_Channels.m_Channels.push_back(ShaderBindChannel{ 3, 14 });
    SerializedVectorParameter color;
    color.m_NameString = "_Color";
    color.m_Index = 2;
    color.m_Type = 0;
    color.m_Dim = 4;
    program.m_VectorParams.push_back(color);
    SerializedMatrixParameter matrix;
    matrix.m_NameString = "mirux_MatrixVP";
    matrix.m_Index = 5;
    matrix.m_RowCount = 4;
    SerializedConstantBuffer buffer;
    buffer.m_NameString = "MiruxPerDraw";
    buffer.m_Size = 64;
    buffer.m_MatrixParams.push_back(matrix);
    program.m_ConstantBuffers.push_back(buffer);
    SerializedBufferBinding binding;
    binding.m_NameString = "MiruxPerDraw";
    binding.m_Index = 1;
    program.m_ConstantBufferBindings.push_back(binding);
    SerializedTextureParameter texture;
    texture.m_NameString = "_MainTex";
    texture.m_Index = 0;
    texture.m_SamplerIndex = -1;
    texture.m_Dim = 2;
    program.m_TextureParams.push_back(texture);
    program.m_Samplers.push_back(SerializedSamplerParameter{ 0x1234, 3 });
    return program;
}

TEST(ShaderBlobEntryTest, AnEntryReadsBackAsTheRecordItWasWrittenFrom)
{
    const SerializedSubProgram program = BlobEntryTestProgram();
    dynamic_array<uint8_t> entry(kMemShader);
    WriteBlobEntry(program, entry);
    EXPECT_EQ(4, GetBlobEntryProgramType(entry.data(), entry.size()));

    SerializedSubProgram read;
    ASSERT_TRUE(ParseBlobEntry(entry.data(), entry.size(), read));
    EXPECT_EQ(4, read.m_GpuProgramType);
    // A parsed record is fresh, so it carries the "no blob entry" index rather than any position
    // in a blob.
    EXPECT_EQ(uint32_t(SerializedSubProgram::kNoBlobEntry), read.m_BlobIndex);
    EXPECT_EQ(program.m_KeywordMask, read.m_KeywordMask);
    EXPECT_EQ(std::string(program.m_ProgramCode.begin(), program.m_ProgramCode.end()), std::string(read.m_ProgramCode.begin(), read.m_ProgramCode.end()));
    // The stored map plus a bit per channel source.
    EXPECT_EQ(0x3 | 0x1 | 0x8, read.m_Channels.m_SourceMap);
    ASSERT_EQ(2u, read.m_Channels.m_Channels.size());
    EXPECT_EQ(14, read.m_Channels.m_Channels[1].target);
    ASSERT_EQ(1u, read.m_VectorParams.size());
    EXPECT_EQ("_Color", read.m_VectorParams[0].m_NameString);
    EXPECT_EQ(4, read.m_VectorParams[0].m_Dim);
    ASSERT_EQ(1u, read.m_ConstantBuffers.size());
    EXPECT_EQ("MiruxPerDraw", read.m_ConstantBuffers[0].m_NameString);
    EXPECT_EQ(64, read.m_ConstantBuffers[0].m_Size);
    ASSERT_EQ(1u, read.m_ConstantBuffers[0].m_MatrixParams.size());
    EXPECT_EQ(4, read.m_ConstantBuffers[0].m_MatrixParams[0].m_RowCount);
    EXPECT_EQ(1, read.m_ConstantBufferBindings[0].m_Index);
    ASSERT_EQ(1u, read.m_TextureParams.size());
    EXPECT_EQ(-1, read.m_TextureParams[0].m_SamplerIndex);   // extra 0xFFFFFF02
    EXPECT_EQ(2, read.m_TextureParams[0].m_Dim);
    ASSERT_EQ(1u, read.m_Samplers.size());
    EXPECT_EQ(0x1234u, read.m_Samplers[0].sampler);
    EXPECT_EQ(3, read.m_Samplers[0].bindPoint);

    // Written again, only the source map word differs (it gained the channel bits).
    dynamic_array<uint8_t> again(kMemShader);
    WriteBlobEntry(read, again);
    ASSERT_EQ(entry.size(), again.size());
    size_t differing = 0;
    // Only the low byte of the source map word changes (0x3 becomes 0xB), so exactly one byte
    // should differ.
    for (size_t i = 0; i < entry.size(); ++i)
        differing += entry[i] != again[i];
    EXPECT_EQ(1u, differing);
}

TEST(ShaderBlobEntryTest, TruncatedOrForeignEntriesAreRefused)
{
    dynamic_array<uint8_t> entry(kMemShader);
    WriteBlobEntry(BlobEntryTestProgram(), entry);
    // Every prefix is refused, including one that cuts only the final padding, so the parser needs
    // each field complete to the entry's last byte.
    for (size_t length = 0; length < entry.size(); ++length)
    {
        SerializedSubProgram read;
        EXPECT_FALSE(ParseBlobEntry(entry.data(), length, read)) << length;
    }
    // Seven bytes cannot hold both the magic and the type word.
    EXPECT_EQ(0, GetBlobEntryProgramType(entry.data(), 7));

    dynamic_array<uint8_t> foreign = entry;
    // Flipping the lowest bit of the first little-endian byte changes the magic.
    foreign[0] ^= 1;
    SerializedSubProgram read;
    EXPECT_FALSE(ParseBlobEntry(foreign.data(), foreign.size(), read));
    EXPECT_EQ(0, GetBlobEntryProgramType(foreign.data(), foreign.size()));

    // A keyword count no entry could hold.
    dynamic_array<uint8_t> huge = entry;
    // Offset 24 is the keyword count, after the magic, the type and the four unused words (6 words
    // of 4 bytes); it becomes 0x7FFFFFFF.
    huge[24] = 0xFF;
    huge[25] = 0xFF;
    huge[26] = 0xFF;
    huge[27] = 0x7F;
    EXPECT_FALSE(ParseBlobEntry(huge.data(), huge.size(), read));
}

TEST(ShaderBlobEntryTest, BlobIndexEntriesMustLieInsideTheBlob)
{
    dynamic_array<uint8_t> first(kMemShader), second(kMemShader);
    WriteBlobEntry(BlobEntryTestProgram(), first);
    // A 7-byte second entry: the index only checks that ranges lie inside the blob, not what the
    // entry holds.
    second.assign(first.begin(), first.begin() + 7);
    const dynamic_array<uint8_t>* entries[2] = { &first, &second };
    dynamic_array<uint8_t> blob(kMemShader);
    WriteProgramBlob(entries, 2, blob);

    const uint8_t* data = nullptr;
    size_t size = 0;
    ASSERT_TRUE(GetProgramBlobEntry(blob, 0, data, size));
    EXPECT_EQ(first.size(), size);
    EXPECT_EQ(0, std::memcmp(data, first.data(), size));
    ASSERT_TRUE(GetProgramBlobEntry(blob, 1, data, size));
    EXPECT_EQ(7u, size);
    EXPECT_FALSE(GetProgramBlobEntry(blob, 2, data, size));

    dynamic_array<uint8_t> bad = blob;
    // The index is count at 0, then entry 0's offset and length at 4 and 8, entry 1's at 12 and
    // 16; this turns entry 1's length from 7 into 255.
    bad[8 + 8] = 0xFF;   // entry 1's length runs past the blob
    EXPECT_FALSE(GetProgramBlobEntry(bad, 1, data, size));
    dynamic_array<uint8_t> lying(kMemShader);
    lying.assign(blob.begin(), blob.begin() + 8);   // count 2, one half of an index
    // An index of two entries needs 4 + 2 * 8 = 20 bytes, and only 8 remain.
    EXPECT_FALSE(GetProgramBlobEntry(lying, 0, data, size));
    // An empty blob has no count word at all.
    EXPECT_FALSE(GetProgramBlobEntry(dynamic_array<uint8_t>(kMemShader), 0, data, size));
}
}
