// The "__info" file of an asset cache entry folder: a format marker (-1;
// any negative number marks the format), the last-use time in seconds since
// 1970, the count N of item lines, then the N item lines (the client's file
// names), each line ended by "\n".
//
// Reading never trusts the file: a missing, empty or foreign file gives time
// 0 and no usable list; a list whose count is negative or larger than the
// lines that follow is not usable, and nothing is ever sized by the count.
// Times are 64-bit both ways, so entries written after 2038 still expire.
//
// Threading: no state; any thread.
//
//   WriteCacheEntryInfo(folder, { "a.cache", "b.cache" }, time(nullptr));
//   const AssetCacheEntryInfo info = ReadCacheEntryInfo(folder);
#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Containers/CoreString.h"

struct AssetCacheEntryInfo
{
    // 0 when the info gives none.
    int64_t lastUseTime = 0;
    // False when the item list is missing or cut short.
    bool itemsUsable = false;
    std::vector<core::string> items;
};

// Parses the text of an "__info" file.
AssetCacheEntryInfo ParseCacheEntryInfo(const char* text, size_t length);
AssetCacheEntryInfo ReadCacheEntryInfo(const core::string& folder);
// Replaces the file; true when the whole text was written (the old file may
// be gone otherwise).
bool WriteCacheEntryInfo(const core::string& folder, const std::vector<core::string>& items, int64_t time);
bool WriteCacheEntryInfo(const core::string& folder, const std::vector<core::string>& items);

// Lines of a text split at "\n", empty pieces dropped.
std::vector<core::string> SplitCacheInfoLines(const char* text, size_t length);
// The number a line starts with, as the C library reads it (0 when none);
// clamped to the 64-bit range.
int64_t ParseCacheInfoNumber(const core::string& line);
