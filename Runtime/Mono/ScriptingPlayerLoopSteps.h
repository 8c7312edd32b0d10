// The player loop's calls into the core module's script entry points: the
// synchronization context's queued work (a fixed-step slot), the mouse
// events sent to the objects under the mouse and the scripts' before-render
// event. Each does nothing while the script runtime or its method is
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
