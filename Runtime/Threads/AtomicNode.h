// The intrusive node of the lock-free containers: the first word links to the
// next node, the three payload words belong to the user (AtomicQueue moves
// them from node to node on Dequeue).
//
// The words are atomics read and written relaxed (plain moves on x86-64):
// a container may read a node that another thread has just taken, and
// discards what it read when its compare-and-swap fails. Nodes must not be
// freed while another thread may still read them; recycle them through free
// lists instead.
#pragma once

#include <atomic>
#include <type_traits>

struct AtomicNode
{
    AtomicNode* Next() const { return m_Next.load(std::memory_order_acquire); }
    void Link(AtomicNode* next) { m_Next.store(next, std::memory_order_release); }

    void* GetData(int index) const { return m_Data[index].load(std::memory_order_relaxed); }
    void SetData(int index, void* value) { m_Data[index].store(value, std::memory_order_relaxed); }

    std::atomic<AtomicNode*> m_Next;
    std::atomic<void*> m_Data[3];
};

static_assert(sizeof(AtomicNode) == 4 * sizeof(void*), "a node is {next, three payload words}");
static_assert(std::is_standard_layout<AtomicNode>::value, "the link must be the node's first word");
static_assert(std::is_trivially_default_constructible<AtomicNode>::value, "nodes may live in raw memory");
