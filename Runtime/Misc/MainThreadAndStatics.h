// The process's one-time start-up and shut-down on the main thread: the main
// thread's identity, its allocators, the file system and the static
// initialisation records, in that order; and the reverse at shut-down, the
// memory manager last.
#pragma once

// Main thread, once per process; a second call does nothing.
void InitMainThreadAndStatics();
// Main thread, once, after everything else of the engine has shut down.
void ShutdownMainThreadAndStatics();
