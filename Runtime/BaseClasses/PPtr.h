// A reference to an engine object that holds its instance identifier, not a
// pointer: it stays valid across loading and destruction and resolves on use.
// Resolving looks the identifier up in the identifier map and, when a
// positive identifier is not loaded, asks the persistent manager to load it.
// An identifier whose object is not a T (or subclass) resolves to null.
//
// Threading: as Object's look-ups (any thread; loading follows the
// persistent manager's rules).
//
//   PPtr<Mesh> mesh(meshObject);
//   if (Mesh* m = mesh) ...
//   int32_t id = mesh.GetInstanceID();
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/BaseObject.h"

template<class T>
class PPtr
{
public:
    PPtr() : m_InstanceID(0) {}
    PPtr(const T* object) : m_InstanceID(object != nullptr ? object->GetInstanceID() : 0) {}
    static PPtr FromInstanceID(int32_t instanceID)
    {
        PPtr reference;
        reference.m_InstanceID = instanceID;
        return reference;
    }

    PPtr& operator=(const T* object)
    {
        m_InstanceID = object != nullptr ? object->GetInstanceID() : 0;
        return *this;
    }

    int32_t GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(int32_t instanceID) { m_InstanceID = instanceID; }

    T* Dereference() const
    {
        Object* object = DereferenceInstanceID(m_InstanceID);
        if (object == nullptr || !object->Is<T>())
            return nullptr;
        return static_cast<T*>(object);
    }

    operator T*() const { return Dereference(); }
    T* operator->() const { return Dereference(); }
    T& operator*() const { return *Dereference(); }

    // Registered, without loading.
    bool IsLoaded() const { return Object::IDToPointer(m_InstanceID) != nullptr; }

    bool operator==(const PPtr& other) const { return m_InstanceID == other.m_InstanceID; }
    bool operator!=(const PPtr& other) const { return m_InstanceID != other.m_InstanceID; }
    bool operator<(const PPtr& other) const { return m_InstanceID < other.m_InstanceID; }

private:
    int32_t m_InstanceID;
};
