/*
 * Tests the command layer end to end: the order of statuses and handlers, execution in enqueue
 * order, the one-open-encoder rule, and blit and compute results read back from memory. The
 * fixture supplies m_Device and m_Queue, and each test commits synchronously, so results are
 * checked right after commit. LogCapture counts the refusal logs that bad calls are expected to
 * produce. The last test builds its own device to drive the completion hold.
 */
#include "Platform/Metal/MetalTestHelpers.h"

#include <thread>

#include "Runtime/Testing/LogCapture.h"

namespace
{
class MetalCommandBufferTest : public MetalTest {};

TEST_F(MetalCommandBufferTest, StatusesMoveInOrderAndTheHandlerRunsOnceBeforeWaitReturns)
{
    MTLCommandBuffer* commands = m_Queue->commandBuffer();
    // Records the status before enqueue, from inside each handler and after the waits, to check
    // the whole sequence.
    std::vector<MTLCommandBufferStatus> seen { commands->status() };
    int completions = 0;
    commands->addScheduledHandler([&](MTLCommandBuffer* b) { seen.push_back(b->status()); });
    commands->addCompletedHandler([&](MTLCommandBuffer* b) { ++completions; seen.push_back(b->status()); });
    commands->enqueue();
    seen.push_back(commands->status());
    commands->commit();
    // Both waits return at once, because commit has already completed the buffer.
    commands->waitUntilScheduled();
    commands->waitUntilCompleted();
    seen.push_back(commands->status());
    const std::vector<MTLCommandBufferStatus> expected = { MTLCommandBufferStatusNotEnqueued, MTLCommandBufferStatusEnqueued,
        MTLCommandBufferStatusScheduled, MTLCommandBufferStatusCompleted, MTLCommandBufferStatusCompleted };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(completions, 1);
    // Captures only the log entries written from here on, so the single expected entry is the
    // refused second commit.
    LogCapture log;
    commands->commit();
    EXPECT_EQ(completions, 1) << "a second commit is refused";
    EXPECT_EQ(log.Entries().size(), 1u);
}

TEST_F(MetalCommandBufferTest, BuffersExecuteInEnqueueOrder)
{
    std::vector<int> order;
    MTLCommandBuffer* first = m_Queue->commandBuffer();
    MTLCommandBuffer* second = m_Queue->commandBuffer();
    first->enqueue();
    second->enqueue();
    first->addCompletedHandler([&](MTLCommandBuffer*) { order.push_back(1); });
    second->addCompletedHandler([&](MTLCommandBuffer*) { order.push_back(2); });
    // second is enqueued behind first, so committing it first leaves it Committed with no handler
    // run.
    second->commit();
    EXPECT_EQ(second->status(), MTLCommandBufferStatusCommitted) << "waits for the buffer enqueued before it";
    first->commit();
    EXPECT_EQ(order, (std::vector<int> { 1, 2 }));
    EXPECT_EQ(second->status(), MTLCommandBufferStatusCompleted);
}

TEST_F(MetalCommandBufferTest, ATextureMadeOnAnotherThreadIsUsableInTheSameFrame)
{
    MTLTexture* made = nullptr;
    std::thread worker([&] {
        made = NewTexture(MTLPixelFormatRGBA8Unorm, 4, 4);
        // 4 by 4 pixels at 4 bytes each makes 64 bytes; the row pitch passed below is 4 times 4,
        // which is 16.
        std::vector<uint8_t> green(4 * 4 * 4);
        for (size_t i = 0; i < green.size(); i += 4)
        {
            // Sets G and A in each RGBA pixel, so byte 1 of the copy must read 255.
            green[i + 1] = 255;
            green[i + 3] = 255;
        }
        made->replaceRegion(MTLRegionMake2D(0, 0, 4, 4), 0, green.data(), 16);
    });
    // The join makes the worker's texture and upload visible before the main thread records the
    // copy.
    worker.join();
    ASSERT_NE(made, nullptr);
    MTLRef<MTLTexture> source = MTLRef<MTLTexture>::adopt(made);
    MTLRef<MTLTexture> copy = MTLRef<MTLTexture>::adopt(NewTexture(MTLPixelFormatRGBA8Unorm, 4, 4));
    MTLCommandBuffer* commands = m_Queue->commandBuffer();
    MTLBlitCommandEncoder* blit = commands->blitCommandEncoder();
    blit->copyFromTexture(source.get(), 0, 0, MTLOriginMake(0, 0, 0), MTLSizeMake(4, 4, 1), copy.get(), 0, 0, MTLOriginMake(0, 0, 0));
    blit->endEncoding();
    commands->commit();
    EXPECT_EQ(Read(copy.get())[1], 255);
}

TEST_F(MetalCommandBufferTest, OneEncoderAtATimeAndNothingAfterCommit)
{
    LogCapture log;
    MTLCommandBuffer* commands = m_Queue->commandBuffer();
    MTLBlitCommandEncoder* blit = commands->blitCommandEncoder();
    ASSERT_NE(blit, nullptr);
    // Refused while the blit encoder is open; this is the first of the three logs.
    EXPECT_EQ(commands->computeCommandEncoder(), nullptr);
    blit->endEncoding();
    EXPECT_NE(commands->computeCommandEncoder(), nullptr);
    commands->commit();   // ends the open compute encoder with a log
    // Refused after commit; this is the third log.
    EXPECT_EQ(commands->blitCommandEncoder(), nullptr);
    EXPECT_EQ(log.Entries().size(), 3u);
}

TEST_F(MetalCommandBufferTest, BlitCopiesBuffersAndRefusesOutOfRangeCopies)
{
    const uint8_t bytes[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    MTLRef<MTLBuffer> source = MTLRef<MTLBuffer>::adopt(m_Device->newBuffer(bytes, 8, 0));
    MTLRef<MTLBuffer> destination = MTLRef<MTLBuffer>::adopt(m_Device->newBuffer(8, 0));
    MTLRef<MTLTexture> texture = MTLRef<MTLTexture>::adopt(NewTexture(MTLPixelFormatBGRA8Unorm, 2, 1));
    LogCapture log;
    MTLCommandBuffer* commands = m_Queue->commandBuffer();
    MTLBlitCommandEncoder* blit = commands->blitCommandEncoder();
    blit->copyFromBuffer(source.get(), 4, destination.get(), 0, 4);
    // Offset 6 plus size 4 is 10, which passes the 8-byte source, so this copy is refused and
    // logs.
    blit->copyFromBuffer(source.get(), 6, destination.get(), 0, 4);
    // Writes bytes 4 to 7 only, leaving the first copy's 5, 6, 7, 8 in bytes 0 to 3.
    blit->fillBuffer(destination.get(), 4, 4, 0xAB);
    // Two BGRA pixels with an 8-byte row take all 8 source bytes into the 2 by 1 texture.
    blit->copyFromBuffer(source.get(), 0, 8, 0, MTLSizeMake(2, 1, 1), texture.get(), 0, 0, MTLOriginMake(0, 0, 0));
    // Origin x 1 plus width 2 passes the texture's width of 2, so this copy is refused and logs
    // the second entry.
    blit->copyFromBuffer(source.get(), 0, 8, 0, MTLSizeMake(2, 1, 1), texture.get(), 0, 0, MTLOriginMake(1, 0, 0));
    blit->endEncoding();
    commands->commit();
    const uint8_t* out = static_cast<const uint8_t*>(destination->contents());
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), (std::vector<uint8_t> { 5, 6, 7, 8, 0xAB, 0xAB, 0xAB, 0xAB }));
    EXPECT_EQ(Read(texture.get()), std::vector<uint8_t>(bytes, bytes + 8)) << "BGRA bytes from a buffer read back unchanged";
    EXPECT_EQ(log.Entries().size(), 2u);
}

