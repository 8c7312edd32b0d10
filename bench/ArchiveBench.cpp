// Archive reads. Three archives hold the same 256 MiB of compressible
// pseudo-random text (64 files of 4 MiB) stored, LZ4 and LZMA in 128 KiB
// blocks. They are read whole through the archive file system with 1 and 4
// reader threads, beside the same compressed blocks decoded straight from
// memory by LZ4_decompress_safe and the LZMA SDK (MB/s through
// SetBytesProcessed), and random 4 KiB reads report the block cache's hit rate.
// With several threads bytes_per_second is the rate of all of them together.
//
// The archives are written once, on first use, into a temporary folder that
// the engine's shut-down removes. Writing the LZMA archive takes a while.
#include <benchmark/benchmark.h>

#include <lz4.h>
#include <lzma/LzmaDec.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/Compression/LzmaAllocator.h"
#include "Runtime/Misc/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveFileSystem.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageReader.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageWriter.h"
#include "Runtime/VirtualFileSystem/FileAccessor.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

namespace
{
const uint64_t kFileSize = 4 * 1024 * 1024;
const uint32_t kFileCount = 64;
const uint64_t kReadPiece = 1024 * 1024;
const uint64_t kRandomReadSize = 4096;

enum ArchiveBenchKind
{
    kBenchStored,
    kBenchLz4,
    kBenchLzma,
    kBenchKindCount,
};
const char* const kKindLayouts[kBenchKindCount] = { "stored", "lz4", "lzma" };

// One compressed block of an archive file, as it lies in the file.
struct BenchBlock
{
    const uint8_t* compressed;
    uint32_t compressedSize;
    uint32_t uncompressedSize;
};

struct ArchiveBenchData
{
    std::string folder;
    std::string mountPath;
    std::string archivePaths[kBenchKindCount];
    ArchiveFileSystem* archives = nullptr;
    // Made before the handler is mounted, which then claims the archives' folder.
    ArchiveStorageReader* randomReader = nullptr;
    // The whole file of each compressed archive and its blocks inside it.
    std::vector<uint8_t> fileBytes[kBenchKindCount];
    std::vector<BenchBlock> blocks[kBenchKindCount];
};

ArchiveBenchData* s_BenchData = nullptr;

std::string BenchFileName(uint32_t index)
{
    char name[32];
    snprintf(name, sizeof(name), "file%02u", index);
    return name;
}

// Words drawn from a small vocabulary: compresses about as well as text assets do.
std::vector<uint8_t> MakeBenchText(uint64_t size)
{
    static const char* const kWords[] = { "the ", "archive ", "block ", "reads ", "node ", "stream ", "of ", "level ", "asset ", "mesh ",
        "texture ", "shader ", "and ", "a ", "cache ", "window ", "scene ", "object ", "transform ", "is ", "component ", "player ",
        "data ", "file ", "with ", "in ", "to ", "from ", "light ", "sound ", "script ", "value\n" };
    std::vector<uint8_t> text;
    text.reserve(size);
    uint64_t state = 0x9E3779B97F4A7C15ull;
    while (text.size() < size)
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const char* word = kWords[(state >> 33) % (sizeof(kWords) / sizeof(kWords[0]))];
        while (*word != '\0' && text.size() < size)
            text.push_back(uint8_t(*word++));
    }
    return text;
}

bool ReadWholeBenchFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    fseek(file, 0, SEEK_END);
    bytes.resize(size_t(ftell(file)));
    fseek(file, 0, SEEK_SET);
    const bool read = fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    fclose(file);
    return read;
}

// The compressed blocks of an archive, found through the engine's reader.
void CollectBenchBlocks(ArchiveBenchData& data, int kind)
{
    if (!ReadWholeBenchFile(data.archivePaths[kind], data.fileBytes[kind]))
        return;
    ArchiveStorageReader* reader = ArchiveStorageReader::Create();
    if (reader->ReadHeader(FileEntryData(data.archivePaths[kind].c_str())) == kArchiveReadOk)
    {
        uint64_t position = reader->GetDataStreamStart();
        for (const ArchiveStorageBlock& block : reader->GetBlocks())
        {
            if ((block.flags & kArchiveBlockCompressionMask) != 0 && block.compressedSize != block.uncompressedSize)
                data.blocks[kind].push_back({ data.fileBytes[kind].data() + position, block.compressedSize, block.uncompressedSize });
            position += block.compressedSize;
        }
        reader->ReleaseArchiveFile();
    }
    reader->Release();
}

