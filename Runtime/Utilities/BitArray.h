// Packed bit arrays in 32-bit words: bit i sits in word i / 32 at position
// i % 32. The helpers work on whole words; bits past the count in the last
// word are treated like any others.
//
// Threading: pure functions on the caller's words.
//
//   uint32_t words[BitArrayWordCount(40)];          // 2 words
//   BitArrayClear(words, 40);
//   words[33 / 32] |= 1u << (33 % 32);
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr size_t BitArrayWordCount(size_t bitCount)
{
    return bitCount / 32 + (bitCount % 32 != 0 ? 1 : 0);
}

inline void BitArrayClear(uint32_t* words, size_t bitCount)
{
    const size_t count = BitArrayWordCount(bitCount);
    if (count != 0)
        memset(words, 0, count * sizeof(uint32_t));
}

inline void BitArrayCopy(const uint32_t* source, size_t bitCount, uint32_t* destination)
{
    const size_t count = BitArrayWordCount(bitCount);
    if (count != 0)
        memmove(destination, source, count * sizeof(uint32_t));
}

// destination = destination AND NOT source, word by word.
inline void BitArrayAndNot(const uint32_t* source, size_t bitCount, uint32_t* destination)
{
    const size_t count = BitArrayWordCount(bitCount);
    for (size_t i = 0; i < count; ++i)
        destination[i] &= ~source[i];
}
