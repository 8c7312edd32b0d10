/*
 * Tests the asynchronous read manager and its open-file cache on files written under a temporary
 * root. Each file is filled by AsyncReadTestByte, so any byte of any range can be checked. Most
 * tests run every case twice: once through ReadNow on the test thread, once through Request and
 * WaitForCompletion on the read thread. Both runs must give the same status and bytes. Other tests
 * cover failure logging, least-recently-used eviction among the ten cached files, reading a file
 * kept open after its name is removed, several threads mixing queued and synchronous reads, and
 * the global create and destroy functions.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolderTest.h"
#include "Runtime/VirtualFileSystem/AsyncReadManager.h"
#include "Runtime/VirtualFileSystem/FileUtilities.h"

namespace
{
// The byte at position of test file index, so any range can be checked.
uint8_t AsyncReadTestByte(int index, uint64_t position)
{
    // Worked example: index 1 at position 300 gives 37 + 3300 + 1 = 3338, stored as 3338 mod 256 =
    // 10. Without the shift term, bytes 256 apart would match, since 11 * 256 is a multiple of
    // 256. The shift adds 1 per block, so a read from the wrong block shows.
    return uint8_t(index * 37 + position * 11 + (position >> 8));
}

int CountErrorsContaining(const LogCapture& log, const std::string& text)
{
    // Only error entries count, and only those whose message contains the text anywhere.
    int count = 0;
    for (const LogCapture::Entry& entry : log.Entries())
    {
        if (entry.type == kLogTypeError && entry.message.find(text) != std::string::npos)
            count++;
    }
    return count;
}

class AsyncReadManagerTest : public TemporaryFolderTest
{
protected:
    AsyncReadManagerTest() : TemporaryFolderTest("mirux-asyncread") {}

    // The path depends only on index, so the same index always names the same file and contents.
    core::string MakeFile(int index, uint64_t length)
    {
        std::vector<uint8_t> bytes(length);
        for (uint64_t i = 0; i < length; i++)
            bytes[i] = AsyncReadTestByte(index, i);
        const core::string path((m_Root + "/file" + std::to_string(index) + ".bin").c_str());
        EXPECT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), path));
        return path;
    }

    // Fill leaves status alone; Request or ReadNow sets it.
    static void Fill(AsyncReadCommand& command, const core::string& path, void* buffer, uint64_t offset, uint64_t size)
    {
        command.path = path;
        command.buffer = buffer;
        command.offset = offset;
        command.size = size;
    }

    // Through the queue, waiting for it, or at once on this thread.
    static void Run(AsyncReadManager& manager, AsyncReadCommand& command, bool queued)
    {
        // WaitForCompletion right after Request means the command is no longer queued on return,
        // so its buffer may be read.
        if (queued)
        {
            manager.Request(command);
            manager.WaitForCompletion(command);
        }
        else
        {
            manager.ReadNow(command);
        }
    }
};

TEST_F(AsyncReadManagerTest, CommandStartsIdleWithTheRequestersLabel)
{
    AsyncReadCommand command(kMemTexture);
    EXPECT_EQ(AsyncReadCommand::kStatusIdle, command.status);
    // The path string takes the memory label given to the command.
    EXPECT_EQ(kMemTexture, command.path.get_memory_label());
    EXPECT_EQ(nullptr, command.buffer);
    EXPECT_EQ(nullptr, command.requesterData);
    EXPECT_FALSE(command.waiting);
}

TEST_F(AsyncReadManagerTest, ReadsRangesSynchronouslyAndOnTheReadThread)
{
    const core::string path = MakeFile(1, 300);
    AsyncReadManager manager;
    // Cases: the whole file, an inner range, the last byte, and zero bytes at the end of the file.
    // {300, 0} reads nothing yet must end as done, because 0 bytes read equals size 0.
    const struct
    {
        uint64_t offset;
        uint64_t size;
    } cases[] = { { 0, 300 }, { 17, 100 }, { 299, 1 }, { 300, 0 } };
    for (const auto& c : cases)
    {
        for (bool queued : { false, true })
        {
            // One guard byte of 0xEE past the requested size catches any write beyond it.
            std::vector<uint8_t> buffer(c.size + 1, 0xEE);
            AsyncReadCommand command;
            Fill(command, path, buffer.data(), c.offset, c.size);
            Run(manager, command, queued);
            ASSERT_EQ(AsyncReadCommand::kStatusDone, command.status) << c.offset << " " << c.size << " queued " << queued;
            for (uint64_t i = 0; i < c.size; i++)
                ASSERT_EQ(AsyncReadTestByte(1, c.offset + i), buffer[i]) << i;
            EXPECT_EQ(0xEE, buffer[c.size]) << "wrote past the requested size";
        }
    }
}

TEST_F(AsyncReadManagerTest, ReadingPastTheEndFailsWithTheAvailableBytes)
{
    const core::string path = MakeFile(2, 10);
    AsyncReadManager manager;
    for (bool queued : { false, true })
    {
        uint8_t buffer[8];
        memset(buffer, 0xEE, sizeof(buffer));
        AsyncReadCommand command;
        // Offset 6 of a 10-byte file with 8 bytes asked: only 4 exist, so the status is failed.
        // Those 4 bytes still land in the buffer, and the other 4 keep 0xEE.
        Fill(command, path, buffer, 6, sizeof(buffer));
        Run(manager, command, queued);
        EXPECT_EQ(AsyncReadCommand::kStatusFailed, command.status);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(AsyncReadTestByte(2, 6 + i), buffer[i]) << i;
        for (int i = 4; i < 8; i++)
            EXPECT_EQ(0xEE, buffer[i]) << i;
    }
}

TEST_F(AsyncReadManagerTest, MissingFileLogsItsPathAndFails)
{
    AsyncReadManager manager;
    // The path is data: its percent signs reach the message untouched.
    const core::string path((m_Root + "/missing %s %n %d.bin").c_str());
    for (bool queued : { false, true })
    {
        LogCapture log;
        uint8_t buffer[4];
        AsyncReadCommand command;
        Fill(command, path, buffer, 0, sizeof(buffer));
        Run(manager, command, queued);
        EXPECT_EQ(AsyncReadCommand::kStatusFailed, command.status);
        // The message must hold the path unchanged, percent signs included, exactly once per read.
        const std::string expected = std::string("Could not open file ") + path.c_str() + " for read";
        EXPECT_EQ(1, CountErrorsContaining(log, expected)) << "queued " << queued;
        // A failed open leaves nothing cached under that path.
        EXPECT_FALSE(manager.IsCachedFileOpen(path));
    }
}

TEST_F(AsyncReadManagerTest, BadCommandsFailWithoutTouchingMemory)
{
    const core::string path = MakeFile(3, 16);
    AsyncReadManager manager;
    LogCapture log;
    AsyncReadCommand noBuffer;
    // The file opens first, then the missing buffer with a nonzero size is refused before any
    // read.
    Fill(noBuffer, path, nullptr, 0, 8);
    manager.ReadNow(noBuffer);
    EXPECT_EQ(AsyncReadCommand::kStatusFailed, noBuffer.status);

    // An unused cache entry has an empty path; an empty request must not pass for it.
    uint8_t buffer[1];
    AsyncReadCommand noPath;
    // An empty path with size 0 must still try to open and fail, logging the message with two
    // spaces around the empty path, rather than match an unused cache entry.
    Fill(noPath, core::string(), buffer, 0, 0);
    manager.ReadNow(noPath);
    EXPECT_EQ(AsyncReadCommand::kStatusFailed, noPath.status);
    EXPECT_EQ(1, CountErrorsContaining(log, "Could not open file  for read"));
}

TEST_F(AsyncReadManagerTest, WaitingOnAnIdleOrFinishedCommandReturnsAtOnce)
{
    const core::string path = MakeFile(4, 8);
    AsyncReadManager manager;
    // An idle command was never queued, so the wait returns at once and the status stays idle.
    AsyncReadCommand idle;
    manager.WaitForCompletion(idle);
    EXPECT_EQ(AsyncReadCommand::kStatusIdle, idle.status);

    uint8_t buffer[8];
    AsyncReadCommand finished;
    Fill(finished, path, buffer, 0, 8);
    manager.ReadNow(finished);
    manager.WaitForCompletion(finished);
    EXPECT_EQ(AsyncReadCommand::kStatusDone, finished.status);

    // Twice after a queued read: the second wait finds it done.
    manager.Request(finished);
    manager.WaitForCompletion(finished);
    // The second wait sees the status done on its first check and returns without the lock. The
    // first wait already reset waiting to false.
    manager.WaitForCompletion(finished);
    EXPECT_EQ(AsyncReadCommand::kStatusDone, finished.status);
    EXPECT_FALSE(finished.waiting);
}

TEST_F(AsyncReadManagerTest, EleventhFileEvictsTheLeastRecentlyUsed)
{
    std::vector<core::string> paths;
    // Twelve files for a cache of ten, so opens past the tenth must evict.
    for (int i = 0; i < 12; i++)
        paths.push_back(MakeFile(i, 4));
    AsyncReadManager manager;
    auto read = [&](int index) {
        uint8_t buffer[4];
        AsyncReadCommand command;
        Fill(command, paths[index], buffer, 0, 4);
        manager.ReadNow(command);
        EXPECT_EQ(AsyncReadCommand::kStatusDone, command.status) << index;
    };
    for (int i = 0; i < 10; i++)
        read(i);
    for (int i = 0; i < 10; i++)
        EXPECT_TRUE(manager.IsCachedFileOpen(paths[i])) << i;

    // Using file 0 again makes file 1 the oldest.
    read(0);
    // File 10 is the eleventh distinct file and replaces file 1, now the least recently used.
    read(10);
    EXPECT_TRUE(manager.IsCachedFileOpen(paths[0]));
    EXPECT_FALSE(manager.IsCachedFileOpen(paths[1]));
    EXPECT_TRUE(manager.IsCachedFileOpen(paths[10]));

    // Reopening file 1 evicts file 2, the oldest at that point.
    read(1);
    EXPECT_TRUE(manager.IsCachedFileOpen(paths[1]));
    EXPECT_FALSE(manager.IsCachedFileOpen(paths[2]));
    for (int i : { 0, 3, 4, 5, 6, 7, 8, 9, 10 })
        EXPECT_TRUE(manager.IsCachedFileOpen(paths[i])) << i;
}

TEST_F(AsyncReadManagerTest, EvictionTakesTheLowestStampAndClosedEntriesFirst)
{
    std::vector<core::string> paths;
    for (int i = 0; i < 12; i++)
        paths.push_back(MakeFile(i, 4));
    // The cache is used directly, without a manager, so its stamps and entry slots can be read.
    OpenFileCache cache(kMemFile);
    for (int i = 0; i < 10; i++)
        ASSERT_NE(nullptr, cache.OpenCachedFile(paths[i]));
    // Each open takes the next stamp starting from 1, so the tenth open leaves stamp 10 in entry
    // 9.
    EXPECT_EQ(10u, cache.GetStamp(9));

    // A closed entry has stamp 0 and is reused before any open one.
    cache.CloseCachedFile(paths[4]);
    EXPECT_TRUE(cache.GetCachedPath(4).empty());
    // Entry 4, emptied by the close, is reused and gets the next stamp, 11.
    ASSERT_NE(nullptr, cache.OpenCachedFile(paths[10]));
    EXPECT_EQ(paths[10], cache.GetCachedPath(4));
    EXPECT_EQ(11u, cache.GetStamp(4));

    // The next one replaces entry 0, the oldest still open.
    ASSERT_NE(nullptr, cache.OpenCachedFile(paths[11]));
    EXPECT_EQ(paths[11], cache.GetCachedPath(0));
    EXPECT_FALSE(cache.IsOpen(paths[0]));

    // A failed open empties the entry it was given.
    LogCapture log;
    // Worked example: entry 0 now has stamp 12 and entry 1 has stamp 2, the lowest, so entry 1
    // takes the failed open. It is left with an empty path and stamp 0, and file 1 is no longer
    // open.
    EXPECT_EQ(nullptr, cache.OpenCachedFile(core::string((m_Root + "/none").c_str())));
    EXPECT_TRUE(cache.GetCachedPath(1).empty());
    EXPECT_EQ(0u, cache.GetStamp(1));
    EXPECT_FALSE(cache.IsOpen(paths[1]));
}

TEST_F(AsyncReadManagerTest, CachedFilesStayOpenUntilClosed)
{
    const core::string path = MakeFile(5, 8);
    AsyncReadManager manager;
    uint8_t buffer[8];
    AsyncReadCommand command;
    Fill(command, path, buffer, 0, 8);
    manager.ReadNow(command);
    ASSERT_TRUE(manager.IsCachedFileOpen(path));

    // Still readable through the open file after its name is gone: no reopen.
    ASSERT_EQ(0, unlink(path.c_str()));
    memset(buffer, 0, sizeof(buffer));
    manager.Request(command);
    manager.WaitForCompletion(command);
    EXPECT_EQ(AsyncReadCommand::kStatusDone, command.status);
    EXPECT_EQ(AsyncReadTestByte(5, 7), buffer[7]);

    // Once closed, the next read must reopen by name, which is gone, so it fails; LogCapture takes
    // its error.
    manager.CloseCachedFile(path);
    EXPECT_FALSE(manager.IsCachedFileOpen(path));
    LogCapture log;
    manager.ReadNow(command);
    EXPECT_EQ(AsyncReadCommand::kStatusFailed, command.status);
}

// Several requesters at once, more files than the cache holds, queued and
// synchronous reads mixed: every command finishes with its own bytes and no
// waiter misses its wake-up (the test would hang).
TEST_F(AsyncReadManagerTest, ManyRequestersFromSeveralThreadsGetTheirBytes)
{
    // Thirteen files against ten cache entries keep eviction happening while threads read.
    const int kFiles = 13;
    const uint64_t kLength = 4096;
    std::vector<core::string> paths;
    for (int i = 0; i < kFiles; i++)
        paths.push_back(MakeFile(i, kLength));
    AsyncReadManager manager;

    const int kThreads = 6;
    const int kRounds = 150;
    const int kInFlight = 4;
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
    {
        threads.emplace_back([&, t]() {
            // The commands live on the heap and are reused every round; each is refilled only
            // after its previous read has finished.
            std::unique_ptr<AsyncReadCommand> commands[kInFlight];
            std::vector<uint8_t> buffers[kInFlight];
            int files[kInFlight];
            for (int c = 0; c < kInFlight; c++)
                commands[c].reset(new AsyncReadCommand());
            // A per-thread linear congruential generator seeded from t, so each thread's sequence
            // repeats from run to run.
            uint32_t random = 12345u + uint32_t(t) * 7919u;
            auto next = [&random]() {
                random = random * 1103515245u + 12345u;
                return random >> 8;
            };
            for (int round = 0; round < kRounds; round++)
            {
                for (int c = 0; c < kInFlight; c++)
                {
                    files[c] = int(next() % kFiles);
                    const uint64_t offset = next() % kLength;
                    // The size is at least 1 and at most the bytes from offset to the end, so
                    // every read is complete and should end as done.
                    const uint64_t size = 1 + next() % (kLength - offset);
                    buffers[c].assign(size, 0);
                    Fill(*commands[c], paths[files[c]], buffers[c].data(), offset, size);
                    // One command in five, chosen by round + c, reads synchronously on this
                    // thread; the rest are queued.
                    if ((round + c) % 5 == 0)
                        manager.ReadNow(*commands[c]);
                    else
                        manager.Request(*commands[c]);
                }
                for (int c = 0; c < kInFlight; c++)
                {
                    // Some requesters poll, the rest block.
                    if (c == 0)
                    {
                        // Command 0 polls the atomic status; once it leaves kStatusQueued, the
                        // read thread's writes to the buffer are visible here.
                        while (commands[c]->status.load() == AsyncReadCommand::kStatusQueued)
                            std::this_thread::yield();
                    }
                    // This is also called after a poll or a ReadNow; it returns at once for a
                    // command that is no longer queued.
                    manager.WaitForCompletion(*commands[c]);
                    if (commands[c]->status.load() != AsyncReadCommand::kStatusDone)
                    {
                        mismatches[t]++;
                        continue;
                    }
                    for (uint64_t i = 0; i < commands[c]->size; i++)
                    {
                        if (buffers[c][i] != AsyncReadTestByte(files[c], commands[c]->offset + i))
                        {
                            mismatches[t]++;
                            break;
                        }
                    }
                }
                // Every 50 rounds each thread closes one file, forcing a reopen while other
                // threads may be reading it.
                if (round % 50 == 0)
                    manager.CloseCachedFile(paths[size_t(t % kFiles)]);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; t++)
        EXPECT_EQ(0, mismatches[t]) << "thread " << t;
}

TEST_F(AsyncReadManagerTest, GlobalManagerIsCreatedOnceAndDestroyed)
{
    // The test needs no global manager to exist when it starts.
    ASSERT_EQ(nullptr, GetAsyncReadManagerPtr());
    CreateAsyncReadManager();
    AsyncReadManager* created = GetAsyncReadManagerPtr();
    ASSERT_NE(nullptr, created);
    EXPECT_EQ(created, &GetAsyncReadManager());
    {
        LogCapture log;
        // The second create logs exactly one error and keeps the first manager.
        CreateAsyncReadManager();
        EXPECT_EQ(created, GetAsyncReadManagerPtr());
        EXPECT_EQ(1u, log.Entries().size());
    }

    const core::string path = MakeFile(6, 8);
    uint8_t buffer[8];
    AsyncReadCommand command;
    Fill(command, path, buffer, 0, 8);
    GetAsyncReadManager().Request(command);
    GetAsyncReadManager().WaitForCompletion(command);
    EXPECT_EQ(AsyncReadCommand::kStatusDone, command.status);

    DestroyAsyncReadManager();
    EXPECT_EQ(nullptr, GetAsyncReadManagerPtr());
    DestroyAsyncReadManager();
}
}
