/*
 * Name-table upkeep and serialisation for the parsed shader form. Each pass keeps one table from
 * name to index, shared by all parameter records and keyword indices of its programs. Transfer on
 * a pass renumbers that table from the records before writing (CollectNameIndices), transfers it
 * with the programs of slots 1 to 5, and after reading turns the indices back into m_NameString
 * and m_KeywordMask (ResolveNameIndices). Every other record simply lists its fields in stored
 * order, and only the five transfer function types at the end are instantiated.
 */
#include "Runtime/Shaders/SerializedShader.h"

#include <unordered_map>

#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Shaders/ShaderKeywordMap.h"

namespace
{
// Stored field names by program slot; slot 0 has none because the transfer loop starts at slot 1.
const char* const kSerializedProgramSlotNames[SerializedPass::kProgramSlotCount] = {
    nullptr, "progVertex", "progFragment", "progGeometry", "progHull", "progDomain",
};

// Index to name, the inverse of a pass's table, built afresh for each resolve.
typedef std::unordered_map<int32_t, core::string> SerializedIndexNames;

template<class Record>
void ResolveRecordNames(ShaderRecordList<Record>& records, const SerializedIndexNames& names)
{
    for (Record& record : records)
    {
        // -1 marks a record with no name; an index missing from the table also leaves m_NameString
        // as it was.
        if (record.m_NameIndex == -1)
            continue;
        SerializedIndexNames::const_iterator found = names.find(record.m_NameIndex);
        if (found != names.end())
            record.m_NameString = found->second;
    }
}

template<class Record>
void CollectRecordNames(ShaderRecordList<Record>& records, SerializedNameIndexMap& map)
{
    // Every record gets an index, an empty name included; equal names share one.
    for (Record& record : records)
        record.m_NameIndex = GetOrAddNameIndex(map, record.m_NameString);
}
}

int32_t GetOrAddNameIndex(SerializedNameIndexMap& map, const core::string& name)
{
    SerializedNameIndexMap::const_iterator found = map.find(name);
    if (found != map.end())
        return found->second;
    // Indices are handed out as the current table size, so a table built only through here is
    // dense: names "A", "B", "A" get 0, 1, 0.
    const int32_t index = int32_t(map.size());
    map.insert(std::make_pair(name, index));
    return index;
}

void SerializedPass::ResolveNameIndices()
{
    SerializedIndexNames names;
    names.reserve(m_NameIndices.size());
    // Entries at -1 name no record and are left out of the inverse table.
    for (const auto& entry : m_NameIndices)
        if (entry.second != -1)
            names.insert(std::make_pair(entry.second, entry.first));   // the first name in order wins

    ShaderKeywordMap* keywords = GetShaderKeywordMapPtr();
    for (int slot = 0; slot < kProgramSlotCount; ++slot)
    {
        // Only slots flagged in m_ProgramMask are resolved; records in any other slot keep their
        // indices unresolved.
        if ((m_ProgramMask & (1u << slot)) == 0)
            continue;
        for (SerializedSubProgram& sub : m_Programs[slot].m_SubPrograms)
        {
            ResolveRecordNames(sub.m_VectorParams, names);
            ResolveRecordNames(sub.m_MatrixParams, names);
            ResolveRecordNames(sub.m_TextureParams, names);
            ResolveRecordNames(sub.m_UAVParams, names);
            ResolveRecordNames(sub.m_ConstantBuffers, names);
            for (SerializedConstantBuffer& buffer : sub.m_ConstantBuffers)
            {
                ResolveRecordNames(buffer.m_VectorParams, names);
                ResolveRecordNames(buffer.m_MatrixParams, names);
            }
            ResolveRecordNames(sub.m_ConstantBufferBindings, names);
            ResolveRecordNames(sub.m_BufferParams, names);

            // Keyword indices share the name table. Each name found is registered with the keyword
            // map and its global bit is enabled; with no keyword map, or for an index not in the
            // table, no bit is set.
            sub.m_KeywordMask.Clear();
            for (uint16_t index : sub.m_KeywordIndices)
            {
                SerializedIndexNames::const_iterator found = names.find(int32_t(index));
                if (found != names.end() && keywords != nullptr)
                    sub.m_KeywordMask.Enable(keywords->Create(found->second.c_str()));
            }
        }
    }
}

