// The reference remapping pass: walks an object's fields and hands every
// object reference to a GenerateIDFunctor with the meta flags in force; with
// write-back set, the functor's answer replaces the reference. Fields whose
// type cannot hold a reference (numbers, strings, arrays of them) are not
// visited at all, and no field value other than references is touched.
//
// Threading: a remapper belongs to the thread that runs it (the main thread
// when the functor dereferences, as that may load objects).
//
//   MyFunctor functor;
//   PPtrRemapper remapper(kNoTransferInstructionFlags, true);
//   remapper.SetFunctor(&functor);
//   object.VirtualTransfer(remapper);
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/GenerateIDFunctor.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferBase.h"

class PPtrRemapper : public TransferBase
{
public:
    // No functor until SetFunctor; the meta-flag stack holds one 0.
    PPtrRemapper(uint32_t options, bool writeBack) : TransferBase(options), m_Functor(nullptr), m_WriteBack(writeBack) {}

    void SetFunctor(GenerateIDFunctor* functor) { m_Functor = functor; }
    GenerateIDFunctor* GetFunctor() const { return m_Functor; }
    bool IsWritingBack() const { return m_WriteBack; }

    static constexpr bool IsReading() { return false; }
    static constexpr bool IsWriting() { return false; }
    static constexpr bool IsRemapPPtrTransfer() { return true; }
    static constexpr bool IsGeneratingTypeTree() { return false; }
    static constexpr bool IsSafeTypeTreeReading() { return false; }

    void SetVersion(int) {}
    bool IsCurrentVersion() { return true; }
    bool IsVersionSmallerOrEqual(int) { return false; }
    void Align() {}

    template<class T>
    void TransferObjectRoot(T& object)
    {
        object.Transfer(*this);
    }

    template<class T>
    void Transfer(T& data, const char*, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        if constexpr (SerializeTraits<T>::MightContainPPtr())
        {
            PushMetaFlag(metaFlags);
            SerializeTraits<T>::Transfer(data, *this);
            PopMetaFlag();
        }
        else
        {
            (void)data;
            (void)metaFlags;
        }
    }

    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char*, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        Transfer(data, name, metaFlags);
    }

    template<class T>
    void TransferBasicData(T&) {}

    template<class T>
    void TransferPPtr(PPtr<T>& data)
    {
        if (m_Functor == nullptr)
            return;
        const int32_t instanceID = m_Functor->GenerateInstanceID(data.GetInstanceID(), static_cast<TransferMetaFlags>(GetMetaFlags()));
        if (m_WriteBack)
            data.SetInstanceID(instanceID);
    }

    template<class ArrayType>
    void TransferSTLStyleArray(ArrayType& data, TransferMetaFlags metaFlags = kNoTransferFlags)
    {
        typedef typename ArrayType::value_type ElementType;
        if constexpr (SerializeTraits<ElementType>::MightContainPPtr())
        {
            PushMetaFlag(metaFlags);
            for (ElementType& element : data)
                Transfer(element, "data");
            PopMetaFlag();
        }
        else
        {
            (void)data;
            (void)metaFlags;
        }
    }

    // Raw byte blocks hold no reference: the count and the bytes are left as they are.
    void TransferTypelessData(uint32_t&, const char*, TransferMetaFlags = kNoTransferFlags) {}
    void TransferTypelessDataBytes(uint32_t, const void*) {}

private:
    GenerateIDFunctor* m_Functor;
    bool m_WriteBack;
};
