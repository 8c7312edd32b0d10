#include "Runtime/Misc/MainThreadAndStatics.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Misc/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

namespace
{
bool s_StaticsInitialized = false;
const size_t kMainThreadTempBlockSize = 1024 * 1024;
}

void InitMainThreadAndStatics()
{
    if (s_StaticsInitialized)
        return;
    s_StaticsInitialized = true;

    CurrentThread::SetMainThread();
    GetMemoryManager().ThreadInitialize(kMainThreadTempBlockSize);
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
    GetMemoryManager().ThreadCleanup();
    s_StaticsInitialized = false;
}
