// The physics world's callbacks as the physics benchmarks give them: memory
// from the engine's physics label, errors dropped (a benchmark checks its
// results itself), tasks run where they are submitted.
#pragma once

#include "Platform/PhysicsWorld/PhysicsWorld.h"
#include "Runtime/Allocator/MemoryManager.h"

namespace PhysicsBench
{
class EngineAllocator : public PhysicsWorld::AllocatorCallback
{
public:
    void* Allocate(size_t size, const char*, const char* file, int line) override { return MallocWithLabel(size, 16, kMemPhysics, kAllocateOptionNone, file, line); }
    void Deallocate(void* pointer) override { FreeWithLabel(pointer, kMemPhysics); }
};

class SilentErrors : public PhysicsWorld::ErrorCallback
{
public:
    void ReportError(PhysicsWorld::ErrorCode, const char*, const char*, int) override {}
};

class InlineDispatcher : public PhysicsWorld::CpuDispatcher
{
public:
    void SubmitTask(PhysicsWorld::BaseTask& task) override
    {
        task.Run();
        task.Release();
    }
    uint32_t GetWorkerCount() const override { return 0; }
};
}
