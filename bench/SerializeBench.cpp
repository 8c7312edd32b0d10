// Serialization throughput over 100,000 objects of a class with 20 mixed
// fields (numbers of every width, a name, an array of 8 numbers, an object
// reference): the plain stream read against the type-tree-checked read of
// the same bytes (the stored tree generated from the class, so every field
// is found in stored order), each object read through its own reader over
// its own byte range as a file read does it; and the stream write.
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/SafeTypeTreeReader.h"
#include "SerializeBenchRecord.h"

namespace
{
const size_t kSerializeBenchObjects = 100000;

SerializeBenchData& SerializeBenchGetData()
{
    static SerializeBenchData* data = []() {
        TypeRegistry& registry = TypeRegistry::Get();
        SerializeBenchRecord::RegisterClass(registry);
        registry.InitializeAllTypes();
        return SerializeBenchMakeData(kSerializeBenchObjects);
    }();
    return *data;
}

void CountObjects(benchmark::State& state)
{
    SerializeBenchCountObjects(state, kSerializeBenchObjects);
}

void BM_SerializeStreamRead(benchmark::State& state)
{
    SerializeBenchData& data = SerializeBenchGetData();
    for (auto _ : state)
        SerializeBenchPlainRead(data);
    CountObjects(state);
}
BENCHMARK(BM_SerializeStreamRead)->Unit(benchmark::kMillisecond);

void BM_SerializeCheckedRead(benchmark::State& state)
{
    SerializeBenchData& data = SerializeBenchGetData();
    MemoryCacheReader memory(data.bytes);
    SafeTypeTreeReader reader;
    for (auto _ : state)
    {
        for (size_t i = 0; i < data.objects.size(); ++i)
        {
            SerializeBenchRecord& object = *data.objects[i];
            reader.BeginReadObject(kNoTransferInstructionFlags, object.GetMemoryLabel(), data.tree.Root(), &memory, data.ranges[i].start, data.ranges[i].size);
            object.VirtualTransfer(reader);
            reader.EndReadObject();
        }
    }
    CountObjects(state);
}
BENCHMARK(BM_SerializeCheckedRead)->Unit(benchmark::kMillisecond);

void BM_SerializeStreamWrite(benchmark::State& state)
{
    SerializeBenchData& data = SerializeBenchGetData();
    dynamic_array<uint8_t> bytes(kMemSerialization);
    for (auto _ : state)
    {
        bytes.clear();
        SerializeBenchWriteAll(data.objects, bytes, nullptr);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.bytes.size()));
    CountObjects(state);
}
BENCHMARK(BM_SerializeStreamWrite)->Unit(benchmark::kMillisecond);
}
