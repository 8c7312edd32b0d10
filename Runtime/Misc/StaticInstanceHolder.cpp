/*
 * Owns one process-wide object through a holder registered with a registry table. The constructor
 * copies the name strings and builds the object at once in mode 0. It registers create as the init
 * only in mode 1, and destroy as the cleanup in every mode. create allocates under the holder's
 * label and alignment, then runs the type's constructor. destroy runs the destructor, frees the
 * memory and clears the pointer.
 */
#include "Runtime/Misc/StaticInstanceHolder.h"

#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"

namespace
{
void CopyHolderName(char (&destination)[StaticInstanceHolder::kNameCapacity], const char* source)
{
    // strncpy leaves no terminator when the source fills all 31 bytes, so the last byte is set by
    // hand; longer names are cut to 31 characters.
    strncpy(destination, source != nullptr ? source : "", sizeof(destination) - 1);
    destination[sizeof(destination) - 1] = '\0';
}
}

StaticInstanceHolder::StaticInstanceHolder(size_t size, ConstructFunction construct, DestructFunction destruct,
                                           MemLabelIdentifier holderLabel, size_t holderAlignment,
                                           const char* holderName, const char* holderArea, int mode, int32_t order,
                                           RuntimeInitializeAndCleanupTable& registry)
    : label(holderLabel)
    , alignment(holderAlignment)
    , m_Size(size)
    , m_Construct(construct)
    , m_Destruct(destruct)
{
    CopyHolderName(name, holderName);
    CopyHolderName(area, holderArea);

    if (mode == kStaticInstanceCreateImmediately)
        create(this);

    registry.Register(mode == kStaticInstanceCreateOnInitialize ? &StaticInstanceHolder::create : nullptr,
                      &StaticInstanceHolder::destroy, order, this);
}

void StaticInstanceHolder::create(void* userData)
{
    StaticInstanceHolder* holder = static_cast<StaticInstanceHolder*>(userData);
    // An existing instance is kept as it is, so create never builds a second one.
    if (holder->instance != nullptr)
        return;
    void* memory = NewWithLabel(holder->m_Size, holder->label, size_t(holder->alignment), __FILE__, __LINE__);
    // A null allocation leaves instance null and runs no constructor.
    if (memory == nullptr)
        return;
    holder->m_Construct(memory);
    // instance is set only after construction has finished.
    holder->instance = memory;
}

void StaticInstanceHolder::destroy(void* userData)
{
    StaticInstanceHolder* holder = static_cast<StaticInstanceHolder*>(userData);
    if (holder->instance != nullptr)
        holder->m_Destruct(holder->instance);
    FreeWithLabel(holder->instance, holder->label);
    holder->instance = nullptr;
}
