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

// "<game object>:<message>[:true|false]" lines, oldest first.
std::vector<std::string>& PlayerPauseTestLog();

class PlayerPauseTestReceiver : public Mirux::Component
{
    MIRUX_DECLARE_OBJECT_CLASS(PlayerPauseTestReceiver, Mirux::Component)
public:
    PlayerPauseTestReceiver(MemLabelIdentifier label, ObjectCreationMode mode) : Mirux::Component(label, mode) {}

    std::function<void()> onMessage;
};
