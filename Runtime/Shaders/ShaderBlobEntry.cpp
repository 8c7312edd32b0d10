/*
 * Encodes and decodes the program blob that the shader asset stores. The blob is an entry table of
 * (offset, length) pairs followed by the entries, each holding one compiled sub-program as 32-bit
 * little-endian words. WriteBlobEntry writes a sub-program's keywords, code, channel bindings,
 * parameter groups and resource bindings in a fixed order, and ParseBlobEntry reads that order
 * back through a bounds-checked cursor, giving up at the first record that does not fit.
 * WriteProgramBlob joins written entries under the table, and GetProgramBlobEntry finds one entry
 * by index for GetBlobEntryProgramType or ParseBlobEntry to read. Variable-length fields are a
 * length word plus bytes padded to a multiple of four, which keeps every word aligned.
 */
#include "Runtime/Shaders/ShaderBlobEntry.h"

#include <cstring>

#include "Runtime/Shaders/SerializedProgram.h"
#include "Runtime/Shaders/ShaderKeywordMap.h"

namespace
{
// Assembles the word least significant byte first, whatever the host's byte order; the caller must
// already have checked that four bytes are there.
uint32_t BlobReadWord(const uint8_t* at)
{
    return uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) | (uint32_t(at[3]) << 24);
}

// Cursor over one entry's bytes. Every advance is checked against the remaining size first, so
// m_At never passes m_Size and m_Size - m_At cannot wrap. Callers stop parsing at the first false.
class BlobEntryReader
{
public:
    BlobEntryReader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}

    bool Word(uint32_t& value)
    {
        if (m_Size - m_At < 4)
            return false;
        value = BlobReadWord(m_Data + m_At);
        m_At += 4;
        return true;
    }
    bool Int(int32_t& value)
    {
        uint32_t word;
        if (!Word(word))
            return false;
        value = int32_t(word);
        return true;
    }
    // `length` bytes padded to 4, read only when all of it is there.
    bool Bytes(uint32_t length, const uint8_t*& bytes)
    {
        // Rounded in 64 bits so that a length near 2^32 cannot wrap to a small value. For example,
        // length 5 takes 8 bytes and length 8 stays 8.
        const uint64_t padded = (uint64_t(length) + 3u) & ~uint64_t(3);
        if (padded > m_Size - m_At)
            return false;
        bytes = m_Data + m_At;
        m_At += size_t(padded);
        return true;
    }
    bool String(core::string& text)
    {
        uint32_t length;
        const uint8_t* bytes;
        if (!Word(length) || !Bytes(length, bytes))
            return false;
        text.assign(reinterpret_cast<const char*>(bytes), length);
        return true;
    }
    // A count of records at least `minimumBytes` each: no more than could fit.
    bool Count(uint32_t& count, size_t minimumBytes)
    {
        // Checked before any loop runs, so a corrupt count such as 0x10000000 fails at once. With
        // minimumBytes 16 and 64 bytes left, at most 4 records pass.
        return Word(count) && uint64_t(count) * minimumBytes <= m_Size - m_At;
    }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_At = 0;
};

// Mirrors BlobReadWord: least significant byte first.
void BlobAppendWord(dynamic_array<uint8_t>& out, uint32_t word)
{
    const uint8_t bytes[4] = { uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24) };
    for (uint8_t b : bytes)
        out.push_back(b);
}

// Writes the length word, the bytes and zero padding. The padding aims at out's total size, which
// matches the reader's per-field padding because every append keeps out a multiple of four: 5
// bytes give 4 + 5 + 3 = 12.
void BlobAppendBytes(dynamic_array<uint8_t>& out, const void* data, size_t length)
{
    BlobAppendWord(out, uint32_t(length));
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < length; ++i)
        out.push_back(bytes[i]);
    while (out.size() % 4 != 0)
        out.push_back(0);
}

void BlobAppendString(dynamic_array<uint8_t>& out, const core::string& text)
{
    BlobAppendBytes(out, text.c_str(), text.size());
}

// One parameter record: name, type, rows, columns, matrix flag, array size and index. That is at
// least 28 bytes (an empty name's length word plus six words), the minimum ParseBlobEntry passes
// to Count.
template<class Parameter>
void BlobAppendParameter(dynamic_array<uint8_t>& out, const Parameter& p, int32_t rows, int32_t columns, bool isMatrix)
{
    BlobAppendString(out, p.m_NameString);
    BlobAppendWord(out, uint32_t(p.m_Type));
    BlobAppendWord(out, uint32_t(rows));
    BlobAppendWord(out, uint32_t(columns));
    BlobAppendWord(out, isMatrix ? 1u : 0u);
    BlobAppendWord(out, uint32_t(p.m_ArraySize));
    BlobAppendWord(out, uint32_t(p.m_Index));
}

