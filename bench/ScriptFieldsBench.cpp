// Script fields read and written through their command lists: 10,000 script
// instances of a class with twenty fields (numbers, vectors, strings, an
// array and a List), the lists cached in the class's script cache as a
// component's are. The anchor is SerializeBench's native plain read of
// records with a similar field mix (mirux-bench-Serialize, run beside it).
#include <vector>

#include "Runtime/BaseClasses/ScriptingGCHandle.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/Serialization/SerializationCommandRunner.h"
#include "Runtime/Mono/Serialization/TransferScriptingObject.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/StreamReader.h"
#include "Runtime/Serialize/StreamWriter.h"
#include "ScriptBenchSupport.h"

namespace
{
const int kObjectCount = 10000;

struct FieldsBench
{
    ScriptingClass* klass = nullptr;
    MonoScriptCache* cache = nullptr;
    std::vector<ScriptingObject*> objects;
    // Strong handles keep the instances, which no field holds, alive.
    std::vector<ScriptingGCHandle> holders;
    dynamic_array<uint8_t> bytes{ kMemSerialization };
    std::vector<uint64_t> starts;
};

void WriteAll(FieldsBench& bench, dynamic_array<uint8_t>& bytes, std::vector<uint64_t>* starts)
{
    MemoryCacheWriter memory(bytes);
    StreamWriter writer(kNoTransferInstructionFlags);
    writer.GetCachedWriter().Open(&memory);
    for (ScriptingObject* object : bench.objects)
    {
        if (starts != nullptr)
            starts->push_back(writer.GetCachedWriter().GetPosition());
        TransferScriptingObjectWrite(writer, object, bench.klass, bench.cache);
    }
    writer.GetCachedWriter().Finish();
}

FieldsBench& Bench()
{
    static FieldsBench bench;
    static bool started = false;
    if (started)
        return bench;
    started = true;
    StartScriptComponentsForBench();
    bench.klass = BenchCheckClass("BenchFields");
    bench.cache = MonoScriptCache::Build(bench.klass, nullptr, 0);
    for (int i = 0; i < kObjectCount; ++i)
    {
        ScriptingObject* object = NewConstructedScriptingObject(bench.klass);
        bench.holders.emplace_back();
        bench.holders.back().AcquireStrong(object);
        bench.objects.push_back(object);
    }
    WriteAll(bench, bench.bytes, &bench.starts);
    bench.starts.push_back(bench.bytes.size());
    return bench;
}

void CountObjects(benchmark::State& state)
{
    state.counters["objects"] = benchmark::Counter(double(state.iterations()) * double(kObjectCount), benchmark::Counter::kIsRate);
}

void BM_ScriptFieldsStreamRead(benchmark::State& state)
{
    FieldsBench& bench = Bench();
    MemoryCacheReader memory(bench.bytes);
    for (auto _ : state)
    {
        for (int i = 0; i < kObjectCount; ++i)
        {
            StreamReader reader(kNoTransferInstructionFlags, kMemTempAlloc);
            reader.GetCachedReader().Open(&memory, bench.starts[i], bench.starts[i + 1] - bench.starts[i]);
            TransferScriptingObjectRead(reader, bench.objects[i], bench.klass, bench.cache);
            benchmark::DoNotOptimize(reader.GetCachedReader().Close());
        }
    }
    CountObjects(state);
}
BENCHMARK(BM_ScriptFieldsStreamRead)->Unit(benchmark::kMillisecond);

void BM_ScriptFieldsStreamWrite(benchmark::State& state)
{
    FieldsBench& bench = Bench();
    dynamic_array<uint8_t> bytes(kMemSerialization);
    for (auto _ : state)
    {
        bytes.clear();
        WriteAll(bench, bytes, nullptr);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bench.bytes.size()));
    CountObjects(state);
}
BENCHMARK(BM_ScriptFieldsStreamWrite)->Unit(benchmark::kMillisecond);
}
