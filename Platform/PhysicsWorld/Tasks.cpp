/*
 * Submits tasks to the CPU dispatcher, or runs and releases them inline without one; releasing a
 * light task drops one reference on its continuation.
 */
#include "Platform/PhysicsWorld/Tasks.h"

namespace PhysicsWorld
{
void TaskManager::Submit(BaseTask& task)
{
    if (m_Dispatcher != nullptr)
    {
        m_Dispatcher->SubmitTask(task);
        return;
    }
    task.Run();
    task.Release();
}

void LightCpuTask::Release()
{
    if (m_Continuation != nullptr)
        m_Continuation->RemoveReference();
}
}
