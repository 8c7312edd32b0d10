// fuzz-bundleinfo: arbitrary bytes as the bundle's "Info.json". Each input is
// written to a scratch file and loaded into a bundle of its own; a refused
// file must leave the bundle without keys (checked for the seed's keys,
// which mutations keep most often).
//
// Seeds: a file with every kind of value the loader keeps, in
// "<executable>-corpus".
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "Platform/Device/BundleInfo.h"
#include "Platform/Shell/ShellBundle.h"
#include "fuzz/FuzzSupport.h"

namespace
{
std::string s_BundleInfoFuzzPath;
const char* const kBundleInfoFuzzKeys[] = {
    "CFBundleIdentifier", "UIStatusBarHidden", "MiruxSystemVersion", "UIRequiredDeviceCapabilities",
    "Mirux_LoadingActivityIndicatorStyle",
};

void BundleInfoFuzzWriteSeeds(const std::string& folder)
{
    const std::string path = folder + "/info0";
    if (FILE* out = fopen(path.c_str(), "wb"))
    {
        fputs("{ \"CFBundleIdentifier\": \"com.example.game\", \"UIStatusBarHidden\": true, "
              "\"MiruxSystemVersion\": \"10.0\", \"UIRequiredDeviceCapabilities\": [ \"arm64\", \"gles3\" ], "
              "\"Mirux_LoadingActivityIndicatorStyle\": 2 }\n", out);
        fclose(out);
    }
}
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    s_BundleInfoFuzzPath = "/tmp/mirux-fuzz-bundleinfo-" + std::to_string(getpid()) + ".json";
    return FuzzInitialize(argc, argv, BundleInfoFuzzWriteSeeds);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* out = fopen(s_BundleInfoFuzzPath.c_str(), "wb");
    if (out == nullptr)
        return 0;
    fwrite(data, 1, size, out);
    fclose(out);
    ShellBundle bundle;
    if (LoadBundleInfo(s_BundleInfoFuzzPath.c_str(), bundle))
        return 0;
    for (const char* key : kBundleInfoFuzzKeys)
    {
        if (bundle.HasInfo(key))
            abort();
    }
    return 0;
}
