// The shader registries and sheets on their hot paths, each beside its bare
// anchor: a property-name lookup of a known name in a loaded table beside a
// bare std::map find over the same names, the hash of a 40-property sheet
// beside raw XXH32 over its three arrays, and a variant-cache hit beside a
// bare hash-map lookup of a 32-byte key.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>
#include <xxhash.h>

#include <unordered_map>

#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/SerializedProgram.h"
#include "Runtime/Shaders/ShaderKeywordMap.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// Size of the name table; both name benchmarks cycle through all 2000 entries.
const int kRegistryBenchNames = 2000;

// The multiply-and-modulo scatters the suffixes out of sorted order; i = 1 gives
// _BenchProperty7919 and i = 13 gives 102,947 mod 100,003 = 2944.
std::string RegistryBenchName(int i)
{
    return "_BenchProperty" + std::to_string(i * 7919 % 100003);
}

// The table loaded as a game's shaders would leave it.
const std::vector<std::string>& RegistryBenchNames()
{
    // Built once; each name goes through PropertyNameToId here, so every timed lookup is of a name
    // already in the table, and the strings live for the run, which the map's pointer keys rely
    // on.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (int i = 0; i < kRegistryBenchNames; ++i)
        {
            list.push_back(RegistryBenchName(i));
            PropertyNameToId(list.back().c_str());
        }
        return list;
    }();
    return names;
}

void BM_FastPropertyNameInitKnown(benchmark::State& state)
{
    const std::vector<std::string>& names = RegistryBenchNames();
    size_t i = 0;
    for (auto _ : state)
    {
        FastPropertyName name;
        name.Init(names[i].c_str());
        benchmark::DoNotOptimize(name.index);
        // Walking the names in turn keeps each lookup from repeating the last, as in the map
        // benchmark.
        i = (i + 1) % names.size();
    }
}
BENCHMARK(BM_FastPropertyNameInitKnown);

void BM_StdMapFindKnown(benchmark::State& state)
{
    const std::vector<std::string>& names = RegistryBenchNames();
    // Compares keys by their text, as the property table does, rather than by pointer address.
    struct Less
    {
        bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
    };
    std::map<const char*, int, Less> map;
    for (size_t n = 0; n < names.size(); ++n)
        map.emplace(names[n].c_str(), int(n));
    size_t i = 0;
    for (auto _ : state)
    {
        auto found = map.find(names[i].c_str());
        benchmark::DoNotOptimize(found->second);
        i = (i + 1) % names.size();
    }
}
BENCHMARK(BM_StdMapFindKnown);

