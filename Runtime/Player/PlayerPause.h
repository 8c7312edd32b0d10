// How the engine follows the application's life cycle: the player pause
// state, the focus state, the low-memory warning and the request to quit.
// Each entry point tells the engine services concerned (audio, time, screen,
// VR, loading, scenes, network) and, except for pausing, sends its message
// ("OnApplicationFocus", "OnApplicationQuit") to every active game object.
// The pause message is the caller's: it sends it at once with
// SendApplicationPauseMessage, or defers it to the next frame, where the
// player loop's platform-events step delivers it.
//
// Pause states: 0 running, 1 paused while the application keeps running,
// 2 paused in the background or shutting down. 2 -> 1 is refused, and
// nothing changes before the build settings exist (the engine has not
// started). Once quitting is requested, the input manager's quit flags stay
// set for the rest of the process.
//
// Threading: main thread only. Missing managers or modules make their step
// a no-op; no entry point reports an error.
//
//   SendApplicationPauseMessage(true);          // the caller's message
//   SetPlayerPause(kPlayerPaused);              // callbacks told: paused
//   ...
//   DeferApplicationPauseMessage(false);        // resume message next frame
//   SetPlayerPause(kPlayerRunning);
//   ... in the player loop: DeliverDeferredApplicationPauseMessages();
//   if (RequestQuitFromPlayer(false)) ... clean up after the frame
#pragma once

#include <cstdint>

enum PlayerPauseState : int32_t
{
    kPlayerRunning = 0,
    kPlayerPausing = 1,
    kPlayerPaused = 2,
};

// Changes the pause state and tells the services; with `notify`, a change to
// 0 or 2 runs GlobalCallbacks::playerPauseChanged (true for 2).
void SetPlayerPause(PlayerPauseState state, bool notify = true);
PlayerPauseState GetPlayerPause();

// Stores the focus flag and sends "OnApplicationFocus" with it.
void SetApplicationFocus(bool hasFocus);
// The last value given to SetApplicationFocus; true until the first call,
// as the player starts in the foreground.
bool GetApplicationFocus();

// Runs GlobalCallbacks::lowMemory, then the scripts' Application.lowMemory event.
void HandleLowMemory();

// Sets both quit flags, sends "OnApplicationQuit" and stops audio, network,
// loading and scenes; true (the quit may go ahead). Without player settings
// nothing is done.
bool RequestQuitFromPlayer(bool forced);

// The player setting runInBackground; false without player settings.
bool ShouldRunInBackground();

// "OnApplicationPause" with `pausing` to every active game object, now.
void SendApplicationPauseMessage(bool pausing);
// Queues that message for the next frame; a second request of the same kind
// before delivery is the same one.
void DeferApplicationPauseMessage(bool pausing);
// Whether a pause (true) or resume (false) message is queued.
bool IsApplicationPauseMessageDeferred(bool pausing);
// The player loop's step: a queued pause sends true, then a queued resume
// sends false, each once.
void DeliverDeferredApplicationPauseMessages();
