/*
 * Native records behind script coroutines. Each record holds a strong handle to its enumerator,
 * that enumerator's MoveNext and Current methods, a link in its behaviour's list and a reference
 * count. Start runs the first step at once. Run calls the script-side MoveNext helper, then reads
 * Current, and HandleYieldInstruction picks how to resume: a delayed call (next frame after a
 * delay, fixed update, end of frame), waiting on a child record, or an asynchronous operation's
 * callback. Each pending resume holds one reference and hands back Release as its clean-up. The
 * last Release unlinks the record from parent, child and operation, then deletes it, unless a
 * script object owns it; in that case CleanupCoroutine frees it later on the main thread. The
 * Match functions are predicates on a queued call's record.
 */
#include "Runtime/Mono/Components/Coroutine.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/AsyncOperation.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/Bridge/CoreModuleScriptingClasses.h"
#include "Runtime/Mono/Bridge/MainThreadTasks.h"
#include "Runtime/Mono/Components/MonoBehaviour.h"
#include "Runtime/Mono/Bridge/MonoManager.h"
#include "Runtime/Mono/Bridge/ScriptingApi.h"
#include "Runtime/Mono/Bridge/ScriptingInvocation.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Utilities/Format.h"

namespace
{
// Constructions minus destructions, read by GetLiveRecordCount.
std::atomic<int32_t> s_LiveRecords(0);

// A finished coroutine yielded again resumes its waiter at once, inside the
// waiter's own step; a script that keeps yielding one would recurse without
// end, so past this depth the waiter resumes next frame instead.
const int kMaxImmediateResumeDepth = 64;
// How many immediate resumes are nested right now; raised and lowered around the ContinueCoroutine
// call for a finished awaited coroutine.
int s_ImmediateResumeDepth = 0;

// The first field of a script object of sequential layout.
template<class T>
T ReadFirstField(ScriptingObject* object)
{
    // Copies sizeof(T) bytes that start just past the object header; memcpy avoids any alignment
    // or aliasing rule on the script object's memory.
    T value;
    std::memcpy(&value, reinterpret_cast<const char*>(object) + kScriptingObjectHeaderSize, sizeof(T));
    return value;
}

// The finaliser thread's clean-up of a wrapped record, run when the main
// thread completes the pending item (its payload's last reference goes there).
class CoroutineCleanupPayload : public PendingItemPayload
{
public:
    explicit CoroutineCleanupPayload(void* record) : PendingItemPayload(kMemMono), m_Record(record) {}
    // Runs where the main thread completes the item, never on the
    // finaliser's thread (a producer that fails to link disarms it first).
    ~CoroutineCleanupPayload() override
    {
        // Null after Disarm, so a payload that was never linked frees nothing.
        if (m_Record != nullptr)
            Coroutine::FreeOnMainThread(static_cast<Coroutine*>(m_Record));
    }
    // Never linked: the clean-up must not run on this thread.
    void Disarm() { m_Record = nullptr; }

private:
    void* m_Record;
};
}

// --- The behaviour's list -----------------------------------------------------

void CoroutineListNode::Unlink()
{
    // Records outside any list have next null, so unlinking twice, or unlinking a record that was
    // never added, does nothing.
    if (next == nullptr)
        return;
    previous->next = next;
    next->previous = previous;
    previous = nullptr;
    next = nullptr;
}

CoroutineList::CoroutineList()
{
    // A circular list whose sentinel head points to itself when empty, so Append and Unlink need
    // no null checks at the ends.
    m_Head.previous = &m_Head;
    m_Head.next = &m_Head;
}

CoroutineList::~CoroutineList()
{
    // Records still linked must not point at the freed head.
    while (!IsEmpty())
        m_Head.next->Unlink();
}

void CoroutineList::Append(CoroutineListNode& node)
{
    // A node already in some list is moved to the end instead of being linked twice.
    node.Unlink();
    node.previous = m_Head.previous;
    node.next = &m_Head;
    m_Head.previous->next = &node;
    m_Head.previous = &node;
}

