// Loading one serialized file of 100,000 objects through the persistent
// manager: a named asset with a few numbers and a reference to the next
// asset, so every read also resolves a reference. Each iteration starts a
// fresh manager and loads the whole file, read and integrated (entered into
// the identifier map and woken); the objects are destroyed outside the timing.
//   - assets: identifiers from the remapper, objects persistent;
//   - scene: preallocated identifiers by arithmetic, objects not persistent.
// Counters: objects per second, and the memory manager's bytes: "peak_MB" is
// the allocators' peak above what was allocated before the load (their peak
// is kept for the process's life, so the benchmarks run from the lightest
// load to the heaviest), "retained_MB" what the loaded objects and the
// manager's tables keep afterwards.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <vector>

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Serialize/ObjectMemoryCopy.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/SerializedFileWriter.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/VirtualFileSystem/AsyncReadManager.h"
#include "Runtime/VirtualFileSystem/FileUtilities.h"

class PersistentBenchAsset : public NamedObject
{
    MIRUX_DECLARE_OBJECT_CLASS(PersistentBenchAsset, NamedObject)
    MIRUX_DECLARE_OBJECT_SERIALIZE()
public:
    PersistentBenchAsset(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    int32_t m_Count = 0;
    float m_Weight = 0.0f;
    int64_t m_Seed = 0;
    PPtr<PersistentBenchAsset> m_Next;
};

template<class TransferFunction>
void PersistentBenchAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Count);
    TRANSFER(m_Weight);
    TRANSFER(m_Seed);
    TRANSFER(m_Next);
}

MIRUX_IMPLEMENT_OBJECT_SERIALIZE(PersistentBenchAsset)

Type PersistentBenchAsset::s_TypeRecord;

void PersistentBenchAsset::RegisterClass(TypeRegistry& registry)
{
    registry.RegisterType(MakeTypeDescriptor<PersistentBenchAsset>("PersistentBenchAsset", "", 95501, kTypeNoFlags));
}

