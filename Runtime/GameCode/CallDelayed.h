// Delayed calls: the global manager (table slot 8) that runs callbacks for
// objects at a later time: the first start of script components, invoked
// and repeating script methods, coroutine resumptions and delayed
// destruction. A call belongs to an object and runs only while that object
// is in memory; it runs from the update passes whose mask shares a bit with
// its mode. The queue is ordered by due time (equal times in queuing order);
// a pass stops at the first call not yet due.
//
// Times come from the time manager (0 while there is none); a
// DelayedCallTimeSource, when installed, replaces it (tests drive time so).
//
// A call queued during a pass never runs in that pass (its stamp is the
// pass's counter). Callbacks may queue and cancel calls during a pass.
//
// Threading: main thread only.
//
//   int32_t Resume(Object* o, void* userData) { ...; return 0; }
//   GetDelayedCallManager()->CallDelayed(&Resume, behaviour->GetInstanceID(), data, &FreeData,
//       DelayedCallManager::kRunDynamicFrameRate, 0.5f, 0.0f);
//   GetDelayedCallManager()->Update(DelayedCallManager::kRunDynamicFrameRate);   // the player loop
#pragma once

#include <cstdint>
#include <set>

#include "Runtime/Allocator/StlAllocator.h"
#include "Runtime/GameManagers/GameManager.h"

class Object;

// The work: (the call's object, user data). For a single call, an answer of
// 1 also runs the clean-up; repeating calls ignore the answer.
typedef int32_t (*DelayedCallCallback)(Object* object, void* userData);
// Frees the user data.
typedef void (*DelayedCallCleanup)(void* userData);
// (call's user data, given user data): 0 keeps the call when cancelling.
typedef int32_t (*DelayedCallMatch)(void* callUserData, void* userData);

struct DelayedCall
{
    // Seconds; when the call becomes due.
    double time;
    // -1, or the first frame count at which it may run.
    int32_t frameGate;
    float repeatRate;
    bool repeat;
    void* userData;
    DelayedCallCallback callback;
    DelayedCallCleanup cleanup;
    int32_t objectInstanceID;
    int32_t mode;
    // The update counter when the call was queued.
    int32_t stamp;
};

// What the delayed calls read of the time manager.
class DelayedCallTimeSource
{
public:
    virtual ~DelayedCallTimeSource() {}
    virtual double GetFrameTime() const = 0;
    virtual double GetFixedTime() const = 0;
    // The fixed-step time inside the fixed-step loop, the frame time elsewhere.
    virtual double GetActiveTime() const = 0;
    virtual int32_t GetFrameCount() const = 0;
};

// Null: the time manager's clocks.
void SetDelayedCallTimeSource(DelayedCallTimeSource* source);
DelayedCallTimeSource* GetDelayedCallTimeSource();

class DelayedCallManager : public GlobalGameManager
{
    MIRUX_DECLARE_OBJECT_CLASS(DelayedCallManager, GlobalGameManager)
public:
    enum { kClassID = 98 };

    enum ModeBits : int32_t
    {
        // Passes with mask bit 1; the fixed-step time is a candidate base time.
        kRunFixedFrameRate = 1,
        // Passes with mask bit 2; the frame time is a candidate base time.
        kRunDynamicFrameRate = 2,
        kRunStartupFrame = 4,
        // Not before the frame after the one it was queued (or re-queued) in.
        kWaitForNextFrame = 8,
        kAfterLoadingCompleted = 16,
        kEndOfFrame = 32,
        // At the manager's clean-up the callback still runs when the object is alive.
        kRunOnClearAll = 64,
        kDestroyDelayedMode = kRunFixedFrameRate | kRunDynamicFrameRate | kRunOnClearAll,
    };

    DelayedCallManager(MemLabelIdentifier label, ObjectCreationMode mode);
    // Frees the queue without running anything.
    ~DelayedCallManager() override;

    // ClearAll, then the manager clean-up.
    void MainThreadCleanup() override;

    // Queues a call `delay` seconds after the base time its mode chooses; a
    // repeat rate other than 0 repeats it. A delay or repeat rate that is
    // not a number, an infinite repeat rate or a null callback is refused
    // with an error: the clean-up runs and null is returned.
    const DelayedCall* CallDelayed(DelayedCallCallback callback, int32_t objectInstanceID, void* userData, DelayedCallCleanup cleanup,
        int32_t mode, float delay, float repeatRate);
    // Destroys the object immediately once the delay has passed (mode 0x43).
    void DestroyDelayed(int32_t objectInstanceID, float delay);
    // Removes the object's calls with that callback (for which `match`, when
    // given, does not answer 0), running their clean-ups.
    void CancelCallDelayed(int32_t objectInstanceID, DelayedCallCallback callback, DelayedCallMatch match, void* userData);
    void CancelCallDelayedBoth(int32_t objectInstanceID, DelayedCallCallback callbackA, DelayedCallCallback callbackB);
    // Runs the due calls whose mode shares a bit with the mask.
    virtual void Update(int32_t mask);
    // Runs the callbacks of mode 64 whose object is alive, every clean-up,
    // and empties the queue.
    void ClearAll();

    size_t GetQueuedCallCount() const { return m_Calls.size(); }

private:
    struct EarlierCall
    {
        bool operator()(const DelayedCall& a, const DelayedCall& b) const { return a.time < b.time; }
    };
    typedef std::multiset<DelayedCall, EarlierCall, stl_allocator<DelayedCall, kMemManager> > Container;

    // Keeps the walk position valid when the call under it goes.
    void EraseCall(Container::iterator it);

    Container m_Calls;
    Container::iterator m_WalkPosition;
    int32_t m_UpdateCounter;
};

// The manager of table slot 8; null while none is loaded.
DelayedCallManager* GetDelayedCallManager();