Coroutine* CoroutineList::Front() const
{
    return IsEmpty() ? nullptr : static_cast<Coroutine*>(m_Head.next);
}

Coroutine* CoroutineList::Next(const Coroutine& record) const
{
    // Null past the last record (when next is the head) and for a record that is not in a list.
    return record.next == nullptr || record.next == &m_Head ? nullptr : static_cast<Coroutine*>(record.next);
}

// --- Records --------------------------------------------------------------------

Coroutine::Coroutine()
    : m_NameMethod(nullptr)
    , m_MoveNext(nullptr)
    , m_Current(nullptr)
    , m_Behaviour(nullptr)
    , m_RefCount(1)
    , m_IsOwnedByScriptObject(false)
    , m_IsFinished(false)
    , m_HasParentLink(false)
    , m_OperationHoldsReference(false)
    , m_WaitingParent(nullptr)
    , m_AwaitedCoroutine(nullptr)
    , m_AwaitedOperation(nullptr)
{
    // m_RefCount starts at 1, the creation reference that Start drops after the first step.
    s_LiveRecords.fetch_add(1, std::memory_order_relaxed);
}

Coroutine::~Coroutine()
{
    s_LiveRecords.fetch_sub(1, std::memory_order_relaxed);
}

int32_t Coroutine::GetLiveRecordCount()
{
    return s_LiveRecords.load(std::memory_order_relaxed);
}

ScriptingObject* Coroutine::GetEnumerator() const
{
    return ScriptingGCHandleGetObject(m_Enumerator);
}

bool Coroutine::HasNameMethodNamed(const char* name) const
{
    // False when either the method or the name is null.
    return m_NameMethod != nullptr && name != nullptr && std::strcmp(ScriptingMethodGetName(m_NameMethod), name) == 0;
}

Coroutine* Coroutine::FromScriptObject(ScriptingObject* coroutine)
{
    // The script Coroutine object's first field is the native record pointer.
    return coroutine != nullptr ? ReadFirstField<Coroutine*>(coroutine) : nullptr;
}

// Returns true with *record set when something still holds the record after its first step, such
// as a queued resume or a child wait. Otherwise the record is gone or owned by its script object,
// and the result says whether that step ran without throwing. For example, an enumerator that
// yields null takes a queue reference, so the count is 2 before the release and the record is
// returned; one that ends at once drops to 0, is freed, and true comes back with a null record.
bool Coroutine::Start(MonoBehaviour& behaviour, ScriptingObject* enumerator, ScriptingMethod* nameMethod, Coroutine** record)
{
    *record = nullptr;
    ScriptingMethod* moveNext = nullptr;
    ScriptingMethod* current = nullptr;
    MonoManager* manager = GetMonoManagerPtr();
    if (enumerator != nullptr && manager != nullptr)
    {
        const CommonScriptingClasses& common = manager->GetCommonClasses();
        if (common.iEnumeratorMoveNext != nullptr && common.iEnumeratorCurrent != nullptr)
        {
            moveNext = ScriptingObjectGetVirtualMethod(enumerator, common.iEnumeratorMoveNext);
            current = ScriptingObjectGetVirtualMethod(enumerator, common.iEnumeratorCurrent);
        }
    }
    // Without both methods nothing is allocated; the log names the coroutine only when a name
    // method was given.
    if (moveNext == nullptr || current == nullptr)
    {
        const core::string message = nameMethod != nullptr
            ? FormatString("Coroutine '%s' couldn't be started!", ScriptingMethodGetName(nameMethod))
            : core::string("Coroutine couldn't be started!");
        MIRUX_LOG_AT(message.c_str(), kLogModeLog, behaviour.GetInstanceID());
        return false;
    }

    Coroutine* coroutine = MIRUX_NEW(Coroutine, kMemMono)();
    coroutine->m_Enumerator.AcquireStrong(enumerator);
    coroutine->m_NameMethod = nameMethod;
    coroutine->m_MoveNext = moveNext;
    coroutine->m_Current = current;
    coroutine->m_Behaviour = &behaviour;
    behaviour.GetCoroutines().Append(*coroutine);

    // The creation reference keeps the record through its first step, which
    // may destroy the behaviour: nothing of it is touched afterwards.
    bool threw = false;
    coroutine->Run(&threw);
    // Read before Release, which may delete the record.
    const int32_t count = coroutine->m_RefCount;
    Release(coroutine);
    if (count > 1)
    {
        *record = coroutine;
        return true;
    }
    return !threw;
}

