// The base of everything a game object holds. A component links back to the
// game object that lists it (null while detached) and answers the operations
// through which that game object activates, deactivates, destroys and
// informs it. Messages reach a component through its game object, for the
// classes that registered a handler (MessageHandler).
//
// Threading: main thread only.
//
//   class Light : public Mirux::Component
//   {
//       MIRUX_DECLARE_OBJECT_CLASS(Light, Mirux::Component)
//   public:
//       Light(MemLabelIdentifier label, ObjectCreationMode mode) : Mirux::Component(label, mode) {}
//       void Deactivate(DeactivateOperation operation) override;
//   };
//   GameObject* owner = light->GetGameObjectPtr();     // null while detached
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/EditorExtension.h"

class GameObject;
class MessageData;
class MessageIdentifier;

// Why a component is deactivated.
enum DeactivateOperation : int32_t
{
    kNormalDeactivate = 0,
    // The component alone is about to be destroyed.
    kWillDestroySingleComponentDeactivate = 1,
    // Its game object is about to be destroyed.
    kWillDestroyGameObjectDeactivate = 2,
};

// The unused-asset collection's marker (the collection comes with the
// player loop): objects reported here are kept.
class UnusedAssetScan
{
public:
    virtual ~UnusedAssetScan() {}
    virtual void MarkReachableInstanceID(int32_t instanceID) = 0;
};

// The object a reference read by a transfer names, as loading needs it:
// under the persistent manager's read mode 1 (a transfer option) through its
// loading look-up, otherwise a plain dereference. Null when it names no
// object of class T.
Object* ResolveTransferredInstanceID(int32_t instanceID, uint32_t transferOptions);
template<class T>
T* ResolveTransferredReference(int32_t instanceID, uint32_t transferOptions)
{
    Object* object = ResolveTransferredInstanceID(instanceID, transferOptions);
    return object != nullptr && object->Is<T>() ? static_cast<T*>(object) : nullptr;
}

namespace Mirux
{
class Component : public EditorExtension
{
    MIRUX_DECLARE_OBJECT_CLASS(Component, EditorExtension)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    enum { kClassID = 2 };

    Component(MemLabelIdentifier label, ObjectCreationMode mode);
    // Takes itself out of its game object's list, so the list never holds a
    // freed component.
    ~Component() override;

    void CheckConsistency() override;
    // The game object's name when attached, else the class name.
    const char* GetName() const override;
    // Renames the game object; nothing while detached.
    void SetName(const char* name) override;

    // Bit k stands for the message with index k (below the mask message count).
    virtual uint32_t GetSupportedMessages();
    // The game object's combined mask changed.
    virtual void SupportedMessagesDidChange(uint32_t mask);
    // The game object is about to be destroyed.
    virtual void WillDestroyComponent();
    virtual void Deactivate(DeactivateOperation operation);
    // True for the classes that can be switched on and off.
    virtual bool HasEnabledState() const;
    virtual bool GetEnabled() const;
    // Classes without an enabled state warn and change nothing.
    virtual void SetEnabled(bool enabled);

    GameObject* GetGameObjectPtr() const { return m_GameObject; }
    GameObject& GetGameObject() const { return *m_GameObject; }
    // 0 while detached.
    int32_t GetGameObjectInstanceID() const;
    // The raw link, for loading and cloning; keeps no invariant by itself.
    void SetGameObjectInternal(GameObject* gameObject) { m_GameObject = gameObject; }

    // To every component of the game object whose class handles the
    // message; nothing while detached.
    void SendMessageAny(const MessageIdentifier& message, MessageData& data);
    // To this component alone, when its class handles the message.
    void SendMessageAnyToSelf(const MessageIdentifier& message, MessageData& data);
    // Marks the game object reachable (identifier 0 while detached).
    void MarkReachableGameObject(UnusedAssetScan& scan) const;

private:
    friend class ::GameObject;

    // "m_GameObject" in the serialized form.
    GameObject* m_GameObject;
};
}
