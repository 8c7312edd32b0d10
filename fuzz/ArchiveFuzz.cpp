// fuzz-archive: arbitrary bytes as an archive file. Each input goes through
// the header, block table and node directory reads of every layout, then a
// reader kept open reads the start of the data stream (which completes a
// legacy streamed directory) and the bytes of every node through the block
// cache and its decoders.
//
// Without a corpus folder on the command line the run starts from seeds that
// the engine's own archive writer makes, one per layout, in "<executable>-corpus".
// Allocation caps apply unless given: -rss_limit_mb=2048 -malloc_limit_mb=1024.
// Unless -dict= is given, a dictionary of the layouts' signatures and field
// values is written to "<executable>-dict" and used.
//
// Speed: a few KiB of stream and node bytes reach every decoder path, so the
// budgets are small; large blocks (LZMA dictionaries and probability tables,
// whole decoded blocks) are recycled between inputs, since mapping, shadow
// poisoning and faulting them in cost far more than decoding does.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <sanitizer/asan_interface.h>

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageFormat.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageReader.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveStorageWriter.h"
#include "Runtime/VirtualFileSystem/MemoryFileSystem/MemoryFile.h"
#include "fuzz/FuzzSupport.h"

namespace
{
// Bounds the work per input so that slow inputs are real findings. The
// seeds' blocks are 16 KiB: these reach into and across several of them.
const uint64_t kFuzzStreamPrefix = 8 * 1024;
const uint64_t kFuzzNodeBytes = 4 * 1024;
const uint64_t kFuzzTotalBytes = 32 * 1024;
const uint64_t kFuzzPieceSize = 4096;

// Keeps freed blocks of at least kLargeBlock bytes for the next request that
// fits them (at most twice its size) instead of returning them to the
// sanitizer; smaller ones go to the allocator the label had. The part of a
// recycled block beyond the size asked is poisoned, so overruns are still
// caught; a freed block is not poisoned while it waits.
class FuzzLargeBlockRecycler : public BaseAllocator
{
public:
    explicit FuzzLargeBlockRecycler(BaseAllocator& small) : BaseAllocator("ALLOC_FUZZ_RECYCLER"), m_Small(small) {}

    void* Allocate(size_t size, size_t alignment) override
    {
        if (size < kLargeBlock)
            return m_Small.Allocate(size, alignment);
        std::lock_guard<std::mutex> lock(m_Mutex);
        Block* best = nullptr;
        for (Block& block : m_Blocks)
        {
            if (!block.inUse && block.capacity >= size && block.capacity / 2 <= size && block.alignment >= alignment
                && (best == nullptr || block.capacity < best->capacity))
                best = &block;
        }
        if (best == nullptr)
        {
            EvictFreeBlocks();
            void* memory = nullptr;
            const size_t blockAlignment = std::max<size_t>(alignment, 64);
            if (posix_memalign(&memory, blockAlignment, size) != 0)
                return nullptr;
            m_Blocks.push_back(Block{ static_cast<uint8_t*>(memory), size, size, blockAlignment, true });
            return memory;
        }
        if (size < best->size)
            ASAN_POISON_MEMORY_REGION(best->memory + size, best->size - size);
        else if (size > best->size)
            ASAN_UNPOISON_MEMORY_REGION(best->memory + best->size, size - best->size);
        best->size = size;
        best->inUse = true;
        return best->memory;
    }

    void* Reallocate(void* p, size_t size, size_t alignment) override
    {
        if (p == nullptr)
            return Allocate(size, alignment);
        if (size < kLargeBlock && !IsLarge(p))
            return m_Small.Reallocate(p, size, alignment);
        void* moved = Allocate(size, alignment);
        if (moved == nullptr)
            return nullptr;
        memcpy(moved, p, std::min(size, GetPtrSize(p)));
        Deallocate(p);
        return moved;
    }

    void Deallocate(void* p) override
    {
        if (!TryReleaseLarge(p))
            m_Small.Deallocate(p);
    }

    bool TryDeallocate(void* p) override { return TryReleaseLarge(p) || m_Small.TryDeallocate(p); }
    bool Contains(const void* p) const override { return IsLarge(p) || m_Small.Contains(p); }

    size_t GetPtrSize(const void* p) const override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (const Block& block : m_Blocks)
        {
            if (block.memory == p)
                return block.size;
        }
        return m_Small.GetPtrSize(p);
    }

private:
    static const size_t kLargeBlock = 128 * 1024;
    static const size_t kMaxFreeBlocks = 8;

    struct Block
    {
        uint8_t* memory;
        size_t capacity;
        size_t size; // asked for; the rest is poisoned
        size_t alignment;
        bool inUse;
    };