// Takes its own reference for the step. A count of 1 afterwards means this reference was the last,
// so Release freed the record and 0 is returned; nothing of the record may be touched then.
int32_t Coroutine::Run(bool* threw)
{
    Retain();
    bool keepGoing = false;
    const bool stepThrew = !InvokeMoveNext(keepGoing);
    if (threw != nullptr)
        *threw = stepThrew;
    const int32_t count = m_RefCount;
    Release(this);
    if (count == 1)
        return 0;
    // A step that threw is never resumed; its holders let go of it in time.
    if (stepThrew)
        return 1;
    // The enumerator ended: a waiting parent is unlinked, this record is marked finished and the
    // parent's next step runs right here. The parent's wait reference is then returned.
    if (!keepGoing)
    {
        if (Coroutine* parent = m_WaitingParent)
        {
            UnlinkParent();
            if (parent->m_Behaviour != nullptr)
            {
                m_IsFinished = true;
                parent->Run(nullptr);
            }
            Release(parent);
        }
        return 1;
    }
    // A null behaviour means the step stopped this record, so no resume is set up.
    if (m_Behaviour != nullptr)
        ProcessCoroutineCurrent();
    return 1;
}

// False when the helper or the enumerator is missing or the step threw, and Run counts that as a
// throw; keepGoing comes from the byte the script writes through the pointer.
bool Coroutine::InvokeMoveNext(bool& keepGoing)
{
    keepGoing = false;
    const CoreModuleScriptingClasses* core = GetCoreModuleScriptingClassesIfBuilt();
    ScriptingObject* enumerator = GetEnumerator();
    if (core == nullptr || core->setupCoroutine_InvokeMoveNext == nullptr || enumerator == nullptr)
        return false;
    // The script side stores the answer as one byte.
    uint8_t answer = 0;
    ScriptingInvocation invocation(core->setupCoroutine_InvokeMoveNext);
    // Instance ID 0 for a stopped record, which has no behaviour.
    invocation.SetInstanceID(m_Behaviour != nullptr ? m_Behaviour->GetInstanceID() : 0);
    invocation.Arguments().AddObject(enumerator);
    invocation.Arguments().AddIntPtr(reinterpret_cast<intptr_t>(&answer));
    ScriptingObject* exception = nullptr;
    invocation.Invoke(&exception);
    if (exception != nullptr)
        return false;
    keepGoing = answer != 0;
    return true;
}

void Coroutine::ProcessCoroutineCurrent()
{
    ScriptingObject* enumerator = GetEnumerator();
    // A value-type enumerator's getter runs on the boxed value itself.
    ScriptingObject* target = ScriptingClassIsValueType(ScriptingObjectGetClass(enumerator))
        ? static_cast<ScriptingObject*>(ScriptingObjectUnbox(enumerator))
        : enumerator;
    ScriptingInvocation invocation(target, m_Current);
    invocation.SetInstanceID(m_Behaviour->GetInstanceID());
    ScriptingObject* exception = nullptr;
    ScriptingObject* yielded = invocation.Invoke(&exception);
    // A throwing getter takes no reference, so the record is not resumed.
    if (exception != nullptr)
        return;
    if (yielded == nullptr)
    {
        // Yielding null resumes next frame with no delay.
        Retain();
        Queue(kResumeNextFrame, 0.0f);
        return;
    }
    HandleYieldInstruction(yielded);
}

