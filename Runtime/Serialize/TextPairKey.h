// The key of the serialization registries: two texts (a type name and a
// field or second type name), ordered by their text rather than by address,
// since callers pass their own copies of the same names.
#pragma once

#include <cstring>
#include <utility>

typedef std::pair<const char*, const char*> TextPairKey;

struct TextPairKeyLess
{
    bool operator()(const TextPairKey& a, const TextPairKey& b) const
    {
        const int first = std::strcmp(a.first, b.first);
        return first != 0 ? first < 0 : std::strcmp(a.second, b.second) < 0;
    }
};
