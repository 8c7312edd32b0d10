// The type-tree-checked read pass: reads an object whose stored layout (the
// type tree saved with its data) may differ from its class's current layout.
// A class's Transfer asks for each field by name and type; the reader finds
// the field among the stored node's children (in stored order first, then by
// a restart from the first child that also accepts registered former names,
// RenamedFieldRegistry.h), computes where its bytes lie by walking the stored
// layout, reads it (byte-swapped when the options carry kSwapEndianess),
// converts it when the stored type differs (ConversionRegistry.h) and leaves
// fields the data lacks at the values the object was reset to.
//
// Reads go to absolute positions of a CachedReader opened on the object's
// byte range; a position outside it is reported once by the cached reader and
// reads as zero. Stored counts are never trusted: an array count the
// object's remaining bytes cannot hold is reported as corrupt data and the
// array is left alone; skips stop at the object's end and follow the stored
// tree's depth.
//
// Threading: a reader belongs to the one thread that runs it; the registries
// it consults are only read once start-up has filled them.
//
//   SafeTypeTreeReader reader;
//   reader.BeginReadObject(options, object.GetMemoryLabel(), storedTree.Root(), &cacher, start, size);
//   object.VirtualTransfer(reader);
//   reader.EndReadObject();
//
// Calling order in a hand-written transfer:
//   ConversionFunction convert;
//   int result = reader.BeginTransfer("m_Count", "int", &convert);
//   if (result > 0) m_Count = int32_t(reader.ReadActive32());
//   else if (result < 0 && convert != nullptr) convert(&m_Count, reader);
//   if (result != 0) reader.EndTransfer();
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialize/CachedReader.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferBase.h"
#include "Runtime/Serialize/TypeTree.h"

template<class T> struct SerializeTraitsIsPPtr : std::false_type {};
template<class T> struct SerializeTraitsIsPPtr<PPtr<T> > : std::true_type {};

class SafeTypeTreeReader;
class RenamedFieldRegistry;

// Reads the current field of the reader (stored under another type name)
// into the object at `data`; true when it did.
typedef bool (*ConversionFunction)(void* data, SafeTypeTreeReader& reader);

// Flags of SafeTypeTreeReader::BeginTransfer.
enum SafeTransferFlags : int32_t
{
    kNoSafeTransferFlags = 0,
    // A stored node of another type name is read as present, never converted.
    kSafeTransferIgnoreTypeName = 1 << 0,
};

class SafeTypeTreeReader : public TransferBase
{
public:
    // Results of BeginTransfer.
    enum
    {
        kFieldAbsent = 0,
        kFieldReadMembers = 1,
        kFieldReadWhole = 2,
        kFieldNeedsConversion = -1,
    };

    explicit SafeTypeTreeReader(uint32_t options = kNoTransferInstructionFlags);

    // Set-up for one object: its bytes are [dataStart, dataStart + dataSize)
    // of the cacher, laid out as oldBaseType (the stored tree's root) says.
    void BeginReadObject(uint32_t options, MemLabelIdentifier label, const TypeTreeIterator& oldBaseType,
                         CacheReaderBase* cacher, uint64_t dataStart, uint64_t dataSize);
    // Closes the cached reader and empties the stacks.
    void EndReadObject();

    // 0 absent (nothing entered); 1 present, read it member by member; 2
    // present with a fixed size and no alignment inside, read it whole at
    // GetActivePosition(); -1 present under another type name: *converter
    // (when given) holds the registered conversion, or null. Every non-zero
    // result is closed with EndTransfer.
    int BeginTransfer(const char* name, const char* typeName, ConversionFunction* converter, int32_t flags = kNoSafeTransferFlags);
    void EndTransfer();
    // 0 absent; 1 present, with the stored element count in `count` (left as
    // it was when the stored array has no "size"). Closed with EndArrayTransfer.
    int BeginArrayTransfer(const char* name, const char* typeName, int32_t& count);
    void EndArrayTransfer();

    // The version the class's code expects for the current field (1 unless set).
    void SetVersion(int version);
    bool IsCurrentVersion();
    bool IsStoredVersion(int version);
    bool IsStoredVersionAtMost(int version);
    bool IsVersionSmallerOrEqual(int version) { return IsStoredVersionAtMost(version); }
    // The type name under which the current field's children's former names
    // are looked up (a script component sets its script class's name).
    void SetCurrentTypeName(const char* typeName);

