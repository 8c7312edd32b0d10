// The plain stream read pass, the mirror of StreamWriter: a class's fields in
// declaration order through a block-cached reader. StreamReader reads data in
// the platform's byte order; SwappedStreamReader reads data of the other byte
// order, every number swapped as a whole value, with the same Align. Both are
// one template, so the plain reader carries no per-value test.
//
// The reader never trusts a stored count: an array or string count larger
// than the bytes left before the reader's end is reported as corrupt data
// (the cached reader's message), nothing is read into the array and the rest
// of the data reads as zeros. Reads past the end read zeros (CachedReader).
//
// Threading: a reader belongs to the thread that runs it.
//
//   MemoryCacheReader memory(bytes);
//   StreamReader reader(kNoTransferInstructionFlags, object.GetMemoryLabel());
//   reader.GetCachedReader().Open(&memory, 0, bytes.size());
//   object.VirtualTransfer(reader);
//   uint64_t end = reader.GetCachedReader().Close();
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Serialize/CachedReader.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferBase.h"

// Reverses the bytes of a number in place.
template<class T>
inline void SwapStreamValueBytes(T& value)
{
    static_assert(std::is_arithmetic<T>::value, "only numbers are byte-swapped");
    if constexpr (sizeof(T) == 2)
    {
        uint16_t bits;
        std::memcpy(&bits, &value, 2);
        bits = __builtin_bswap16(bits);
        std::memcpy(&value, &bits, 2);
    }
    else if constexpr (sizeof(T) == 4)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        bits = __builtin_bswap32(bits);
        std::memcpy(&value, &bits, 4);
    }
    else if constexpr (sizeof(T) == 8)
    {
        uint64_t bits;
        std::memcpy(&bits, &value, 8);
        bits = __builtin_bswap64(bits);
        std::memcpy(&value, &bits, 8);
    }
}

template<class T>
struct StreamReaderIsDynamicArray : std::false_type {};
template<class T, size_t Alignment>
struct StreamReaderIsDynamicArray<dynamic_array<T, Alignment> > : std::true_type {};

// Logs the cached reader's corrupted-data message for a count the remaining
// data cannot hold, and leaves the reader failed at its end.
void ReportStreamCountOutOfBounds(CachedReader& reader);

// The shared pass. Derived is the concrete pass handed to the classes'
// Transfer templates; kSwapBytes swaps every number after reading it.
template<class Derived, bool kSwapBytes>
class StreamReaderBase : public TransferBase
{
public:
    StreamReaderBase(uint32_t options, MemLabelIdentifier label) : TransferBase(options), m_MemLabel(label) {}

    CachedReader& GetCachedReader() { return m_Cache; }
    // The label of the object being read, for what its class allocates.
    MemLabelIdentifier GetMemoryLabel() const { return m_MemLabel; }

    static constexpr bool IsReading() { return true; }
    static constexpr bool IsWriting() { return false; }
    static constexpr bool IsRemapPPtrTransfer() { return false; }
    static constexpr bool IsGeneratingTypeTree() { return false; }
    static constexpr bool IsSafeTypeTreeReading() { return false; }

    // Stream data is always in the current layout.
    void SetVersion(int) {}
    bool IsCurrentVersion() { return true; }
    bool IsVersionSmallerOrEqual(int) { return false; }

    void Align() { m_Cache.Align4(); }
    // Raw bytes at the cursor.
    void ReadDirect(void* destination, size_t size) { m_Cache.Read(destination, size); }

    template<class T>
    void TransferObjectRoot(T& object)
    {
        object.Transfer(Self());
    }

