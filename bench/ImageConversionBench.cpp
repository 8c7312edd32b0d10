// The blitter and mip builder over a 1024 x 1024 RGBA32 image, each beside
// its bare anchor in the same run: a same-format blit beside memcpy of the
// 4 MiB, a converting blit (RGBA32 to BGRA32) beside a bare byte-swizzle
// loop, and a full mip chain beside a bare 2x2-average chain.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Runtime/Textures/ImageReference.h"
#include "Runtime/Textures/MipMap.h"
#include "Runtime/Textures/TextureMemoryLayout.h"

namespace
{
// The test image is 1024 x 1024 pixels at 4 bytes each: 4,194,304 bytes, the 4 MiB every benchmark
// here moves or reads.
const int kImageBenchSize = 1024;
const size_t kImageBenchBytes = size_t(kImageBenchSize) * kImageBenchSize * 4;

// Every source and destination buffer is 16 bytes longer than the image, so each has slack past
// the image's last byte. The fill is deterministic and varies from byte to byte, so each run sees
// the same input.
std::vector<uint8_t> ImageBenchPixels(size_t bytes)
{
    std::vector<uint8_t> pixels(bytes + 16);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 2654435761u >> 13);
    return pixels;
}

void BM_AnchorMemcpy4MiB(benchmark::State& state)
{
    std::vector<uint8_t> source = ImageBenchPixels(kImageBenchBytes), destination(kImageBenchBytes + 16);
    for (auto _ : state)
    {
        memcpy(destination.data(), source.data(), kImageBenchBytes);
        // ClobberMemory makes the compiler treat the destination as read, so the copy cannot be
        // dropped from the loop.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kImageBenchBytes));
}

void BM_BlitSameFormat(benchmark::State& state)
{
    std::vector<uint8_t> source = ImageBenchPixels(kImageBenchBytes), destination(kImageBenchBytes + 16);
    // The arguments are format code, width, height, bytes per row (4096, rows packed tight) and
    // pixels. Both sides use format code 4, so the blit has nothing to convert.
    const ImageReference from(4, kImageBenchSize, kImageBenchSize, kImageBenchSize * 4, source.data());
    const ImageReference into(4, kImageBenchSize, kImageBenchSize, kImageBenchSize * 4, destination.data());
    for (auto _ : state)
    {
        ImageReference::BlitImage(into, from, kImageBlitPlainCopy);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kImageBenchBytes));
}

void BM_AnchorSwizzleLoop(benchmark::State& state)
{
    std::vector<uint8_t> source = ImageBenchPixels(kImageBenchBytes), destination(kImageBenchBytes + 16);
    for (auto _ : state)
    {
        const uint8_t* s = source.data();
        uint8_t* d = destination.data();
        for (size_t i = 0; i < kImageBenchBytes; i += 4)
        {
            // This swaps bytes 0 and 2 of each pixel and keeps bytes 1 and 3. For example, a pixel
            // (10, 20, 30, 40) becomes (30, 20, 10, 40).
            d[i] = s[i + 2];
            d[i + 1] = s[i + 1];
            d[i + 2] = s[i];
            d[i + 3] = s[i + 3];
        }
        benchmark::ClobberMemory();
    }
    // This counts pixels, 1,048,576 per iteration, not bytes as the copy benchmarks do.
    state.SetItemsProcessed(int64_t(state.iterations()) * kImageBenchSize * kImageBenchSize);
}

void BM_BlitConvertRGBA32ToBGRA32(benchmark::State& state)
{
    std::vector<uint8_t> source = ImageBenchPixels(kImageBenchBytes), destination(kImageBenchBytes + 16);
    const ImageReference from(4, kImageBenchSize, kImageBenchSize, kImageBenchSize * 4, source.data());
    // Only the format code differs from the source's, so the blit takes its converting path over
    // the same stride.
    const ImageReference into(14, kImageBenchSize, kImageBenchSize, kImageBenchSize * 4, destination.data());
    for (auto _ : state)
    {
        ImageReference::BlitImage(into, from, kImageBlitPlainCopy);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kImageBenchSize * kImageBenchSize);
}

void BM_AnchorBareMipChain(benchmark::State& state)
{
    // The buffer is sized for the whole chain. Only the base level is read, and every smaller
    // level is rewritten in each iteration.
    std::vector<uint8_t> chain = ImageBenchPixels(size_t(CalculateImageMipMapSize(kImageBenchSize, kImageBenchSize, 4)));
    for (auto _ : state)
    {
        uint8_t* level = chain.data();
        // Sizes run 1024, 512 and so on down to 2, and each pass writes the next smaller level.
        // The last pass writes the 1 x 1 level.
        for (int size = kImageBenchSize; size > 1; size /= 2)
        {
            const int half = size / 2;
            // Levels lie back to back, so level 1 starts 1024 * 1024 * 4 bytes after the base.
            uint8_t* next = level + size_t(size) * size * 4;
            for (int y = 0; y < half; ++y)
            {
                const uint8_t* row0 = level + size_t(2 * y) * size * 4;
                const uint8_t* row1 = row0 + size_t(size) * 4;
                uint8_t* out = next + size_t(y) * half * 4;
                for (int x = 0; x < half * 4; ++x)
                {
                    // x counts output bytes, c is the channel and p is that channel's byte in the
                    // left pixel of the source pair. For example, x = 5 gives c = 1 and p = 9,
                    // which averages bytes 9 and 13 of rows 2y and 2y + 1.
                    const int c = x & 3, p = (x >> 2) * 8 + c;
                    // The average truncates: 10 + 11 + 12 + 13 = 46, and 46 >> 2 = 11.
                    out[x] = uint8_t((row0[p] + row0[p + 4] + row1[p] + row1[p + 4]) >> 2);
                }
            }
            level = next;
        }
        benchmark::ClobberMemory();
    }
}

void BM_CreateMipMapChain(benchmark::State& state)
{
    std::vector<uint8_t> chain = ImageBenchPixels(size_t(CalculateImageMipMapSize(kImageBenchSize, kImageBenchSize, 4)));
    for (auto _ : state)
    {
        // This rebuilds the chain in the same buffer in each iteration. No throughput counter is
        // set, so it is compared with the bare chain by time alone.
        CreateMipMap(chain.data(), kImageBenchSize, kImageBenchSize, 1, 4);
        benchmark::ClobberMemory();
    }
}
}

BENCHMARK(BM_AnchorMemcpy4MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlitSameFormat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnchorSwizzleLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlitConvertRGBA32ToBGRA32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnchorBareMipChain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateMipMapChain)->Unit(benchmark::kMillisecond);
