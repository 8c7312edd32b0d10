// Finding a string in an array sorted in byte order: bytes compared as
// unsigned values, and on a common prefix the shorter string first. A
// lower-bound binary search, then an equality test.
//
//   const std::string* found = FindSortedString(ids.data(), ids.data() + ids.size(), key);
//   bool present = found != ids.data() + ids.size();
#pragma once

#include <string>

// Byte order as FindSortedString expects the array sorted.
bool SortedStringLess(const std::string& a, const std::string& b);
// The element equal to the key, or `end`.
const std::string* FindSortedString(const std::string* begin, const std::string* end, const std::string& key);
