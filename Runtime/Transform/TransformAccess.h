// The address of one transform's live values: its tree's storage and its
// slot there. Copied freely; valid until the tree is edited.
#pragma once

#include <cstdint>

struct TransformHierarchy;

struct TransformAccess
{
    TransformHierarchy* hierarchy;
    int32_t index;

    static TransformAccess Null() { return TransformAccess{ nullptr, -1 }; }
};

inline bool operator==(const TransformAccess& a, const TransformAccess& b) { return a.hierarchy == b.hierarchy && a.index == b.index; }
inline bool operator!=(const TransformAccess& a, const TransformAccess& b) { return !(a == b); }
