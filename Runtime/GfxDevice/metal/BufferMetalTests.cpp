/*
 * Tests BufferMetal on a real Metal device from MetalResourceTest, with TestBufferHost as the
 * device side. The host hands out its own deferred-page queue and compute table and logs each pass
 * end, commit and new command buffer in `calls`. The fixture creates the host before any buffer
 * and deletes every buffer in m_Buffers before the host, because each buffer refers to its host
 * and its ring hands pages to the host's queue. Tests that delete a buffer themselves first pop it
 * from m_Buffers, so TearDown does not delete it again.
 */
#include "Runtime/GfxDevice/metal/BufferMetal.h"

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Platform/Metal/MetalBuffer.h"
#include "Platform/Metal/MetalCommandBuffer.h"
#include "Runtime/GfxDevice/metal/MetalResourceTestFixture.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// The device side of buffers over a real layer queue, recording the
// command-buffer operations asked of it.
class TestBufferHost final : public MetalBufferHost
{
public:
    explicit TestBufferHost(MTLDevice* device) : m_Queue(device->newCommandQueue()) {}
    ~TestBufferHost()
    {
        // Waits until completed (mode 2) so the GPU is done before the deferred pages are released
        // and the queue freed.
        CommitCommandBuffer(2);
        ReleaseCompletedScratchPages(m_Deferred, true);
        MTLRelease(m_Queue);
    }

    MetalScratchPageQueue& GetDeferredScratchPages() override { return m_Deferred; }
    MetalComputeBufferTable& GetComputeBuffers() override { return m_ComputeBuffers; }
    bool HasOpenRenderEncoder() const override { return openEncoder; }
    void EndCurrentRenderPass(bool keepTargets) override
    {
        calls.push_back(keepTargets ? "EndPass(keep)" : "EndPass");
        openEncoder = false;
    }
    void CommitCommandBuffer(int waitMode) override
    {
        // With no open command buffer nothing happens and nothing is logged, so `calls` shows only
        // real commits.
        if (current == nullptr)
            return;
        calls.push_back("Commit(" + std::to_string(waitMode) + ")");
        current->commit();
        if (waitMode == 2)
            current->waitUntilCompleted();
        MTLRelease(current);
        current = nullptr;
    }
    void EnsureCommandBuffer() override
    {
        if (current != nullptr)
            return;
        calls.push_back("Ensure");
        // The retained reference is owned by `current` and dropped in CommitCommandBuffer; enqueue
        // puts its status below committed, which is what makes WaitFor commit it.
        current = MTLRetain(m_Queue->commandBuffer());
        current->enqueue();
    }

    MTLCommandBuffer* current = nullptr;
    // Reported by HasOpenRenderEncoder; tests set it to see whether EndCurrentRenderPass is
    // called.
    bool openEncoder = false;
    std::vector<std::string> calls;

private:
    MTLCommandQueue* m_Queue;
    MetalScratchPageQueue m_Deferred;
    MetalComputeBufferTable m_ComputeBuffers;
};

class BufferMetalTest : public MetalResourceTest
{
protected:
    void SetUp() override
    {
        MetalResourceTest::SetUp();
        m_Host = new TestBufferHost(m_Device);
    }

    void TearDown() override
    {
        for (BufferMetal* buffer : m_Buffers)
            delete buffer;
        delete m_Host;
        MetalResourceTest::TearDown();
    }

    // Targets are raw bits checked against kBufferMetalComputeTargets (0x7c) and
    // kBufferMetalCounterTargets (0x30): 1 and 2 are neither, 0x4 is compute only, 0x10 is both. A
    // nonzero usage makes the buffer move on write.
    BufferMetal* NewBuffer(uint64_t size, uint32_t target, uint32_t usage, const void* data = nullptr, int32_t computeID = 0)
    {
        GfxBufferDesc desc {};
        desc.size = size;
        desc.target = target;
        desc.usage = usage;
        desc.computeBufferID = computeID;
        m_Buffers.push_back(new BufferMetal(*m_Host, desc, data, false));
        return m_Buffers.back();
    }

    // Copies the slice's whole range, counter bytes included for compute buffers.
    static std::vector<uint8_t> Bytes(const BufferMetal& buffer)
    {
        const MetalBufferSlice& s = buffer.GetSlice();
        return std::vector<uint8_t>(s.contents + s.offset, s.contents + s.offset + s.size);
    }

    TestBufferHost* m_Host = nullptr;
    std::vector<BufferMetal*> m_Buffers;
};

TEST_F(BufferMetalTest, AZeroSizeBufferIsReportedAndBecomesOneByte)
{
    ConsoleCapture console;
    const uint8_t data[1] = { 0x5A };
    // Target 1 with usage 0 is static; size 0 becomes one byte, and the data is not copied because
    // desc.size is 0.
    BufferMetal* buffer = NewBuffer(0, 1, 0, data);
    EXPECT_NE(console.Text().find("Metal: buffer with 0 size was requested\n"), std::string::npos);
    EXPECT_EQ(buffer->GetSlice().size, 1u);
    EXPECT_NE(buffer->BeginWrite(0, 1), nullptr);
}