// One group's parameters into a vector and a matrix list.
bool BlobReadParameters(BlobEntryReader& reader, uint32_t count, ShaderRecordList<SerializedVectorParameter>& vectors, ShaderRecordList<SerializedMatrixParameter>& matrices)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        core::string name;
        int32_t type, rows, columns, isMatrix, arraySize, index;
        if (!reader.String(name) || !reader.Int(type) || !reader.Int(rows) || !reader.Int(columns) || !reader.Int(isMatrix) || !reader.Int(arraySize) || !reader.Int(index))
            return false;
        // The matrix flag chooses the list. A matrix keeps only its rows and a vector only its
        // columns, each narrowed to int8_t, so the other dimension is read and dropped.
        if (isMatrix != 0)
        {
            SerializedMatrixParameter matrix;
            matrix.m_NameString = name;
            matrix.m_Index = index;
            matrix.m_ArraySize = arraySize;
            matrix.m_Type = type;
            matrix.m_RowCount = int8_t(rows);
            matrices.push_back(matrix);
        }
        else
        {
            SerializedVectorParameter vector;
            vector.m_NameString = name;
            vector.m_Index = index;
            vector.m_ArraySize = arraySize;
            vector.m_Type = type;
            vector.m_Dim = int8_t(columns);
            vectors.push_back(vector);
        }
    }
    return true;
}
}

// Finds entry `index` through the table that follows the count word. Its pair sits at 4 + 8*index,
// so index 2 needs at least 28 bytes. Offsets count from the start of the blob. Sums are taken in
// 64 bits so a large offset plus length cannot wrap past the size check; on false, entry and size
// are left untouched.
bool GetProgramBlobEntry(const dynamic_array<uint8_t>& blob, uint32_t index, const uint8_t*& entry, size_t& size)
{
    if (blob.size() < 4)
        return false;
    const uint32_t count = BlobReadWord(blob.data());
    if (index >= count || 4u + 8u * (uint64_t(index) + 1u) > blob.size())
        return false;
    const uint32_t offset = BlobReadWord(blob.data() + 4 + 8 * size_t(index));
    const uint32_t length = BlobReadWord(blob.data() + 8 + 8 * size_t(index));
    if (uint64_t(offset) + length > blob.size())
        return false;
    entry = blob.data() + offset;
    size = length;
    return true;
}

// Reads only the header, giving a program's type without parsing the rest; returns 0 for a null,
// short or wrongly tagged entry.
int32_t GetBlobEntryProgramType(const uint8_t* entry, size_t size)
{
    if (entry == nullptr || size < 8 || BlobReadWord(entry) != kShaderBlobEntryMagic)
        return 0;
    return int32_t(BlobReadWord(entry + 4));
}

