// A handle that names an asset by instance identifier and keeps it from the
// unused-asset collection while it lives: every handle that names an asset
// counts once in the process-wide AssetReferenceStorage. Copies and moves
// count like new handles, so each handle's destruction removes exactly the
// reference it added. 0 names nothing and counts nowhere.
//
// Threading: main thread. Make handles that name an asset only between the
// runtime initialisation and clean-up (while the storage exists).
//
//   AssetReference controller(animatorController->GetInstanceID());
//   UnloadUnusedAssetsImmediate(false);    // the controller stays
#pragma once

#include <cstdint>

class AssetReference
{
public:
    AssetReference() : m_InstanceID(0) {}
    explicit AssetReference(int32_t instanceID) : m_InstanceID(instanceID) { Retain(); }
    AssetReference(const AssetReference& other) : m_InstanceID(other.m_InstanceID) { Retain(); }
    AssetReference(AssetReference&& other) noexcept : m_InstanceID(other.m_InstanceID) { Retain(); }
    ~AssetReference() { Release(); }

    AssetReference& operator=(const AssetReference& other);

    int32_t GetInstanceID() const { return m_InstanceID; }

private:
    void Retain() const;
    void Release() const;

    int32_t m_InstanceID;
};
