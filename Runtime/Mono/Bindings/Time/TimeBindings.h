// Native functions behind the script class MiruxEngine.Time: the frame and
// fixed-step clocks, scale, frame counts and capture frame rate of the time
// manager, times handed to scripts as 32-bit floats. Without a time manager
// reads answer 0 and writes do nothing. One registrar per script-side name;
// RegisterAllInternalCalls calls them.
//
// Threading: main thread.
#pragma once

void Register_MiruxEngine_Time_get_time();
void Register_MiruxEngine_Time_get_timeSinceLevelLoad();
void Register_MiruxEngine_Time_get_deltaTime();
void Register_MiruxEngine_Time_get_unscaledTime();
void Register_MiruxEngine_Time_get_unscaledDeltaTime();
void Register_MiruxEngine_Time_get_fixedTime();
void Register_MiruxEngine_Time_get_fixedDeltaTime();
void Register_MiruxEngine_Time_set_fixedDeltaTime();
void Register_MiruxEngine_Time_get_timeScale();
void Register_MiruxEngine_Time_set_timeScale();
void Register_MiruxEngine_Time_get_frameCount();
void Register_MiruxEngine_Time_get_renderedFrameCount();
void Register_MiruxEngine_Time_get_realtimeSinceStartup();
void Register_MiruxEngine_Time_get_captureFramerate();
void Register_MiruxEngine_Time_set_captureFramerate();