ArchiveBenchData& BuildBenchData()
{
    ArchiveBenchData* data = new ArchiveBenchData();
    char pattern[] = "/tmp/mirux-archive-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
    {
        fprintf(stderr, "archive bench: cannot make a temporary folder\n");
        abort();
    }
    data->folder = pattern;
    data->mountPath = data->folder + "/Data";

    const std::vector<uint8_t> text = MakeBenchText(kFileSize * kFileCount);
    data->archives = MIRUX_NEW(ArchiveFileSystem, kMemFile)(data->mountPath.c_str());
    for (int kind = 0; kind < kBenchKindCount; kind++)
    {
        ArchiveWriterOptions options;
        GetArchiveWriterLayout(kKindLayouts[kind], options);
        {
            ArchiveStorageWriter writer(options);
            for (uint32_t i = 0; i < kFileCount; i++)
                writer.AddFile(BenchFileName(i).c_str(), text.data() + i * kFileSize, kFileSize);
            data->archivePaths[kind] = data->folder + "/" + kKindLayouts[kind] + ".mirux3d";
            if (!writer.WriteToPath(data->archivePaths[kind].c_str()))
            {
                fprintf(stderr, "archive bench: writing %s failed\n", data->archivePaths[kind].c_str());
                abort();
            }
        }
        const std::string prefix = std::string(kKindLayouts[kind]) + "/";
        if (!data->archives->MountArchive(data->archivePaths[kind].c_str(), prefix.c_str()))
        {
            fprintf(stderr, "archive bench: mounting %s failed\n", data->archivePaths[kind].c_str());
            abort();
        }
        if (kind != kBenchStored)
            CollectBenchBlocks(*data, kind);
    }
    data->randomReader = ArchiveStorageReader::Create();
    if (data->randomReader->ReadHeader(FileEntryData(data->archivePaths[kBenchLz4].c_str()), 0, false) != kArchiveReadOk)
    {
        fprintf(stderr, "archive bench: reading %s failed\n", data->archivePaths[kBenchLz4].c_str());
        abort();
    }
    GetFileSystem()->Mount(data->archives);
    s_BenchData = data;
    return *data;
}

void CleanupBenchData(void*)
{
    ArchiveBenchData* data = s_BenchData;
    if (data == nullptr)
        return;
    s_BenchData = nullptr;
    GetFileSystem()->Unmount(data->archives);
    MIRUX_DELETE(data->archives, kMemFile);
    data->randomReader->Release();
    for (const std::string& path : data->archivePaths)
        unlink(path.c_str());
    rmdir(data->folder.c_str());
    delete data;
}

RegisterRuntimeInitializeAndCleanup s_ArchiveBenchCleanup(nullptr, CleanupBenchData, 0);

// The set-up is shared: the first thread of the first benchmark builds it.
ArchiveBenchData& BenchData()
{
    static ArchiveBenchData& data = BuildBenchData();
    return data;
}

void BM_ArchiveRead(benchmark::State& state)
{
    ArchiveBenchData& data = BenchData();
    const int kind = int(state.range(0));
    std::vector<uint8_t> buffer(kReadPiece);
    uint64_t bytes = 0;
    for (auto _ : state)
    {
        for (uint32_t i = uint32_t(state.thread_index()); i < kFileCount; i += uint32_t(state.threads()))
        {
            const std::string path = data.mountPath + "/" + kKindLayouts[kind] + "/" + BenchFileName(i);
            FileAccessor file;
            if (!file.OpenPath(path.c_str(), kFilePermissionRead))
            {
                state.SkipWithError("opening an archive file failed");
                return;
            }
            uint64_t read = 0;
            while (file.Read(buffer.size(), buffer.data(), read) && read > 0)
                bytes += read;
        }
    }
    state.SetBytesProcessed(int64_t(bytes));
    state.SetLabel(kKindLayouts[kind]);
}