TEST_F(MetalCommandBufferTest, AKernelWritesItsBufferAtItsDeclaredGroupSize)
{
    MTLError error;
    MTLRef<MTLLibrary> library = MTLRef<MTLLibrary>::adopt(m_Device->newLibrary(
        "#pragma kernel fill 4 1 1\n"
        "MTL_STORAGE(1) buffer Out { uint values[]; } outData;\n"
        "void main() { outData.values[gl_GlobalInvocationID.x] = gl_GlobalInvocationID.x * 3u; }\n", nullptr, &error));
    ASSERT_NE(library.get(), nullptr) << error.localizedDescription;
    MTLRef<MTLFunction> fill = MTLRef<MTLFunction>::adopt(library->newFunction("fill"));
    MTLRef<MTLComputePipelineState> pipeline = MTLRef<MTLComputePipelineState>::adopt(m_Device->newComputePipelineState(fill.get(), &error));
    ASSERT_NE(pipeline.get(), nullptr) << error.localizedDescription;
    MTLRef<MTLBuffer> out = MTLRef<MTLBuffer>::adopt(m_Device->newBuffer(8 * 4, 0));
    LogCapture log;
    MTLCommandBuffer* commands = m_Queue->commandBuffer();
    MTLComputeCommandEncoder* compute = commands->computeCommandEncoder();
    compute->setComputePipelineState(pipeline.get());
    // Slot 1 is the storage slot the kernel source names.
    compute->setBuffer(out.get(), 0, 1);
    compute->dispatchThreadgroups(MTLSizeMake(2, 1, 1), MTLSizeMake(8, 1, 1));   // not the declared size
    // 2 groups of 4 threads make 8 invocations, one per uint in the 32-byte buffer, each writing
    // its index times 3.
    compute->dispatchThreadgroups(MTLSizeMake(2, 1, 1), MTLSizeMake(4, 1, 1));
    compute->endEncoding();
    commands->commit();
    const uint32_t* values = static_cast<const uint32_t*>(out->contents());
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(values[i], i * 3);
    EXPECT_EQ(log.Entries().size(), 1u);
}
}