TEST_F(BufferMetalTest, WritesOutsideTheBufferAreRefusedWithoutOverflow)
{
    BufferMetal* buffer = NewBuffer(32, 1, 0);
    struct Case { uint64_t offset; uint64_t size; };
    // Checked against a limit of 32: {16, 17} and {0, 33} pass the offset test but exceed the room
    // after the offset, and {8, max - 4} asks far more than the 24 bytes left after offset 8.
    const Case illegal[] = {
        { 33, 0 },                                           // size 0 past the end would underflow
        { 16, 17 },
        { 0, 33 },
        { std::numeric_limits<uint64_t>::max(), 2 },         // offset + size wraps
        { 8, std::numeric_limits<uint64_t>::max() - 4 },
    };
    for (const Case& c : illegal)
    {
        LogCapture log;
        EXPECT_EQ(buffer->BeginWrite(c.offset, c.size), nullptr) << c.offset << " " << c.size;
        // ASSERT so a missing log line stops the test before Entries()[0] is read; each refusal
        // logs exactly once.
        ASSERT_EQ(log.Entries().size(), 1u);
        EXPECT_EQ(log.Entries()[0].message, "Illegal offset/size in BeginBufferWrite()");
    }

    std::vector<uint8_t> big(64, 0xFF);
    {
        LogCapture log;
        // Update calls BeginWrite(0, 33), which is refused with one log line, and Update returns
        // before copying anything.
        buffer->Update(big.data(), 33);
        EXPECT_EQ(log.Entries().size(), 1u);
    }
    EXPECT_EQ(Bytes(*buffer), std::vector<uint8_t>(32, 0)) << "a refused update writes nothing";

    // The buffer is static, so repeated BeginWrite calls return pointers into one slice and can be
    // compared.
    uint8_t* start = static_cast<uint8_t*>(buffer->BeginWrite(0, 0));
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(buffer->BeginWrite(32, 0)), start + 32) << "an empty write at the end is legal";
    EXPECT_EQ(static_cast<uint8_t*>(buffer->BeginWrite(24, 8)), start + 24);
}

TEST_F(BufferMetalTest, ABufferThatMovesOnWriteKeepsTheBytesOutsideTheWrittenRange)
{
    std::vector<uint8_t> initial(32);
    for (size_t i = 0; i < initial.size(); ++i)
        initial[i] = uint8_t(i + 1);
    // Target 1 with usage 1 moves on write; since data is given, the constructor skips its
    // allocation and Update's BeginWrite allocates and copies.
    BufferMetal* buffer = NewBuffer(32, 1, 1, initial.data());
    ASSERT_TRUE(buffer->MovesOnWrite());
    EXPECT_EQ(Bytes(*buffer), initial);
    const MTLBuffer* before = buffer->GetSlice().buffer;
    const uint32_t beforeOffset = buffer->GetSlice().offset;

    // The GPU may still read the contents (its frame has not completed).
    uint8_t* bytes = static_cast<uint8_t*>(buffer->BeginWrite(8, 8));
    // Update stamped the slice with the current frame, which has not completed, so BeginWrite
    // moves and copies all 32 bytes before handing out offset 8.
    ASSERT_NE(bytes, nullptr);
    EXPECT_TRUE(buffer->WasReallocated());
    // A fresh slice may come from the same MTLBuffer at another offset, so either difference
    // counts as a move.
    EXPECT_TRUE(buffer->GetSlice().buffer != before || buffer->GetSlice().offset != beforeOffset) << "moved to new storage";
    std::memset(bytes, 0xCC, 8);
    buffer->EndWrite(8);
    EXPECT_FALSE(buffer->WasReallocated());

    std::vector<uint8_t> expected = initial;
    std::fill(expected.begin() + 8, expected.begin() + 16, 0xCC);
    // Bytes 0-7 and 16-31 reached the new storage only through the copy in BeginWrite.
    EXPECT_EQ(Bytes(*buffer), expected);

    // Once its frame has completed the buffer is written in place.
    GetMetalSharedState().currentFrame = 3;
    // With both frames at 3, the frame EndWrite stamped counts as completed, so the next
    // BeginWrite keeps the slice.
    GetMetalSharedState().lastCompletedFrame = 3;
    const MetalBufferSlice settled = buffer->GetSlice();
    ASSERT_NE(buffer->BeginWrite(0, 4), nullptr);
    EXPECT_EQ(buffer->GetSlice().buffer, settled.buffer);
    EXPECT_EQ(buffer->GetSlice().offset, settled.offset);
    EXPECT_FALSE(buffer->WasReallocated());
}

