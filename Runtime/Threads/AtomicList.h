// A versioned list head {first node, version} changed as one 16-byte pair,
// as the job groups use it: a group collects its dependents while its
// version matches and hands them all over when it completes.
//
// Threading: any thread, any time. The nodes follow the rules of AtomicNode.
//
//   AtomicList list;
//   list.Clear();
//   list.PushIfVersion(node, node, 0);          // false once the version moved on
//   AtomicNode* chain = list.ExchangeFirst(1);  // {null, 1} left behind
#pragma once

#include <cstdint>

#include "Runtime/Threads/AtomicNode.h"
#include "Runtime/Threads/AtomicPair.h"

class AtomicList
{
public:
    AtomicList() { Clear(); }

    // {null, 0}.
    void Clear();
    uint64_t GetVersion() const;
    AtomicNode* GetFirst() const;
    // Both words at one instant.
    void Load(AtomicNode*& first, uint64_t& version);
    void Store(AtomicNode* first, uint64_t version);
    // Returns the chain and leaves {null, newVersion}.
    AtomicNode* ExchangeFirst(uint64_t newVersion);
    // Links last to the current first and installs first, only while the
    // version equals `version` (which stays); true when done.
    bool PushIfVersion(AtomicNode* first, AtomicNode* last, uint64_t version);
    // When the pair still equals {first, version}, leaves {null, version + 1}
    // and returns first; otherwise null.
    AtomicNode* TakeIfMatch(AtomicNode* first, uint64_t version);

private:
    AtomicPair m_Head; // {first node, version}
};
