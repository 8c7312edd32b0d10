// Logging a message only once: LogEntryOnce reports a (message, mode,
// instance identifier) triple the first time it is seen and drops repeats.
// The engine forgets what it has seen after each level load
// (ClearLoggedMessages), so a new level reports its problems again. Outside
// the engine's lifetime (before start-up initialisation, after shut-down)
// every call logs.
//
// Threading: any thread may call; the set of logged messages is locked, and
// the message is logged after the lock is released.
//
//   LogEntryOnce("The texture is not readable", kLogModeError, texture->GetInstanceID());
#pragma once

#include <cstdint>

// Logs through LogEntry with no file and line 0. A null message counts as "".
void LogEntryOnce(const char* message, int32_t mode, int32_t instanceID);
void ClearLoggedMessages();