// Reads an entry in the order WriteBlobEntry writes it. Results are appended to or OR'ed into
// `out`, so it should arrive empty; on false it may hold the records read before the failure.
bool ParseBlobEntry(const uint8_t* entry, size_t size, SerializedSubProgram& out)
{
    if (entry == nullptr)
        return false;
    BlobEntryReader reader(entry, size);
    uint32_t magic, unused;
    if (!reader.Word(magic) || magic != kShaderBlobEntryMagic || !reader.Int(out.m_GpuProgramType))
        return false;
    // Four reserved words, written as zero, are skipped.
    for (int i = 0; i < 4; ++i)
        if (!reader.Word(unused))
            return false;
    // The sub-program now carries its own data, so it no longer refers to a blob entry.
    out.m_BlobIndex = SerializedSubProgram::kNoBlobEntry;

    uint32_t keywordCount;
    if (!reader.Count(keywordCount, 4))
        return false;
    ShaderKeywordMap* keywords = GetShaderKeywordMapPtr();
    for (uint32_t i = 0; i < keywordCount; ++i)
    {
        core::string keyword;
        if (!reader.String(keyword))
            return false;
        // Without a keyword map the names are still read past, but no keyword is enabled.
        if (keywords != nullptr)
            out.m_KeywordMask.Enable(keywords->Create(keyword.c_str()));
    }

    uint32_t codeLength;
    const uint8_t* code;
    if (!reader.Word(codeLength) || !reader.Bytes(codeLength, code))
        return false;
    out.m_ProgramCode.assign(code, code + codeLength);

    int32_t sourceMap;
    if (!reader.Int(sourceMap))
        return false;
    out.m_Channels.m_SourceMap |= sourceMap;
    uint32_t channelCount;
    if (!reader.Count(channelCount, 8))
        return false;
    for (uint32_t i = 0; i < channelCount; ++i)
    {
        int32_t source, target;
        if (!reader.Int(source) || !reader.Int(target))
            return false;
        // Every channel marks its source, even one with no target: source 3 sets bit 8 of the
        // source map. Sources are masked to 0-31 so the shift stays defined.
        out.m_Channels.m_SourceMap |= int32_t(1u << (uint32_t(source) & 31u));
        if (target == -1)
            continue;
        // A target that is already bound takes the new source instead of gaining a second channel.
        bool replaced = false;
        for (ShaderBindChannel& channel : out.m_Channels.m_Channels)
            if (channel.target == target)
            {
                channel.source = source;
                replaced = true;
            }
        if (!replaced)
            out.m_Channels.m_Channels.push_back(ShaderBindChannel{ source, target });
    }

    uint32_t groupCount;
    if (!reader.Count(groupCount, 12))
        return false;
    for (uint32_t g = 0; g < groupCount; ++g)
    {
        core::string name;
        int32_t groupSize;
        uint32_t parameterCount;
        if (!reader.String(name) || !reader.Int(groupSize) || !reader.Count(parameterCount, 28))
            return false;
        // Group 0 is the global group. Its parameters go straight into the sub-program, and its
        // name and size (written empty and 0) are dropped. Later groups become constant buffers.
        if (g == 0)
        {
            if (!BlobReadParameters(reader, parameterCount, out.m_VectorParams, out.m_MatrixParams))
                return false;
            continue;
        }
        SerializedConstantBuffer buffer;
        buffer.m_NameString = name;
        buffer.m_Size = groupSize;
        if (!BlobReadParameters(reader, parameterCount, buffer.m_VectorParams, buffer.m_MatrixParams))
            return false;
        out.m_ConstantBuffers.push_back(buffer);
    }

    uint32_t bindingCount;
    if (!reader.Count(bindingCount, 16))
        return false;
    for (uint32_t i = 0; i < bindingCount; ++i)
    {
        core::string name;
        int32_t kind, index;
        uint32_t extra;
        if (!reader.String(name) || !reader.Int(kind) || !reader.Int(index) || !reader.Word(extra))
            return false;
        // Kinds follow the write order in WriteBlobEntry. An unknown kind's record is still
        // consumed and ignored, so later records stay lined up.
        switch (kind)
        {
        case 0:
        {
            SerializedTextureParameter texture;
            texture.m_NameString = name;
            texture.m_Index = index;
            // extra packs the sampler index above an 8-bit dimension: sampler 2 with dimension 4
            // is 0x204. The writer stores "no sampler" as 0xFFFFFF in the upper bits, so any value
            // from 0xFFFFFF00 up reads back as -1.
            texture.m_SamplerIndex = extra >= 0xFFFFFF00u ? -1 : int32_t(extra >> 8);
            texture.m_Dim = int32_t(extra & 0xFFu);
            out.m_TextureParams.push_back(texture);
            break;
        }
        case 1:
        case 2:
        {
            SerializedBufferBinding binding;
            binding.m_NameString = name;
            binding.m_Index = index;
            (kind == 1 ? out.m_ConstantBufferBindings : out.m_BufferParams).push_back(binding);
            break;
        }
        case 3:
        {
            SerializedUAVParameter uav;
            uav.m_NameString = name;
            uav.m_Index = index;
            uav.m_OriginalIndex = int32_t(extra);
            out.m_UAVParams.push_back(uav);
            break;
        }
        case 4:
            // A sampler record has an empty name; `extra` is the sampler and `index` is its bind
            // point.
            out.m_Samplers.push_back(SerializedSamplerParameter{ extra, index });
            break;
        default:
            break;
        }
    }
    return true;
}