void SerializedPass::CollectNameIndices()
{
    // Cleared first so the numbering restarts from 0 and names no longer used drop out.
    m_NameIndices.clear();
    const ShaderKeywordMap* keywords = GetShaderKeywordMapPtr();
    for (int slot = 0; slot < kProgramSlotCount; ++slot)
    {
        if ((m_ProgramMask & (1u << slot)) == 0)
            continue;
        for (SerializedSubProgram& sub : m_Programs[slot].m_SubPrograms)
        {
            CollectRecordNames(sub.m_VectorParams, m_NameIndices);
            CollectRecordNames(sub.m_MatrixParams, m_NameIndices);
            CollectRecordNames(sub.m_TextureParams, m_NameIndices);
            CollectRecordNames(sub.m_UAVParams, m_NameIndices);
            CollectRecordNames(sub.m_ConstantBuffers, m_NameIndices);
            for (SerializedConstantBuffer& buffer : sub.m_ConstantBuffers)
            {
                CollectRecordNames(buffer.m_VectorParams, m_NameIndices);
                CollectRecordNames(buffer.m_MatrixParams, m_NameIndices);
            }
            CollectRecordNames(sub.m_ConstantBufferBindings, m_NameIndices);
            CollectRecordNames(sub.m_BufferParams, m_NameIndices);

            sub.m_KeywordIndices.clear();
            // Keywords are numbered after all parameter names of their sub-program, in ascending
            // bit order; without a keyword map each enabled bit gets the index of the empty name.
            for (int bit = 0; bit < ShaderKeywordMask::kMaxKeywords; ++bit)
            {
                if (!sub.m_KeywordMask.IsEnabled(bit))
                    continue;
                const core::string name = keywords != nullptr ? keywords->GetKeywordName(bit) : core::string();
                sub.m_KeywordIndices.push_back(uint16_t(GetOrAddNameIndex(m_NameIndices, name)));
            }
        }
    }
}

template<class TransferFunction>
void SerializedTextureProperty::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_DefaultName);
    TRANSFER(m_TexDim);
}

template<class TransferFunction>
void SerializedProperty::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Name);
    TRANSFER(m_Description);
    TRANSFER(m_Attributes);
    TRANSFER(m_Type);
    TRANSFER(m_Flags);
    // The four default components are stored as separate fields, m_DefValue[0] to m_DefValue[3].
    transfer.Transfer(m_DefValue[0], "m_DefValue[0]");
    transfer.Transfer(m_DefValue[1], "m_DefValue[1]");
    transfer.Transfer(m_DefValue[2], "m_DefValue[2]");
    transfer.Transfer(m_DefValue[3], "m_DefValue[3]");
    TRANSFER(m_DefTexture);
}

template<class TransferFunction>
void SerializedProperties::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Props);
}

template<class TransferFunction>
void SerializedPass::Transfer(TransferFunction& transfer)
{
    // Writing changes the pass: the records' m_NameIndex values and every m_KeywordIndices are
    // rewritten before the table is stored.
    if constexpr (TransferFunction::IsWriting())
        CollectNameIndices();

    SerializedMapEntries<core::string, int32_t> names;
    // The table is copied into the stored pair list for every transfer that is not a read, so
    // writers, remappers and type-tree generation all see the same shape.
    if constexpr (!TransferFunction::IsReading())
        for (const auto& entry : m_NameIndices)
            names.entries.push_back(entry);
    transfer.Transfer(names, "m_NameIndices");
    if constexpr (TransferFunction::IsReading())
    {
        bool present = true;
        // A type-tree read of data without this field keeps the current table instead of emptying
        // it.
        if constexpr (TransferFunction::IsSafeTypeTreeReading())
            present = transfer.DidReadLastField();
        if (present)
        {
            m_NameIndices.clear();
            for (const auto& entry : names.entries)
                m_NameIndices.insert(entry);   // a repeated name keeps its first index
        }
    }

    TRANSFER(m_Type);
    TRANSFER(m_State);
    TRANSFER(m_ProgramMask);
    // Slot 0 is never stored; each stored program is padded to a 4-byte boundary.
    for (int slot = 1; slot < kProgramSlotCount; ++slot)
    {
        transfer.Transfer(m_Programs[slot], kSerializedProgramSlotNames[slot]);
        transfer.Align();
    }
    TRANSFER(m_HasInstancingVariant);
    transfer.Align();
    TRANSFER(m_UseName);
    TRANSFER(m_Name);
    TRANSFER(m_TextureName);
    TRANSFER(m_Tags);

    // Runs last because resolving needs m_ProgramMask, the table and every slot already read.
    if constexpr (TransferFunction::IsReading())
        ResolveNameIndices();
}

template<class TransferFunction>
void SerializedSubShader::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Passes);
    TRANSFER(m_Tags);
    TRANSFER(m_LOD);
}

template<class TransferFunction>
void SerializedShaderDependency::Transfer(TransferFunction& transfer)
{
    TRANSFER(from);
    TRANSFER(to);
}

template<class TransferFunction>
void SerializedShader::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_PropInfo);
    TRANSFER(m_SubShaders);
    TRANSFER(m_Name);
    TRANSFER(m_CustomEditorName);
    TRANSFER(m_FallbackName);
    TRANSFER(m_Dependencies);
    TRANSFER(m_DisableNoSubshadersMessage);
    // Pads after the trailing bool so the record ends on a 4-byte boundary.
    transfer.Align();
}

#define MIRUX_INSTANTIATE_SERIALIZED_SHADER_TRANSFER(Type)  \
    template void Type::Transfer(StreamWriter&);            \
    template void Type::Transfer(StreamReader&);            \
    template void Type::Transfer(PPtrRemapper&);            \
    template void Type::Transfer(TypeTreeGenerator&);       \
    template void Type::Transfer(SafeTypeTreeReader&);

MIRUX_INSTANTIATE_SERIALIZED_SHADER_TRANSFER(SerializedPass)
MIRUX_INSTANTIATE_SERIALIZED_SHADER_TRANSFER(SerializedShader)
