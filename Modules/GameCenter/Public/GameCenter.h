// The engine's social platform core over the game service: the availability
// test, sign-in and the local player, and the two ways answers reach the
// script class GameCenterPlatform (namespace
// "MiruxEngine.SocialPlatforms.GameCenter", assembly
// "MiruxEngine.GameCenterModule.dll"), whose static methods are called by
// name:
//   direct - InvokePlatformMethod, at once on the thread that has the answer
//            (attached to the script runtime first);
//   queued - QueueCallback, then DeliverQueuedCallback from the player loop,
//            at most one record a frame, oldest first.
// A queued record keeps its callback object by a strong handle and its texts
// as UTF-8 until delivery, so the collector cannot free either meanwhile;
// the script strings are made when the call is made. The queue lock is not
// held during the script call: a producer thread never waits on script code.
//
// Threading: the queue and the direct path from any thread; the rest from
// the main thread or the service's completion thread as noted.
//
//   GameCenter::Authenticate();                // from the script binding
//   SetPlayerLoopSlot(kPlayerLoopDeliverGameCenterCallback, &GameCenter::DeliverQueuedCallback);
#pragma once

#include <string>
#include <vector>

#include "Runtime/Mono/Bridge/ScriptingArguments.h"
#include "Runtime/Mono/ScriptingTypes.h"

class LocalGameService;

struct GameCenterState
{
    // The service could be reached.
    bool available = false;
    // The script texture of the signed-in player's picture, or null.
    ScriptingObject* localPlayerImage = nullptr;
    ScriptingDomain* domain = nullptr;
};

// A value of a queued record, held until delivery.
struct QueuedValue
{
    enum Kind { kInt, kString, kNullString };
    Kind kind = kInt;
    int32_t number = 0;
    std::string text;

    static QueuedValue Int(int32_t value);
    // Null for no string.
    static QueuedValue String(const char* utf8);
};

namespace GameCenter
{
    extern const char* const kPlatformAssembly;
    extern const char* const kPlatformNamespace;
    extern const char* const kPlatformClass;

    GameCenterState& GetState();

    bool IsLocalPlayerAuthenticated();
    std::string GetLocalPlayerAlias();
    std::string GetLocalPlayerID();
    bool IsLocalPlayerUnderage();
    // The held picture when signed in and there is one, else a new
    // placeholder, which is then held.
    ScriptingObject* GetLocalPlayerImage();

    void Authenticate();
    // The service's report of a sign-in step: screen true while its sign-in
    // screen is shown; error null on success.
    void HandleAuthentication(bool screen, const std::string* error);

    void InvokePlatformMethod(const char* methodName, ScriptingArguments& arguments);
    // SetApplicationFocus, which sends script messages: at once on the main
    // thread, else at the start of the next delivery step. For the service's
    // screens, shown and closed on its own thread.
    void ChangeApplicationFocus(bool hasFocus);
    // The callback object, when not null, is passed first.
    void QueueCallback(const char* methodName, ScriptingObject* callback, const std::vector<QueuedValue>& values);
    // For methods whose first parameter is the script's callback object:
    // it is passed first even when null.
    void QueueCallbackWithObject(const char* methodName, ScriptingObject* callback, const std::vector<QueuedValue>& values);
    // Delivers the oldest record, if any; also applies a focus change the
    // service asked for from its own thread. The player-loop step.
    void DeliverQueuedCallback();
    int GetQueuedCallbackCount();

    // Fills and empties the player-loop step.
    void RegisterDeliveryStep();
    void UnregisterDeliveryStep();
    // Before the script runtime goes: empties the step, lets the service's
    // completion thread finish and end (detached from the runtime, which
    // would otherwise wait for it for ever), and drops the answers still
    // queued with their handles.
    void Shutdown();

    // Who answers the platform's calls; the default finds the static
    // method on GameCenterPlatform and invokes it. Null restores it.
    typedef void (*PlatformMethodInvoker)(const char* methodName, ScriptingArguments& arguments);
    void SetPlatformMethodInvoker(PlatformMethodInvoker invoker);
    // The service in use; null restores the process's one. Forgets the state.
    void SetService(LocalGameService* service);
    LocalGameService& GetService();
}

// Pictures are textures; until textures exist these answer null.
ScriptingObject* TextureFromImage(const void* image);
ScriptingObject* CreatePlaceholderPlayerImage();
ScriptingObject* TextureFromPlayerPhoto(const void* photo, const std::string* error);
