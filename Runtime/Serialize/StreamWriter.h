// The plain stream write pass: a class's fields in declaration order, in the
// platform's byte order, through a block-cached writer. Numbers take their
// width, arrays and strings a 32-bit count and their elements, object
// references 12 bytes (see TransferPPtr); Align pads with zeros to 4.
//
// Threading: a writer belongs to the thread that runs it.
//
//   dynamic_array<uint8_t> bytes(kMemSerialization);
//   MemoryCacheWriter memory(bytes);
//   StreamWriter writer(kNoTransferInstructionFlags);
//   writer.GetCachedWriter().Open(&memory);
//   object.VirtualTransfer(writer);
//   writer.GetCachedWriter().Finish();
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/CachedWriter.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferBase.h"

class StreamWriter : public TransferBase
{
public:
    // The target platform is -2 when none is given; the flag is carried for
    // callers and has no effect on the bytes written.
    explicit StreamWriter(uint32_t options, int32_t targetPlatform = -2, int32_t flag = 0);

    CachedWriter& GetCachedWriter() { return m_Cache; }
    int32_t GetTargetPlatform() const { return m_TargetPlatform; }
    int32_t GetWriterFlag() const { return m_Flag; }

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return true; }
    static constexpr bool IsRemapPPtrTransfer() { return false; }
    static constexpr bool IsGeneratingTypeTree() { return false; }
    static constexpr bool IsSafeTypeTreeReading() { return false; }

    // The current layout is the only one written.
    void SetVersion(int) {}
    bool IsCurrentVersion() { return true; }
    bool IsVersionSmallerOrEqual(int) { return false; }

    void Align() { m_Cache.Align4(); }

    template<class T>
    void TransferObjectRoot(T& object)
    {
        object.Transfer(*this);
    }

    template<class T>
    void Transfer(T& data, const char*, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        SerializeTraits<T>::Transfer(data, *this);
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
        m_Cache.Write(data);
    }

    // File mode: the (file index, path identifier) pair the object model
    // maps the identifier to. Memory mode: the identifier and 8 zero bytes.
    template<class T>
    void TransferPPtr(PPtr<T>& data)
    {
        int32_t fileID = data.GetInstanceID();
        int64_t pathID = 0;
        if (NeedsInstanceIDRemapping())
        {
            const FileReference reference = InstanceIDToFileReference(data.GetInstanceID());
            fileID = reference.fileIndex;
            pathID = reference.pathID;
        }
        m_Cache.Write(fileID);
        m_Cache.Write(pathID);
    }

    template<class ArrayType>
    void TransferSTLStyleArray(ArrayType& data, TransferMetaFlags = kNoTransferFlags)
    {
        typedef typename ArrayType::value_type ElementType;
        int32_t count = 0;
        if (!CheckWritableCount(data.size(), count))
        {
            m_Cache.Write(count);
            return;
        }
        m_Cache.Write(count);
        if constexpr (SerializeTraitsForArray<ArrayType>::AllowTransferOptimization())
        {
            if (count > 0)
                m_Cache.Write(data.data(), size_t(count) * sizeof(ElementType));
        }
        else
        {
            for (ElementType& element : data)
                Transfer(element, "data");
        }
    }

    // A raw byte block: the count, then the bytes and zeros up to 4.
    void TransferTypelessData(uint32_t byteCount, const char* name, TransferMetaFlags metaFlags = kNoTransferFlags);
    void TransferTypelessDataBytes(uint32_t byteCount, const void* source);

private:
    // A count that a 32-bit field cannot hold is refused with an error (an
    // empty array is written), so the stream never carries a wrapped count.
    bool CheckWritableCount(size_t size, int32_t& count);

    CachedWriter m_Cache;
    int32_t m_TargetPlatform;
    int32_t m_Flag;
};
