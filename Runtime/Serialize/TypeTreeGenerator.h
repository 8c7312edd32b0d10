// The type-tree generation pass: runs a class's Transfer and records each
// field it visits as a node of a TypeTree (name, type name, byte size,
// version, flags, index and where the field lies in the object's memory).
// No field value is read or written.
//
// Threading: a generator belongs to the thread that runs it.
//
//   TypeTree tree(kMemTypeTree);
//   TypeTreeGenerator generator(tree, 0);
//   generator.SetObjectRange(&object, sizeof(object));
//   generator.TransferObjectRoot(object);        // or GenerateTypeTree
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferBase.h"
#include "Runtime/Serialize/TypeTree.h"

class TypeTreeGenerator : public TransferBase
{
public:
    // Set in a recorded byte offset of a field inside the script instance data.
    enum : uint32_t { kScriptDataOffsetBit = 0x80000000u };

    TypeTreeGenerator(TypeTree& tree, uint32_t options);

    // Fields inside [start, start + size) get their offset from start recorded.
    void SetObjectRange(const void* start, size_t size);
    // A script component's instance data: fields inside it get their offset
    // from start with the top bit set.
    void SetScriptDataRange(const void* start, size_t size);

    // Opens a node: a child of the current node (the root when none is
    // current) that becomes current. `data` may be null.
    void BeginTransfer(const char* name, const char* typeName, const void* data, TransferMetaFlags metaFlags);
    // Closes the current node, adding its size to its parent's.
    void EndTransfer();
    // Opens an array node with its "size" child; the caller transfers one "data" element.
    void BeginArrayTransfer(const char* name, const char* typeName, const void* countAddress, TransferMetaFlags metaFlags);
    void EndArrayTransfer();

    void SetVersion(int version);
    // Marks the current node's last child as aligned after its data.
    void Align();
    bool IsCurrentVersion() { return true; }
    bool IsVersionSmallerOrEqual(int) { return false; }

    template<class T>
    void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        TransferWithTypeString(data, name, SerializeTraits<T>::GetTypeString(&data), metaFlags);
    }

    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        BeginTransfer(name, typeName, &data, metaFlags);
        SerializeTraits<T>::Transfer(data, *this);
        EndTransfer();
        if ((metaFlags & kAlignBytesFlag) != 0)
            Align();
    }

    template<class T>
    void TransferBasicData(T&)
    {
        SetCurrentByteSize(static_cast<int32_t>(sizeof(T)));
    }

    template<class T>
    void TransferPPtr(PPtr<T>&)
    {
        int32_t fileID = 0;
        int64_t pathID = 0;
        Transfer(fileID, "m_FileID");
        Transfer(pathID, "m_PathID");
    }

    // The element is a default-constructed temporary: describing the layout
    // never touches the array's contents, which may be empty.
    template<class ArrayType>
    void TransferSTLStyleArray(ArrayType&, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        typedef typename ArrayType::value_type ElementType;
        BeginArrayTransfer("Array", "Array", nullptr, metaFlags);
        ElementType element = ElementType();
        Transfer(element, "data");
        EndArrayTransfer();
    }

    template<class T>
    void TransferObjectRoot(T& object)
    {
        BeginTransfer("Base", object.GetType()->GetName(), &object, kNoTransferFlags);
        object.Transfer(*this);
        EndTransfer();
    }

    // A raw byte block: an aligned "TypelessData" array of "UInt8".
    void TransferTypelessData(uint32_t& byteCount, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags);
    // The bytes describe nothing; ends the raw block.
    void TransferTypelessDataBytes(uint32_t byteCount, const void* data);
    bool IsInsideTypelessData() const { return m_InsideTypelessData; }

    // The open node; empty between the root's end and the next BeginTransfer.
    TypeTreeIterator GetActiveNode() const;

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return false; }
    static constexpr bool IsRemapPPtrTransfer() { return false; }
    static constexpr bool IsGeneratingTypeTree() { return true; }
    static constexpr bool IsSafeTypeTreeReading() { return false; }

private:
    void SetCurrentByteSize(int32_t size);
    void RecordByteOffset(size_t nodeIndex, const void* data);

    // An open node and its latest child, so Align finds the child at once.
    struct OpenNode
    {
        size_t node;
        size_t lastChild;
    };
    static constexpr size_t kNoChild = ~size_t(0);

    TypeTree& m_Tree;
    // The current node last.
    dynamic_array<OpenNode> m_OpenNodes;
    int32_t m_NextIndex;
    const uint8_t* m_ObjectStart;
    size_t m_ObjectSize;
    const uint8_t* m_ScriptDataStart;
    size_t m_ScriptDataSize;
    bool m_InsideTypelessData;
};
