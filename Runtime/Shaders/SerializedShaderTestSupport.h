// Test support: a serialized shader record written to bytes, read back from
// them, and read through a stored type tree (the checked reader), the way
// a plain record nested in an object travels.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/SafeTypeTreeReader.h"
#include "Runtime/Serialize/StreamReader.h"
#include "Runtime/Serialize/StreamWriter.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeGenerator.h"

template<class Record>
dynamic_array<uint8_t> WriteShaderRecord(Record& record)
{
    dynamic_array<uint8_t> bytes(kMemSerialization);
    MemoryCacheWriter memory(bytes);
    StreamWriter writer(kNoTransferInstructionFlags);
    writer.GetCachedWriter().Open(&memory);
    record.Transfer(writer);
    writer.GetCachedWriter().Finish();
    return bytes;
}

// The bytes the reader used.
template<class Record>
size_t ReadShaderRecord(Record& record, dynamic_array<uint8_t>& bytes)
{
    MemoryCacheReader memory(bytes);
    StreamReader reader(kNoTransferInstructionFlags, kMemShader);
    reader.GetCachedReader().Open(&memory, 0, bytes.size());
    record.Transfer(reader);
    return size_t(reader.GetCachedReader().Close());
}

// `stored` describes and writes itself (possibly an older layout under the
// same type name); `target` reads that through the checked reader.
template<class Stored, class Target>
void ReadShaderRecordChecked(Stored& stored, Target& target)
{
    TypeTree tree(kMemTypeTree);
    {
        TypeTreeGenerator generator(tree, 0);
        generator.BeginTransfer("Base", Stored::GetTypeString(), &stored, kNoTransferFlags);
        stored.Transfer(generator);
        generator.EndTransfer();
    }
    dynamic_array<uint8_t> bytes = WriteShaderRecord(stored);
    MemoryCacheReader memory(bytes);
    SafeTypeTreeReader reader;
    reader.BeginReadObject(kNoTransferInstructionFlags, kMemShader, tree.Root(), &memory, 0, bytes.size());
    if (reader.BeginTransfer("Base", Target::GetTypeString(), nullptr) != 0)
    {
        target.Transfer(reader);
        reader.EndTransfer();
    }
    reader.EndReadObject();
}
