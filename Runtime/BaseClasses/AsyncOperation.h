// The base of every engine operation that finishes later than the call that
// starts it (scene loads and unloads, preload operations, unused-asset
// collection, ...). It holds the reference count shared by the operation's
// holders, the record of the one coroutine that may wait for it, and the
// handle of its script wrapper.
//
// Threading: the reference count is atomic, so loading and network threads
// may hold references; the last Release destroys the operation on the
// thread that made it. Every other member is used on the main thread only.
//
// The scripting bridge sits above the object model, so the script-wrapper
// handling is reached through process-wide hooks: with none installed no
// script handle is acquired and no script completion event is raised.
//
//   MyOperation* operation = MIRUX_NEW(MyOperation, kMemDefault)(kMemDefault);
//   operation->SetCoroutineCallback(Resume, behaviour, coroutine, ReleaseCoroutine);
//   ...                                   // when it has finished:
//   operation->InvokeCompletion();
//   operation->Release();                 // the creator's reference
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/BaseClasses/ScriptingGCHandle.h"

class Object;

class AsyncOperation
{
public:
    typedef void CompletionCallback(AsyncOperation* operation, void* userData);
    typedef void CleanupCallback(void* userData);

    explicit AsyncOperation(MemLabelIdentifier label);
    // Releases the script wrapper's handle when there is one.
    virtual ~AsyncOperation();
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;

    virtual bool IsDone() = 0;
    virtual float GetProgress() = 0;
    // The preload queue runs the queued operation with the highest priority first.
    virtual int GetPriority();
    virtual void SetPriority(int priority);
    // The preload queue asks this before it completes a load that has finished reading.
    virtual bool GetAllowSceneActivation();
    virtual void SetAllowSceneActivation(bool allow);

    void Retain();
    // The release that reaches 0 destroys the operation and frees it with its label.
    void Release();
    int GetRetainCount() const { return m_RefCount.load(std::memory_order_acquire); }

    // The behaviour is kept as its instance identifier (0 for null); all
    // null detaches a coroutine.
    void SetCoroutineCallback(CompletionCallback* completion, Object* behaviour, void* userData, CleanupCallback* cleanup);
    // With a completion callback set: the clean-up callback runs, then the
    // completion callback is cleared.
    void CancelCoroutineCallback();
    bool HasCoroutineCallback() const { return m_CompletionCallback != nullptr; }
    // Called once by the owner when the operation completes: resumes the
    // waiting coroutine (only while its behaviour exists), runs the clean-up,
    // raises the script completion event and drops the wrapper's handle.
    void InvokeCompletion();

    // Keeps the managed wrapper alive with a strong handle.
    void SetScriptWrapper(void* managedObject);
    void ReleaseScriptWrapper();
    const ScriptingGCHandle& GetScriptWrapperHandle() const { return m_ScriptWrapper; }

    MemLabelIdentifier GetMemoryLabel() const { return m_MemLabel; }

private:
    MemLabelIdentifier m_MemLabel;
    std::atomic<int32_t> m_RefCount;
    CompletionCallback* m_CompletionCallback;
    CleanupCallback* m_CleanupCallback;
    void* m_UserData;
    int32_t m_BehaviourInstanceID;
    ScriptingGCHandle m_ScriptWrapper;
};

// What the scripting bridge provides to operations. Any member may be null.
struct AsyncOperationScriptingHooks
{
    // Fills the handle with a strong (kind 2) handle to the managed object.
    void (*acquireStrongHandle)(ScriptingGCHandle& handle, void* managedObject);
    // Frees the runtime handle; the record is reset by the caller.
    void (*releaseHandle)(ScriptingGCHandle& handle);
    // The managed object a handle of another kind than 2 points at, or null.
    void* (*getHandleTarget)(const ScriptingGCHandle& handle);
    // Invokes "InvokeCompletionEvent" of "AsyncOperation" on the managed object.
    void (*invokeCompletionEvent)(void* managedObject);
};
// Null (the default) until the scripting bridge installs its hooks; the
// hooks must outlive every operation.
void SetAsyncOperationScriptingHooks(const AsyncOperationScriptingHooks* hooks);
