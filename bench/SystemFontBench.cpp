// System font lookups per second for an installed and a missing family,
// beside fontconfig's own best match of the same request (the anchor: what
// the lookup adds is the family check over the family's faces); and video
// buffer take/return pairs beside malloc/free of the same 128 KiB.
#include <benchmark/benchmark.h>

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <cstring>

#include "Platform/Fonts/SystemFont.h"
#include "Runtime/Video/VideoBufferPool.h"

namespace
{
void LookUp(benchmark::State& state, const char* family)
{
    const core::string name(family);
    for (auto _ : state)
    {
        SystemFont font = FindSystemFont(name, true, false);
        benchmark::DoNotOptimize(font.filePath.c_str());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_FindSystemFontPresent(benchmark::State& state)
{
    LookUp(state, "Liberation Sans");
}

void BM_FindSystemFontAbsent(benchmark::State& state)
{
    LookUp(state, "No Such Family");
}

void BM_FontconfigMatchAnchor(benchmark::State& state)
{
    for (auto _ : state)
    {
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("Liberation Sans"));
        FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_BOLD);
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        FcChar8* file = nullptr;
        if (match != nullptr)
            FcPatternGetString(match, FC_FILE, 0, &file);
        benchmark::DoNotOptimize(file);
        if (match != nullptr)
            FcPatternDestroy(match);
        FcPatternDestroy(pattern);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_VideoBufferTakeReturn(benchmark::State& state)
{
    ReturnVideoBuffer(TakeVideoBuffer());
    for (auto _ : state)
    {
        void* buffer = TakeVideoBuffer();
        benchmark::DoNotOptimize(buffer);
        ReturnVideoBuffer(buffer);
    }
}

void BM_Malloc128KiBAnchor(benchmark::State& state)
{
    for (auto _ : state)
    {
        void* buffer = malloc(VideoBufferPool::kBufferSize);
        benchmark::DoNotOptimize(buffer);
        free(buffer);
    }
}
}

BENCHMARK(BM_FindSystemFontPresent);
BENCHMARK(BM_FindSystemFontAbsent);
BENCHMARK(BM_FontconfigMatchAnchor);
BENCHMARK(BM_VideoBufferTakeReturn);
BENCHMARK(BM_Malloc128KiBAnchor);
