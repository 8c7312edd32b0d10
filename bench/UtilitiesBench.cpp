// The small utilities on their hot paths: a pool block allocate/free pair
// against the labelled heap, CRC-32 over 4 KB, and UTF-8 to UTF-16 over 4 KB
// of mixed text. Bytes per second are reported for the last two.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/MemoryPool.h"
#include "Runtime/Utilities/UnicodeConversion.h"

namespace
{
const size_t kBenchTextBytes = 4096;

void BM_MemoryPoolPair(benchmark::State& state)
{
    MemoryPool pool(kMemPoolAlloc, false, "bench", 32, 65536, 16);
    // Eight slots stay live. Each iteration frees the block taken 8 iterations earlier and takes a
    // new one. During the first 8 iterations the pointer freed is null.
    void* live[8] = {};
    size_t i = 0;
    for (auto _ : state)
    {
        const size_t slot = i & 7;
        pool.Deallocate(live[slot]);
        live[slot] = pool.Allocate();
        benchmark::DoNotOptimize(live[slot]);
        i++;
    }
}

// The same eight-slot pattern as the pool benchmark, using the same label and a 32-byte request.
void BM_LabelledHeapPair(benchmark::State& state)
{
    void* live[8] = {};
    size_t i = 0;
    for (auto _ : state)
    {
        const size_t slot = i & 7;
        FreeWithLabel(live[slot], kMemPoolAlloc);
        live[slot] = MallocWithLabel(32, 16, kMemPoolAlloc, 0, __FILE__, __LINE__);
        benchmark::DoNotOptimize(live[slot]);
        i++;
    }
    // The blocks still held in the eight slots are freed here.
    for (void* p : live)
        FreeWithLabel(p, kMemPoolAlloc);
}

void BM_CRC32(benchmark::State& state)
{
    const std::vector<char> bytes(kBenchTextBytes, 'x');
    for (auto _ : state)
        benchmark::DoNotOptimize(CRC32End(CRC32Update(CRC32Begin(), bytes.data(), bytes.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_Utf8ToUtf16(benchmark::State& state)
{
    std::string text;
    // Each piece is 8 bytes and mixes one-, two- and three-byte sequences. Pieces are added while
    // size + 8 < 4096, so the text stops at 511 pieces, or 4,088 bytes.
    while (text.size() + 8 < kBenchTextBytes)
        text += "ab\xC3\xA9\xE2\x82\xAC ";
    // UTF-16 never needs more code units than the UTF-8 text has bytes, so the byte count is
    // enough room.
    std::vector<uint16_t> units(text.size());
    for (auto _ : state)
    {
        size_t count = 0;
        benchmark::DoNotOptimize(ConvertUtf8ToUtf16Buffer(text.data(), text.size(), units.data(), count));
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
}

BENCHMARK(BM_MemoryPoolPair);
BENCHMARK(BM_LabelledHeapPair);
BENCHMARK(BM_CRC32);
BENCHMARK(BM_Utf8ToUtf16);
