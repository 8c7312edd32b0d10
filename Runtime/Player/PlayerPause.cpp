/*
 * Keeps the player's pause state, its focus and its queued pause messages in file statics, and
 * passes each change on to the engine services found at the time of the call, skipping any that
 * are missing. SetPlayerPause checks the request, lets VR veto it, tells audio, the pause
 * listener, the director and time, and releases the cursor on a full pause. It then stores the
 * state, and only for states 0 and 2 runs the callbacks and tells VR. Focus and quit send messages
 * to every game object. Deferred pause messages are two flags that the player loop drains.
 */
#include "Runtime/Player/PlayerPause.h"

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ModuleMessages.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GameManagers/BuildSettings.h"
#include "Runtime/GameManagers/GameManager.h"
#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/GameManagers/PlayerSettings.h"
#include "Runtime/GameManagers/TimeManager.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Interfaces/IAudio.h"
#include "Runtime/Interfaces/IAudioPause.h"
#include "Runtime/Interfaces/IDirector.h"
#include "Runtime/Interfaces/IPauseListener.h"
#include "Runtime/Interfaces/IVRDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Mono/Bridge/ScriptingPlayerLoopSteps.h"
#include "Runtime/Preload/PreloadManager.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"

namespace
{
// The ClassID of the "bool" value kind the pause and focus messages carry.
const int32_t kPlayerPauseBoolClassID = 100001;

// The player starts running, so the first SetPlayerPause(kPlayerRunning) returns early without
// doing anything.
PlayerPauseState s_PlayerPauseState = kPlayerRunning;
bool s_PlayerHasFocus = true;
// One flag per kind rather than a counter, so deferring the same kind three times before delivery
// still sends one message.
bool s_PlayerPauseMessageQueued = false;
bool s_PlayerResumeMessageQueued = false;

// The bool is tagged with the bool value kind, so receivers get it as their parameter.
void SendBoolMessageToAllGameObjects(const MessageIdentifier& message, bool value)
{
    MessageData data;
    data.SetData(value, GetNonObjectType(kPlayerPauseBoolClassID));
    SendMessageToAllGameObjects(message, data);
}

// The mouse counts as outside the window and the cursor lock is released,
// so a paused or quitting player holds no cursor.
void ReleaseCursorForPlayerPause()
{
    ScreenManager* screen = GetScreenManager();
    if (screen == nullptr)
        return;
    screen->SetCursorInsideWindow(false);
    screen->SetAllowCursorLock(false);
}

// The slot may be empty or may hold an object that is not a GameManager; only a GameManager is
// told.
void ShutdownNetworkManagerForQuit(int slot)
{
    Object* manager = GetManagerFromContext(slot);
    if (manager != nullptr && manager->Is<GameManager>())
        static_cast<GameManager*>(manager)->NetworkOnApplicationQuit();
}
}

void SetPlayerPause(PlayerPauseState state, bool notify)
{
    // The enum is backed by int32_t, so any number can be cast into it; values outside 0..2 are
    // rejected here.
    if (state < kPlayerRunning || state > kPlayerPaused)
    {
        ErrorString("SetPlayerPause: the pause state must be 0, 1 or 2.");
        return;
    }
    // A paused application is not half-resumed.
    if (state == s_PlayerPauseState || (state == kPlayerPausing && s_PlayerPauseState == kPlayerPaused))
        return;
    // Before the build settings exist the engine has not started.
    if (GetBuildSettings() == nullptr)
        return;

    // The VR device sees both the old and the new state before anything changes, and its refusal
    // leaves everything untouched.
    IVRDevice* vr = GetIVRDevice();
    if (vr != nullptr && !vr->AllowPauseStateChange(s_PlayerPauseState, state))
        return;

    // Every state other than 0 pauses audio. On a resume, audio stays paused if the audio pause
    // flag is set. For example, resuming to 0 while that flag is true still tells audio, the
    // listener and the director "paused".
    bool audioPaused = state != kPlayerRunning;
    if (state == kPlayerRunning)
    {
        if (IAudioPause* audioPause = GetIAudioPause())
            audioPaused = audioPause->GetAudioPause();
    }
    if (IAudio* audio = GetIAudio())
        audio->SetPlayerPaused(audioPaused);
    if (IPauseListener* listener = GetIPauseListener())
        listener->OnPauseChanged(audioPaused);
    if (IDirector* director = GetIDirector())
        director->NotifyPause(audioPaused);

    if (TimeManager* time = GetTimeManager())
        time->UseNominalDeltaNextFrame();

    if (state == kPlayerPaused)
        ReleaseCursorForPlayerPause();

    // The state is stored after the services are told but before the callbacks run, so a callback
    // that calls GetPlayerPause already sees the new state.
    s_PlayerPauseState = state;

    // State 1 stops here: it runs no playerPauseChanged and no VR SetPaused.
    if (state == kPlayerPausing)
        return;
    if (notify)
        GlobalCallbacks::Get().playerPauseChanged.Invoke(state == kPlayerPaused);
    // Asked again: a pause callback may have created the device.
    if (IVRDevice* device = GetIVRDevice())
        device->SetPaused(state == kPlayerPaused);
}

