// Native functions behind script logging (MiruxEngine.DebugLogHandler), the
// unhandled-exception hook, the console writer of scripts
// (MiruxEngine.MiruxLogWriter) and the editor's drawing aids (Debug.DrawLine,
// Debug.Break and Gizmos), which do nothing in the player. Script log
// messages become engine log entries marked as coming from script code.
//
// Threading: the log functions may be called from any thread; they read a
// context object's identifier only on the main thread. An unhandled
// exception on the main thread ends the process with exit code 1 once its
// texts are in the crash record and the log; elsewhere it is ignored.
#pragma once

#include <cstdint>

// The log-entry mode of a script log type (0 error .. 4 exception, any
// other number as an assert), with the from-script bit 0x4000.
int32_t ScriptLogTypeToLogMode(int32_t logType);

void Register_MiruxEngine_DebugLogHandler_Internal_Log();
void Register_MiruxEngine_DebugLogHandler_Internal_LogException();
void Register_MiruxEngine_Debug_INTERNAL_CALL_DrawLine();
void Register_MiruxEngine_Debug_Break();
void Register_MiruxEngine_Gizmos_INTERNAL_CALL_DrawLine();
void Register_MiruxEngine_Gizmos_INTERNAL_CALL_DrawWireSphere();
void Register_MiruxEngine_Gizmos_INTERNAL_CALL_DrawIcon();
void Register_MiruxEngine_Gizmos_INTERNAL_set_color();
void Register_MiruxEngine_MiruxLogWriter_WriteStringToMiruxLog();
void Register_MiruxEngine_UnhandledExceptionHandler_NativeUnhandledExceptionHandler();
