/*
 * Gives the media layer its queues: two serial queues chosen by priority that last for the whole
 * process, and posting of blocks to the shell's main run loop, either without waiting or blocking
 * until the block has run.
 */
#include "Platform/Media/MediaQueue.h"

#include "Platform/Shell/ShellRunLoop.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Threads/PlatformSemaphore.h"

SerialDispatchQueue& GetMediaGlobalQueue(MediaQueuePriority priority)
{
    // Live for the whole process: work may still be posted during exit.
    static SerialDispatchQueue* const high = new SerialDispatchQueue();
    static SerialDispatchQueue* const low = new SerialDispatchQueue();
    return priority == kMediaQueueHigh ? *high : *low;
}

void DispatchAsyncToMainQueue(std::function<void()> block)
{
    ShellRunLoop::Main().DispatchAsync(std::move(block));
}

void DispatchSyncToMainQueue(const std::function<void()>& block)
{
    // On the main thread the block runs at once, because waiting here would block the only thread
    // that could run it.
    if (CurrentThread::IsMainThread())
    {
        block();
        return;
    }
    PlatformSemaphore done;
    done.Create();
    // Capturing by reference holds because this call does not return until done is signalled after
    // the block.
    ShellRunLoop::Main().DispatchAsync([&block, &done] {
        block();
        done.Signal();
    });
    done.WaitForSignal();
}
