/*
 * Owns the single LegacyAnimationManager and the network provider, and drives each step's pass
 * over the manager's two lists. Creation hooks one update function into both the fixed and the
 * regular animation slots of the player loop. That function asks the time manager which kind of
 * step is running and walks the matching list. Destroy empties both lists, frees the manager and
 * the provider, and clears the slots.
 */
#include "Modules/Animation/Legacy/LegacyAnimationManager.h"

#include <new>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GameManagers/TimeManager.h"
#include "Runtime/Interfaces/IAnimationStateNetworkProvider.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"

namespace
{
// Null until CreateLegacyAnimationManager runs and again after destroy; the update checks it.
LegacyAnimationManager* s_LegacyAnimationManager = nullptr;

// The network code's view of the states; its operations come with the
// legacy network layer.
class AnimationStateNetworkProvider final : public IAnimationStateNetworkProvider
{
};

void UpdateLegacyAnimations()
{
    if (IsWorldPlaying() && s_LegacyAnimationManager != nullptr)
        LegacyAnimationUpdate(*s_LegacyAnimationManager);
}

// Unlinks nodes one at a time from the front until only the head remains.
void EmptyAnimationList(AnimationListNode& head)
{
    while (head.IsInList())
        head.next->RemoveFromList();
}
}

void CreateLegacyAnimationManager()
{
    // A second create keeps the existing manager.
    if (s_LegacyAnimationManager != nullptr)
        return;
    void* memory = MallocWithLabel(sizeof(LegacyAnimationManager), 16, kMemAnimation, kAllocateOptionNone, __FILE__, __LINE__);
    s_LegacyAnimationManager = new (memory) LegacyAnimationManager();
    // Both slots share one function; the list it walks is chosen on each call.
    SetPlayerLoopSlot(kPlayerLoopUpdateAnimationsFixed, &UpdateLegacyAnimations);
    SetPlayerLoopSlot(kPlayerLoopUpdateAnimations, &UpdateLegacyAnimations);
    void* provider = MallocWithLabel(sizeof(AnimationStateNetworkProvider), 16, kMemAnimation, kAllocateOptionNone, __FILE__, __LINE__);
    SetIAnimationStateNetworkProvider(new (provider) AnimationStateNetworkProvider());
}

void DestroyLegacyAnimationManager()
{
    if (s_LegacyAnimationManager == nullptr)
        return;
    // Emptied before the heads are destroyed, so no component stays linked to freed memory.
    EmptyAnimationList(s_LegacyAnimationManager->frameList);
    EmptyAnimationList(s_LegacyAnimationManager->physicsList);
    s_LegacyAnimationManager->~LegacyAnimationManager();
    FreeWithLabel(s_LegacyAnimationManager, kMemAnimation);
    s_LegacyAnimationManager = nullptr;
    SetPlayerLoopSlot(kPlayerLoopUpdateAnimationsFixed, nullptr);
    SetPlayerLoopSlot(kPlayerLoopUpdateAnimations, nullptr);
    // Destroyed through its interface and freed only when a provider is set.
    if (IAnimationStateNetworkProvider* provider = GetIAnimationStateNetworkProvider())
    {
        provider->~IAnimationStateNetworkProvider();
        FreeWithLabel(provider, kMemAnimation);
        SetIAnimationStateNetworkProvider(nullptr);
    }
}

LegacyAnimationManager* GetLegacyAnimationManager()
{
    return s_LegacyAnimationManager;
}

void LegacyAnimationUpdate(LegacyAnimationManager& manager)
{
    TimeManager* timeManager = GetTimeManager();
    if (timeManager == nullptr)
        return;
    const double time = timeManager->GetCurTime();
    // Fixed steps walk the physics list; all other steps walk the frame list.
    AnimationListNode& list = timeManager->IsInFixedTimeStep() ? manager.physicsList : manager.frameList;

    AnimationListNode pending;
    if (list.IsInList())
    {
        // The whole chain moves onto the local head.
        pending.next = list.next;
        pending.prev = list.prev;
        list.next->prev = &pending;
        list.prev->next = &pending;
        list.next = &list;
        list.prev = &list;
    }
    while (pending.IsInList())
    {
        AnimationListNode* node = pending.next;
        // The node goes back to the list's tail before Advance, so if Advance unlinks it, pending
        // is untouched. Nodes that join the list during the pass are not in pending, so they wait
        // for the next pass.
        node->InsertBefore(list);
        node->owner->Advance(time);
    }
}
