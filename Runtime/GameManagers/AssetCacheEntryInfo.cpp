/*
 * Reads and writes an entry folder's "__info" text. SplitCacheInfoLines and ParseCacheInfoNumber
 * do the splitting and number parsing; ParseCacheEntryInfo checks the marker and the item count
 * before taking anything. The writers put the header and the items together and replace the file
 * in one write.
 */
#include "Runtime/GameManagers/AssetCacheEntryInfo.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/VirtualFileSystem/FileUtilities.h"

std::vector<core::string> SplitCacheInfoLines(const char* text, size_t length)
{
    std::vector<core::string> lines;
    size_t start = 0;
    // i runs up to length inclusive so a last piece without "\n" is still taken; "a\n\nb" gives
    // "a" and "b".
    for (size_t i = 0; i <= length; ++i)
    {
        if (i < length && text[i] != '\n')
            continue;
        if (i > start)
            lines.emplace_back(text + start, i - start, kMemString);
        start = i + 1;
    }
    return lines;
}

int64_t ParseCacheInfoNumber(const core::string& line)
{
    // strtoll saturates out-of-range values, and the line is NUL-terminated.
    return int64_t(strtoll(line.c_str(), nullptr, 10));
}

AssetCacheEntryInfo ParseCacheEntryInfo(const char* text, size_t length)
{
    AssetCacheEntryInfo info;
    const std::vector<core::string> lines = SplitCacheInfoLines(text, length);
    // A first line that is non-negative, or not a number (read as 0), marks a foreign file, and
    // the defaults are returned.
    if (lines.empty() || ParseCacheInfoNumber(lines[0]) >= 0)
        return info;
    if (lines.size() < 2)
        return info;
    info.lastUseTime = ParseCacheInfoNumber(lines[1]);
    if (lines.size() < 3)
        return info;
    const int64_t count = ParseCacheInfoNumber(lines[2]);
    const size_t available = lines.size() - 3;
    // For example, a count of 2 with only one line after it is unusable, and no items are copied.
    if (count < 0 || uint64_t(count) > available)
        return info;
    info.items.assign(lines.begin() + 3, lines.begin() + 3 + ptrdiff_t(count));
    info.itemsUsable = true;
    return info;
}

AssetCacheEntryInfo ReadCacheEntryInfo(const core::string& folder)
{
    core::string text;
    if (!ReadFileToString(text, AppendPathName(folder, "__info")))
        return AssetCacheEntryInfo();
    return ParseCacheEntryInfo(text.c_str(), text.size());
}

bool WriteCacheEntryInfo(const core::string& folder, const std::vector<core::string>& items, int64_t time)
{
    char header[64];
    snprintf(header, sizeof(header), "-1\n%" PRId64 "\n%zu\n", time, items.size());
    core::string text(header);
    for (const core::string& item : items)
    {
        text.append(item);
        text.append("\n");
    }
    return WriteBytesToFile(text.c_str(), text.size(), AppendPathName(folder, "__info"));
}

bool WriteCacheEntryInfo(const core::string& folder, const std::vector<core::string>& items)
{
    // Stamps the entry with the current wall-clock time.
    return WriteCacheEntryInfo(folder, items, int64_t(::time(nullptr)));
}
