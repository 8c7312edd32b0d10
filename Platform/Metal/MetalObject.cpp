/*
 * Reference counting and per-thread autorelease pools for the object layer. A pool puts itself at
 * the head of the thread's chain when constructed and restores its outer pool when destroyed, so
 * pools must end in reverse order of creation, on the thread that made them. autorelease appends
 * to the innermost pool, and drain releases what that pool holds.
 */
#include "Platform/Metal/MetalObject.h"

#include <vector>

#include "Runtime/Logging/LogAssert.h"

namespace
{
thread_local MTLAutoreleasePool* t_InnermostPool = nullptr;
}

void MTLObject::release()
{
    // The acquire-release decrement makes every earlier use through other references happen before
    // the last holder deletes the object.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

MTLObject* MTLObject::autorelease()
{
    if (t_InnermostPool == nullptr)
    {
        // As on the platform: the object leaks rather than dying under its user.
        ErrorString("Metal layer: autorelease without a pool on this thread; the object leaks");
        return this;
    }
    static_cast<std::vector<MTLObject*>*>(t_InnermostPool->m_Objects)->push_back(this);
    return this;
}

MTLAutoreleasePool::MTLAutoreleasePool()
    : m_Outer(t_InnermostPool)
    , m_Objects(new std::vector<MTLObject*>())
{
    t_InnermostPool = this;
}

MTLAutoreleasePool::~MTLAutoreleasePool()
{
    drain();
    t_InnermostPool = m_Outer;
    delete static_cast<std::vector<MTLObject*>*>(m_Objects);
}

void MTLAutoreleasePool::drain()
{
    auto* objects = static_cast<std::vector<MTLObject*>*>(m_Objects);
    // Releasing may autorelease more objects into this pool.
    while (!objects->empty())
    {
        std::vector<MTLObject*> batch;
        batch.swap(*objects);
        for (MTLObject* object : batch)
            object->release();
    }
}

bool MTLAutoreleasePool::IsActiveOnThisThread()
{
    return t_InnermostPool != nullptr;
}
