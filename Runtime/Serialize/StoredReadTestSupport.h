// For tests: reads an object's stored form into another object, the way a
// file with type trees is read (the stored object's tree, then the checked
// reader). Old-format stand-ins use it to show they convert on read.
#pragma once

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Serialize/GenerateTypeTree.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/ObjectMemoryCopy.h"
#include "Runtime/Serialize/SafeTypeTreeReader.h"
#include "Runtime/Serialize/TypeTree.h"

inline void ReadStoredThroughTypeTree(Object& stored, Object& target)
{
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(stored, tree, 0);
    dynamic_array<uint8_t> bytes(kMemSerialization);
    WriteObjectToMemory(stored, bytes, 0);
    MemoryCacheReader memory(bytes);
    SafeTypeTreeReader reader;
    reader.BeginReadObject(kNoTransferInstructionFlags, target.GetMemoryLabel(), tree.Root(), &memory, 0, bytes.size());
    target.VirtualTransfer(reader);
    reader.EndReadObject();
}