    bool IsLarge(const void* p) const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (const Block& block : m_Blocks)
        {
            if (block.memory == p && block.inUse)
                return true;
        }
        return false;
    }

    bool TryReleaseLarge(void* p)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (Block& block : m_Blocks)
        {
            if (block.memory == p && block.inUse)
            {
                block.inUse = false;
                return true;
            }
        }
        return false;
    }

    // Makes room for one more block; the caller holds the mutex.
    void EvictFreeBlocks()
    {
        size_t freeBlocks = 0;
        for (const Block& block : m_Blocks)
            freeBlocks += block.inUse ? 0 : 1;
        for (size_t i = 0; i < m_Blocks.size() && freeBlocks >= kMaxFreeBlocks;)
        {
            if (m_Blocks[i].inUse)
            {
                ++i;
                continue;
            }
            ASAN_UNPOISON_MEMORY_REGION(m_Blocks[i].memory, m_Blocks[i].capacity);
            free(m_Blocks[i].memory);
            m_Blocks.erase(m_Blocks.begin() + i);
            --freeBlocks;
        }
    }

    BaseAllocator& m_Small;
    mutable std::mutex m_Mutex;
    std::vector<Block> m_Blocks;
};

// Routes the archive's label (its block buffers and the decoders' state)
// through the recycler. Never destroyed: the memory manager outlives main.
void FuzzInstallLargeBlockRecycler()
{
    MemoryManager& manager = GetMemoryManager();
    alignas(FuzzLargeBlockRecycler) static uint8_t storage[sizeof(FuzzLargeBlockRecycler)];
    FuzzLargeBlockRecycler* recycler = new (storage) FuzzLargeBlockRecycler(*manager.GetAllocator(kMemFile));
    manager.RegisterAllocator(recycler);
    manager.SetLabelAllocator(kMemFile, recycler);
}

std::string FuzzDictionaryEntry(const void* bytes, size_t size)
{
    std::string entry = "\"";
    for (size_t i = 0; i < size; i++)
    {
        char hex[5];
        snprintf(hex, sizeof(hex), "\\x%02X", static_cast<const uint8_t*>(bytes)[i]);
        entry += hex;
    }
    return entry + "\"\n";
}

std::string FuzzBigEndian(uint64_t value, int bytes)
{
    uint8_t out[8];
    for (int i = 0; i < bytes; i++)
        out[i] = uint8_t(value >> (8 * (bytes - 1 - i)));
    return FuzzDictionaryEntry(out, size_t(bytes));
}

// The layouts' signatures and strings, and the values of their header,
// block and node fields in the width and byte order they are stored in.
void FuzzArchiveWriteDictionary(const std::string& path)
{
    std::string text;
    for (const char* signature : { kArchiveSignatureCurrent, kArchiveSignatureWeb, kArchiveSignatureRaw, kArchiveSignatureIndexed })
        text += FuzzDictionaryEntry(signature, strlen(signature) + 1);
    for (const char* version : { "5.x.x", "2017.2.0f3" })
        text += FuzzDictionaryEntry(version, strlen(version) + 1);
    for (uint64_t formatVersion = 1; formatVersion <= 7; formatVersion++)
        text += FuzzBigEndian(formatVersion, 4);
    for (uint64_t kind = 0; kind <= 3; kind++)
    {
        for (uint64_t flags : { kind, kind | kArchiveDirectoryInBlocksInfo, kind | kArchiveDirectoryInBlocksInfo | kArchiveBlocksInfoAtEnd,
                 kind | kArchiveDirectoryInBlocksInfo | kArchiveWebSignature })
            text += FuzzBigEndian(flags, 4);
        text += FuzzBigEndian(kind, 2);
        text += FuzzBigEndian(kind | kArchiveBlockStreamed, 2);
    }
    for (uint64_t nodeFlags : { 0u, unsigned(kArchiveNodeDirectory), unsigned(kArchiveNodeSerializedFile) })
        text += FuzzBigEndian(nodeFlags, 4);
    for (uint64_t size : { 0x4000u, 0x10000u, 0x20000u })
        text += FuzzBigEndian(size, 4);
    // LZMA properties: lc 3, lp 0, pb 2 and a 64 KiB dictionary.
    const uint8_t lzmaProperties[] = { 0x5D, 0x00, 0x00, 0x01, 0x00 };
    text += FuzzDictionaryEntry(lzmaProperties, sizeof(lzmaProperties));
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return;
    fwrite(text.data(), 1, text.size(), file);
    fclose(file);
}

bool FuzzHasArgument(int argc, char** argv, const char* prefix)
{
    for (int i = 1; i < argc; i++)
    {
        if (strncmp(argv[i], prefix, strlen(prefix)) == 0)
            return true;
    }
    return false;
}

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
    const int result = FuzzInitialize(argc, argv, FuzzArchiveWriteSeeds);
    FuzzInstallLargeBlockRecycler();
    if (!FuzzHasArgument(*argc, *argv, "-dict="))
    {
        static std::string dictionary = std::string("-dict=") + (*argv)[0] + "-dict";
        FuzzArchiveWriteDictionary(dictionary.substr(strlen("-dict=")));
        static std::vector<char*> arguments;
        arguments.assign(*argv, *argv + *argc);
        // Flags come before the corpus folders.
        arguments.insert(arguments.begin() + 1, &dictionary[0]);
        arguments.push_back(nullptr);
        *argc = int(arguments.size() - 1);
        *argv = arguments.data();
    }
    return result;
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
