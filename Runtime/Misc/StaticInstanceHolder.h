// A process-wide object owned by a static holder instead of a static
// constructor: the holder allocates the object under its memory label, either
// at once (mode 0) or in the first initialisation pass of the registry
// (mode 1), and registers its destruction with the registry's clean-up pass.
//
// Threading: like the registry, main thread only while creating and
// destroying; reading the instance afterwards is the held type's business.
// Limits: name and area keep at most 31 characters.
//
//   static StaticInstance<ApplicationInfo> s_ApplicationInfo(kMemManager, 16, "", "", kStaticInstanceCreateOnInitialize, 0);
//   ApplicationInfo& info = *s_ApplicationInfo.Get();   // after start-up
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Misc/RegisterRuntimeInitializeAndCleanup.h"

enum StaticInstanceCreateMode
{
    kStaticInstanceCreateImmediately = 0,
    kStaticInstanceCreateOnInitialize = 1,
};

class StaticInstanceHolder
{
public:
    enum { kNameCapacity = 32 };

    typedef void (*ConstructFunction)(void* memory);
    typedef void (*DestructFunction)(void* instance);

    // Any mode other than 0 and 1 makes the holder create nothing itself; its
    // destroy is registered in every mode. Null name or area count as empty.
    StaticInstanceHolder(size_t size, ConstructFunction construct, DestructFunction destruct,
                         MemLabelIdentifier label, size_t alignment,
                         const char* name, const char* area, int mode, int32_t order,
                         RuntimeInitializeAndCleanupTable& registry = RegisterRuntimeInitializeAndCleanup::GetProcessTable());

    // Registry callbacks; `holder` is the StaticInstanceHolder.
    // create builds the instance unless it exists already.
    static void create(void* holder);
    // destroy destructs and frees the instance, if any, and leaves it null.
    static void destroy(void* holder);

    void* GetInstance() const { return instance; }
    MemLabelIdentifier GetLabel() const { return label; }
    uint64_t GetAlignment() const { return alignment; }
    const char* GetName() const { return name; }
    const char* GetArea() const { return area; }

private:
    void* instance = nullptr;
    MemLabelIdentifier label;
    uint64_t alignment;
    char name[kNameCapacity];
    char area[kNameCapacity];

    size_t m_Size;
    ConstructFunction m_Construct;
    DestructFunction m_Destruct;
};

// The holder of one engine type T (default-constructed).
template<class T>
class StaticInstance : public StaticInstanceHolder
{
public:
    StaticInstance(MemLabelIdentifier label, size_t alignment, const char* name, const char* area, int mode, int32_t order,
                   RuntimeInitializeAndCleanupTable& registry = RegisterRuntimeInitializeAndCleanup::GetProcessTable())
        : StaticInstanceHolder(sizeof(T), &Construct, &Destruct, label, alignment < alignof(T) ? alignof(T) : alignment,
                               name, area, mode, order, registry)
    {
    }

    T* Get() const { return static_cast<T*>(GetInstance()); }

private:
    static void Construct(void* memory) { new (memory) T(); }
    static void Destruct(void* instance) { static_cast<T*>(instance)->~T(); }
};
