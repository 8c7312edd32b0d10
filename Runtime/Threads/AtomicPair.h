// A 16-byte aligned pair of 64-bit words changed by one 16-byte
// compare-and-swap: the {node, tag} heads of the lock-free containers.
//
// The __sync form on unsigned __int128 is inline `lock cmpxchg16b` when the
// compiler may use that instruction (-mcx16 on x86-64), which the
// __GCC_HAVE_SYNC_COMPARE_AND_SWAP_16 check below enforces; the __atomic form
// would instead call libatomic, which may fall back to a lock (GCC reports
// __atomic_always_lock_free(16, 0) as false for that reason).
//
// Each word can be read alone with an atomic 8-byte load. Two such loads can
// give a pair that never existed; the callers only compare-and-swap with
// what they read, and since every change of a head also changes its tag, a
// torn pair never matches and the swap fails.
#pragma once

#include <cstdint>

#if !defined(__GCC_HAVE_SYNC_COMPARE_AND_SWAP_16)
#error "The lock-free containers need a 16-byte compare-and-swap (build with -mcx16 on x86-64)."
#endif

__extension__ typedef unsigned __int128 AtomicPairBits;

union alignas(16) AtomicPair
{
    AtomicPairBits bits;
    struct
    {
        uint64_t first;
        uint64_t second;
    } words;
};

static_assert(sizeof(AtomicPair) == 16 && alignof(AtomicPair) == 16, "the pair must be one aligned 16-byte word");

inline AtomicPairBits MakeAtomicPairBits(uint64_t first, uint64_t second)
{
    return (AtomicPairBits(second) << 64) | AtomicPairBits(first);
}

inline uint64_t AtomicPairFirstOf(AtomicPairBits bits) { return uint64_t(bits); }
inline uint64_t AtomicPairSecondOf(AtomicPairBits bits) { return uint64_t(bits >> 64); }

inline uint64_t AtomicPairLoadFirst(const AtomicPair& pair)
{
    return __atomic_load_n(&pair.words.first, __ATOMIC_ACQUIRE);
}

inline uint64_t AtomicPairLoadSecond(const AtomicPair& pair)
{
    return __atomic_load_n(&pair.words.second, __ATOMIC_ACQUIRE);
}

// Second word first: with a tag that grows on every change this gives the
// best chance of a pair that matches on the following swap.
inline AtomicPairBits AtomicPairLoadByWords(const AtomicPair& pair)
{
    const uint64_t second = AtomicPairLoadSecond(pair);
    const uint64_t first = AtomicPairLoadFirst(pair);
    return MakeAtomicPairBits(first, second);
}

// Full barrier; true when the pair held `expected` and now holds `desired`.
inline bool AtomicPairCompareAndSwap(AtomicPair& pair, AtomicPairBits expected, AtomicPairBits desired)
{
    return __sync_bool_compare_and_swap(&pair.bits, expected, desired);
}

// Full barrier; the pair as it was just before (equal to `expected` on success).
inline AtomicPairBits AtomicPairCompareAndSwapValue(AtomicPair& pair, AtomicPairBits expected, AtomicPairBits desired)
{
    return __sync_val_compare_and_swap(&pair.bits, expected, desired);
}

// A true 16-byte snapshot: a swap of {0, 0} for itself, which writes nothing new.
inline AtomicPairBits AtomicPairLoadExact(AtomicPair& pair)
{
    return __sync_val_compare_and_swap(&pair.bits, AtomicPairBits(0), AtomicPairBits(0));
}

inline void AtomicPairStore(AtomicPair& pair, AtomicPairBits desired)
{
    AtomicPairBits current = AtomicPairLoadByWords(pair);
    for (;;)
    {
        const AtomicPairBits seen = AtomicPairCompareAndSwapValue(pair, current, desired);
        if (seen == current)
            return;
        current = seen;
    }
}
