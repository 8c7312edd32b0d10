// The message receiver of the player tests: a component whose game object
// records every pause, focus and quit message it receives, so tests see who
// was told what and in which order. Registered with its messages by the
// player tests' environment. Test thread only.
//
//   AddComponentUnchecked(gameObject, TypeOf<PlayerPauseTestReceiver>());
//   SendApplicationPauseMessage(true);    // log: "<name>:OnApplicationPause:true"
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/GameManagers/ManagerContext.h"

// "<game object>:<message>[:true|false]" lines, oldest first.
std::vector<std::string>& PlayerPauseTestLog();

class PlayerPauseTestReceiver : public Mirux::Component
{
    MIRUX_DECLARE_OBJECT_CLASS(PlayerPauseTestReceiver, Mirux::Component)
public:
    PlayerPauseTestReceiver(MemLabelIdentifier label, ObjectCreationMode mode) : Mirux::Component(label, mode) {}

    std::function<void()> onMessage;
};

// Managers a player test puts into the manager table in place of the
// process's own. Restore puts the table back as it was at construction and
// destroys them.
class PlayerTestManagerTable
{
public:
    PlayerTestManagerTable() : m_Saved(GetManagerContext()) {}

    template<class T>
    T* Make(int slot)
    {
        T* manager = NewObject<T>();
        manager->Reset();
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        SetManagerInContext(slot, manager);
        m_Managers.push_back(manager);
        return manager;
    }

    void Restore()
    {
        GetManagerContext() = m_Saved;
        for (Object* manager : m_Managers)
            DestroySingleObject(manager);
        m_Managers.clear();
    }

private:
    ManagerContext m_Saved;
    std::vector<Object*> m_Managers;
};
