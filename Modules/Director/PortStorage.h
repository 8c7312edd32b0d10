// The input and output ports of a playable, recycled through a pool of five
// size classes (4, 8, 16, 32 and 64 ports of capacity per array), so that
// creating and destroying playables allocates nothing in steady state. A
// class that runs dry during a frame is refilled once, at the start of the
// next, by as many storages as it has ever had.
//
// Threading: Acquire and Release run on any thread (lock-free stacks, atomic
// counters); Refill runs on the main thread while time is sampled.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Threads/AtomicNode.h"

class Playable;

struct PlayablePort
{
    float weight;
    Playable* playable; // null when unconnected
};

enum { kPortStorageClassCount = 5, kPortStorageLastClass = kPortStorageClassCount - 1 };

struct alignas(16) PortStorage
{
    AtomicNode link; // the free stack's link; first, so a node is its storage
    dynamic_array<PlayablePort> inputs;
    dynamic_array<PlayablePort> outputs;
    int32_t sizeClass;

    static int CapacityOfClass(int sizeClass) { return 4 << sizeClass; }

    // Both arrays empty, each with at least the class's capacity.
    static PortStorage* Acquire(int sizeClass);
    // Room for one more input: the next class up with the same ports (the old
    // storage goes back to its pool), or, at the last class, both arrays
    // doubled in place. The caller keeps the storage returned.
    static PortStorage* Grow(PortStorage* storage);
    static void Release(PortStorage* storage);
};

struct PortStoragePool
{
    float refillFactor = 1.0f;
    std::atomic<int32_t> refillNeeded{0};
    std::atomic<int32_t> created[kPortStorageClassCount] = {};
    std::atomic<int32_t> inUse[kPortStorageClassCount] = {};

    static PortStoragePool& Get();

    // Set-up of the graph manager: counters and factor to their first values.
    // The free lists are kept (and torn down by Shutdown).
    void Reset();
    // Once per frame: when some class ran dry, each used class with an empty
    // free list gets created × refillFactor new storages.
    void Refill();
    // Frees every storage on the free lists.
    void Shutdown();
    int CountFree(int sizeClass) const;
};
