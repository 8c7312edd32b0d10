// Tasks of the physics world and the dispatcher that runs them. Bullet steps
// on the calling thread, so the world's own work needs no task; what remains
// is the caller's completion task, a light task with a reference count that
// is submitted to the CPU dispatcher when its last reference goes.
//
// Threading: references may be added and removed from any thread; a task is
// submitted exactly once per time its count reaches zero.
#pragma once

#include <atomic>
#include <cstdint>

namespace PhysicsWorld
{
class BaseTask;
class LightCpuTask;

// Runs submitted tasks: each one's Run, then its Release.
class CpuDispatcher
{
public:
    virtual ~CpuDispatcher() {}
    virtual void SubmitTask(BaseTask& task) = 0;
    virtual uint32_t GetWorkerCount() const = 0;
};

class TaskManager
{
public:
    explicit TaskManager(CpuDispatcher* dispatcher) : m_Dispatcher(dispatcher) {}

    CpuDispatcher* GetCpuDispatcher() const { return m_Dispatcher; }
    void SetCpuDispatcher(CpuDispatcher* dispatcher) { m_Dispatcher = dispatcher; }
    // Hands the task to the dispatcher, or runs and releases it here without one.
    void Submit(BaseTask& task);

private:
    CpuDispatcher* m_Dispatcher;
};

class BaseTask
{
public:
    virtual ~BaseTask() {}
    virtual void Run() = 0;
    virtual const char* GetName() const = 0;
    virtual void Release() = 0;

protected:
    TaskManager* m_TaskManager = nullptr;
};

class LightCpuTask : public BaseTask
{
public:
    ~LightCpuTask() override { m_TaskManager = nullptr; }

    // One reference, no continuation.
    void SetTaskManager(TaskManager& manager)
    {
        m_TaskManager = &manager;
        m_Continuation = nullptr;
        m_References.store(1, std::memory_order_relaxed);
    }
    void SetContinuation(TaskManager& manager, LightCpuTask* continuation)
    {
        SetTaskManager(manager);
        m_Continuation = continuation;
    }

    virtual void AddReference() { m_References.fetch_add(1, std::memory_order_relaxed); }
    // The last reference submits the task.
    virtual void RemoveReference()
    {
        if (m_References.fetch_sub(1, std::memory_order_acq_rel) == 1 && m_TaskManager != nullptr)
            m_TaskManager->Submit(*this);
    }
    virtual int32_t GetReference() const { return m_References.load(std::memory_order_relaxed); }
    void Release() override;

protected:
    LightCpuTask* m_Continuation = nullptr;
    std::atomic<int32_t> m_References{0};
};
}
