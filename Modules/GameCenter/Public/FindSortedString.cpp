/*
 * Implements the byte-order comparison and the lookup declared in the header; the lookup is
 * correct only on a range sorted by the same comparison.
 */
#include "Modules/GameCenter/Public/FindSortedString.h"

#include <algorithm>
#include <cstring>

bool SortedStringLess(const std::string& a, const std::string& b)
{
    const size_t common = std::min(a.size(), b.size());
    // memcmp compares bytes as unsigned char; with no common bytes the lengths alone decide.
    const int order = common > 0 ? std::memcmp(a.data(), b.data(), common) : 0;
    return order != 0 ? order < 0 : a.size() < b.size();
}

const std::string* FindSortedString(const std::string* begin, const std::string* end, const std::string& key)
{
    const std::string* found = std::lower_bound(begin, end, key, &SortedStringLess);
    // The first element not less than the key equals it only if the key is not less than that
    // element either.
    return found != end && !SortedStringLess(key, *found) ? found : end;
}