    template<class T>
    void Transfer(T& data, const char*, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        SerializeTraits<T>::Transfer(data, Self());
        if ((metaFlags & kAlignBytesFlag) != 0)
            Align();
    }

    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char*, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        Transfer(data, name, metaFlags);
    }

    template<class T>
    void TransferBasicData(T& data)
    {
        if constexpr (std::is_same<T, bool>::value)
        {
            // Any stored byte other than 0 is true; never a bool of another value.
            uint8_t byte = 0;
            m_Cache.Read(byte);
            data = byte != 0;
        }
        else
        {
            m_Cache.Read(data);
            if constexpr (kSwapBytes)
                SwapStreamValueBytes(data);
        }
    }

    // File mode: (file index, path identifier) mapped by the object model.
    // Memory mode: the first 4 bytes are the identifier; 8 bytes are skipped.
    template<class T>
    void TransferPPtr(PPtr<T>& data)
    {
        int32_t fileID = 0;
        TransferBasicData(fileID);
        if (NeedsInstanceIDRemapping())
        {
            FileReference reference;
            reference.fileIndex = fileID;
            TransferBasicData(reference.pathID);
            data.SetInstanceID(FileReferenceToInstanceID(reference));
        }
        else
        {
            m_Cache.Skip(8);
            data.SetInstanceID(fileID);
        }
    }

    template<class ArrayType>
    void TransferSTLStyleArray(ArrayType& data, TransferMetaFlags = kNoTransferFlags)
    {
        typedef typename ArrayType::value_type ElementType;
        constexpr bool kBulk = SerializeTraitsForArray<ArrayType>::AllowTransferOptimization();
        int32_t count = 0;
        TransferBasicData(count);
        if (!CheckReadableCount(count, kBulk ? sizeof(ElementType) : 1))
        {
            data.clear();
            return;
        }
        if constexpr (std::is_same<ArrayType, core::string>::value)
        {
            if (data.get_memory_label() != kMemString)
                data.set_memory_label(kMemString);
        }
        ResizeForRead(data, size_t(count));
        if (data.size() != size_t(count))
        {
            // The container already reported the failed allocation; bulk
            // bytes are skipped so the fields that follow stay in step.
            if constexpr (kBulk)
                m_Cache.Skip(int64_t(count) * int64_t(sizeof(ElementType)));
            return;
        }
        if constexpr (kBulk)
        {
            if (count == 0)
                return;
            m_Cache.Read(data.data(), size_t(count) * sizeof(ElementType));
            FixUpBulkElements(data.data(), size_t(count));
        }
        else
        {
            for (ElementType& element : data)
                Transfer(element, "data");
        }
    }

    // A raw byte block: the count, then the bytes (skipped when there is no
    // destination) and the cursor moved up to a multiple of 4. A count the
    // remaining data cannot hold reads as 0 and is reported.
    void TransferTypelessData(uint32_t& byteCount, const char*, TransferMetaFlags = kNoTransferFlags)
    {
        uint32_t stored = 0;
        TransferBasicData(stored);
        byteCount = CheckReadableCount(stored, 1) ? stored : 0;
    }

    void TransferTypelessDataBytes(uint32_t byteCount, void* destination)
    {
        if (byteCount == 0)
            return;
        if (destination != nullptr)
            m_Cache.Read(destination, byteCount);
        else
            m_Cache.Skip(int64_t(byteCount));
        Align();
    }

private:
    Derived& Self() { return static_cast<Derived&>(*this); }

    bool CheckReadableCount(int64_t count, uint64_t minimumElementSize)
    {
        const uint64_t position = m_Cache.GetPosition();
        const uint64_t end = m_Cache.GetMaximumPosition();
        const uint64_t remaining = position < end ? end - position : 0;
        if (count >= 0 && uint64_t(count) * minimumElementSize <= remaining)
            return true;
        ReportStreamCountOutOfBounds(m_Cache);
        return false;
    }

    template<class ArrayType>
    static void ResizeForRead(ArrayType& data, size_t count)
    {
        // Bulk elements are overwritten at once; no need to clear them first.
        if constexpr (StreamReaderIsDynamicArray<ArrayType>::value && SerializeTraitsForArray<ArrayType>::AllowTransferOptimization())
            data.resize_uninitialized(count);
        else
            data.resize(count);
    }

    template<class ElementType>
    static void FixUpBulkElements(ElementType* elements, size_t count)
    {
        if constexpr (std::is_same<ElementType, bool>::value)
        {
            for (size_t i = 0; i < count; ++i)
            {
                uint8_t byte;
                std::memcpy(&byte, &elements[i], 1);
                elements[i] = byte != 0;
            }
        }
        else if constexpr (kSwapBytes && sizeof(ElementType) > 1)
        {
            for (size_t i = 0; i < count; ++i)
                SwapStreamValueBytes(elements[i]);
        }
    }

    CachedReader m_Cache;
    MemLabelIdentifier m_MemLabel;
};

class StreamReader : public StreamReaderBase<StreamReader, false>
{
public:
    StreamReader(uint32_t options, MemLabelIdentifier label);
};

// Reads data written in the other byte order.
class SwappedStreamReader : public StreamReaderBase<SwappedStreamReader, true>
{
public:
    SwappedStreamReader(uint32_t options, MemLabelIdentifier label);
};
