/*
 * Implements reference counting, the single waiting coroutine and the script-wrapper handle for
 * operations that finish later. Release destroys the object and frees it with its stored label
 * once the count drops to zero. InvokeCompletion first resumes or skips the coroutine and runs its
 * clean-up. It then uses the process-wide hooks to raise the managed completion event and drop the
 * handle. Every hook call is guarded, so with no hooks installed the script steps do nothing.
 */
#include "Runtime/BaseClasses/AsyncOperation.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/BaseObject.h"

namespace
{
// Each method reads this afresh, so installing or clearing hooks affects later calls on operations
// that already exist.
const AsyncOperationScriptingHooks* s_AsyncOperationScriptingHooks = nullptr;
}

void SetAsyncOperationScriptingHooks(const AsyncOperationScriptingHooks* hooks)
{
    s_AsyncOperationScriptingHooks = hooks;
}

AsyncOperation::AsyncOperation(MemLabelIdentifier label)
    : m_MemLabel(label)
    , m_RefCount(1)
    , m_CompletionCallback(nullptr)
    , m_CleanupCallback(nullptr)
    , m_UserData(nullptr)
    , m_BehaviourInstanceID(0)
{
}

AsyncOperation::~AsyncOperation()
{
    // An operation destroyed without completing still frees its runtime handle.
    ReleaseScriptWrapper();
}

int AsyncOperation::GetPriority()
{
    return 0;
}

void AsyncOperation::SetPriority(int)
{
}

bool AsyncOperation::GetAllowSceneActivation()
{
    return true;
}

void AsyncOperation::SetAllowSceneActivation(bool)
{
}

void AsyncOperation::Retain()
{
    // Relaxed ordering is enough here: a caller that retains already holds a reference, so the
    // object cannot be destroyed during this call.
    m_RefCount.fetch_add(1, std::memory_order_relaxed);
}

void AsyncOperation::Release()
{
    // fetch_sub returns the previous value, so only the holder that saw 1 destroys the object. The
    // release ordering publishes this thread's writes before the count drops.
    if (m_RefCount.fetch_sub(1, std::memory_order_release) != 1)
        return;
    // Pairs with the release decrements of other holders, so their writes are visible to the
    // destructor.
    std::atomic_thread_fence(std::memory_order_acquire);
    // The label is copied first because the member no longer exists once the destructor has run.
    const MemLabelIdentifier label = m_MemLabel;
    this->~AsyncOperation();
    FreeWithLabel(this, label);
}

void AsyncOperation::SetCoroutineCallback(CompletionCallback* completion, Object* behaviour, void* userData, CleanupCallback* cleanup)
{
    m_CompletionCallback = completion;
    // Only the identifier is kept, so completion can detect a behaviour destroyed in the meantime.
    m_BehaviourInstanceID = behaviour != nullptr ? behaviour->GetInstanceID() : 0;
    m_UserData = userData;
    m_CleanupCallback = cleanup;
}

void AsyncOperation::CancelCoroutineCallback()
{
    if (m_CompletionCallback == nullptr)
        return;
    if (m_CleanupCallback != nullptr)
        m_CleanupCallback(m_UserData);
    m_CompletionCallback = nullptr;
}

void AsyncOperation::InvokeCompletion()
{
    if (m_CompletionCallback != nullptr)
    {
        CompletionCallback* completion = m_CompletionCallback;
        // A zero identifier (null behaviour) counts as gone: the completion is skipped, but the
        // clean-up still runs.
        const bool behaviourAlive = m_BehaviourInstanceID != 0 && Object::IDToPointer(m_BehaviourInstanceID) != nullptr;
        if (behaviourAlive)
            completion(this, m_UserData);
        if (m_CleanupCallback != nullptr)
            m_CleanupCallback(m_UserData);
        // Clearing this makes a second InvokeCompletion skip the coroutine part, so each
        // SetCoroutineCallback gets at most one clean-up.
        m_CompletionCallback = nullptr;
    }

    if (!m_ScriptWrapper.HasHandle())
        return;
    const AsyncOperationScriptingHooks* hooks = s_AsyncOperationScriptingHooks;
    void* managed = nullptr;
    // A strong handle carries the object pointer itself. Other kinds need the bridge to resolve
    // them, and without getHandleTarget they resolve to null.
    if (m_ScriptWrapper.kind == kScriptingGCHandleStrong)
        managed = m_ScriptWrapper.object;
    else if (hooks != nullptr && hooks->getHandleTarget != nullptr)
        managed = hooks->getHandleTarget(m_ScriptWrapper);
    // With no target, the handle is kept; ReleaseScriptWrapper or the destructor frees it later.
    if (managed == nullptr)
        return;
    if (hooks != nullptr && hooks->invokeCompletionEvent != nullptr)
        hooks->invokeCompletionEvent(managed);
    ReleaseScriptWrapper();
}

void AsyncOperation::SetScriptWrapper(void* managedObject)
{
    // Any previous handle is freed first, so wrapping twice does not keep two handles.
    ReleaseScriptWrapper();
    const AsyncOperationScriptingHooks* hooks = s_AsyncOperationScriptingHooks;
    if (hooks != nullptr && hooks->acquireStrongHandle != nullptr)
        hooks->acquireStrongHandle(m_ScriptWrapper, managedObject);
}

void AsyncOperation::ReleaseScriptWrapper()
{
    if (!m_ScriptWrapper.HasHandle())
        return;
    const AsyncOperationScriptingHooks* hooks = s_AsyncOperationScriptingHooks;
    if (hooks != nullptr && hooks->releaseHandle != nullptr)
        hooks->releaseHandle(m_ScriptWrapper);
    // Resetting the record makes later calls see no handle, so each handle is released once.
    m_ScriptWrapper = ScriptingGCHandle();
}