// Each branch that resumes takes exactly one reference and hands it to the queue, a child wait or
// the operation. The IEnumerator test comes before the Coroutine test, and any other object
// resumes next frame.
void Coroutine::HandleYieldInstruction(ScriptingObject* yielded)
{
    const CoreModuleScriptingClasses* core = GetCoreModuleScriptingClassesIfBuilt();
    MonoManager* manager = GetMonoManagerPtr();
    ScriptingClass* klass = ScriptingObjectGetClass(yielded);
    const int32_t instanceID = m_Behaviour->GetInstanceID();

    if (core != nullptr && ScriptingClassIsSubclassOf(klass, core->waitForSeconds))
    {
        Retain();
        // The delay is the object's first field: WaitForSeconds(2) queues a next-frame resume
        // after 2 seconds.
        float seconds = ReadFirstField<float>(yielded);
        if (std::isnan(seconds))
        {
            ErrorStringObject("float.NaN has been passed into WaitForSeconds which will result in an infinite wait time.", instanceID);
            // Queued for ever: stopping it still finds and releases it.
            seconds = std::numeric_limits<float>::infinity();
        }
        Queue(kResumeNextFrame, seconds);
        return;
    }
    if (core != nullptr && ScriptingClassIsSubclassOf(klass, core->waitForFixedUpdate))
    {
        Retain();
        Queue(kResumeFixedUpdate, 0.0f);
        return;
    }
    if (core != nullptr && ScriptingClassIsSubclassOf(klass, core->waitForEndOfFrame))
    {
        Retain();
        Queue(kResumeEndOfFrame, -1.0f);
        return;
    }
    if (manager != nullptr && ScriptingClassIsSubclassOf(klass, manager->GetCommonClasses().iEnumerator))
    {
        Retain();
        Coroutine* child = nullptr;
        // A failed child start, or a child's first step that stopped this record, leaves nothing
        // to resume.
        if (!Start(*m_Behaviour, yielded, nullptr, &child) || m_Behaviour == nullptr)
        {
            // Not resumed: the reference taken for the child goes back, or
            // the record would never be freed.
            Release(this);
            return;
        }
        // A child still alive after its first step is waited on; a null child finished in that
        // step, so the parent goes on next frame.
        if (child != nullptr)
            WaitForChild(*child);
        else
            Queue(kResumeNextFrame, 0.0f);
        return;
    }
    if (core != nullptr && ScriptingClassIsSubclassOf(klass, core->coroutine))
    {
        if (Coroutine* awaited = FromScriptObject(yielded))
        {
            if (awaited->m_IsFinished)
            {
                // Up to 64 nested immediate resumes run in place; the 65th waits a frame, and the
                // depth count unwinds.
                if (s_ImmediateResumeDepth < kMaxImmediateResumeDepth)
                {
                    ++s_ImmediateResumeDepth;
                    ContinueCoroutine(m_Behaviour, this);
                    --s_ImmediateResumeDepth;
                    return;
                }
                Retain();
                Queue(kResumeNextFrame, 0.0f);
                return;
            }
            // Only one parent may wait on a record; this one takes no reference and queues
            // nothing.
            if (awaited->m_WaitingParent != nullptr)
            {
                MIRUX_LOG_AT("Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine can wait for another coroutine!",
                    kLogModeLog, instanceID);
                return;
            }
            Retain();
            WaitForChild(*awaited);
            return;
        }
    }
    if (core != nullptr && ScriptingClassIsSubclassOf(klass, core->asyncOperation))
    {
        // The first field is the native operation. A null pointer falls through to the default
        // next-frame resume.
        if (AsyncOperation* operation = ReadFirstField<AsyncOperation*>(yielded))
        {
            Retain();
            // An operation that is still running and has no coroutine callback is awaited. A
            // finished one, or one another coroutine already yields, resumes next frame, the
            // second case with an error.
            if (!operation->IsDone() && !operation->HasCoroutineCallback())
            {
                WaitForOperation(*operation);
                return;
            }
            if (operation->HasCoroutineCallback())
                ErrorStringObject("This asynchronous operation is already being yielded from another coroutine. An asynchronous operation can only be yielded once.", instanceID);
            Queue(kResumeNextFrame, 0.0f);
            return;
        }
    }
    Retain();
    Queue(kResumeNextFrame, 0.0f);
}