// Clears out and writes the sub-program in the order ParseBlobEntry reads it. m_BlobIndex is not
// written.
void WriteBlobEntry(const SerializedSubProgram& program, dynamic_array<uint8_t>& out)
{
    out.clear();
    BlobAppendWord(out, kShaderBlobEntryMagic);
    BlobAppendWord(out, uint32_t(program.m_GpuProgramType));
    for (int i = 0; i < 4; ++i)
        BlobAppendWord(out, 0);

    ShaderKeywordNames keywords;
    KeywordMaskToNames(program.m_KeywordMask, keywords);
    BlobAppendWord(out, uint32_t(keywords.size()));
    for (const core::string& keyword : keywords)
        BlobAppendString(out, keyword);

    BlobAppendBytes(out, program.m_ProgramCode.data(), program.m_ProgramCode.size());
    BlobAppendWord(out, uint32_t(program.m_Channels.m_SourceMap));
    BlobAppendWord(out, uint32_t(program.m_Channels.m_Channels.size()));
    for (const ShaderBindChannel& channel : program.m_Channels.m_Channels)
    {
        BlobAppendWord(out, uint32_t(channel.source));
        BlobAppendWord(out, uint32_t(channel.target));
    }

    // A leading unnamed group of size 0 holds the global parameters, so the count is one more than
    // the number of constant buffers.
    BlobAppendWord(out, uint32_t(1 + program.m_ConstantBuffers.size()));
    BlobAppendString(out, core::string());
    BlobAppendWord(out, 0);
    BlobAppendWord(out, uint32_t(program.m_VectorParams.size() + program.m_MatrixParams.size()));
    for (const SerializedVectorParameter& p : program.m_VectorParams)
        BlobAppendParameter(out, p, 1, p.m_Dim, false);
    // Matrices are written with 4 columns and vectors with 1 row; the reader keeps only the other
    // dimension.
    for (const SerializedMatrixParameter& p : program.m_MatrixParams)
        BlobAppendParameter(out, p, p.m_RowCount, 4, true);
    for (const SerializedConstantBuffer& buffer : program.m_ConstantBuffers)
    {
        BlobAppendString(out, buffer.m_NameString);
        BlobAppendWord(out, uint32_t(buffer.m_Size));
        BlobAppendWord(out, uint32_t(buffer.m_VectorParams.size() + buffer.m_MatrixParams.size()));
        for (const SerializedVectorParameter& p : buffer.m_VectorParams)
            BlobAppendParameter(out, p, 1, p.m_Dim, false);
        for (const SerializedMatrixParameter& p : buffer.m_MatrixParams)
            BlobAppendParameter(out, p, p.m_RowCount, 4, true);
    }

    // Bindings are written grouped by kind, 0 to 4. ParseBlobEntry sorts them back into the same
    // lists, so the order within each list survives.
    const size_t bindings = program.m_TextureParams.size() + program.m_ConstantBufferBindings.size() + program.m_BufferParams.size()
        + program.m_UAVParams.size() + program.m_Samplers.size();
    BlobAppendWord(out, uint32_t(bindings));
    for (const SerializedTextureParameter& t : program.m_TextureParams)
    {
        BlobAppendString(out, t.m_NameString);
        BlobAppendWord(out, 0);
        BlobAppendWord(out, uint32_t(t.m_Index));
        const uint32_t sampler = t.m_SamplerIndex < 0 ? 0xFFFFFFu : uint32_t(t.m_SamplerIndex);
        BlobAppendWord(out, (sampler << 8) | (uint32_t(t.m_Dim) & 0xFFu));
    }
    for (const SerializedBufferBinding& b : program.m_ConstantBufferBindings)
    {
        BlobAppendString(out, b.m_NameString);
        BlobAppendWord(out, 1);
        BlobAppendWord(out, uint32_t(b.m_Index));
        BlobAppendWord(out, 0);
    }
    for (const SerializedBufferBinding& b : program.m_BufferParams)
    {
        BlobAppendString(out, b.m_NameString);
        BlobAppendWord(out, 2);
        BlobAppendWord(out, uint32_t(b.m_Index));
        BlobAppendWord(out, 0);
    }
    for (const SerializedUAVParameter& u : program.m_UAVParams)
    {
        BlobAppendString(out, u.m_NameString);
        BlobAppendWord(out, 3);
        BlobAppendWord(out, uint32_t(u.m_Index));
        BlobAppendWord(out, uint32_t(u.m_OriginalIndex));
    }
    for (const SerializedSamplerParameter& s : program.m_Samplers)
    {
        BlobAppendString(out, core::string());
        BlobAppendWord(out, 4);
        BlobAppendWord(out, uint32_t(s.bindPoint));
        BlobAppendWord(out, s.sampler);
    }
}

// Each element of `entries` points at one written entry. Offsets start after the table and run on
// without padding: entries of 100 and 60 bytes under a 2-entry table get offsets 20 and 120, for
// 180 bytes in all.
void WriteProgramBlob(const dynamic_array<uint8_t>* const* entries, size_t count, dynamic_array<uint8_t>& out)
{
    out.clear();
    BlobAppendWord(out, uint32_t(count));
    uint32_t offset = uint32_t(4 + 8 * count);
    for (size_t i = 0; i < count; ++i)
    {
        BlobAppendWord(out, offset);
        BlobAppendWord(out, uint32_t(entries[i]->size()));
        offset += uint32_t(entries[i]->size());
    }
    for (size_t i = 0; i < count; ++i)
        for (uint8_t b : *entries[i])
            out.push_back(b);
}