TEST_F(BufferMetalTest, StaticBuffersAreWrittenInPlaceEvenWhileInUse)
{
    const uint8_t data[16] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 };
    // Target 2 with usage 0 is static: the constructor allocates and Update writes in place.
    BufferMetal* buffer = NewBuffer(16, 2, 0, data);
    EXPECT_FALSE(buffer->MovesOnWrite());
    EXPECT_EQ(Bytes(*buffer), std::vector<uint8_t>(data, data + 16));
    const MetalBufferSlice before = buffer->GetSlice();
    // The frame Update stamped has not completed, yet the slice stays the same.
    ASSERT_NE(buffer->BeginWrite(4, 4), nullptr);
    EXPECT_EQ(buffer->GetSlice().buffer, before.buffer);
    EXPECT_EQ(buffer->GetSlice().contents, before.contents);
}

TEST_F(BufferMetalTest, ComputeBuffersCarryAZeroedCounterInFrontAndSitInTheTable)
{
    // 0x10 is a counter target, so 16 counter bytes precede the 16 data bytes; the constructor
    // zeroes all 32 and labels the storage Compute_5.
    BufferMetal* buffer = NewBuffer(16, 0x10, 0, nullptr, 5);
    EXPECT_TRUE(buffer->HasCounter());
    EXPECT_EQ(buffer->GetCounterOffset(), 16u);
    EXPECT_EQ(buffer->GetSlice().size, 32u);
    EXPECT_EQ(Bytes(*buffer), std::vector<uint8_t>(32, 0));
    EXPECT_EQ(buffer->GetSlice().buffer->label(), "Compute_5");
    EXPECT_EQ(buffer->GetRing()->GetKind(), uint32_t(kMetalScratchComputeBuffer));
    EXPECT_EQ(m_Host->GetComputeBuffers().at(5), buffer);

    // 0x4 is a compute target without counter bits; it still gets counter bytes and tries to
    // register under id 5.
    BufferMetal* plain = NewBuffer(16, 0x4, 0, nullptr, 5);
    EXPECT_FALSE(plain->HasCounter());
    EXPECT_EQ(m_Host->GetComputeBuffers().at(5), buffer) << "an id already present keeps its entry";

    // Popped first so TearDown does not delete it a second time.
    m_Buffers.pop_back();
    delete plain;
    EXPECT_EQ(m_Host->GetComputeBuffers().at(5), buffer) << "another buffer's destruction leaves the entry";
    m_Buffers.pop_back();
    delete buffer;
    EXPECT_TRUE(m_Host->GetComputeBuffers().empty());
}

TEST_F(BufferMetalTest, NamesRelabelTheCurrentStorage)
{
    BufferMetal* buffer = NewBuffer(8, 1, 1);
    buffer->SetName("Particles");
    EXPECT_EQ(buffer->GetSlice().buffer->label(), "Particles");
    // The slice allocated in the constructor is stamped with no completed frame, so this write
    // moves, and BeginWrite's ApplyLabel labels the new storage.
    ASSERT_NE(buffer->BeginWrite(0, 8), nullptr);   // moves: the new storage is labelled too
    EXPECT_EQ(buffer->GetSlice().buffer->label(), "Particles");
}

TEST_F(BufferMetalTest, WaitingForAWriterInTheOpenCommandBufferCommitsItFirst)
{
    BufferMetal* buffer = NewBuffer(16, 0x4, 0, nullptr, 9);
    m_Host->EnsureCommandBuffer();
    m_Host->openEncoder = true;
    // Retained so `writer` stays valid after the host commits and releases `current`; released
    // again once this part is checked.
    MTLCommandBuffer* writer = MTLRetain(m_Host->current);
    buffer->SetLastWriter(writer);
    buffer->SetPendingInCurrent(true);
    // Cleared so only the calls made by WaitForLastWriter are checked.
    m_Host->calls.clear();

    // The writer is only enqueued, so WaitFor clears pending, ends the pass keeping targets,
    // commits with mode 0, opens a new command buffer and waits; pending being false then, there
    // is no second commit.
    buffer->WaitForLastWriter();
    EXPECT_EQ(writer->status(), MTLCommandBufferStatusCompleted);
    EXPECT_EQ(m_Host->calls, (std::vector<std::string> { "EndPass(keep)", "Commit(0)", "Ensure" }))
        << "committing the writer's buffer also settles the pending work";
    writer->release();

    // A writer already completed is only forgotten.
    m_Host->calls.clear();
    // `current` is now the command buffer opened by Ensure during the wait above.
    MTLCommandBuffer* done = MTLRetain(m_Host->current);
    m_Host->CommitCommandBuffer(2);
    buffer->SetLastCounterUser(done);
    done->release();
    m_Host->calls.clear();
    // The recorded buffer has already completed, so WaitFor neither commits nor waits and only
    // releases it.
    buffer->WaitForLastCounterUser();
    EXPECT_TRUE(m_Host->calls.empty());
    buffer->WaitForLastCounterUser();   // nothing recorded: nothing happens
}
}
