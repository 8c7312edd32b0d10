// The native record of the serialization benchmarks: an object class with
// 20 mixed fields (numbers of every width, a name, an array of 8 numbers, an
// object reference), a set of them written one after the other as a file
// holds them, and the plain stream read over them. SerializeBench measures
// the engine's passes on it; the script field benchmark runs its plain read
// as its anchor.
//
// Threading: main thread.
//
//   SerializeBenchRecord::RegisterClass(TypeRegistry::Get());   // before InitializeAllTypes
//   static SerializeBenchData* data = SerializeBenchMakeData(100000);
//   for (auto _ : state) SerializeBenchPlainRead(*data);
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialize/TypeTree.h"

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

// Each object starting at a multiple of 8, as in a file; `ranges` gets each
// object's byte range when given.
void SerializeBenchWriteAll(const std::vector<SerializeBenchRecord*>& objects, dynamic_array<uint8_t>& bytes, std::vector<SerializeBenchRange>* ranges);
// `count` records with varied values, each linked to the one before; the
// class must be registered and the types initialised.
SerializeBenchData* SerializeBenchMakeData(size_t count);
// One plain stream read of every object, each through its own reader over
// its own byte range as a file read does it.
void SerializeBenchPlainRead(SerializeBenchData& data);
// The benchmark's "objects" counter: objects per second.
void SerializeBenchCountObjects(benchmark::State& state, size_t objectsPerIteration);