namespace
{
const int kPersistentBenchObjects = 100000;

// Writes a reference to an instance identifier n (n < 0) as the local identifier -n.
class PersistentBenchWritingManager : public PersistentManager
{
public:
    PersistentBenchWritingManager() : PersistentManager(kMemManager) {}
    int32_t InsertFileIdentifier(const SerializedFileExternalReference&, bool) override { return -1; }
    int32_t InsertPathName(const core::string&, bool) override { return -1; }
    core::string PathIDToPathName(int32_t) override { return core::string(); }
    SerializedFileExternalReference PathIDToFileIdentifier(int32_t) override { return SerializedFileExternalReference(); }
    FileReference InstanceIDToFileReference(int32_t instanceID) override
    {
        FileReference reference;
        reference.pathID = -int64_t(instanceID);
        return reference;
    }
};

size_t PersistentBenchAllocated(bool peak)
{
    MemoryManager& memory = GetMemoryManager();
    size_t total = 0;
    for (int i = 0; i < memory.GetAllocatorCount(); ++i)
    {
        const BaseAllocator* allocator = memory.GetAllocatorAt(i);
        total += peak ? allocator->GetPeakAllocatedMemorySize() : allocator->GetAllocatedMemorySize();
    }
    return total;
}

// Removes the file and its folder when the process ends.
struct PersistentBenchFolder
{
    core::string folder;
    core::string path;
    ~PersistentBenchFolder()
    {
        if (!path.empty())
            unlink(path.c_str());
        if (!folder.empty())
            rmdir(folder.c_str());
    }
};

// The file, written once per process.
const core::string& PersistentBenchFile()
{
    static PersistentBenchFolder written;
    const core::string& path = written.path;
    if (!path.empty())
        return path;
    TypeRegistry& registry = TypeRegistry::Get();
    EditorExtension::RegisterClass(registry);
    NamedObject::RegisterClass(registry);
    PersistentBenchAsset::RegisterClass(registry);
    registry.InitializeAllTypes();
    if (GetAsyncReadManagerPtr() == nullptr)
        CreateAsyncReadManager();

    SerializedFileMetadata metadata;
    metadata.engineVersion = kSerializedFileEngineVersion;
    metadata.hasTypeTrees = false;
    SerializedFileTypeEntry type;
    type.classID = 95501;
    metadata.types.push_back(type);

    PersistentBenchWritingManager writer;
    SetPersistentManager(&writer);
    PersistentBenchAsset* asset = NewObject<PersistentBenchAsset>();
    dynamic_array<uint8_t> data(kMemSerialization);
    dynamic_array<uint8_t> bytes(kMemSerialization);
    for (int local = 1; local <= kPersistentBenchObjects; ++local)
    {
        asset->SetName("BenchAsset");
        asset->m_Count = local;
        asset->m_Weight = float(local) * 0.5f;
        asset->m_Seed = int64_t(local) * 7919;
        asset->m_Next = PPtr<PersistentBenchAsset>::FromInstanceID(-(local % kPersistentBenchObjects + 1));
        WriteObjectToMemory(*asset, bytes, kReadWriteFromSerializedFile);
        SerializedFileObjectEntry entry;
        entry.localIdentifier = local;
        entry.byteStart = uint32_t(data.size());
        entry.byteSize = uint32_t(bytes.size());
        entry.typeID = 0;
        metadata.objects.push_back(entry);
        data.insert(data.end(), bytes.begin(), bytes.end());
        while (data.size() % 8 != 0)
            data.push_back(0);
    }
    DestroySingleObject(asset);
    SetPersistentManager(nullptr);

    dynamic_array<uint8_t> file(kMemSerialization);
    char pattern[] = "/tmp/mirux-persistent-bench-XXXXXX";
    if (!WriteSerializedFile(metadata, 17, data.data(), data.size(), file) || mkdtemp(pattern) == nullptr)
        return path;
    written.folder = pattern;
    const core::string target = written.folder + "/objects.assets";
    if (WriteBytesToFile(file.data(), file.size(), target))
        written.path = target;
    return path;
}

void PersistentBenchLoad(benchmark::State& state, bool preallocate)
{
    const core::string& path = PersistentBenchFile();
    if (path.empty())
    {
        state.SkipWithError("the benchmark file could not be written");
        return;
    }
    size_t peak = 0;
    size_t retained = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        InitPersistentManager();
        const size_t before = PersistentBenchAllocated(false);
        dynamic_array<int32_t> instanceIDs(kMemTempAlloc);
        state.ResumeTiming();

        PersistentManager& manager = GetPersistentManager();
        manager.Lock();
        LoadProgress progress;
        manager.LoadFileCompletely(path, nullptr, instanceIDs, -1, preallocate, progress);
        manager.IntegrateAll();
        manager.Unlock();

        state.PauseTiming();
        peak = PersistentBenchAllocated(true) - before;
        retained = PersistentBenchAllocated(false) - before;
        for (int32_t instanceID : instanceIDs)
            DestroySingleObject(Object::IDToPointer(instanceID));
        CleanupPersistentManager();
        state.ResumeTiming();
    }
    state.counters["objects"] = benchmark::Counter(double(state.iterations()) * kPersistentBenchObjects, benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = double(peak) / (1024.0 * 1024.0);
    state.counters["retained_MB"] = double(retained) / (1024.0 * 1024.0);
}

void BM_PersistentManagerLoadAssets(benchmark::State& state)
{
    PersistentBenchLoad(state, false);
}

void BM_PersistentManagerLoadScene(benchmark::State& state)
{
    PersistentBenchLoad(state, true);
}
}

// Lightest first: the allocators' peak is kept for the process's life.
BENCHMARK(BM_PersistentManagerLoadScene)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PersistentManagerLoadAssets)->Unit(benchmark::kMillisecond);
