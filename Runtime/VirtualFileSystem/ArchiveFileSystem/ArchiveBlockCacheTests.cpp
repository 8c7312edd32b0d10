/*
 * Tests the block cache on one-file archives written by the fixture and read back through
 * ReadStream, comparing every result with the generated bytes. Some tests drive the cache directly
 * with AcquireCachedBlock, FindCachedBlock and ReleaseCachedBlock. Others read through the stream
 * and use GetDecodeCount and GetSlotCount to tell whether a read was served from a kept slot or
 * decoded again. The concurrency tests start threads that read one block or random ranges at once.
 * The failure tests overwrite or truncate the archive file after its header has been read.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveTestFixture.h"

namespace
{
// OpenArchive fills m_Reader and m_Bytes, so each test calls it before Expected or the cache
// accessors.
class ArchiveBlockCacheTest : public ArchiveTestFolder
{
protected:
    // One file of `size` bytes in an archive of the named layout with the given block size.
    void OpenArchive(const char* layout, uint32_t blockSize, size_t size)
    {
        ArchiveWriterOptions options = Layout(layout);
        options.blockSize = blockSize;
        m_Bytes = MakeArchiveTestBytes(size, 21);
        const std::string path = SaveBytes("cache", WriteArchive(options, { { "data", m_Bytes, false } }));
        // An ASSERT inside a void helper returns only from the helper, so a failed header read
        // still lets the calling test run on and fail at its own checks.
        ASSERT_EQ(m_Reader->ReadHeader(FileEntryData(path.c_str())), kArchiveReadOk);
    }

    std::vector<uint8_t> Expected(size_t offset, size_t size) const
    {
        // The end is clamped to the data size, so a range running past the end yields only the
        // real tail, as a short read does.
        return std::vector<uint8_t>(m_Bytes.begin() + offset, m_Bytes.begin() + std::min(m_Bytes.size(), offset + size));
    }

    ArchiveReaderHolder m_Reader;
    std::vector<uint8_t> m_Bytes;
};

TEST_F(ArchiveBlockCacheTest, LeastRecentlyUsedSlotIsReusedFirst)
{
    // 16384 bytes in blocks of 4096 make blocks 0 to 3.
    OpenArchive("lz4", 4096, 4096 * 4);
    ArchiveBlockCache& cache = m_Reader->GetBlockCache();
    int result = 0;
    // Two blocks in use at once make two slots.
    CachedBlock* first = cache.AcquireCachedBlock(0, result);
    CachedBlock* second = cache.AcquireCachedBlock(1, result);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    cache.ReleaseCachedBlock(first);
    cache.ReleaseCachedBlock(second);
    ASSERT_EQ(cache.GetSlotCount(), 2u);

    // Block 0 is used again, so block 1's slot is now the least recently used.
    CachedBlock* again = cache.FindCachedBlock(0, 0);
    EXPECT_EQ(again, first);
    cache.ReleaseCachedBlock(again);
    // FindCachedBlock gave block 0's slot a newer stamp, so the least recently used free slot is
    // block 1's, which is reset and decoded for block 2.
    CachedBlock* third = cache.AcquireCachedBlock(2, result);
    EXPECT_EQ(third, second);
    EXPECT_EQ(third->blockIndex, 2u);
    cache.ReleaseCachedBlock(third);
    EXPECT_EQ(cache.GetSlotCount(), 2u);
    EXPECT_EQ(cache.FindCachedBlock(1, 0), nullptr);

    // Later reads are served from the slots that are left.
    const uint32_t decodes = cache.GetDecodeCount();
    // Offset 100 lies in block 0 and 8199 to 11199 lie in block 2 (8192 to 12287), both still
    // held, so the decode count must not change.
    EXPECT_EQ(ReadStream(*m_Reader, 100, 50), Expected(100, 50));
    EXPECT_EQ(ReadStream(*m_Reader, 8192 + 7, 3000), Expected(8192 + 7, 3000));
    EXPECT_EQ(cache.GetDecodeCount(), decodes);
}

TEST_F(ArchiveBlockCacheTest, ConcurrentReadersOfOneWholeBlockDecodeItOnce)
{
    // One block of 1 MiB holds the whole file, so all eight reads below hit the same slot.
    OpenArchive("lzma", 1 << 20, 1 << 20);
    std::atomic<int> ready(0);
    std::atomic<int> wrong(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
    {
        threads.emplace_back([&, t] {
            // A spin barrier: each thread counts itself in and waits until all eight have, so the
            // reads start together and race for the one slot.
            ready++;
            while (ready.load() < 8)
                std::this_thread::yield();
            const size_t offset = size_t(t) * 100000;
            if (ReadStream(*m_Reader, offset, 20000) != Expected(offset, 20000))
                wrong++;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    // Only one thread decodes the block; the others wait on the busy slot instead of decoding it
    // again.
    EXPECT_EQ(m_Reader->GetBlockCache().GetDecodeCount(), 1u);
}

TEST_F(ArchiveBlockCacheTest, ConcurrentReadsOfManyBlocksGetTheirBytes)
{
    const char* layouts[] = { "lz4", "lzma-streamed" };
    for (const char* layout : layouts)
    {
        SCOPED_TRACE(layout);
        ArchiveReaderHolder reader;
        ArchiveWriterOptions options = Layout(layout);
        // Streamed blocks of 300000 bytes give 4 blocks read in windows; whole blocks of 16384
        // give 74 blocks (1200000 / 16384 rounded up).
        options.blockSize = options.streamedBlocks ? 300000 : 16384;
        const std::vector<uint8_t> bytes = MakeArchiveTestBytes(1200000, 5);
        const std::string path = SaveBytes(std::string("many-") + layout, WriteArchive(options, { { "data", bytes, false } }));
        ASSERT_EQ(reader->ReadHeader(FileEntryData(path.c_str())), kArchiveReadOk);

        std::atomic<int> wrong(0);
        std::vector<std::thread> threads;
        for (int t = 0; t < 6; ++t)
        {
            threads.emplace_back([&, t] {
                // Each thread runs its own linear congruential sequence from a distinct seed, so
                // the runs repeat while the threads read different ranges.
                uint32_t seed = uint32_t(t) * 7919 + 1;
                for (int i = 0; i < 40; ++i)
                {
                    seed = seed * 1103515245u + 12345u;
                    const size_t offset = (seed >> 8) % bytes.size();
                    // Sizes run from 1 to 70000 bytes, so a read can span several whole blocks or
                    // several windows.
                    const size_t size = 1 + (seed % 70000);
                    const std::vector<uint8_t> got = ReadStream(*reader, offset, size);
                    // A read past the end of the data must stop at the end, so only the bytes up
                    // to the end are compared.
                    const size_t end = std::min(bytes.size(), offset + size);
                    if (got.size() != end - offset || !std::equal(got.begin(), got.end(), bytes.begin() + offset))
                        wrong++;
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(wrong.load(), 0);
        // Slots are only added for reads in flight at once.
        EXPECT_LE(reader->GetBlockCache().GetSlotCount(), 6u);
    }
}

TEST_F(ArchiveBlockCacheTest, StreamedBlocksDecodeForwardInWindowsAndRestartBackwards)
{
    // The block size equals the file size, so the file is one streamed block decoded in windows of
    // kArchiveStreamWindowSize.
    OpenArchive("lzma-streamed", 1 << 20, 1 << 20);
    ASSERT_EQ(m_Reader->GetBlocks().size(), 1u);
    ArchiveBlockCache& cache = m_Reader->GetBlockCache();
    // Far into the block: the windows before it are decoded and dropped.
    EXPECT_EQ(ReadStream(*m_Reader, 700000, 5000), Expected(700000, 5000));
    const uint32_t decodes = cache.GetDecodeCount();
    // Forward from the window: the slot goes on.
    EXPECT_EQ(ReadStream(*m_Reader, 705000, 200000), Expected(705000, 200000));
    EXPECT_EQ(cache.GetDecodeCount(), decodes);
    // Backwards: the block is decoded from its start again.
    EXPECT_EQ(ReadStream(*m_Reader, 10, 100), Expected(10, 100));
    // Going back restarts the block at its first window, which counts as one more decode; the same
    // slot is reused, so the slot count stays at one.
    EXPECT_EQ(cache.GetDecodeCount(), decodes + 1);
    EXPECT_EQ(cache.GetSlotCount(), 1u);
    // Offset 110 is the end of the last read inside the window starting at 0; the find counts the
    // slot as read, so it must be released.
    CachedBlock* slot = cache.FindCachedBlock(0, 110);
    ASSERT_NE(slot, nullptr);
    EXPECT_LE(slot->decoded.size(), size_t(kArchiveStreamWindowSize));
    EXPECT_LE(slot->input.size(), size_t(kArchiveStreamWindowSize));
    cache.ReleaseCachedBlock(slot);
}

TEST_F(ArchiveBlockCacheTest, CorruptBlocksFailAndAreNotKept)
{
    // 300000 bytes in blocks of 100000 give three blocks, of which block 1 is wrecked.
    for (const char* layout : { "lz4", "lzma-streamed" })
    {
        SCOPED_TRACE(layout);
        ArchiveWriterOptions options = Layout(layout);
        options.blockSize = 100000;
        const std::vector<uint8_t> bytes = MakeArchiveTestBytes(300000, 8);
        std::vector<uint8_t> archive = WriteArchive(options, { { "data", bytes, false } });
        ArchiveReaderHolder probe;
        const std::string good = SaveBytes(std::string("good-") + layout, archive);
        ASSERT_EQ(probe->ReadHeader(FileEntryData(good.c_str())), kArchiveReadOk);
        // Wreck the compressed bytes of block 1.
        const uint64_t start = probe->GetDataStreamStart() + probe->GetBlocks()[0].compressedSize;
        for (uint64_t i = 0; i < probe->GetBlocks()[1].compressedSize; ++i)
            archive[size_t(start + i)] = 0xFF;
        const std::string path = SaveBytes(std::string("corrupt-") + layout, archive);

        ArchiveReaderHolder reader;
        ASSERT_EQ(reader->ReadHeader(FileEntryData(path.c_str())), kArchiveReadOk);
        // A second attempt must fail as well, so a failed decode must not leave a slot that a
        // later read treats as holding the block.
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            bool ok = true;
            // Offset 100010 lies in block 1 (100000 to 199999).
            EXPECT_TRUE(ReadStream(*reader, 100000 + 10, 50, &ok).empty());
            EXPECT_FALSE(ok);
        }
        // The blocks around it still read.
        EXPECT_EQ(ReadStream(*reader, 5, 50), std::vector<uint8_t>(bytes.begin() + 5, bytes.begin() + 55));
        EXPECT_EQ(ReadStream(*reader, 250000, 50), std::vector<uint8_t>(bytes.begin() + 250000, bytes.begin() + 250050));
    }
}

TEST_F(ArchiveBlockCacheTest, FileCutShortAfterTheHeaderYieldsOnlyRealBytes)
{
    for (const char* layout : { "stored", "lz4", "lzma-streamed" })
    {
        SCOPED_TRACE(layout);
        ArchiveWriterOptions options = Layout(layout);
        options.blockSize = 100000;
        const std::vector<uint8_t> bytes = MakeArchiveTestBytes(300000, 3);
        std::vector<uint8_t> archive = WriteArchive(options, { { "data", bytes, false } });
        const std::string path = SaveBytes(std::string("cut-") + layout, archive);
        ArchiveReaderHolder reader;
        ASSERT_EQ(reader->ReadHeader(FileEntryData(path.c_str())), kArchiveReadOk);
        // The file loses the second half of its last block while open.
        const uint64_t lastStart = reader->GetDataStreamStart() + reader->GetBlocks()[0].compressedSize + reader->GetBlocks()[1].compressedSize;
        // The file is cut to the start of block 2 plus half its compressed size, after the reader
        // has read the header.
        ASSERT_EQ(truncate(path.c_str(), off_t(lastStart + reader->GetBlocks()[2].compressedSize / 2)), 0);
        bool ok = false;
        // The range 150000 to 300000 covers the rest of block 1 and all of block 2; a short file
        // counts as the data ending, so the read succeeds with fewer bytes, and those must match
        // the real data.
        const std::vector<uint8_t> got = ReadStream(*reader, 150000, 150000, &ok);
        EXPECT_TRUE(ok);
        EXPECT_LT(got.size(), 150000u);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), bytes.begin() + 150000));
    }
}
}