    // Advances `position` over the stored data of `node`.
    void SkipStoredField(const TypeTreeIterator& node, uint64_t& position);

    // Positions come from the stored tree, so there is nothing to align.
    void Align() {}

    // The stored node and data position of the current field (empty / 0
    // outside any field), for conversion functions and hand-written reads.
    TypeTreeIterator GetActiveOldType() const;
    uint64_t GetActivePosition() const;
    // The current field's leading bytes, byte-swapped when the data needs it.
    uint8_t ReadActive8();
    uint16_t ReadActive16();
    uint32_t ReadActive32();
    uint64_t ReadActive64();

    // The last field begun was found and ended.
    bool DidReadLastField() const { return m_DidReadLastField; }
    // An extra rename table for this read, consulted before the process
    // registry; null for none (the default of every set-up).
    void SetPerReadRenames(const RenamedFieldRegistry* renames) { m_PerReadRenames = renames; }
    const RenamedFieldRegistry* GetPerReadRenames() const { return m_PerReadRenames; }
    CachedReader& GetCachedReader() { return m_Cache; }
    MemLabelIdentifier GetMemLabel() const { return m_MemLabel; }

    template<class T>
    void Transfer(T& data, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        TransferWithTypeString(data, name, SerializeTraits<T>::GetTypeString(&data), metaFlags);
    }

    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char* typeName, TransferMetaFlags = kNoTransferFlags)
    {
        ConversionFunction converter = nullptr;
        const int result = BeginTransfer(name, typeName, &converter);
        if (result == kFieldAbsent)
            return;
        if (result > 0 || (converter == nullptr && IsStoredReferenceForReference<T>()))
            SerializeTraits<T>::Transfer(data, *this);
        else if (converter != nullptr)
            converter(&data, *this);
        EndTransfer();
    }

    // A reference stored under another class ("PPtr<GameObject>" read into
    // a "PPtr<Object>" field) has the same layout: it is read, and the
    // reference's own class check decides what it resolves to.
    template<class T>
    bool IsStoredReferenceForReference() const
    {
        if constexpr (SerializeTraitsIsPPtr<T>::value)
            return strncmp(GetActiveOldType().Type(), "PPtr<", 5) == 0;
        else
            return false;
    }

    // A number of sizeof(T) bytes at the current field's position.
    template<class T>
    void TransferBasicData(T& data)
    {
        static_assert(std::is_arithmetic<T>::value, "basic data are numbers");
        if constexpr (std::is_same<T, bool>::value)
            data = ReadActive8() != 0;
        else if constexpr (sizeof(T) == 1)
        {
            const uint8_t value = ReadActive8();
            std::memcpy(&data, &value, 1);
        }
        else if constexpr (sizeof(T) == 2)
        {
            const uint16_t value = ReadActive16();
            std::memcpy(&data, &value, 2);
        }
        else if constexpr (sizeof(T) == 4)
        {
            const uint32_t value = ReadActive32();
            std::memcpy(&data, &value, 4);
        }
        else
        {
            static_assert(sizeof(T) == 8, "numbers of 1, 2, 4 or 8 bytes");
            const uint64_t value = ReadActive64();
            std::memcpy(&data, &value, 8);
        }
    }

    // In file mode the stored (file index, path identifier) maps to an
    // instance identifier, a missing half counting 0; in memory mode the
    // stored "m_FileID" is the identifier and a missing one leaves it.
    template<class T>
    void TransferPPtr(PPtr<T>& data)
    {
        FileReference reference;
        Transfer(reference.fileIndex, "m_FileID");
        const bool haveFileID = DidReadLastField();
        Transfer(reference.pathID, "m_PathID");
        if (NeedsInstanceIDRemapping())
            data.SetInstanceID(FileReferenceToInstanceID(reference));
        else if (haveFileID)
            data.SetInstanceID(reference.fileIndex);
    }

    // dynamic_array, std::vector or core::string inside the current field.
    template<class ArrayType>
    void TransferSTLStyleArray(ArrayType& data, TransferMetaFlags = kNoTransferFlags)
    {
        typedef typename ArrayType::value_type ElementType;
        ElementType* none = nullptr;
        ArrayElementLayout layout;
        if (!BeginStoredArray(SerializeTraits<ElementType>::GetTypeString(none), layout))
            return;
        if (layout.count >= 0)
        {
            data.resize(size_t(layout.count));
            if constexpr (SerializeTraitsForArray<ArrayType>::AllowTransferOptimization() && !std::is_same<ElementType, bool>::value)
            {
                if (layout.exactFixedSize == sizeof(ElementType) && layout.count > 0)
                {
                    ReadStoredElements(data.data(), size_t(layout.count), sizeof(ElementType), layout.firstPosition);
                    EndArrayTransfer();
                    return;
                }
            }
            for (size_t i = 0; i < data.size(); ++i)
                Transfer(data[i], "data");
        }
        EndArrayTransfer();
    }

    // A "string" field's characters, inside its node.
    void TransferString(core::string& data) { TransferSTLStyleArray(data, kHideInEditorMask); }

    // A raw byte block: its stored byte count (0 when the data lacks the
    // field), then its bytes into memory of at least that size.
    void TransferTypelessData(uint32_t& byteCount, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags);
    void TransferTypelessDataBytes(uint32_t byteCount, void* destination);

    template<class T>
    void TransferObjectRoot(T& object)
    {
        if (BeginTransfer("Base", object.GetType()->GetName(), nullptr) == kFieldAbsent)
            return;
        object.Transfer(*this);
        EndTransfer();
    }

    static constexpr bool IsReading() { return true; }
    static constexpr bool IsWriting() { return false; }
    static constexpr bool IsRemapPPtrTransfer() { return false; }
    static constexpr bool IsGeneratingTypeTree() { return false; }
    static constexpr bool IsSafeTypeTreeReading() { return true; }

