// Behaviours: the components that can be switched on and off, and the room
// of the engine's game code (update lists, delayed calls, cloning).
//
// A behaviour's own enabled flag and its game object's activation decide
// together whether it is active and enabled; it joins its update lists
// (BehaviourManager.h) exactly while both hold, and the flag that says so is
// always changed before the subclass's AddToManager or RemoveFromManager
// runs. Awaking (any mode), SetEnabled and the game object's deactivation
// move a behaviour in and out of its lists. Behaviour is abstract: every
// concrete subclass (script components, playable directors) says which
// lists it joins.
//
// Threading: main thread only.
//
//   class Mover : public Behaviour
//   {
//       MIRUX_DECLARE_OBJECT_CLASS(Mover, Behaviour)
//   public:
//       Mover(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}
//       void Update() override { ... }
//       void AddToManager() override { GetBehaviourManager().AddBehaviour(m_Node, 0); }
//       void RemoveFromManager() override { GetBehaviourManager().RemoveBehaviour(m_Node); }
//   private:
//       BehaviourListNode m_Node{this};
//   };
//   mover->SetEnabled(false);               // leaves the list at once
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/GameCode/BehaviourManager.h"

class Behaviour : public Mirux::Component
{
    MIRUX_DECLARE_OBJECT_CLASS(Behaviour, Mirux::Component)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    enum { kClassID = 8 };

    // Enabled, not yet in any list.
    Behaviour(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Behaviour() override;

    // Create and destroy the three behaviour managers.
    static void InitializeClass();
    static void CleanupClass();

    // Joins or leaves the lists as the game object's activation says.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // Leaves the lists; the enabled flag is kept.
    void Deactivate(DeactivateOperation operation) override;
    bool HasEnabledState() const override { return true; }
    bool GetEnabled() const override { return m_Enabled != 0; }
    void SetEnabled(bool enabled) override;

    // Active in the hierarchy, enabled, and in its lists.
    bool IsAddedToManager() const { return m_IsAddedToManager; }

    // Called by the update lists; nothing here.
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    // Join and leave the subclass's lists.
    virtual void AddToManager() = 0;
    virtual void RemoveFromManager() = 0;

protected:
    void UpdateEnabledState(bool active);

private:
    // "m_Enabled": 0 or 1.
    uint8_t m_Enabled;
    bool m_IsAddedToManager;
};

