/*
 * Keeps delayed calls in one multiset ordered by due time and runs them from Update passes.
 * CallDelayed gives each call a due time from the clock its mode picks, a stamp from the update
 * counter and an optional frame gate; Update walks the due calls, filtering by mask, stamp and
 * gate, re-queuing repeats and dropping calls whose object is gone. The walk position is a member
 * so that EraseCall and both cancel functions can step it past a call they remove while a callback
 * runs inside a pass. Clean-ups run on cancel, clear, a missing object, or when a single call's
 * callback answers 1.
 */
#include "Runtime/GameCode/CallDelayed.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GameManagers/ManagerContext.h"
#include "Runtime/GameManagers/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Null unless SetDelayedCallTimeSource installs one; nothing here deletes it.
DelayedCallTimeSource* s_DelayedCallTimeSource = nullptr;

// The time manager's clocks, unless a source replaces them; 0 while neither exists.
template<class Value>
Value DelayedCallClock(Value (DelayedCallTimeSource::*fromSource)() const, Value (TimeManager::*fromTimeManager)() const)
{
    if (s_DelayedCallTimeSource != nullptr)
        return (s_DelayedCallTimeSource->*fromSource)();
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? (time->*fromTimeManager)() : Value(0);
}

double DelayedCallFrameTime()
{
    return DelayedCallClock(&DelayedCallTimeSource::GetFrameTime, &TimeManager::GetFrameTime);
}

double DelayedCallFixedTime()
{
    return DelayedCallClock(&DelayedCallTimeSource::GetFixedTime, &TimeManager::GetFixedTime);
}

double DelayedCallActiveTime()
{
    return DelayedCallClock(&DelayedCallTimeSource::GetActiveTime, &TimeManager::GetCurTime);
}

int32_t DelayedCallFrameCount()
{
    return DelayedCallClock(&DelayedCallTimeSource::GetFrameCount, &TimeManager::GetFrameCount);
}

// The frame after `frame`; the counter wraps instead of overflowing.
int32_t DelayedCallNextFrame(int32_t frame)
{
    // Unsigned addition wraps, so 2147483647 becomes -2147483648 on two's-complement targets
    // instead of overflowing.
    return int32_t(uint32_t(frame) + 1u);
}

int32_t DelayedCallDestroyObject(Object* object, void*)
{
    DestroyObjectImmediate(object, false);
    return 0;
}
}

void SetDelayedCallTimeSource(DelayedCallTimeSource* source)
{
    s_DelayedCallTimeSource = source;
}

DelayedCallTimeSource* GetDelayedCallTimeSource()
{
    return s_DelayedCallTimeSource;
}

Type DelayedCallManager::s_TypeRecord;

DelayedCallManager::DelayedCallManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
    , m_UpdateCounter(0)
{
    m_WalkPosition = m_Calls.end();
}

DelayedCallManager::~DelayedCallManager()
{
}

void DelayedCallManager::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<DelayedCallManager>("DelayedCallManager", "", kClassID, kTypeNoFlags));
}

void DelayedCallManager::MainThreadCleanup()
{
    ClearAll();
    Super::MainThreadCleanup();
}

const DelayedCall* DelayedCallManager::CallDelayed(DelayedCallCallback callback, int32_t objectInstanceID, void* userData,
    DelayedCallCleanup cleanup, int32_t mode, float delay, float repeatRate)
{
    // A time that is not a number breaks the queue's order.
    if (callback == nullptr || std::isnan(delay) || !std::isfinite(repeatRate))
    {
        ErrorString("Delayed call refused: it needs a callback, a delay that is a number and a finite repeat rate.");
        // A refused call's user data still goes to its clean-up, so the caller never frees it on
        // failure.
        if (cleanup != nullptr)
            cleanup(userData);
        return nullptr;
    }

    double base;
    const bool fixed = (mode & kRunFixedFrameRate) != 0;
    const bool dynamic = (mode & kRunDynamicFrameRate) != 0;
    // Both rate bits take the earlier clock: fixed time 1.98 and frame time 2.00 with delay 0.5
    // give a due time of 2.48. No rate bit uses the active clock.
    if (fixed && dynamic)
        base = std::min(DelayedCallFixedTime(), DelayedCallFrameTime());
    else if (fixed)
        base = DelayedCallFixedTime();
    else if (dynamic)
        base = DelayedCallFrameTime();
    else
        base = DelayedCallActiveTime();

    DelayedCall call;
    call.time = base + double(delay);
    // Queued at frame count 10, the gate is 11: Update skips the call until the count reaches 11,
    // even when it is already due.
    call.frameGate = (mode & kWaitForNextFrame) != 0 ? DelayedCallNextFrame(DelayedCallFrameCount()) : -1;
    call.repeatRate = repeatRate;
    call.repeat = repeatRate != 0.0f;
    call.userData = userData;
    call.callback = callback;
    call.cleanup = cleanup;
    call.objectInstanceID = objectInstanceID;
    call.mode = mode;
    // Update increments the counter before walking, so a call queued inside pass N carries stamp N
    // and is skipped there, while one queued before pass N+1 runs in it.
    call.stamp = m_UpdateCounter;
    // A multiset inserts after the equal keys already queued.
    return &*m_Calls.insert(call);
}

void DelayedCallManager::DestroyDelayed(int32_t objectInstanceID, float delay)
{
    // kDestroyDelayedMode lets either rate's pass run it and ClearAll destroy a live object; rate
    // 0 makes it a single call.
    CallDelayed(&DelayedCallDestroyObject, objectInstanceID, nullptr, nullptr, kDestroyDelayedMode, delay, 0.0f);
}

