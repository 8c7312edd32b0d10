// fuzz-archive: arbitrary bytes as an archive file. Each input goes through
// the header, block table and node directory reads of every layout, then a
// reader kept open reads the start of the data stream (which completes a
// legacy streamed directory) and the bytes of every node through the block
// cache and its decoders.
//
// Without a corpus folder on the command line the run starts from seeds that
// the engine's own archive writer makes, one per layout, in "<executable>-corpus".
// Allocation caps apply unless given: -rss_limit_mb=2048 -malloc_limit_mb=1024.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageReader.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageWriter.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem/MemoryFile.h"
#include "fuzz/FuzzSupport.h"

namespace
{
// Bounds the work per input so that slow inputs are real findings.
const uint64_t kFuzzStreamPrefix = 256 * 1024;
const uint64_t kFuzzNodeBytes = 64 * 1024;
const uint64_t kFuzzTotalBytes = 1024 * 1024;
const uint64_t kFuzzPieceSize = 4096;

void FuzzArchiveWriteSeeds(const std::string& folder)
{
    std::vector<uint8_t> text(40 * 1024);
    for (size_t i = 0; i < text.size(); i++)
        text[i] = uint8_t("archive block node "[i % 19] + (i % 1009 == 0 ? 1 : 0));
    for (const char* const* layout = GetArchiveWriterLayoutNames(); *layout != nullptr; layout++)
    {
        ArchiveWriterOptions options;
        GetArchiveWriterLayout(*layout, options);
        // Small blocks keep the seeds small while still spanning several blocks.
        if (options.signature == kArchiveWriterCurrent || options.signature == kArchiveWriterIndexed || options.signature == kArchiveWriterWebCurrent)
            options.blockSize = 16 * 1024;
        ArchiveStorageWriter writer(options);
        writer.AddFile("globalgamemanagers", text.data(), 300);
        writer.AddFile("level0", text.data(), text.size());
        writer.AddFile("empty", nullptr, 0);
        writer.AddFile("Resources/shared0.resource", text.data() + 7, 5000);
        dynamic_array<uint8_t> archive(kMemFile);
        if (!writer.Write(archive))
            continue;
        const std::string path = folder + "/seed-" + *layout;
        FILE* file = fopen(path.c_str(), "wb");
        if (file == nullptr)
            continue;
        fwrite(archive.data(), 1, archive.size(), file);
        fclose(file);
    }
}

void FuzzArchiveReadRange(ArchiveStorageReader& reader, uint64_t offset, uint64_t size, uint64_t& budget)
{
    uint8_t piece[kFuzzPieceSize];
    while (size > 0 && budget > 0)
    {
        const uint64_t length = std::min<uint64_t>(std::min<uint64_t>(size, sizeof(piece)), budget);
        uint64_t read = 0;
        if (!reader.Read(offset, length, piece, read) || read == 0)
            return;
        budget -= std::min(budget, read);
        size -= std::min(size, read);
        if (offset > UINT64_MAX - read)
            return;
        offset += read;
    }
}
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    return FuzzInitialize(argc, argv, FuzzArchiveWriteSeeds);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ReadArchiveHeaderFromMemory(data, size);

    ArchiveStorageReader* reader = ArchiveStorageReader::Create();
    // A memory entry serves one open and one close: the reader keeps it open.
    const FileEntryData entry = CreateMemoryFileEntry(kMemFile, kFilePermissionRead, const_cast<uint8_t*>(data), size, false);
    if (reader->ReadHeader(entry, 0, false) == kArchiveReadOk)
    {
        uint64_t budget = kFuzzTotalBytes;
        FuzzArchiveReadRange(*reader, 0, kFuzzStreamPrefix, budget);
        for (const ArchiveNode& node : reader->GetNodes())
            FuzzArchiveReadRange(*reader, node.offset, std::min(node.size, kFuzzNodeBytes), budget);
    }
    reader->Release();
    return 0;
}
