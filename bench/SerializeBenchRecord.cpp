/*
 * Builds and serializes the benchmark records. SerializeBenchMakeData creates records with varied
 * values, each linked to the one before, writes them all through SerializeBenchWriteAll into one
 * byte buffer while recording each object's byte range, and generates the type tree from the first
 * record. The plain read here and the checked read in SerializeBench then open a reader over each
 * recorded range, so Transfer's field order is the byte layout both sides rely on. The class must
 * be registered and the types initialised before any record is made.
 */
#include "SerializeBenchRecord.h"

#include "Runtime/Serialize/GenerateTypeTree.h"
#include "Runtime/Serialize/MemoryCacheReader.h"
#include "Runtime/Serialize/MemoryCacheWriter.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Utilities/Format.h"

// Writing and both reads walk this same order; moving a field changes the bytes and the generated
// tree together.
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
    // Padding after the two one-byte fields, placed at the same point in writing and reading so
    // both find m_Offset at the same position.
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

// Registers the base class first, then this type under its id; both must come before
// InitializeAllTypes.
void SerializeBenchRecord::RegisterClass(TypeRegistry& registry)
{
    EditorExtension::RegisterClass(registry);
    registry.RegisterType(MakeTypeDescriptor<SerializeBenchRecord>("SerializeBenchRecord", "", 90200, kTypeNoFlags));
}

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
        // Taken after the padding, so a range covers only the object's own bytes; an object ending
        // at 205 gets three zero bytes and the next starts at 208.
        const uint64_t start = cache.GetPosition();
        object->VirtualTransfer(writer);
        if (ranges != nullptr)
            ranges->push_back(SerializeBenchRange{ start, cache.GetPosition() - start });
    }
    cache.Finish();
}

SerializeBenchData* SerializeBenchMakeData(size_t count)
{
    SerializeBenchData* made = new SerializeBenchData();
    made->objects.reserve(count);
    for (size_t i = 0; i < count; ++i)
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
        // For i = 250 this is -50; m_Values for i = 3 holds 0, 3, 6 up to 21.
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
    // All records share one class, so the tree generated from the first fits every range.
    GenerateTypeTree(*made->objects[0], made->tree, 0);
    return made;
}

void SerializeBenchPlainRead(SerializeBenchData& data)
{
    MemoryCacheReader memory(data.bytes);
    for (size_t i = 0; i < data.objects.size(); ++i)
    {
        SerializeBenchRecord& object = *data.objects[i];
        StreamReader reader(kNoTransferInstructionFlags, object.GetMemoryLabel());
        reader.GetCachedReader().Open(&memory, data.ranges[i].start, data.ranges[i].size);
        object.VirtualTransfer(reader);
        benchmark::DoNotOptimize(reader.GetCachedReader().Close());
    }
}

// kIsRate divides the total by elapsed seconds: 10 iterations of 100,000 objects in 2 s report
// 500,000 objects per second.
void SerializeBenchCountObjects(benchmark::State& state, size_t objectsPerIteration)
{
    state.counters["objects"] = benchmark::Counter(double(state.iterations()) * double(objectsPerIteration), benchmark::Counter::kIsRate);
}
