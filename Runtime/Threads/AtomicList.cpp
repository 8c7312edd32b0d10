/*
 * Keeps a list head {first node, version} in one AtomicPair and changes it only by 16-byte
 * compare-and-swap, either directly or through AtomicPairStore. PushIfVersion adds a chain only
 * while the version equals the caller's. ExchangeFirst takes the whole chain and sets a new
 * version in one swap, so any push that still carries the old version fails from then on.
 * TakeIfMatch empties the list only when the exact pair is still there. The single-word getters
 * may pair words from different moments; Load reads both words at one instant.
 */
#include "Runtime/Threads/AtomicList.h"

static_assert(alignof(AtomicList) == 16, "the list's head pair must be 16-byte aligned");

void AtomicList::Clear()
{
    // This goes through AtomicPairStore's swap loop, so the pair is replaced as a unit even while
    // other threads are swapping it.
    Store(nullptr, 0);
}

uint64_t AtomicList::GetVersion() const
{
    return AtomicPairLoadSecond(m_Head);
}

AtomicNode* AtomicList::GetFirst() const
{
    return reinterpret_cast<AtomicNode*>(AtomicPairLoadFirst(m_Head));
}

void AtomicList::Load(AtomicNode*& first, uint64_t& version)
{
    // A 16-byte snapshot is used because two word loads could give a node and a version that were
    // never in the list together.
    const AtomicPairBits current = AtomicPairLoadExact(m_Head);
    first = reinterpret_cast<AtomicNode*>(AtomicPairFirstOf(current));
    version = AtomicPairSecondOf(current);
}

void AtomicList::Store(AtomicNode* first, uint64_t version)
{
    AtomicPairStore(m_Head, MakeAtomicPairBits(reinterpret_cast<uint64_t>(first), version));
}

AtomicNode* AtomicList::ExchangeFirst(uint64_t newVersion)
{
    const AtomicPairBits desired = MakeAtomicPairBits(0, newVersion);
    // The word-by-word read is only a first guess. If it is torn, the swap fails and returns the
    // real pair, which the next round uses.
    AtomicPairBits current = AtomicPairLoadByWords(m_Head);
    for (;;)
    {
        // On failure, seen is the pair as it actually was. It becomes the next expected value, so
        // no reload is needed.
        const AtomicPairBits seen = AtomicPairCompareAndSwapValue(m_Head, current, desired);
        if (seen == current)
            return reinterpret_cast<AtomicNode*>(AtomicPairFirstOf(current));
        current = seen;
    }
}

bool AtomicList::PushIfVersion(AtomicNode* first, AtomicNode* last, uint64_t version)
{
    AtomicPairBits current = AtomicPairLoadByWords(m_Head);
    for (;;)
    {
        // The version is checked again on every round. If ExchangeFirst moved it on during the
        // race, the push is refused rather than added to a list that was already handed over.
        if (AtomicPairSecondOf(current) != version)
            return false;
        // last is relinked on every round because the current first node may have changed since
        // the previous attempt.
        last->Link(reinterpret_cast<AtomicNode*>(AtomicPairFirstOf(current)));
        const AtomicPairBits desired = MakeAtomicPairBits(reinterpret_cast<uint64_t>(first), version);
        const AtomicPairBits seen = AtomicPairCompareAndSwapValue(m_Head, current, desired);
        if (seen == current)
            return true;
        current = seen;
    }
}

AtomicNode* AtomicList::TakeIfMatch(AtomicNode* first, uint64_t version)
{
    const AtomicPairBits expected = MakeAtomicPairBits(reinterpret_cast<uint64_t>(first), version);
    // For example, {a, 3} becomes {null, 4}. A pair {a, 2} or {b, 3} leaves the list untouched and
    // returns null.
    const AtomicPairBits desired = MakeAtomicPairBits(0, version + 1);
    return AtomicPairCompareAndSwap(m_Head, expected, desired) ? first : nullptr;
}
