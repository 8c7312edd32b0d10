/*
 * Round-trips data through each compression kind, pairing LZMA with its own encoder and both LZ4
 * kinds with the LZ4 encoder. It then checks that cut, corrupt, undersized and oversized inputs
 * either fail or stay inside the destination. Further tests cover which decoder each kind yields,
 * the LZ4 worst-case bound, the lack of LZ4 streaming, and LZMA streaming in small pieces. Fixed
 * seeds make every run produce identical data.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Compression/Compression.h"
#include "Runtime/Compression/Lz4Compressor.h"
#include "Runtime/Compression/LzmaCompressor.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// A byte is noise when the top byte of the step is a multiple of 7, roughly one byte in seven.
// Otherwise it is the low byte of i / 64, so bytes 0..63 are mostly 0, bytes 64..127 mostly 1, and
// so on.
std::vector<unsigned char> CompressionTestData(size_t size)
{
    // Compressible but not trivial: runs of a slowly changing pattern with noise.
    std::vector<unsigned char> data(size);
    uint32_t seed = 12345;
    for (size_t i = 0; i < size; ++i)
    {
        seed = seed * 1103515245u + 12345u;
        data[i] = (seed >> 24) % 7 == 0 ? (unsigned char)(seed >> 16) : (unsigned char)((i / 64) & 0xFF);
    }
    return data;
}

// Every byte is the top byte of a separate generator step, leaving nothing for a codec to shrink.
std::vector<unsigned char> CompressionTestNoise(size_t size)
{
    std::vector<unsigned char> data(size);
    uint32_t seed = 777;
    for (size_t i = 0; i < size; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        data[i] = (unsigned char)(seed >> 24);
    }
    return data;
}

// The buffer starts at the worst-case size so compression cannot run out of room, then shrinks to
// the length Compress reports.
std::vector<unsigned char> CompressWith(const ICompressor& compressor, const std::vector<unsigned char>& data)
{
    std::vector<unsigned char> packed(size_t(compressor.GetMaxCompressedSize(data.size())));
    size_t packedSize = packed.size();
    EXPECT_TRUE(compressor.Compress(data.data(), data.size(), packed.data(), &packedSize));
    packed.resize(packedSize);
    return packed;
}


class CompressionRoundTripTest : public ::testing::TestWithParam<CompressionType>
{
protected:
    // LZ4HC data is made by the plain LZ4 encoder, since that kind decodes exactly like LZ4.
    const ICompressor& Compressor() const
    {
        if (GetParam() == kCompressionLzma)
            return m_Lzma;
        return m_Lz4;
    }

    Lz4Compressor m_Lz4;
    LzmaCompressor m_Lzma;
};

TEST_P(CompressionRoundTripTest, DecodesWhatWasEncodedForEverySize)
{
    IDecompressor* decompressor = CreateDecompressor(GetParam(), kMemFile);
    ASSERT_NE(decompressor, nullptr);
    // The sizes cover empty and one-byte blocks, the neighbours of 64 KiB, and a block over 3 MiB
    // with an odd tail.
    const size_t sizes[] = { 0, 1, 65535, 65536, 65537, 3 * 1024 * 1024 + 17 };
    for (size_t size : sizes)
    {
        SCOPED_TRACE(size);
        const std::vector<unsigned char> data = CompressionTestData(size);
        const std::vector<unsigned char> packed = CompressWith(Compressor(), data);
        // One spare byte keeps the buffer non-empty for size 0, while the capacity passed stays
        // exactly size.
        std::vector<unsigned char> out(size + 1);
        size_t srcSize = packed.size();
        size_t dstSize = size;
        ASSERT_TRUE(decompressor->Decompress(packed.data(), &srcSize, out.data(), &dstSize));
        EXPECT_EQ(dstSize, size);
        // The decoder must report that it consumed the whole packed block and produced exactly
        // size bytes.
        EXPECT_EQ(srcSize, packed.size());
        EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin()));
    }
    DestroyDecompressor(decompressor, kMemFile);
}

TEST_P(CompressionRoundTripTest, IncompressibleDataRoundTrips)
{
    IDecompressor* decompressor = CreateDecompressor(GetParam(), kMemFile);
    const std::vector<unsigned char> data = CompressionTestNoise(200000);
    const std::vector<unsigned char> packed = CompressWith(Compressor(), data);
    // Even noise must fit within the worst-case bound the buffer was sized to.
    EXPECT_LE(packed.size(), Compressor().GetMaxCompressedSize(data.size()));
    std::vector<unsigned char> out(data.size());
    size_t srcSize = packed.size();
    size_t dstSize = out.size();
    ASSERT_TRUE(decompressor->Decompress(packed.data(), &srcSize, out.data(), &dstSize));
    EXPECT_EQ(out, data);
    DestroyDecompressor(decompressor, kMemFile);
}

TEST_P(CompressionRoundTripTest, TruncatedOrCorruptInputFailsCleanly)
{
    IDecompressor* decompressor = CreateDecompressor(GetParam(), kMemFile);
    const std::vector<unsigned char> data = CompressionTestData(100000);
    const std::vector<unsigned char> packed = CompressWith(Compressor(), data);
    std::vector<unsigned char> out(data.size());

    // The input is cut to nothing, to one byte, to half, and to all but the last byte.
    for (size_t cut : { size_t(0), size_t(1), packed.size() / 2, packed.size() - 1 })
    {
        SCOPED_TRACE(cut);
        size_t srcSize = cut;
        size_t dstSize = out.size();
        const bool ok = decompressor->Decompress(packed.data(), &srcSize, out.data(), &dstSize);
        // A codec may stop cleanly at a cut; it never claims the whole block.
        if (ok)
        {
            EXPECT_LT(dstSize, data.size());
        }
    }

    // Flipped bytes: either a failure or a result inside the destination.
    std::vector<unsigned char> corrupt = packed;
    // Every 97th byte from offset 5 is altered, spreading the damage over the whole block.
    for (size_t i = 5; i < corrupt.size(); i += 97)
        corrupt[i] ^= 0x5A;
    size_t srcSize = corrupt.size();
    size_t dstSize = out.size();
    if (decompressor->Decompress(corrupt.data(), &srcSize, out.data(), &dstSize))
    {
        EXPECT_LE(dstSize, out.size());
        EXPECT_LE(srcSize, corrupt.size());
    }

    // A destination too small for the block.
    srcSize = packed.size();
    // Half the needed capacity: LZ4 must refuse the block. LZMA may stop early, and if it reports
    // success it must have filled exactly the capacity given.
    dstSize = data.size() / 2;
    if (GetParam() != kCompressionLzma)
    {
        EXPECT_FALSE(decompressor->Decompress(packed.data(), &srcSize, out.data(), &dstSize));
    }
    else if (decompressor->Decompress(packed.data(), &srcSize, out.data(), &dstSize))
    {
        // LZMA may stop anywhere: a success produces only what fits.
        EXPECT_EQ(dstSize, data.size() / 2);
    }
    DestroyDecompressor(decompressor, kMemFile);
}

TEST_P(CompressionRoundTripTest, OversizedArgumentsFailWithoutTouchingBuffers)
{
    IDecompressor* decompressor = CreateDecompressor(GetParam(), kMemFile);
    unsigned char buffer[16] = {};
    // 0x7FFFFFFF is one above kMaxCodecSize and ~size_t(0) is the largest size. Each pair puts one
    // oversized value on either the source or the destination side.
    const size_t sizes[][2] = { { 8, 0x7FFFFFFF }, { 0x7FFFFFFF, 8 }, { ~size_t(0), 8 } };
    for (const auto& size : sizes)
    {
        size_t srcSize = size[0];
        size_t dstSize = size[1];
        // The buffers are far smaller than claimed: touching them would be caught by the sanitizers.
        EXPECT_FALSE(decompressor->Decompress(buffer, &srcSize, buffer + 8, &dstSize));
        // A refused call leaves both sizes as they were.
        EXPECT_EQ(srcSize, size[0]);
        EXPECT_EQ(dstSize, size[1]);
        // dstSize still holds size[1] here, so the compressor sees the same oversized pair.
        EXPECT_FALSE(Compressor().Compress(buffer, size[0], buffer + 8, &dstSize));
    }
    DestroyDecompressor(decompressor, kMemFile);
}

// Each parameterized test above runs three times, once per kind.
INSTANTIATE_TEST_SUITE_P(Kinds, CompressionRoundTripTest, ::testing::Values(kCompressionLzma, kCompressionLz4, kCompressionLz4HC));

// Kind 0 gives null silently. Kinds 1 to 3 give decoders, and the kind 3 decoder reports itself as
// LZ4. Kind 4 and the all-ones kind each log one error.
TEST(CreateDecompressorTest, KindsMakeTheirDecodersAndUnsupportedKindsAreReported)
{
    ConsoleCapture console;
    LogCapture log;
    EXPECT_EQ(CreateDecompressor(kCompressionNone, kMemFile), nullptr);
    EXPECT_TRUE(log.Entries().empty());

    const struct
    {
        CompressionType kind;
        CompressionType decoderType;
    } kinds[] = { { kCompressionLzma, kCompressionLzma }, { kCompressionLz4, kCompressionLz4 }, { kCompressionLz4HC, kCompressionLz4 } };
    for (const auto& k : kinds)
    {
        IDecompressor* decompressor = CreateDecompressor(k.kind, kMemFile);
        ASSERT_NE(decompressor, nullptr);
        EXPECT_EQ(decompressor->GetCompressionType(), k.decoderType);
        DestroyDecompressor(decompressor, kMemFile);
    }
    EXPECT_TRUE(log.Entries().empty());

    EXPECT_EQ(CreateDecompressor(CompressionType(4), kMemFile), nullptr);
    EXPECT_EQ(CreateDecompressor(CompressionType(0xFFFFFFFFu), kMemFile), nullptr);
    const std::vector<LogCapture::Entry> entries = log.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].message, "Decompressing this format (4) is not supported on this platform.");
    EXPECT_EQ(entries[0].type, kLogTypeError);
    EXPECT_EQ(entries[1].message, "Decompressing this format (-1) is not supported on this platform.");
}

TEST(Lz4CompressorTest, BoundAndStreamingAreAsTheLibraryDefines)
{
    Lz4Compressor lz4;
    EXPECT_EQ(lz4.GetCompressionType(), kCompressionLz4);
    // The bound is n + n / 255 + 16 for inputs up to 0x7E000000 bytes. One byte more gives 0,
    // which means the input is too large.
    EXPECT_EQ(lz4.GetMaxCompressedSize(0x7E000000), 0x7E000000u + 0x7E000000u / 255 + 16);
    EXPECT_EQ(lz4.GetMaxCompressedSize(0x7E000001), 0u);
    void* state = nullptr;
    // Neither the LZ4 compressor nor the LZ4 decoder supports streaming, so state stays null and a
    // stream call made with it fails.
    EXPECT_FALSE(lz4.CreateStreamState(&state));

    // Output that does not fit the capacity fails.
    const std::vector<unsigned char> data = CompressionTestNoise(1000);
    std::vector<unsigned char> packed(100);
    size_t packedSize = packed.size();
    // 1000 noise bytes cannot fit into 100 bytes of capacity.
    EXPECT_FALSE(lz4.Compress(data.data(), data.size(), packed.data(), &packedSize));

    IDecompressor* decompressor = CreateDecompressor(kCompressionLz4, kMemFile);
    EXPECT_FALSE(decompressor->CreateStreamState(&state));
    size_t srcSize = 0;
    size_t dstSize = 0;
    EXPECT_FALSE(decompressor->DecompressStream(state, nullptr, &srcSize, nullptr, &dstSize, kDecompressFinishAny));
    DestroyDecompressor(decompressor, kMemFile);
}

class LzmaStreamTest : public ::testing::Test
{
protected:
    void SetUp() override { m_Decompressor = CreateDecompressor(kCompressionLzma, kMemFile); }
    void TearDown() override
    {
        // TearDown releases m_State even when a test never created one, so releasing null must be
        // accepted. BadPropertiesAndNullStateFail also calls it with null directly.
        m_Decompressor->ReleaseStreamState(m_State);
        DestroyDecompressor(m_Decompressor, kMemFile);
    }

    IDecompressor* m_Decompressor = nullptr;
    void* m_State = nullptr;
    LzmaCompressor m_Compressor;
};

// An LZMA block starts with 5 property bytes. Lengths 0 to 4 are refused, and both sizes are left
// untouched.
TEST_F(LzmaStreamTest, BlocksShorterThanThePropertyBytesAreRefused)
{
    const std::vector<unsigned char> packed = CompressWith(m_Compressor, CompressionTestData(1000));
    unsigned char out[1000];
    for (size_t length = 0; length < 5; ++length)
    {
        size_t srcSize = length;
        size_t dstSize = sizeof(out);
        EXPECT_FALSE(m_Decompressor->Decompress(packed.data(), &srcSize, out, &dstSize));
        EXPECT_EQ(srcSize, length);
        EXPECT_EQ(dstSize, sizeof(out));
    }
}

TEST_F(LzmaStreamTest, PiecewiseDecodingAddsUpToTheWholeStream)
{
    const std::vector<unsigned char> data = CompressionTestData(300000);
    const std::vector<unsigned char> packed = CompressWith(m_Compressor, data);
    ASSERT_TRUE(m_Decompressor->CreateStreamState(&m_State));

    // The first call without its 5 property bytes fails and leaves the state not started.
    size_t srcSize = 4;
    size_t dstSize = 100;
    std::vector<unsigned char> out(data.size());
    EXPECT_FALSE(m_Decompressor->DecompressStream(m_State, packed.data(), &srcSize, out.data(), &dstSize, kDecompressFinishAny));

    // Input in 1000-byte pieces, output in 64 KiB windows.
    size_t consumedTotal = 0;
    // pending counts the bytes of the current 1000-byte piece that the decoder has not yet
    // consumed. The next piece is added only once it is used up, and consumedTotal marks where the
    // unread input starts.
    size_t producedTotal = 0;
    size_t fed = 0;
    size_t pending = 0;
    while (producedTotal < data.size())
    {
        if (pending == 0 && fed < packed.size())
        {
            pending = std::min<size_t>(1000, packed.size() - fed);
            fed += pending;
        }
        // For 300000 bytes of output the windows are four of 65536 and a last one of 37856.
        const size_t window = std::min<size_t>(65536, data.size() - producedTotal);
        srcSize = pending;
        dstSize = window;
        // The end mode is requested only on the call whose window reaches the end of the data,
        // with all input already fed.
        const bool last = fed == packed.size() && producedTotal + window == data.size();
        ASSERT_TRUE(m_Decompressor->DecompressStream(m_State, packed.data() + consumedTotal, &srcSize, out.data() + producedTotal, &dstSize,
            last ? kDecompressFinishEnd : kDecompressFinishAny));
        ASSERT_LE(srcSize, pending);
        // Each call must consume or produce something; otherwise the loop would never end.
        ASSERT_TRUE(srcSize != 0 || dstSize != 0);
        consumedTotal += srcSize;
        pending -= srcSize;
        producedTotal += dstSize;
    }
    EXPECT_EQ(consumedTotal, packed.size());
    EXPECT_EQ(out, data);

    // Reset for a second stream through the same state.
    ASSERT_TRUE(m_Decompressor->CreateStreamState(&m_State));
    srcSize = packed.size();
    dstSize = 1000;
    ASSERT_TRUE(m_Decompressor->DecompressStream(m_State, packed.data(), &srcSize, out.data(), &dstSize, kDecompressFinishAny));
    EXPECT_EQ(dstSize, 1000u);
    EXPECT_EQ(0, memcmp(out.data(), data.data(), 1000));
}

TEST_F(LzmaStreamTest, BadPropertiesAndNullStateFail)
{
    // A 5-byte property block that the decoder refuses.
    unsigned char props[5] = { 225, 0, 0, 1, 0 };
    unsigned char out[16];
    size_t srcSize = sizeof(props);
    size_t dstSize = sizeof(out);
    // A null state fails. The same bad properties then fail both through a created state and
    // through the one-shot Decompress.
    EXPECT_FALSE(m_Decompressor->DecompressStream(nullptr, props, &srcSize, out, &dstSize, kDecompressFinishAny));
    ASSERT_TRUE(m_Decompressor->CreateStreamState(&m_State));
    EXPECT_FALSE(m_Decompressor->DecompressStream(m_State, props, &srcSize, out, &dstSize, kDecompressFinishAny));
    EXPECT_FALSE(m_Decompressor->Decompress(props, &srcSize, out, &dstSize));
    m_Decompressor->ReleaseStreamState(nullptr);
}
}
