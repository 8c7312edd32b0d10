#include "Runtime/Mono/Bindings/Scene/AsyncOperationBindings.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/AsyncOperation.h"
#include "Runtime/Mono/Bridge/MainThreadTasks.h"
#include "Runtime/Mono/ScriptingBindingConvention.h"
#include "Runtime/Threads/CurrentThread.h"

namespace
{
void ReleaseScriptOperation(AsyncOperation* operation)
{
    operation->ReleaseScriptWrapper();
    operation->Release();
}

// The finaliser thread's release, finished where the main thread completes
// the pending item (its payload's last reference goes there).
class AsyncOperationReleasePayload : public PendingItemPayload
{
public:
    explicit AsyncOperationReleasePayload(AsyncOperation* operation) : PendingItemPayload(kMemMono), m_Operation(operation) {}
    ~AsyncOperationReleasePayload() override
    {
        if (m_Operation != nullptr)
            ReleaseScriptOperation(m_Operation);
    }
    // Never linked: the release must not run on this thread.
    void Disarm() { m_Operation = nullptr; }

private:
    AsyncOperation* m_Operation;
};

void AsyncOperation_InternalDestroy(ScriptingObject* self)
{
    AsyncOperation* operation = static_cast<AsyncOperation*>(ScriptingWrapperGetCachedPtr(self));
    if (operation == nullptr)
        return;
    // Cleared first: the reference is the object's, and it is given back once.
    ScriptingWrapperSetCachedPtr(self, nullptr);
    if (CurrentThread::IsMainThread())
    {
        ReleaseScriptOperation(operation);
        return;
    }
    AsyncOperationReleasePayload* payload = MIRUX_NEW(AsyncOperationReleasePayload, kMemMono)(operation);
    payload->AddRef();
    PendingMainThreadItem* item = NewPendingMainThreadItem("AsyncOperation release", payload);
    item->ready = 1;
    if (!LinkPendingMainThreadItem(item))
    {
        // Outside the runtime's lifetime the operation is left to the process's end.
        payload->Disarm();
        ReleasePendingMainThreadItem(item);
    }
}

ScriptingBool AsyncOperation_get_isDone(ScriptingObject* self)
{
    AsyncOperation* operation = ScriptingHolderToNativeOrThrow<AsyncOperation>(self);
    return ScriptingBoolFromNative(operation != nullptr && operation->IsDone());
}

float AsyncOperation_get_progress(ScriptingObject* self)
{
    AsyncOperation* operation = ScriptingHolderToNativeOrThrow<AsyncOperation>(self);
    return operation != nullptr ? operation->GetProgress() : 0.0f;
}
}

MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AsyncOperation_InternalDestroy, "MiruxEngine.AsyncOperation::InternalDestroy", AsyncOperation_InternalDestroy)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AsyncOperation_get_isDone, "MiruxEngine.AsyncOperation::get_isDone", AsyncOperation_get_isDone)
MIRUX_BINDING_REGISTRAR(Register_MiruxEngine_AsyncOperation_get_progress, "MiruxEngine.AsyncOperation::get_progress", AsyncOperation_get_progress)