// Hands the taken reference to the delayed call manager, with Release as its clean-up. Without a
// manager or a behaviour, the reference is returned at once and the record is not resumed.
void Coroutine::Queue(int32_t mode, float delay)
{
    DelayedCallManager* delayed = GetDelayedCallManager();
    if (delayed == nullptr || m_Behaviour == nullptr)
    {
        Release(this);
        return;
    }
    // A refused call runs its clean-up, which returns the reference.
    delayed->CallDelayed(&Coroutine::ContinueCoroutine, m_Behaviour->GetInstanceID(), this, &Coroutine::Release, mode, delay, 0.0f);
}

// Links both ways. The parent's reference, taken by the caller, is returned when the child ends in
// Run or in the child's last Release.
void Coroutine::WaitForChild(Coroutine& child)
{
    m_HasParentLink = true;
    child.m_HasParentLink = true;
    child.m_WaitingParent = this;
    m_AwaitedCoroutine = &child;
}

// The parent's awaited pointer is cleared only if it still points here. The parent keeps
// m_HasParentLink when it is itself awaited by its own parent.
void Coroutine::UnlinkParent()
{
    Coroutine* parent = m_WaitingParent;
    m_WaitingParent = nullptr;
    m_HasParentLink = false;
    if (parent != nullptr && parent->m_AwaitedCoroutine == this)
    {
        parent->m_AwaitedCoroutine = nullptr;
        parent->m_HasParentLink = parent->m_WaitingParent != nullptr;
    }
}

// Any earlier callback is taken off first, returning its reference, and any earlier operation is
// released. The operation is retained so the pointer stays valid until Release or the next wait.
void Coroutine::WaitForOperation(AsyncOperation& operation)
{
    // The reference taken is the operation's, returned by its clean-up.
    DetachFromOperation();
    if (m_AwaitedOperation != nullptr)
        m_AwaitedOperation->Release();
    operation.SetCoroutineCallback(&Coroutine::ContinueAfterOperation, m_Behaviour, this, &Coroutine::Release);
    m_AwaitedOperation = &operation;
    m_OperationHoldsReference = true;
    operation.Retain();
}

void Coroutine::DetachFromOperation()
{
    // Only while the operation's callback still holds this record's reference.
    if (m_AwaitedOperation == nullptr || !m_OperationHoldsReference)
        return;
    m_AwaitedOperation->SetCoroutineCallback(nullptr, nullptr, nullptr, nullptr);
    m_OperationHoldsReference = false;
    Release(this);
}

// Resumes only when the call fired for the record's current behaviour; after Stop the behaviour is
// null, so the call logs a failure and returns 1.
int32_t Coroutine::ContinueCoroutine(Object* object, void* userData)
{
    Coroutine* coroutine = static_cast<Coroutine*>(userData);
    if (object != nullptr && object == static_cast<Object*>(coroutine->m_Behaviour))
        return coroutine->Run(nullptr);
    ErrorStringObject("Coroutine continue failure", object != nullptr ? object->GetInstanceID() : 0);
    return 1;
}

void Coroutine::ContinueAfterOperation(AsyncOperation*, void* userData)
{
    Coroutine* coroutine = static_cast<Coroutine*>(userData);
    // The operation's clean-up returns its reference right after this call;
    // a stop during the step must not return it a second time.
    coroutine->m_OperationHoldsReference = false;
    MonoBehaviour* behaviour = coroutine->m_Behaviour;
    ContinueCoroutine(behaviour, coroutine);
}

