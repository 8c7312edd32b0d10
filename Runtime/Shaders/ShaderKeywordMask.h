// A set of shader keyword indices: 256 bits in four 64-bit words, keyword k
// at bit (k mod 64) of word (k div 64). A plain value: draw-time code copies,
// compares and ORs these instead of touching keyword strings.
//
//   ShaderKeywordMask mask;
//   mask.Enable(16);                  // FOG_LINEAR
//   mask.Or(materialKeywords);
//   if (mask.IsEnabled(16)) ...
#pragma once

#include <cstdint>

struct ShaderKeywordMask
{
    enum { kMaxKeywords = 256, kWordCount = 4 };

    uint64_t words[kWordCount] = {};

    // Indices outside 0-255 are ignored, so a bad index never reaches past the set.
    void Enable(int index)
    {
        if (unsigned(index) < kMaxKeywords)
            words[index >> 6] |= uint64_t(1) << (index & 63);
    }
    void Disable(int index)
    {
        if (unsigned(index) < kMaxKeywords)
            words[index >> 6] &= ~(uint64_t(1) << (index & 63));
    }
    bool IsEnabled(int index) const
    {
        return unsigned(index) < kMaxKeywords && (words[index >> 6] >> (index & 63)) & 1u;
    }
    void Clear()
    {
        for (uint64_t& w : words)
            w = 0;
    }
    void Or(const ShaderKeywordMask& other)
    {
        for (int i = 0; i < kWordCount; ++i)
            words[i] |= other.words[i];
    }
    bool IsEmpty() const { return (words[0] | words[1] | words[2] | words[3]) == 0; }
    int Count() const
    {
        int n = 0;
        for (uint64_t w : words)
            n += __builtin_popcountll(w);
        return n;
    }

    bool operator==(const ShaderKeywordMask& o) const
    {
        return words[0] == o.words[0] && words[1] == o.words[1] && words[2] == o.words[2] && words[3] == o.words[3];
    }
    bool operator!=(const ShaderKeywordMask& o) const { return !(*this == o); }
};
static_assert(sizeof(ShaderKeywordMask) == 32, "keyword masks are 32 bytes");
