// Serialization throughput over 100,000 objects of a class with 20 mixed
// fields (numbers of every width, a name, an array of 8 numbers, an object
// reference): the plain stream read against the type-tree-checked read of
// the same bytes (the stored tree generated from the class, so every field
// is found in stored order), each object read through its own reader over
// its own byte range as a file read does it; and the stream write.
#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/GenerateTypeTree.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Utilities/Format.h"

class SerializeBenchRecord : public EditorExtension
{
    MIRUX_DECLARE_OBJECT_CLASS(SerializeBenchRecord, EditorExtension)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    SerializeBenchRecord(MemLabelIdentifier label, ObjectCreationMode mode) : EditorExtension(label, mode), m_Values(label) {}

    int32_t m_Count = 0;
    int32_t m_Mode = 0;
    int32_t m_Priority = 0;
    int32_t m_Layer = 0;
    float m_Weight = 0.0f;
    float m_Speed = 0.0f;
    float m_Range = 0.0f;
    float m_Angle = 0.0f;
    float m_Volume = 0.0f;
    uint8_t m_Flags = 0;
    bool m_Enabled = false;
    int16_t m_Offset = 0;
    uint16_t m_Tag = 0;
    int64_t m_Seed = 0;
    double m_Time = 0.0;
    double m_Duration = 0.0;
    uint32_t m_Mask = 0;
    core::string m_Name;
    dynamic_array<int32_t> m_Values;
    PPtr<SerializeBenchRecord> m_Link;
};

template<class TransferFunction>
void SerializeBenchRecord::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Count);
    TRANSFER(m_Mode);
    TRANSFER(m_Priority);
    TRANSFER(m_Layer);
    TRANSFER(m_Weight);
    TRANSFER(m_Speed);
    TRANSFER(m_Range);
    TRANSFER(m_Angle);
    TRANSFER(m_Volume);
    TRANSFER(m_Flags);
    TRANSFER(m_Enabled);
    transfer.Align();
    TRANSFER(m_Offset);
    TRANSFER(m_Tag);
    TRANSFER(m_Seed);
    TRANSFER(m_Time);
    TRANSFER(m_Duration);
    TRANSFER(m_Mask);
    TRANSFER(m_Name);
    TRANSFER(m_Values);
    TRANSFER(m_Link);
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(SerializeBenchRecord)

Type SerializeBenchRecord::s_TypeRecord;

void SerializeBenchRecord::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<SerializeBenchRecord>("SerializeBenchRecord", "", 90200, kTypeNoFlags));
}

namespace
{
const size_t kSerializeBenchObjects = 100000;

struct SerializeBenchRange
{
    uint64_t start;
    uint64_t size;
};

// The objects, their bytes one after the other, each one's byte range, and
// the stored tree; made once and kept for the run.
struct SerializeBenchData
{
    std::vector<SerializeBenchRecord*> objects;
    dynamic_array<uint8_t> bytes{ kMemSerialization };
    std::vector<SerializeBenchRange> ranges;
    TypeTree tree{ kMemTypeTree };
};

void SerializeBenchWriteAll(const std::vector<SerializeBenchRecord*>& objects, dynamic_array<uint8_t>& bytes, std::vector<SerializeBenchRange>* ranges)
{
    MemoryCacheWriter memory(bytes);
    StreamWriter writer(kNoTransferInstructionFlags);
    CachedWriter& cache = writer.GetCachedWriter();
    cache.Open(&memory);
    for (SerializeBenchRecord* object : objects)
    {
        // Objects of a file start at multiples of 8.
        while ((cache.GetPosition() & 7) != 0)
            cache.Write8(0);
        const uint64_t start = cache.GetPosition();
        object->VirtualTransfer(writer);
        if (ranges != nullptr)
            ranges->push_back(SerializeBenchRange{ start, cache.GetPosition() - start });
    }
    cache.Finish();
}

SerializeBenchData& SerializeBenchGetData()
{
    static SerializeBenchData* data = []() {
        TypeRegistry& registry = TypeRegistry::Get();
        EditorExtension::RegisterClass(registry);
        SerializeBenchRecord::RegisterClass(registry);
        registry.InitializeAllTypes();

        SerializeBenchData* made = new SerializeBenchData();
        made->objects.reserve(kSerializeBenchObjects);
        for (size_t i = 0; i < kSerializeBenchObjects; ++i)
        {
            SerializeBenchRecord* object = NewObject<SerializeBenchRecord>();
            object->m_Count = int32_t(i);
            object->m_Mode = int32_t(i % 7);
            object->m_Priority = 128;
            object->m_Layer = int32_t(i % 32);
            object->m_Weight = 0.5f * float(i);
            object->m_Speed = 3.0f;
            object->m_Range = 10.0f;
            object->m_Angle = 45.0f;
            object->m_Volume = 0.8f;
            object->m_Flags = uint8_t(i);
            object->m_Enabled = (i & 1) != 0;
            object->m_Offset = -int16_t(i % 100);
            object->m_Tag = uint16_t(i % 5);
            object->m_Seed = int64_t(i) * 2654435761LL;
            object->m_Time = 1.25 * double(i);
            object->m_Duration = 2.0;
            object->m_Mask = 0xFFFFFFFFu;
            object->m_Name = FormatString("Record %d", int(i));
            for (int32_t v = 0; v < 8; ++v)
                object->m_Values.push_back(v * int32_t(i));
            if (!made->objects.empty())
                object->m_Link = made->objects.back();
            made->objects.push_back(object);
        }
        SerializeBenchWriteAll(made->objects, made->bytes, &made->ranges);
        GenerateTypeTree(*made->objects[0], made->tree, 0);
        return made;
    }();
    return *data;
}

void SerializeBenchCountObjects(benchmark::State& state)
{
    state.counters["objects"] = benchmark::Counter(double(state.iterations()) * double(kSerializeBenchObjects), benchmark::Counter::kIsRate);
}

void BM_SerializeStreamRead(benchmark::State& state)
{
    SerializeBenchData& data = SerializeBenchGetData();
    MemoryCacheReader memory(data.bytes);
    for (auto _ : state)
    {
        for (size_t i = 0; i < data.objects.size(); ++i)
        {
            SerializeBenchRecord& object = *data.objects[i];
            StreamReader reader(kNoTransferInstructionFlags, object.GetMemoryLabel());
            reader.GetCachedReader().Open(&memory, data.ranges[i].start, data.ranges[i].size);
            object.VirtualTransfer(reader);
            benchmark::DoNotOptimize(reader.GetCachedReader().Close());
        }
    }
    SerializeBenchCountObjects(state);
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
    SerializeBenchCountObjects(state);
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
    SerializeBenchCountObjects(state);
}
BENCHMARK(BM_SerializeStreamWrite)->Unit(benchmark::kMillisecond);
}