PlayerPauseState GetPlayerPause()
{
    return s_PlayerPauseState;
}

void SetApplicationFocus(bool hasFocus)
{
    // Before the engine has started, the focus flag is not even stored, so GetApplicationFocus
    // keeps its old value.
    if (GetBuildSettings() == nullptr)
        return;
    s_PlayerHasFocus = hasFocus;
    SendBoolMessageToAllGameObjects(kOnApplicationFocus, s_PlayerHasFocus);
}

bool GetApplicationFocus()
{
    return s_PlayerHasFocus;
}

void HandleLowMemory()
{
    GlobalCallbacks::Get().lowMemory.Invoke();
    CallScriptsLowMemory();
}

// The argument is not used, and every path returns true, including the one without player
// settings.
bool RequestQuitFromPlayer(bool)
{
    if (GetPlayerSettingsPtr() == nullptr)
        return true;

    if (InputManager* input = GetInputManager())
        input->RequestQuit();

    MessageData none;
    SendMessageToAllGameObjects(kOnApplicationQuit, none);

    if (IAudio* audio = GetIAudio())
        audio->StopPlayers();

    ShutdownNetworkManagerForQuit(ManagerContext::kNetworkManager);
    ShutdownNetworkManagerForQuit(ManagerContext::kMasterServerInterface);

    // The cursor is made visible, then released from the window and the lock.
    if (ScreenManager* screen = GetScreenManager())
        screen->SetCursorVisible(true);
    ReleaseCursorForPlayerPause();

    if (PreloadManager* preload = GetPreloadManagerPtr())
        preload->Shutdown();

    if (RuntimeSceneManager* scenes = GetRuntimeSceneManagerPtr())
        scenes->UnloadLoadingScenes();

    return true;
}

bool ShouldRunInBackground()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->runInBackground;
}

void SendApplicationPauseMessage(bool pausing)
{
    SendBoolMessageToAllGameObjects(kOnApplicationPause, pausing);
}

// This only sets a flag; nothing is sent until DeliverDeferredApplicationPauseMessages runs.
void DeferApplicationPauseMessage(bool pausing)
{
    if (pausing)
        s_PlayerPauseMessageQueued = true;
    else
        s_PlayerResumeMessageQueued = true;
}

bool IsApplicationPauseMessageDeferred(bool pausing)
{
    return pausing ? s_PlayerPauseMessageQueued : s_PlayerResumeMessageQueued;
}

// Pause is sent before resume, so deferring both in one frame gives receivers true and then false.
void DeliverDeferredApplicationPauseMessages()
{
    // Flags first: a handler that queues again is heard next frame.
    if (s_PlayerPauseMessageQueued)
    {
        s_PlayerPauseMessageQueued = false;
        SendApplicationPauseMessage(true);
    }
    if (s_PlayerResumeMessageQueued)
    {
        s_PlayerResumeMessageQueued = false;
        SendApplicationPauseMessage(false);
    }
}
