// The base of every object of the Metal-style layer: an atomic reference
// count (an object made by a `new…` call or `create` starts at one and is the
// caller's), a label, and autorelease pools that release objects when the
// innermost pool of the thread drains.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

class MTLObject
{
public:
    MTLObject() = default;
    MTLObject(const MTLObject&) = delete;
    MTLObject& operator=(const MTLObject&) = delete;

    MTLObject* retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); return this; }
    void release();
    // Released when the thread's innermost pool drains; kept (leaked, with
    // an error) when the thread has no pool.
    MTLObject* autorelease();
    uint32_t retainCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    const std::string& label() const { return m_Label; }
    void setLabel(const std::string& label) { m_Label = label; }

protected:
    virtual ~MTLObject() = default;

private:
    std::atomic<uint32_t> m_RefCount { 1 };
    std::string m_Label;
};

// Null-safe helpers: nil answers nothing and releasing nil does nothing.
template<class T> inline T* MTLRetain(T* object) { if (object != nullptr) object->retain(); return object; }
template<class T> inline void MTLRelease(T* object) { if (object != nullptr) object->release(); }

// A strong reference.
template<class T>
class MTLRef
{
public:
    MTLRef() = default;
    // Takes over the caller's reference (the result of a `new…` call).
    static MTLRef adopt(T* object) { MTLRef ref; ref.m_Object = object; return ref; }
    explicit MTLRef(T* object) : m_Object(MTLRetain(object)) {}
    MTLRef(const MTLRef& other) : m_Object(MTLRetain(other.m_Object)) {}
    MTLRef(MTLRef&& other) noexcept : m_Object(other.m_Object) { other.m_Object = nullptr; }
    ~MTLRef() { MTLRelease(m_Object); }
    MTLRef& operator=(const MTLRef& other) { reset(other.m_Object); return *this; }
    MTLRef& operator=(MTLRef&& other) noexcept { if (this != &other) { MTLRelease(m_Object); m_Object = other.m_Object; other.m_Object = nullptr; } return *this; }
    void reset(T* object = nullptr) { T* old = m_Object; m_Object = MTLRetain(object); MTLRelease(old); }

    T* get() const { return m_Object; }
    T* operator->() const { return m_Object; }
    explicit operator bool() const { return m_Object != nullptr; }

private:
    T* m_Object = nullptr;
};

// Pools nest per thread; the innermost receives autoreleased objects.
class MTLAutoreleasePool
{
public:
    MTLAutoreleasePool();
    ~MTLAutoreleasePool();
    MTLAutoreleasePool(const MTLAutoreleasePool&) = delete;
    MTLAutoreleasePool& operator=(const MTLAutoreleasePool&) = delete;

    void drain();
    static bool IsActiveOnThisThread();

private:
    friend class MTLObject;
    MTLAutoreleasePool* m_Outer;
    void* m_Objects;   // std::vector<MTLObject*>
};
