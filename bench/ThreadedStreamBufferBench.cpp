// Throughput of the threaded stream: one writer thread copies items into a
// 64 KiB ring, the benchmark thread copies them out. Each iteration moves
// 16 MiB; the rate reported is the payload moved per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Threads/Thread.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

namespace
{
// The ring is much smaller than one iteration's payload: 16 MiB / 64 KiB means the ring fills at
// least 256 times. So the writer and the reader have to take turns.
const size_t kRingSize = 64 * 1024;
const size_t kBytesPerIteration = 16 * 1024 * 1024;

// Passed by pointer to the writer thread. It lives on the benchmark's stack, which is valid
// because WaitForExit runs before it goes out of scope.
struct StreamBenchWriter
{
    ThreadedStreamBuffer* stream;
    const std::vector<uint8_t>* item;
    size_t count;
};

void* StreamBenchWriterEntry(void* data)
{
    StreamBenchWriter* writer = static_cast<StreamBenchWriter*>(data);
    const size_t size = writer->item->size();
    for (size_t i = 0; i < writer->count; i++)
    {
        void* target = writer->stream->GetWriteDataPointer(size);
        memcpy(target, writer->item->data(), size);
        writer->stream->WriteSubmitData();
    }
    return nullptr;
}

void BM_ThreadedStreamBufferItems(benchmark::State& state)
{
    const size_t itemSize = size_t(state.range(0));
    // The item count for one iteration. For example, 64-byte items give 262,144 of them and 16 KiB
    // items give 1,024. Every registered size divides 16 MiB exactly.
    const size_t count = kBytesPerIteration / itemSize;
    std::vector<uint8_t> item(itemSize, 0xA5);
    std::vector<uint8_t> received(itemSize);
    ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeThreaded, kRingSize, kMemDefault);

    for (auto _ : state)
    {
        StreamBenchWriter writer = {&stream, &item, count};
        Thread thread;
        // A new thread is started and joined in each iteration, so thread start-up is part of the
        // time measured.
        thread.Run(&StreamBenchWriterEntry, &writer);
        // The reader takes exactly as many items, of the same size, as the writer submits.
        for (size_t i = 0; i < count; i++)
        {
            memcpy(received.data(), stream.GetReadDataPointer(itemSize), itemSize);
            stream.ReadReleaseData();
        }
        benchmark::DoNotOptimize(received.data());
        thread.WaitForExit();
    }
    // count x itemSize is exactly 16 MiB for every registered size.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(count * itemSize));
}

void BM_ThreadedStreamBufferStreaming(benchmark::State& state)
{
    const size_t chunkSize = size_t(state.range(0));
    std::vector<uint8_t> source(kBytesPerIteration, 0x5A);
    std::vector<uint8_t> destination(kBytesPerIteration);
    ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeThreaded, kRingSize, kMemDefault);

    struct Streamer
    {
        ThreadedStreamBuffer* stream;
        const std::vector<uint8_t>* source;
        size_t chunkSize;
        static void* Entry(void* data)
        {
            Streamer* streamer = static_cast<Streamer*>(data);
            // The writer streams the whole source in chunkSize pieces. The reader passes the same
            // 16 and chunkSize, so the two sides agree.
            streamer->stream->WriteStreamingData(streamer->source->data(), streamer->source->size(), 16, streamer->chunkSize);
            return nullptr;
        }
    };

    for (auto _ : state)
    {
        Streamer streamer = {&stream, &source, chunkSize};
        Thread thread;
        thread.Run(&Streamer::Entry, &streamer);
        // The benchmark thread is the reader. It blocks until all 16 MiB have arrived.
        stream.ReadStreamingData(destination.data(), destination.size(), 16, chunkSize);
        benchmark::DoNotOptimize(destination.data());
        thread.WaitForExit();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytesPerIteration));
}
}

BENCHMARK(BM_ThreadedStreamBufferItems)->Arg(64)->Arg(1024)->Arg(16 * 1024)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThreadedStreamBufferStreaming)->Arg(4 * 1024)->Arg(32 * 1024)->Unit(benchmark::kMillisecond)->UseRealTime();
