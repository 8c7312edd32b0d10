// The player loop's calls into the core module's script entry points: the
// synchronization context's queued work (a fixed-step slot), the mouse
// events sent to the objects under the mouse, the scripts' before-render
// event, and the platform events the player raises (low memory, a changed
// display list). Each does nothing while the script runtime or its method is
// missing; a script exception is logged and the frame goes on.
//
// Threading: main thread only.
//
//   SetPlayerLoopSlot(kPlayerLoopHookScriptsBeforeRender, &InvokeScriptsOnBeforeRender);
#pragma once

// "MiruxSynchronizationContext.ExecuteTasks".
void ExecuteScriptSynchronizationContextTasks();
// "SendMouseEvents.DoSendMouseEvents" with 1: cameras that render into
// textures are skipped. The caller decides whether the frame sends them.
void SendMouseEventsToScripts();
// "Application.InvokeOnBeforeRender".
void InvokeScriptsOnBeforeRender();
// "Application.CallLowMemory": the scripts' lowMemory event.
void CallScriptsLowMemory();
// "Display.FireDisplaysUpdated": the scripts' onDisplaysUpdated event.
void FireScriptsDisplaysUpdated();
// "Display.RecreateDisplayList" with the native displays, the main one
// first; an empty list keeps the scripts' current displays.
void RecreateScriptsDisplayList(void* const* displays, int count);