void BM_RawLz4Decode(benchmark::State& state)
{
    ArchiveBenchData& data = BenchData();
    const std::vector<BenchBlock>& blocks = data.blocks[kBenchLz4];
    std::vector<char> out(256 * 1024);
    uint64_t bytes = 0;
    for (auto _ : state)
    {
        for (size_t i = size_t(state.thread_index()); i < blocks.size(); i += size_t(state.threads()))
        {
            const BenchBlock& block = blocks[i];
            const int decoded = LZ4_decompress_safe(reinterpret_cast<const char*>(block.compressed), out.data(), int(block.compressedSize), int(out.size()));
            if (decoded != int(block.uncompressedSize))
            {
                state.SkipWithError("LZ4 decoding failed");
                return;
            }
            bytes += uint64_t(decoded);
        }
    }
    state.SetBytesProcessed(int64_t(bytes));
}

void BM_RawLzmaDecode(benchmark::State& state)
{
    ArchiveBenchData& data = BenchData();
    const std::vector<BenchBlock>& blocks = data.blocks[kBenchLzma];
    std::vector<Byte> out(256 * 1024);
    uint64_t bytes = 0;
    for (auto _ : state)
    {
        for (size_t i = size_t(state.thread_index()); i < blocks.size(); i += size_t(state.threads()))
        {
            const BenchBlock& block = blocks[i];
            // The block is the 5 property bytes followed by the stream.
            SizeT outSize = block.uncompressedSize;
            SizeT inSize = block.compressedSize - LZMA_PROPS_SIZE;
            ELzmaStatus status;
            const SRes result = LzmaDecode(out.data(), &outSize, block.compressed + LZMA_PROPS_SIZE, &inSize, block.compressed, LZMA_PROPS_SIZE,
                LZMA_FINISH_ANY, &status, GetLzmaAllocator());
            if (result != SZ_OK || outSize != block.uncompressedSize)
            {
                state.SkipWithError("LZMA decoding failed");
                return;
            }
            bytes += outSize;
        }
    }
    state.SetBytesProcessed(int64_t(bytes));
}

// Random 4 KiB reads within the first `span` bytes of the LZ4 archive's
// stream. A read touches one block, or two across a block edge; the hit rate
// is the share of block touches served by the cache without a decode.
void BM_ArchiveRandomReadCacheHits(benchmark::State& state)
{
    ArchiveBenchData& data = BenchData();
    const uint64_t span = uint64_t(state.range(0));
    ArchiveStorageReader* reader = data.randomReader;
    const uint64_t blockSize = reader->GetBlocks()[0].uncompressedSize;
    const uint32_t decodesBefore = reader->GetBlockCache().GetDecodeCount();
    std::vector<uint8_t> buffer(kRandomReadSize);
    uint64_t random = 12345;
    uint64_t touches = 0;
    uint64_t bytes = 0;
    for (auto _ : state)
    {
        random = random * 6364136223846793005ull + 1442695040888963407ull;
        const uint64_t offset = (random >> 16) % (span - kRandomReadSize);
        uint64_t read = 0;
        reader->Read(offset, kRandomReadSize, buffer.data(), read);
        bytes += read;
        touches += (offset + kRandomReadSize - 1) / blockSize - offset / blockSize + 1;
    }
    const uint32_t decodes = reader->GetBlockCache().GetDecodeCount() - decodesBefore;
    state.SetBytesProcessed(int64_t(bytes));
    state.counters["hit_rate"] = touches != 0 ? 1.0 - double(decodes) / double(touches) : 0.0;
    state.counters["decodes"] = double(decodes);
}
}

BENCHMARK(BM_ArchiveRead)->ArgName("kind")->DenseRange(kBenchStored, kBenchLzma)->Threads(1)->Threads(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawLz4Decode)->Threads(1)->Threads(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawLzmaDecode)->Threads(1)->Threads(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveRandomReadCacheHits)->ArgName("span")->Arg(1 << 20)->Arg(4 << 20)->Arg(256 << 20);
