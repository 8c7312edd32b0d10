// Weak pointers: holders refer to a target through a shared, counted record
// that the target clears when it goes away, so every holder then reads null
// instead of a dangling pointer. The target keeps one reference to its record
// and drops it as it dies; the last holder frees the record.
//
// Threading: the record's count is atomic and the target pointer is read and
// cleared atomically, so holders on other threads may copy and read. A target
// read from a record is safe to use only while the owner keeps it alive
// (usually: on the owner's thread).
//
//   typedef WeakPtr<Clip> ClipRef;
//   ClipRef::SharedData* record = MIRUX_NEW(ClipRef::SharedData, kMemAudio)(kMemAudio, clip);
//   ClipRef ref(record);            // a second reference
//   record->ClearTarget();          // the clip goes away
//   record->Release();              // the clip's own reference
//   Clip* c = ref.Get();            // null
#pragma once

#include <atomic>

#include "Runtime/Utilities/ThreadSharedObject.h"

// The base of every target type's record. Virtual operations in slot order:
// destructor, deleting destructor, GetTarget.
class WeakPtrSharedData : public ThreadSharedObject<WeakPtrSharedData>
{
public:
    explicit WeakPtrSharedData(MemLabelIdentifier label) : ThreadSharedObject<WeakPtrSharedData>(label) {}
    virtual ~WeakPtrSharedData() {}

    // The target object, or null once it has gone.
    virtual void* GetTarget() const = 0;
};

template<class T>
class WeakPtr
{
public:
    class SharedData : public WeakPtrSharedData
    {
    public:
        SharedData(MemLabelIdentifier label, T* target) : WeakPtrSharedData(label), m_Target(target) {}

        void* GetTarget() const override { return GetTargetObject(); }
        T* GetTargetObject() const { return m_Target.load(std::memory_order_acquire); }
        // Called by the target as it goes away.
        void ClearTarget() { m_Target.store(nullptr, std::memory_order_release); }

    private:
        std::atomic<T*> m_Target;
    };

    WeakPtr() : m_Data(nullptr) {}
    // Takes a reference of its own on the record.
    explicit WeakPtr(SharedData* data) : m_Data(data)
    {
        if (m_Data != nullptr)
            m_Data->AddRef();
    }
    WeakPtr(const WeakPtr& other) : WeakPtr(other.m_Data) {}
    WeakPtr(WeakPtr&& other) noexcept : m_Data(other.m_Data) { other.m_Data = nullptr; }
    ~WeakPtr() { Reset(); }

    WeakPtr& operator=(WeakPtr other) noexcept
    {
        SharedData* data = m_Data;
        m_Data = other.m_Data;
        other.m_Data = data;
        return *this;
    }

    // Null when there is no record or its target has gone.
    T* Get() const { return m_Data != nullptr ? m_Data->GetTargetObject() : nullptr; }
    bool IsNull() const { return Get() == nullptr; }
    SharedData* GetSharedData() const { return m_Data; }

    void Reset()
    {
        if (m_Data != nullptr)
            m_Data->Release();
        m_Data = nullptr;
    }

private:
    SharedData* m_Data;
};
