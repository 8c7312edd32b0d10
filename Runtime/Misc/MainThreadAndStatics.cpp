/*
 * Runs the process's one-time start-up and shut-down. A flag makes a repeated start-up, or a
 * shut-down without a start-up, do nothing. Shut-down clears the flag last, so start-up may run
 * again afterwards.
 */
#include "Runtime/Misc/MainThreadAndStatics.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

namespace
{
bool s_StaticsInitialized = false;
}

void InitMainThreadAndStatics()
{
    if (s_StaticsInitialized)
        return;
    s_StaticsInitialized = true;

    CurrentThread::SetMainThread();
    FinishMemoryManagerSetup();
    CreateFileSystem();
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
}

void ShutdownMainThreadAndStatics()
{
    if (!s_StaticsInitialized)
        return;

    RegisterRuntimeInitializeAndCleanup::ExecuteCleanup();
    DestroyFileSystem();
    FileSystem::SetDataFolder("");
    GetMemoryManager().FrameMaintenance(true);
    ReleaseLogBuffers();
    ReleaseMemoryManager();
    s_StaticsInitialized = false;
}
