/*
 * Keeps a fixed-size, ordered list of hook tables and passes each scene event to every listed
 * table whose member for that event is set. Add appends a table after rejecting null, duplicates
 * and a full list, and Remove closes the gap while keeping the order. Each Invoke function walks a
 * snapshot taken when the event starts, so a client that a hook adds or removes is affected only
 * from the next event on.
 */
#include "Runtime/SceneManager/SceneManagerHooks.h"

#include <algorithm>

#include "Runtime/Logging/LogAssert.h"

namespace
{
// Only the first s_ClientCount slots are live, in the order they were added; duplicates never get
// in because Add checks first.
const SceneManagerHooks* s_Clients[kSceneManagerHooksClientCount];
int s_ClientCount = 0;

// A hook may add or remove clients while it runs: each call walks a copy
// of the list as it was when the event began.
struct ClientSnapshot
{
    ClientSnapshot() : count(s_ClientCount) { std::copy(s_Clients, s_Clients + s_ClientCount, clients); }
    const SceneManagerHooks* const* begin() const { return clients; }
    const SceneManagerHooks* const* end() const { return clients + count; }

    const SceneManagerHooks* clients[kSceneManagerHooksClientCount];
    int count;
};
}

bool AddSceneManagerHooks(const SceneManagerHooks* hooks)
{
    if (hooks == nullptr || HasSceneManagerHooks(hooks))
        return true;
    // With all eight slots taken, one more add logs an error and returns false, and the list stays
    // unchanged.
    if (s_ClientCount == kSceneManagerHooksClientCount)
    {
        ErrorString("Scene manager hooks registration failed: all client slots are taken.");
        return false;
    }
    s_Clients[s_ClientCount++] = hooks;
    return true;
}

void RemoveSceneManagerHooks(const SceneManagerHooks* hooks)
{
    // std::remove shifts the remaining clients down in order; for a table not in the list it
    // returns the old end, so the count does not change.
    const SceneManagerHooks** end = std::remove(s_Clients, s_Clients + s_ClientCount, hooks);
    s_ClientCount = int(end - s_Clients);
}

bool HasSceneManagerHooks(const SceneManagerHooks* hooks)
{
    return hooks != nullptr && std::find(s_Clients, s_Clients + s_ClientCount, hooks) != s_Clients + s_ClientCount;
}

int GetSceneManagerHooksCount()
{
    return s_ClientCount;
}

void InvokeSceneLoadedHooks(int32_t sceneHandle, int32_t loadMode)
{
    for (const SceneManagerHooks* hooks : ClientSnapshot())
        if (hooks->sceneLoaded != nullptr)
            hooks->sceneLoaded(sceneHandle, loadMode);
}

void InvokeSceneUnloadedHooks(int32_t sceneHandle)
{
    for (const SceneManagerHooks* hooks : ClientSnapshot())
        if (hooks->sceneUnloaded != nullptr)
            hooks->sceneUnloaded(sceneHandle);
}

void InvokeActiveSceneChangedHooks(int32_t previousHandle, int32_t activeHandle)
{
    for (const SceneManagerHooks* hooks : ClientSnapshot())
        if (hooks->activeSceneChanged != nullptr)
            hooks->activeSceneChanged(previousHandle, activeHandle);
}

void InvokeKeyboardLoseFocusHooks()
{
    for (const SceneManagerHooks* hooks : ClientSnapshot())
        if (hooks->keyboardLoseFocus != nullptr)
            hooks->keyboardLoseFocus();
}

void InvokePostLevelLoadHooks()
{
    for (const SceneManagerHooks* hooks : ClientSnapshot())
        if (hooks->postLevelLoad != nullptr)
            hooks->postLevelLoad();
}

bool InvokeUnloadPreviousSceneHooks()
{
    bool removed = false;
    for (const SceneManagerHooks* hooks : ClientSnapshot())
    {
        if (hooks->unloadPreviousScene != nullptr)
        {
            hooks->unloadPreviousScene();
            // Set as soon as any client has the member, whatever that member did; false tells the
            // caller to remove the previous scene itself.
            removed = true;
        }
    }
    return removed;
}
