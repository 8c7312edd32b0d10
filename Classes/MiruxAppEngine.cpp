/*
 * Routes each MiruxAppEngine call straight to the matching engine-bridge function, keeping no
 * state of its own, so the order in which the controller calls these methods is exactly the order
 * the engine sees.
 */
#include "Classes/MiruxAppEngine.h"

#include "Runtime/Player/EngineBridge.h"

void MiruxBridgeAppEngine::StartWithoutGraphics(const char* bundlePath) { EngineStartWithoutGraphics(bundlePath); }
void MiruxBridgeAppEngine::StartGraphics() { EngineStartGraphics(); }
void MiruxBridgeAppEngine::LoadFirstScene() { EngineLoadFirstScene(); }
void MiruxBridgeAppEngine::FrameBegin() { EngineFrameBegin(); }
void MiruxBridgeAppEngine::RunFrame() { EngineRunFrame(); }
// Unlike its neighbours, pausing goes to MiruxPause rather than an Engine-prefixed function.
void MiruxBridgeAppEngine::Pause(int pause) { MiruxPause(pause); }
bool MiruxBridgeAppEngine::IsPaused() { return EngineIsPaused(); }
void MiruxBridgeAppEngine::PrepareInactive() { EnginePrepareInactive(); }
void MiruxBridgeAppEngine::PrepareActive() { EnginePrepareActive(); }
void MiruxBridgeAppEngine::SetFocus(bool hasFocus) { EngineSetFocus(hasFocus); }
void MiruxBridgeAppEngine::LowMemory() { EngineLowMemory(); }
void MiruxBridgeAppEngine::Shutdown() { EngineShutdown(); }
// The :: prefix reaches the global bridge function; without it the same-named member would call
// itself forever.
int MiruxBridgeAppEngine::GetRequestedRenderingAPIs(int capacity, int* apis) { return ::GetRequestedRenderingAPIs(capacity, apis); }
int MiruxBridgeAppEngine::GetPreferredFrameRate() { return ::GetPreferredFrameRate(); }
int MiruxBridgeAppEngine::GetAppInBackgroundBehavior() { return ::GetAppInBackgroundBehavior(); }
bool MiruxBridgeAppEngine::GetUseAnimatedAutorotation() { return ::GetUseAnimatedAutorotation(); }
