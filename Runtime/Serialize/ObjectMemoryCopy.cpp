/*
 * Moves an object's serialized state through a byte array. Writing runs the object's transfer
 * through a stream writer into a MemoryCacheWriter, and reading runs a stream reader over a
 * MemoryCacheReader. Copying chains the two, after checking that both objects share a class and,
 * when the source has its own script instance, that both type trees match. Failures are logged
 * rather than returned.
 */
#include "Runtime/Serialize/ObjectMemoryCopy.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/GenerateTypeTree.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/StreamReader.h"
#include "Runtime/Serialize/StreamWriter.h"
#include "Runtime/Serialize/TypeTree.h"

void WriteObjectToMemory(Object& object, dynamic_array<uint8_t>& bytes, uint32_t options)
{
    // Starting from an empty array means earlier contents never count toward the result; an array
    // prefilled with 1000 bytes ends with exactly the 10 written.
    bytes.clear_dealloc();
    MemoryCacheWriter memory(bytes);
    StreamWriter writer(options, -2, 0);
    CachedWriter& cache = writer.GetCachedWriter();
    cache.Open(&memory);
    object.VirtualTransfer(writer);
    // The position is read before Finish so it can be compared with the array's final size; a
    // mismatch is logged like a failed finish.
    const uint64_t written = cache.GetPosition();
    if (!cache.Finish() || bytes.size() != written)
        ErrorString("Error while writing serialized data.");
}

void ReadObjectFromMemory(Object& object, dynamic_array<uint8_t>& bytes, uint32_t options)
{
    MemoryCacheReader memory(bytes);
    StreamReader reader(options, object.GetMemoryLabel());
    CachedReader& cache = reader.GetCachedReader();
    cache.Open(&memory, 0, bytes.size());
    object.VirtualTransfer(reader);
    // The cached reader may hold its cursor at the end once a read failed,
    // so its failed state counts as a read past the end too.
    const uint64_t end = cache.Close();
    // An end past the array's size means the object asked for more bytes than were there;
    // MemoryCacheReader supplied zeros for them.
    if (end > bytes.size() || cache.IsOutOfBounds())
        ErrorString("Error while reading serialized data.");
}

void CopySerializedObject(Object& source, Object& destination)
{
    // The class check comes first, so type trees are generated only for objects of one class.
    if (source.GetType() != destination.GetType())
    {
        ErrorString("Source and Destination Types do not match");
        return;
    }
    // Script components of one class may still carry different field lists.
    if (source.HasOwnScriptInstance())
    {
        TypeTree sourceTree(kMemTypeTree);
        TypeTree destinationTree(kMemTypeTree);
        // Both trees are built with the object-copy option, the same one used for the write and
        // read below.
        GenerateTypeTree(source, sourceTree, kIsObjectCopy);
        GenerateTypeTree(destination, destinationTree, kIsObjectCopy);
        if (!CompareTypeTrees(sourceTree.Root(), destinationTree.Root()))
        {
            ErrorString("Source and Destination Types do not match");
            return;
        }
    }

    // Temporary memory, since the bytes live only for this call.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToMemory(source, bytes, kIsObjectCopy);
    ReadObjectFromMemory(destination, bytes, kIsObjectCopy);
    // Checking and waking happen only after a read; a refused copy returns earlier and calls
    // neither.
    destination.CheckConsistency();
    destination.AwakeFromLoad(kDefaultAwakeFromLoad);
}