void DelayedCallManager::EraseCall(Container::iterator it)
{
    // Advancing first keeps the iterator the pass resumes from valid when that very call is
    // erased.
    if (it == m_WalkPosition)
        ++m_WalkPosition;
    m_Calls.erase(it);
}

void DelayedCallManager::CancelCallDelayed(int32_t objectInstanceID, DelayedCallCallback callback, DelayedCallMatch match, void* userData)
{
    // Clean-ups run after the walk: one that touches the queue cannot break it.
    dynamic_array<DelayedCall> removed(kMemTempAlloc);
    for (Container::iterator it = m_Calls.begin(); it != m_Calls.end();)
    {
        Container::iterator current = it++;
        if (current->objectInstanceID != objectInstanceID || current->callback != callback)
            continue;
        if (match != nullptr && match(current->userData, userData) == 0)
            continue;
        removed.push_back(*current);
        // A running pass would visit this call next, so its resume point moves past it.
        if (current == m_WalkPosition)
            m_WalkPosition = it;
        m_Calls.erase(current);
    }
    for (size_t i = 0; i < removed.size(); ++i)
    {
        if (removed[i].cleanup != nullptr)
            removed[i].cleanup(removed[i].userData);
    }
}

void DelayedCallManager::CancelCallDelayedBoth(int32_t objectInstanceID, DelayedCallCallback callbackA, DelayedCallCallback callbackB)
{
    dynamic_array<DelayedCall> removed(kMemTempAlloc);
    for (Container::iterator it = m_Calls.begin(); it != m_Calls.end();)
    {
        Container::iterator current = it++;
        if (current->objectInstanceID != objectInstanceID || (current->callback != callbackA && current->callback != callbackB))
            continue;
        removed.push_back(*current);
        if (current == m_WalkPosition)
            m_WalkPosition = it;
        m_Calls.erase(current);
    }
    for (size_t i = 0; i < removed.size(); ++i)
    {
        if (removed[i].cleanup != nullptr)
            removed[i].cleanup(removed[i].userData);
    }
}

void DelayedCallManager::Update(int32_t mask)
{
    const double now = DelayedCallActiveTime();
    const int32_t frame = DelayedCallFrameCount();
    m_UpdateCounter = int32_t(uint32_t(m_UpdateCounter) + 1u);
    const int32_t counter = m_UpdateCounter;

    Container::iterator it = m_Calls.begin();
    // The queue is sorted by time, so the pass stops at the first call not yet due; due calls
    // filtered out by mask, stamp or gate stay queued.
    while (it != m_Calls.end() && it->time <= now)
    {
        // The resume point is set before any callback runs, so callbacks that erase or cancel
        // calls move it instead of leaving the loop on a freed node.
        m_WalkPosition = it;
        ++m_WalkPosition;
        // A copy: the node is erased before the callback runs.
        const DelayedCall call = *it;
        if ((mask & call.mode) != 0 && call.stamp != counter && frame >= call.frameGate)
        {
            Object* object = Object::IDToPointer(call.objectInstanceID);
            if (object == nullptr)
            {
                EraseCall(it);
                if (call.cleanup != nullptr)
                    call.cleanup(call.userData);
            }
            else if (call.repeat)
            {
                // Queued before the callback runs, at the due time plus the rate (2.0 at rate 0.5
                // gives 2.5), with a fresh gate for next-frame calls.
                DelayedCall next = call;
                next.time += double(call.repeatRate);
                if ((call.mode & kWaitForNextFrame) != 0)
                    next.frameGate = DelayedCallNextFrame(frame);
                m_Calls.insert(next);
                EraseCall(it);
                call.callback(object, call.userData);
            }
            else
            {
                EraseCall(it);
                // The call leaves the queue before its callback, so a callback that cancels it
                // finds nothing; an answer of 1 also runs the clean-up.
                if (call.callback(object, call.userData) == 1 && call.cleanup != nullptr)
                    call.cleanup(call.userData);
            }
        }
        it = m_WalkPosition;
    }
    m_WalkPosition = m_Calls.end();
}

void DelayedCallManager::ClearAll()
{
    // The queue is taken whole first, so callbacks may queue or cancel calls.
    Container calls;
    // Swapping leaves m_Calls empty, so cancel functions called from these callbacks cannot reach
    // the calls being cleared.
    calls.swap(m_Calls);
    m_WalkPosition = m_Calls.end();
    for (Container::iterator it = calls.begin(); it != calls.end(); ++it)
    {
        if ((it->mode & kRunOnClearAll) == 0)
            continue;
        if (Object* object = Object::IDToPointer(it->objectInstanceID))
            it->callback(object, it->userData);
    }
    // Clean-ups run after all kRunOnClearAll callbacks, so none of those callbacks finds its user
    // data freed.
    for (Container::iterator it = calls.begin(); it != calls.end(); ++it)
    {
        if (it->cleanup != nullptr)
            it->cleanup(it->userData);
    }
    // Calls those callbacks queued would never run now: only their clean-ups do.
    Container late;
    late.swap(m_Calls);
    m_WalkPosition = m_Calls.end();
    for (Container::iterator it = late.begin(); it != late.end(); ++it)
    {
        if (it->cleanup != nullptr)
            it->cleanup(it->userData);
    }
}

DelayedCallManager* GetDelayedCallManager()
{
    Object* manager = GetManagerFromContext(ManagerContext::kDelayedCallManager);
    return manager != nullptr && manager->Is<DelayedCallManager>() ? static_cast<DelayedCallManager*>(manager) : nullptr;
}
