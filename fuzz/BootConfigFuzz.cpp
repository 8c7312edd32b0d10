// fuzz-bootconfig: arbitrary bytes as the text of "boot.config", then the
// same bytes cut at zero bytes as command-line arguments. Whatever the text,
// every setting kept has a non-empty key without a line break or "=" (a
// malformed line is skipped, never kept in part).
//
// Seeds: a file with blank, malformed and well-formed lines, in
// "<executable>-corpus".
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Utilities/BootConfigData.h"
#include "fuzz/FuzzSupport.h"

namespace
{
void BootConfigFuzzWriteSeeds(const std::string& folder)
{
    const std::string path = folder + "/boot0";
    if (FILE* out = fopen(path.c_str(), "wb"))
    {
        fputs("gfx-enable-gfx-jobs=1\r\n  spaced = value \n\nno equals\n=no key\nurl=http://a/?b=c\nlast=1", out);
        fclose(out);
    }
}
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    return FuzzInitialize(argc, argv, BootConfigFuzzWriteSeeds);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    BootConfigData config;
    BootConfigParser parser(config);
    parser.ParseText(reinterpret_cast<const char*>(data), size, "fuzz");
    for (size_t i = 0; i < config.GetKeyCount(); ++i)
    {
        const char* key = config.GetKey(i);
        const size_t length = strlen(key);
        if (length == 0 || strchr(key, '\n') != nullptr || strchr(key, '=') != nullptr || key[0] == ' ' || key[length - 1] == ' ')
            abort();
        if (config.GetValueCount(key) != 1)
            abort();
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<const char*> arguments;
    for (size_t start = 0; start <= text.size();)
    {
        arguments.push_back(text.c_str() + start);
        const size_t end = text.find('\0', start);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    parser.ParseArguments(arguments.data(), static_cast<int>(arguments.size()));
    return 0;
}
