// fuzz-assetcacheinfo: arbitrary bytes as the text of an asset cache entry's
// "__info" file. Whatever the text, a usable item list never holds more
// items than the text has lines, no item is empty or holds a line break, a
// text without the negative format marker gives time 0 and no list, and no
// allocation is ever sized by the count the file claims (the malloc limit
// of the shared start-up catches one).
//
// Seeds: a well-formed info, one cut short, one with a huge count, written
// by the engine's own writer's format into "<executable>-corpus".
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Runtime/GameManagers/AssetCacheEntryInfo.h"
#include "fuzz/FuzzSupport.h"

namespace
{
void AssetCacheInfoFuzzWriteSeeds(const std::string& folder)
{
    const char* const seeds[] = {
        "-1\n1700000000\n2\na.cache\nb.cache\n",
        "-1\n1700000000\n3\na.cache\n",
        "-1\n4102444800\n2147483647\nx\n",
    };
    int index = 0;
    for (const char* seed : seeds)
    {
        const std::string path = folder + "/info" + std::to_string(index++);
        if (FILE* out = fopen(path.c_str(), "wb"))
        {
            fputs(seed, out);
            fclose(out);
        }
    }
}
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    return FuzzInitialize(argc, argv, AssetCacheInfoFuzzWriteSeeds);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    const AssetCacheEntryInfo info = ParseCacheEntryInfo(text, size);
    size_t lines = 0;
    for (size_t i = 0; i < size; ++i)
        lines += text[i] == '\n' ? 1 : 0;
    if (!info.itemsUsable && !info.items.empty())
        abort();
    if (info.items.size() > lines + 1)
        abort();
    for (const core::string& item : info.items)
        if (item.empty() || item.find('\n') != core::string::npos)
            abort();
    const std::vector<core::string> split = SplitCacheInfoLines(text, size);
    const bool marked = !split.empty() && ParseCacheInfoNumber(split[0]) < 0;
    if (!marked && (info.lastUseTime != 0 || info.itemsUsable))
        abort();
    return 0;
}
