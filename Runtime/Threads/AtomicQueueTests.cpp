/*
 * Tests AtomicQueue. It checks FIFO order with the payload moved into the old dummy, the case of a
 * single element, chained enqueue, and front-only conditional dequeue. It also runs a contention
 * test in which four threads each produce and consume 100000 items. A worker reuses the nodes that
 * Dequeue hands back to it as the nodes for its later enqueues. At the end, each consumer must
 * have received each producer's items in rising order, and every item must have arrived exactly
 * once overall.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Threads/AtomicQueue.h"
#include "Runtime/Threads/Thread.h"

namespace
{
const int kQueueThreads = 4;
// The type is uintptr_t so that the producer index can be shifted 32 bits into an item id.
const uintptr_t kQueueItemsPerThread = 100000;

void* QueuePayload(uintptr_t value)
{
    return reinterpret_cast<void*>(value);
}

struct QueueContention
{
    // nodes is declared before queue, so it already exists when its node 0 is made the dummy.
    // Nodes 1 onward are the workers' fresh nodes.
    QueueContention() : queue(&nodes[0], kMemTest) {}

    std::vector<AtomicNode> nodes = std::vector<AtomicNode>(kQueueThreads * kQueueItemsPerThread + 1);
    AtomicQueue queue;
    std::atomic<bool> start{false};
    // This is shared by all workers, so each knows when every item has been consumed, not only its
    // own.
    std::atomic<uintptr_t> dequeued{0};
};

struct QueueWorker
{
    QueueContention* shared;
    int index;
    std::vector<uintptr_t> received;
    // Nodes handed back by Dequeue, reused for the following enqueues.
    std::vector<AtomicNode*> spare;
};

// A node returned by Dequeue is an old dummy carrying the payload. It lies in nodes and stays
// valid, so the worker keeps it for a later enqueue.
void QueueTakeOne(QueueWorker* worker)
{
    if (AtomicNode* node = worker->shared->queue.Dequeue())
    {
        worker->received.push_back(reinterpret_cast<uintptr_t>(node->GetData(0)));
        worker->spare.push_back(node);
        worker->shared->dequeued++;
    }
}

// Item ids are (producer << 32) | sequence.
void* QueueContentionEntry(void* data)
{
    QueueWorker* worker = static_cast<QueueWorker*>(data);
    QueueContention* shared = worker->shared;
    while (!shared->start.load())
        Thread::YieldProcessor();
    // Each worker owns a block of 100000 fresh nodes after the dummy; for example, worker 2 starts
    // at node 200001.
    AtomicNode* fresh = &shared->nodes[1 + size_t(worker->index) * kQueueItemsPerThread];
    for (uintptr_t i = 0; i < kQueueItemsPerThread; i++)
    {
        AtomicNode* node = fresh + i;
        // A spare is used first, so a fresh node is taken only when the worker has no node handed
        // back to it.
        if (!worker->spare.empty())
        {
            node = worker->spare.back();
            worker->spare.pop_back();
        }
        // For example, worker 1's item 5 gets the id (1 << 32) | 5 = 4294967301.
        node->SetData(0, QueuePayload((uintptr_t(worker->index) << 32) | i));
        node->SetData(1, QueuePayload(i * 3));
        node->SetData(2, QueuePayload(~i));
        shared->queue.Enqueue(node);
        // One dequeue after each enqueue keeps production and consumption interleaved on every
        // thread.
        QueueTakeOne(worker);
    }
    const uintptr_t total = kQueueThreads * kQueueItemsPerThread;
    // Every worker keeps taking until all 400000 items are counted, which leaves the queue empty
    // when the threads exit.
    while (shared->dequeued.load() < total)
        QueueTakeOne(worker);
    return nullptr;
}
}

TEST(AtomicQueueTest, EnqueueDequeue_IsFirstInFirstOutWithThePayloadMoved)
{
    AtomicQueue* queue = CreateAtomicQueue(kMemThread);
    ASSERT_NE(nullptr, queue);
    EXPECT_EQ(kMemThread, queue->GetLabel());
    EXPECT_TRUE(queue->IsEmpty());
    EXPECT_EQ(nullptr, queue->Dequeue());

    AtomicNode nodes[3];
    for (int i = 0; i < 3; i++)
    {
        for (int word = 0; word < 3; word++)
            nodes[i].SetData(word, QueuePayload(uintptr_t(10 * i + word)));
        queue->Enqueue(&nodes[i]);
    }
    // Enqueue never touches the head, so the dummy is still the one CreateAtomicQueue allocated.
    AtomicNode* originalDummy = queue->GetDummy();
    for (int i = 0; i < 3; i++)
    {
        AtomicNode* out = queue->Dequeue();
        ASSERT_NE(nullptr, out);
        for (int word = 0; word < 3; word++)
            EXPECT_EQ(QueuePayload(uintptr_t(10 * i + word)), out->GetData(word));
        // The node handed out is the old dummy; the element's own node stays in.
        EXPECT_EQ(i == 0 ? originalDummy : &nodes[i - 1], out);
    }
    EXPECT_TRUE(queue->IsEmpty());
    // After three dequeues, the last element's node has become the dummy.
    EXPECT_EQ(&nodes[2], queue->GetDummy());

    // The last node is still the queue's; hand the first dummy back in its
    // place so the queue frees memory of its own label.
    AtomicNode* own = originalDummy;
    // Its payload is cleared before it goes back in. The next dequeue copies this payload out.
    own->SetData(0, nullptr);
    queue->Enqueue(own);
    // This hands back the test's own nodes[2] and makes own the dummy again, so DestroyAtomicQueue
    // frees a node that was allocated under kMemThread.
    AtomicNode* out = queue->Dequeue();
    EXPECT_EQ(&nodes[2], out);
    EXPECT_EQ(own, queue->GetDummy());
    DestroyAtomicQueue(queue, kMemThread);
}

TEST(AtomicQueueTest, Dequeue_OfTheOnlyElementLeavesItsNodeAsTheDummy)
{
    AtomicNode dummy, element;
    // The queue lives on the stack with a stack-allocated dummy and is never passed to
    // DestroyAtomicQueue, so nothing is freed.
    AtomicQueue queue(&dummy, kMemTest);
    element.SetData(0, QueuePayload(7));
    element.SetData(1, QueuePayload(8));
    element.SetData(2, QueuePayload(9));
    queue.Enqueue(&element);
    EXPECT_FALSE(queue.IsEmpty());

    AtomicNode* out = queue.Dequeue();
    // The returned node is the old dummy, carrying the element's 7, 8, 9, while the element itself
    // becomes the dummy.
    EXPECT_EQ(&dummy, out);
    EXPECT_EQ(QueuePayload(7), out->GetData(0));
    EXPECT_EQ(QueuePayload(8), out->GetData(1));
    EXPECT_EQ(QueuePayload(9), out->GetData(2));
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(&element, queue.GetDummy());
    EXPECT_EQ(nullptr, queue.Dequeue());
}

TEST(AtomicQueueTest, EnqueueAll_AddsALinkedChainInOrder)
{
    AtomicNode dummy, single, a, b, c;
    AtomicQueue queue(&dummy, kMemTest);
    single.SetData(0, QueuePayload(1));
    queue.Enqueue(&single);
    a.SetData(0, QueuePayload(2));
    b.SetData(0, QueuePayload(3));
    c.SetData(0, QueuePayload(4));
    a.Link(&b);
    b.Link(&c);
    // a→b→c is linked beforehand. EnqueueAll only nulls c's link and joins the chain after single.
    queue.EnqueueAll(&a, &c);

    std::vector<uintptr_t> order;
    while (AtomicNode* out = queue.Dequeue())
        order.push_back(reinterpret_cast<uintptr_t>(out->GetData(0)));
    EXPECT_EQ((std::vector<uintptr_t>{1, 2, 3, 4}), order);
}

TEST(AtomicQueueTest, DequeueIfFirstIs_TakesOnlyTheFrontNodeWithThatPayload)
{
    AtomicNode dummy, a, b;
    AtomicQueue queue(&dummy, kMemTest);
    EXPECT_EQ(nullptr, queue.DequeueIfFirstIs(QueuePayload(1)));
    a.SetData(0, QueuePayload(1));
    b.SetData(0, QueuePayload(2));
    queue.Enqueue(&a);
    queue.Enqueue(&b);

    // The second node's payload is not at the front: nothing moves.
    EXPECT_EQ(nullptr, queue.DequeueIfFirstIs(QueuePayload(2)));
    AtomicNode* out = queue.DequeueIfFirstIs(QueuePayload(1));
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(QueuePayload(1), out->GetData(0));
    out = queue.DequeueIfFirstIs(QueuePayload(2));
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(QueuePayload(2), out->GetData(0));
    EXPECT_TRUE(queue.IsEmpty());
}

TEST(AtomicQueueTest, Contention_EveryItemArrivesOnceAndInEachProducersOrder)
{
    QueueContention shared;
    QueueWorker workers[kQueueThreads];
    Thread threads[kQueueThreads];
    for (int i = 0; i < kQueueThreads; i++)
    {
        workers[i].shared = &shared;
        workers[i].index = i;
        threads[i].Run(&QueueContentionEntry, &workers[i]);
    }
    shared.start = true;
    for (Thread& thread : threads)
        thread.WaitForExit();
    EXPECT_TRUE(shared.queue.IsEmpty());

    // This counts, per producer and sequence, how many times the item arrived across all
    // consumers.
    std::vector<std::vector<int>> seen(kQueueThreads, std::vector<int>(kQueueItemsPerThread, 0));
    for (const QueueWorker& worker : workers)
    {
        // What one consumer received from one producer must come in that
        // producer's order.
        std::vector<int64_t> last(kQueueThreads, -1);
        for (uintptr_t id : worker.received)
        {
            const size_t producer = size_t(id >> 32);
            // The low 32 bits hold the sequence, and the bits above them hold the producer index.
            const int64_t sequence = int64_t(id & 0xFFFFFFFFu);
            ASSERT_LT(producer, size_t(kQueueThreads));
            ASSERT_LT(sequence, int64_t(kQueueItemsPerThread));
            // Within one consumer's list, each producer's sequences must strictly rise, starting
            // from -1.
            ASSERT_GT(sequence, last[producer]);
            last[producer] = sequence;
            seen[producer][size_t(sequence)]++;
        }
    }
    for (int producer = 0; producer < kQueueThreads; producer++)
        for (uintptr_t i = 0; i < kQueueItemsPerThread; i++)
            ASSERT_EQ(1, seen[producer][i]) << "producer " << producer << " item " << i;
}