// Floats, vectors, matrices and textures as a lit material's sheet holds them.
void RegistryBenchFillSheet(ShaderPropertySheet& sheet)
{
    // Identity values, used whole for the matrices and also passed as the vector values.
    const float v[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
    for (int i = 0; i < 16; ++i)
        sheet.SetFloat(FastPropertyName(PropertyNameToId(("_BenchFloat" + std::to_string(i)).c_str())), 0, float(i));
    for (int i = 0; i < 16; ++i)
        sheet.SetVector(FastPropertyName(PropertyNameToId(("_BenchVector" + std::to_string(i)).c_str())), v, 0);
    for (int i = 0; i < 4; ++i)
        sheet.SetMatrix(FastPropertyName(PropertyNameToId(("_BenchMatrix" + std::to_string(i)).c_str())), v, 0);
    // 16 floats, 16 vectors, 4 matrices and 4 textures make the 40 properties the hash benchmarks
    // are named for.
    for (int i = 0; i < 4; ++i)
        sheet.SetTextureById(FastPropertyName(PropertyNameToId(("_BenchTexture" + std::to_string(i)).c_str())), uint32_t(i + 1), 2, 0);
}

int64_t RegistryBenchSheetBytes(const ShaderPropertySheet& sheet)
{
    // A 4-byte name index and a 4-byte descriptor per property, as the raw test hashes them, plus
    // the value bytes; 40 properties give 320 bytes plus GetValueSize().
    return int64_t(8 * sheet.GetPropertyCount()) + int64_t(sheet.GetValueSize());
}

void BM_SheetComputeHash40(benchmark::State& state)
{
    ShaderPropertySheet sheet;
    RegistryBenchFillSheet(sheet);
    for (auto _ : state)
    {
        // Recomputed every iteration, then read back so the work cannot be dropped.
        sheet.ComputeHash();
        benchmark::DoNotOptimize(sheet.GetHash());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * RegistryBenchSheetBytes(sheet));
}
BENCHMARK(BM_SheetComputeHash40);

void BM_RawXXH32OfSheetArrays40(benchmark::State& state)
{
    ShaderPropertySheet sheet;
    RegistryBenchFillSheet(sheet);
    const size_t count = size_t(sheet.GetPropertyCount());
    std::vector<int32_t> names(count);
    std::vector<uint32_t> descriptors(count);
    for (size_t i = 0; i < count; ++i)
    {
        names[i] = sheet.GetName(int(i)).index;
        descriptors[i] = sheet.GetDescriptor(int(i));
    }
    // Copied into plain vectors so the raw anchor hashes contiguous arrays without going through
    // the sheet.
    std::vector<uint8_t> values(sheet.GetValueData(), sheet.GetValueData() + sheet.GetValueSize());
    for (auto _ : state)
    {
        // Chained seeds: the names' hash seeds the descriptors' hash, which seeds the values'
        // hash, so the result depends on all three arrays.
        const uint32_t h1 = XXH32(names.data(), 4 * count, 0x8F37154Bu);
        const uint32_t h2 = XXH32(descriptors.data(), 4 * count, h1);
        benchmark::DoNotOptimize(XXH32(values.data(), values.size(), h2));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * RegistryBenchSheetBytes(sheet));
}
BENCHMARK(BM_RawXXH32OfSheetArrays40);

const char* const kRegistryBenchKeywordSets[] = { "", "FOG_LINEAR", "FOG_LINEAR _EMISSION", "DIRECTIONAL SHADOWS_SCREEN", "POINT", "SPOT SHADOWS_DEPTH" };

void BM_FindSubProgramCacheHit(benchmark::State& state)
{
    // No device: variants without GPU programs, chosen and cached as on one.
    SerializedProgram program;
    // One sub-program per keyword set, each given that set's keyword mask.
    for (const char* keywords : kRegistryBenchKeywordSets)
    {
        SerializedSubProgram& sub = program.m_SubPrograms.emplace_back();
        sub.m_GpuProgramType = 4;
        KeywordStringToMask(keywords, sub.m_KeywordMask);
    }
    dynamic_array<int32_t> names(kMemShader);
    ShaderProgram* stage = ShaderProgram::CreateForStage(program, 1, 1, &names, nullptr);
    std::vector<ShaderKeywordMask> asked;
    // Each set is asked once before timing, so every timed FindSubProgram is a cache hit.
    for (const char* keywords : kRegistryBenchKeywordSets)
    {
        asked.emplace_back();
        KeywordStringToMask(keywords, asked.back());
        int status = 0;
        stage->FindSubProgram(asked.back(), nullptr, status);
    }
    size_t i = 0;
    for (auto _ : state)
    {
        int status = 0;
        benchmark::DoNotOptimize(stage->FindSubProgram(asked[i], nullptr, status));
        i = (i + 1) % asked.size();
    }
    stage->Release();
}
BENCHMARK(BM_FindSubProgramCacheHit);

void BM_BareHashLookupOf32ByteKey(benchmark::State& state)
{
    struct KeyHash
    {
        size_t operator()(const ShaderKeywordMask& mask) const { return HashShaderKeywordMask(mask); }
    };
    std::unordered_map<ShaderKeywordMask, void*, KeyHash> map;
    std::vector<ShaderKeywordMask> asked;
    for (const char* keywords : kRegistryBenchKeywordSets)
    {
        asked.emplace_back();
        KeywordStringToMask(keywords, asked.back());
        // The value only needs to be a non-null pointer; the map's own address serves.
        map.emplace(asked.back(), &map);
    }
    size_t i = 0;
    for (auto _ : state)
    {
        // Every asked key was inserted, so find never returns end here.
        benchmark::DoNotOptimize(map.find(asked[i])->second);
        i = (i + 1) % asked.size();
    }
}
BENCHMARK(BM_BareHashLookupOf32ByteKey);
}