// On the last reference the record is marked finished and detached from parent, child, list and
// operation, and its enumerator handle is released. A parent's wait reference is returned here.
// The record is deleted unless a script object owns it, in which case FreeOnMainThread deletes it.
void Coroutine::Release(void* userData)
{
    Coroutine* coroutine = static_cast<Coroutine*>(userData);
    if (--coroutine->m_RefCount > 0)
        return;
    coroutine->m_IsFinished = true;
    if (Coroutine* parent = coroutine->m_WaitingParent)
    {
        coroutine->UnlinkParent();
        Release(parent);
    }
    if (Coroutine* awaited = coroutine->m_AwaitedCoroutine)
    {
        if (awaited->m_WaitingParent == coroutine)
            awaited->UnlinkParent();
        coroutine->m_AwaitedCoroutine = nullptr;
    }
    coroutine->Unlink();
    if (AsyncOperation* operation = coroutine->m_AwaitedOperation)
    {
        if (coroutine->m_OperationHoldsReference)
        {
            operation->SetCoroutineCallback(nullptr, nullptr, nullptr, nullptr);
            coroutine->m_OperationHoldsReference = false;
        }
        coroutine->m_AwaitedOperation = nullptr;
        operation->Release();
    }
    coroutine->m_Enumerator.Release();
    if (!coroutine->m_IsOwnedByScriptObject)
        MIRUX_DELETE(coroutine, kMemMono);
}

// The record leaves the list and loses its behaviour, so any resume that fires later fails
// ContinueCoroutine's check. A child wait is broken and its reference returned; otherwise any
// operation callback is removed.
void Coroutine::Stop()
{
    Unlink();
    m_Behaviour = nullptr;
    if (Coroutine* awaited = m_AwaitedCoroutine)
    {
        m_AwaitedCoroutine = nullptr;
        m_HasParentLink = m_WaitingParent != nullptr;
        if (awaited->m_WaitingParent == this)
        {
            awaited->m_WaitingParent = nullptr;
            awaited->m_HasParentLink = false;
            // The child's reference; this may be the last one.
            Release(this);
        }
        return;
    }
    DetachFromOperation();
}

// On the main thread the record is freed at once. On any other thread it is posted as a pending
// item whose payload destructor frees it when the main thread completes the item.
void Coroutine::CleanupCoroutine(void* record)
{
    if (record == nullptr)
        return;
    if (CurrentThread::IsMainThread())
    {
        FreeOnMainThread(static_cast<Coroutine*>(record));
        return;
    }
    // The finaliser thread must not touch a record the main thread uses.
    CoroutineCleanupPayload* payload = MIRUX_NEW(CoroutineCleanupPayload, kMemMono)(record);
    // The item's reference to the payload.
    payload->AddRef();
    PendingMainThreadItem* item = NewPendingMainThreadItem("Coroutine clean-up", payload);
    item->ready = 1;
    if (!LinkPendingMainThreadItem(item))
    {
        // Outside the runtime's lifetime the record is left to the process's end.
        payload->Disarm();
        ReleasePendingMainThreadItem(item);
    }
}

// Only for records a script object owns. While references remain, ownership is dropped so that the
// last Release deletes the record; with none left it is deleted now, unlinked first if it is still
// listed.
void Coroutine::FreeOnMainThread(Coroutine* coroutine)
{
    if (!coroutine->m_IsOwnedByScriptObject)
        return;
    if (coroutine->m_RefCount > 0)
    {
        coroutine->m_IsOwnedByScriptObject = false;
        return;
    }
    if (coroutine->IsInList())
    {
        MIRUX_LOG_AT("coroutine->IsInList()", kLogModeLog, 0);
        coroutine->Unlink();
    }
    MIRUX_DELETE(coroutine, kMemMono);
}

int32_t Coroutine::MatchRecordOrChildOf(void* callRecord, void* record)
{
    const Coroutine* call = static_cast<const Coroutine*>(callRecord);
    // Matches the record itself or a child whose waiting parent is that record.
    return call == record || call->m_WaitingParent == record ? 1 : 0;
}

int32_t Coroutine::MatchName(void* callRecord, void* name)
{
    return static_cast<const Coroutine*>(callRecord)->HasNameMethodNamed(static_cast<const char*>(name)) ? 1 : 0;
}

int32_t Coroutine::MatchEnumerator(void* callRecord, void* enumerator)
{
    const Coroutine* call = static_cast<const Coroutine*>(callRecord);
    if (call->GetEnumerator() == enumerator)
        return 1;
    // Also matches a child that is waiting on a record with that enumerator.
    return call->m_HasParentLink && call->m_WaitingParent != nullptr && call->m_WaitingParent->GetEnumerator() == enumerator ? 1 : 0;
}