// Not a fixture test, so it makes its own device and queue and releases them at the end. Software
// GL rendering is requested before the device is created.
TEST(MetalCompletionHold, HeldBuffersCompleteOldestFirstWhenReleased)
{
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    MTLDevice* device = MTLCreateSystemDefaultDevice();
    ASSERT_NE(device, nullptr);
    MTLCommandQueue* queue = device->newCommandQueue();
    std::vector<int> completed;
    MetalHoldCompletions(true);
    {
        // The buffers from commandBuffer are autoreleased and need this pool.
        MTLAutoreleasePool pool;
        for (int i = 0; i < 3; ++i)
        {
            MTLCommandBuffer* commands = queue->commandBuffer();
            commands->addCompletedHandler([&completed, i](MTLCommandBuffer*) { completed.push_back(i); });
            commands->commit();
            // With the hold on, commit returns after execution, but the buffer does not complete.
            EXPECT_EQ(MTLCommandBufferStatusScheduled, commands->status());
        }
    }
    EXPECT_TRUE(completed.empty());
    EXPECT_EQ(3u, MetalHeldCompletionCount());
    // Releases only the oldest of the three held buffers, so only handler 0 runs.
    EXPECT_EQ(1u, MetalReleaseHeldCompletions(1));
    EXPECT_EQ(std::vector<int>({ 0 }), completed);
    // Turning the hold off releases the remaining two in age order.
    MetalHoldCompletions(false);
    EXPECT_EQ(std::vector<int>({ 0, 1, 2 }), completed);
    EXPECT_EQ(0u, MetalHeldCompletionCount());
    EXPECT_EQ(0u, MetalReleaseHeldCompletions(5));
    queue->release();
    device->release();
}
