// Coroutines: script enumerators that a script component steps once per
// wait. A step calls the enumerator's "MoveNext" (through the script side's
// "SetupCoroutine.InvokeMoveNext"), reads "Current" and treats the yielded
// value as the instruction for when to step again: null and anything
// unknown the next frame, WaitForSeconds after its seconds, WaitForFixedUpdate
// at the next fixed step, WaitForEndOfFrame after this frame's rendering, an
// enumerator as a nested coroutine, a Coroutine when that one ends, an
// AsyncOperation when it completes.
//
// A record lives while something holds a reference on it: a queued
// resumption in the delayed-call manager (returned by the queue's clean-up),
// a child coroutine waiting-parent link, an asynchronous operation's
// completion callback, the creation reference until the first step has run
// and a temporary hold during each step. The behaviour's list holds none. A
// record wrapped for scripts (a script-side Coroutine refers to it) outlives
// its count until that object's finaliser lets go of it.
//
// Threading: main thread only, except CleanupCoroutine, which the script
// runtime's finaliser thread calls: it hands the clean-up to the main thread
// through the pending main-thread items (player-loop slot 19).
//
//   Coroutine* record = nullptr;
//   if (Coroutine::Start(behaviour, enumerator, nullptr, &record) && record != nullptr)
//       ... it waits for its next step
#pragma once

#include <cstdint>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/ScriptingGCHandle.h"
#include "Runtime/Mono/ScriptingTypes.h"

class AsyncOperation;
class Coroutine;
class MonoBehaviour;
class Object;

// A link in a behaviour's list of coroutines, or the list's head (circular:
// an empty head links to itself). An unlinked node has null links.
struct CoroutineListNode
{
    CoroutineListNode* previous = nullptr;
    CoroutineListNode* next = nullptr;

    bool IsInList() const { return next != nullptr; }
    void Unlink();
};

// The behaviour's running coroutines in start order.
class CoroutineList
{
public:
    CoroutineList();
    ~CoroutineList();
    CoroutineList(const CoroutineList&) = delete;
    CoroutineList& operator=(const CoroutineList&) = delete;

    bool IsEmpty() const { return m_Head.next == &m_Head; }
    void Append(CoroutineListNode& node);
    // The first record, or null.
    Coroutine* Front() const;
    // The record after `record`, or null at the end.
    Coroutine* Next(const Coroutine& record) const;

private:
    CoroutineListNode m_Head;
};

class Coroutine : public CoroutineListNode
{
public:
    // Delayed-call modes of the resumptions.
    enum
    {
        // After "Update" of the next frame (frame pass, not before the next frame).
        kResumeNextFrame = 10,
        kResumeFixedUpdate = 1,
        kResumeEndOfFrame = 32,
    };

    // Starts the enumerator on the behaviour and runs its first step at once.
    // False when its "MoveNext" or "get_Current" is missing (logged) or the
    // first step threw. `record` is null when the coroutine finished in that
    // step, else the running record.
    static bool Start(MonoBehaviour& behaviour, ScriptingObject* enumerator, ScriptingMethod* nameMethod, Coroutine** record);

    // The delayed call that resumes a coroutine: steps it when the object is
    // its behaviour (else logs "Coroutine continue failure" and answers 1).
    // Answers 0 when the step freed the record, so its clean-up is skipped.
    static int32_t ContinueCoroutine(Object* object, void* record);
    // An awaited asynchronous operation completed.
    static void ContinueAfterOperation(AsyncOperation* operation, void* record);
    // Returns one reference; the last one unlinks the record, lets go of what
    // it waits for and frees it unless a script object still refers to it.
    static void Release(void* record);
    // The script-side Coroutine was finalised: frees the record when nothing
    // holds it, else leaves the freeing to its last Release. Any thread; off
    // the main thread the work is queued to the main thread.
    static void CleanupCoroutine(void* record);
    // The same work, on the main thread (the queued clean-up lands here).
    static void FreeOnMainThread(Coroutine* record);

    // A temporary hold, returned with Release.
    void Retain() { ++m_RefCount; }
    // Detaches the record from its behaviour (stopping it); a waited-for
    // child or operation lets go of it. Queued resumptions must have been
    // cancelled before.
    void Stop();

    // Delayed-call cancellation tests (call's record, argument).
    static int32_t MatchRecordOrChildOf(void* callRecord, void* record);
    static int32_t MatchName(void* callRecord, void* name);
    static int32_t MatchEnumerator(void* callRecord, void* enumerator);

    MonoBehaviour* GetBehaviour() const { return m_Behaviour; }
    ScriptingObject* GetEnumerator() const;
    ScriptingMethod* GetNameMethod() const { return m_NameMethod; }
    bool IsFinished() const { return m_IsFinished; }
    bool IsOwnedByScriptObject() const { return m_IsOwnedByScriptObject; }
    void SetOwnedByScriptObject() { m_IsOwnedByScriptObject = true; }
    int32_t GetRefCount() const { return m_RefCount; }
    Coroutine* GetWaitingParent() const { return m_WaitingParent; }
    Coroutine* GetAwaitedCoroutine() const { return m_AwaitedCoroutine; }
    bool HasNameMethodNamed(const char* name) const;

    // The record a script-side Coroutine refers to (its first field), or null.
    static Coroutine* FromScriptObject(ScriptingObject* coroutine);
    // Records alive now: a leak shows as a count that does not go back.
    static int32_t GetLiveRecordCount();

private:
    Coroutine();
    ~Coroutine();
    Coroutine(const Coroutine&) = delete;
    Coroutine& operator=(const Coroutine&) = delete;

    // One step; 0 when the record was freed by it. `threw` tells whether
    // "MoveNext" threw.
    int32_t Run(bool* threw);
    // Calls "MoveNext" through the script side; false when it threw.
    bool InvokeMoveNext(bool& keepGoing);
    void ProcessCoroutineCurrent();
    void HandleYieldInstruction(ScriptingObject* yielded);
    // Queues the resumption; the reference it holds was taken before (and
    // is returned when nothing can be queued).
    void Queue(int32_t mode, float delay);
    // This record waits for the child, which holds the reference taken before.
    void WaitForChild(Coroutine& child);
    // Clears this record's waiting-parent link on both sides.
    void UnlinkParent();
    void WaitForOperation(AsyncOperation& operation);
    // Lets go of the awaited operation's callback (and its reference on this
    // record) when the operation still holds one.
    void DetachFromOperation();

    ScriptingGCHandle m_Enumerator;
    ScriptingMethod* m_NameMethod;
    ScriptingMethod* m_MoveNext;
    ScriptingMethod* m_Current;
    // Null once stopped.
    MonoBehaviour* m_Behaviour;
    int32_t m_RefCount;
    bool m_IsOwnedByScriptObject;
    bool m_IsFinished;
    // Set on both records while a parent waits for a child.
    bool m_HasParentLink;
    // The operation's completion callback is installed and holds a reference.
    bool m_OperationHoldsReference;
    Coroutine* m_WaitingParent;
    Coroutine* m_AwaitedCoroutine;
    // Holds a reference on the operation.
    AsyncOperation* m_AwaitedOperation;

    friend class CoroutineList;
    friend void MiruxDelete<Coroutine>(Coroutine* p, MemLabelIdentifier label);
};