private:
    struct PositionRecord
    {
        TypeTreeIterator node;
        const char* requestedType;
        uint64_t position;
        int32_t expectedVersion;
        TypeTreeIterator cachedChild;
        uint64_t cachedChildPosition;
    };

    struct ArrayRecord
    {
        // The position record of the array node this counts elements of.
        size_t recordIndex;
        int32_t elementCounter;
        uint64_t cachedPosition;
        int32_t cachedIndex;
    };

    // What TransferSTLStyleArray learns of the stored array it entered.
    struct ArrayElementLayout
    {
        // -1: nothing to read (no "size", or a corrupt count).
        int32_t count;
        // sizeof the element when every stored element has the requested
        // basic type at that fixed size, else 0.
        size_t exactFixedSize;
        uint64_t firstPosition;
    };

    enum { kReservedStackDepth = 64 };

    PositionRecord* CurrentRecord() { return m_PositionStack.empty() ? nullptr : &m_PositionStack.back(); }
    const PositionRecord* CurrentRecord() const { return m_PositionStack.empty() ? nullptr : &m_PositionStack.back(); }
    bool FindChild(PositionRecord& parent, const char* name, TypeTreeIterator& child, uint64_t& position);
    void PushRecord(const TypeTreeIterator& node, const char* typeName, uint64_t position);
    // Enters "Array" inside the current field and bounds its count; false
    // when the data has no such array (nothing entered).
    bool BeginStoredArray(const char* elementTypeName, ArrayElementLayout& layout);
    void ReadStoredElements(void* destination, size_t count, size_t elementSize, uint64_t position);
    // Where the element data of the array node at `position` starts.
    uint64_t FirstElementPosition(const TypeTreeIterator& arrayNode, uint64_t position);
    uint64_t RemainingBytes(uint64_t position) const;
    void ReportCorruptCount();
    uint64_t Advance(uint64_t position, uint64_t amount) const;
    uint64_t AlignPosition(uint64_t position) const;

    CachedReader m_Cache;
    MemLabelIdentifier m_MemLabel;
    TypeTreeIterator m_OldBaseType;
    uint64_t m_DataStart;
    uint64_t m_DataSize;
    // Positions saturate here (one past the object's end): nothing beyond
    // can be read, and sums of stored sizes never wrap.
    uint64_t m_PositionLimit;
    dynamic_array<PositionRecord> m_PositionStack;
    dynamic_array<ArrayRecord> m_ArrayStack;
    const RenamedFieldRegistry* m_PerReadRenames;
    uint64_t m_TypelessDataPosition;
    // The last BeginArrayTransfer found a count it could read.
    bool m_ArrayCountRead;
    bool m_DidReadLastField;
};
