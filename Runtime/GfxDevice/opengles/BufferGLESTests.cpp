/*
 * Runs the GLES buffer layer against a real ES 3.0 context: how usages follow a buffer
 * description, how the pool matches sizes, reuses and ages out buffers, how buffers rewritten
 * while in flight are orphaned, how frames retire with and without fences, how staged and mapped
 * writes check and clamp their ranges, and how the uniform buffer set behaves. The fixture makes
 * its driver the active one and destroys the pool in TearDown, so each test starts from a fresh
 * pool. Several tests clear a caps flag to force the fenceless or staged path.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "Platform/GLES/GlesContext.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLESTestContext.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/ConsoleCapture.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
class BufferGLESTest : public GLESContextTest
{
protected:
    void SetUp() override
    {
        GLESContextTest::SetUp();
        // Without a context from the base class, no GL call below can succeed.
        if (HasFatalFailure())
            return;
        ProbeDriverQuietly(kGLESContextLevelES30);
        // Everything in BufferGLES calls GL through the active driver, so this driver must be set
        // before any pool or buffer is made.
        SetActiveGLESDriver(&m_Driver);
        // Both features must start out present so that single tests can switch one off and reach
        // the fallback path.
        ASSERT_TRUE(GetGraphicsCaps().gles.hasFenceSync);
        ASSERT_TRUE(GetGraphicsCaps().gles.hasMapBufferRange);
    }

    void TearDown() override
    {
        // The pool deletes its GL buffers as it is destroyed, so it goes before the base class
        // tears down the context.
        DestroyDataBufferPool();
        GLESContextTest::TearDown();
    }

    static GfxBufferDesc Desc(uint64_t size, uint32_t target, uint32_t mode)
    {
        GfxBufferDesc desc = {};
        desc.size = size;
        desc.target = target;
        desc.usage = mode;
        return desc;
    }

    // The GL contents of a pooled buffer, read through a mapping.
    std::vector<uint8_t> Contents(const DataBufferGLES& buffer, size_t size)
    {
        m_Driver.gl.glBindBuffer(GL_COPY_READ_BUFFER, buffer.GetName());
        const void* mapped = m_Driver.gl.glMapBufferRange(GL_COPY_READ_BUFFER, 0, GLsizeiptr(size), GL_MAP_READ_BIT);
        // The 0xEE fill makes a failed mapping show up as a mismatch rather than as zeros that
        // might pass.
        std::vector<uint8_t> bytes(size, 0xEE);
        if (mapped != nullptr)
            std::memcpy(bytes.data(), mapped, size);
        m_Driver.gl.glUnmapBuffer(GL_COPY_READ_BUFFER);
        m_Driver.gl.glBindBuffer(GL_COPY_READ_BUFFER, 0);
        return bytes;
    }

};

TEST_F(BufferGLESTest, UsagesFollowTargetAndMode)
{
    struct Case { uint32_t target; uint32_t mode; int usage; GLenum hint; };
    // The usage is 0-3 for vertex, 4-6 for index and 9 for compute. A vertex mode of 7 gives usage
    // 1 and GL_DYNAMIC_DRAW, while target 0 is handled like vertex.
    const Case cases[] = {
        { kGfxBufferTargetVertex, 0, 0, GL_STATIC_DRAW },
        { kGfxBufferTargetVertex, 2, 2, GL_STREAM_DRAW },
        { kGfxBufferTargetVertex, 3, 3, GL_STATIC_COPY },
        { kGfxBufferTargetVertex, 7, 1, GL_DYNAMIC_DRAW },
        { kGfxBufferTargetIndex, 0, 4, GL_STATIC_DRAW },
        { kGfxBufferTargetIndex, 3, 5, GL_DYNAMIC_DRAW },
        { kGfxBufferTargetIndex | 0x10, 0, 9, GL_DYNAMIC_DRAW },
        { 0, 1, 0, GL_STATIC_DRAW },
    };
    for (const Case& c : cases)
    {
        const int usage = BufferGLES::ComputeDataUsage(Desc(16, c.target, c.mode));
        EXPECT_EQ(c.usage, usage) << c.target << "/" << c.mode;
        EXPECT_EQ(c.hint, GetDataBufferGLUsage(usage));
    }
}

TEST_F(BufferGLESTest, PoolPicksTheSmallestFittingBufferWithinOneAndAHalf)
{
    DataBufferPool& pool = GetDataBufferPool();
    DataBufferGLES* small = pool.Acquire(140, 1, false);
    DataBufferGLES* large = pool.Acquire(200, 1, false);
    DataBufferGLES* compute = pool.Acquire(140, kDataBufferUsageCompute, false);
    pool.Release(large);
    pool.Release(small);
    pool.Release(compute);

    // 140 lies within 1.5 x 100 = 150, but 200 does not, so the 140-byte buffer is handed out
    // again.
    EXPECT_EQ(small, pool.Acquire(100, 1, false));
    // Compute buffers are reused at their exact size only.
    DataBufferGLES* exact = pool.Acquire(100, kDataBufferUsageCompute, false);
    EXPECT_NE(compute, exact);
    EXPECT_EQ(100u, exact->GetSize());
    // 300 is more than 1.5 x 200: a new buffer.
    DataBufferGLES* big = pool.Acquire(300, 1, false);
    EXPECT_NE(large, big);
    DataBufferGLES* tiny = pool.Acquire(10, 1, false);
    // Requests below 64 bytes get a 64-byte buffer.
    EXPECT_EQ(64u, tiny->GetSize());
    for (DataBufferGLES* buffer : { small, exact, big, tiny })
        pool.Release(buffer);
}

TEST_F(BufferGLESTest, UpdatesWhileInFlightOrphanAndComeBackAfterTheFence)
{
    DataBufferPool& pool = GetDataBufferPool();
    BufferGLES buffer(Desc(256, kGfxBufferTargetVertex, kGfxBufferModeDynamic), nullptr);
    std::vector<uint8_t> data(256, 1);
    std::set<GLuint> names;
    for (int i = 0; i < 3; ++i)
    {
        // After the first pass the storage has been marked used, so each later update swaps in
        // fresh storage and puts the old buffer in flight. That gives three names, two of them in
        // flight.
        EXPECT_EQ(256u, buffer.Update(data.data(), 0, 0));
        names.insert(buffer.GetStorage()->GetName());
        buffer.GetStorage()->MarkUsed();   // drawn from
    }
    EXPECT_EQ(3u, names.size());
    EXPECT_EQ(2u, pool.GetInFlightCount());

    pool.AdvanceFrame();                   // fences this frame
    // The fence for this frame has been inserted but not yet checked, so both buffers stay in
    // flight.
    EXPECT_EQ(2u, pool.GetInFlightCount());
    m_Driver.gl.glFinish();
    pool.AdvanceFrame();                   // the fence has signalled
    EXPECT_EQ(0u, pool.GetInFlightCount());
    EXPECT_EQ(2u, pool.GetFreeCount(1));
    // The fence inserted by the second AdvanceFrame is still pending.
    EXPECT_EQ(1u, pool.GetFenceCount());
}

TEST_F(BufferGLESTest, APartialUpdateOfABufferInFlightKeepsTheOtherBytes)
{
    std::vector<uint8_t> initial(64);
    for (size_t i = 0; i < initial.size(); ++i)
        initial[i] = uint8_t(i);
    BufferGLES buffer(Desc(64, kGfxBufferTargetVertex, kGfxBufferModeDynamic), initial.data());
    const GLuint first = buffer.GetStorage()->GetName();
    buffer.GetStorage()->MarkUsed();
    const uint8_t patch[4] = { 0xF0, 0xF1, 0xF2, 0xF3 };
    // The storage is in flight and the write covers only bytes 16-19, so the old contents are
    // copied into the fresh storage first. The expected buffer is then the initial bytes plus the
    // patch.
    EXPECT_EQ(4u, buffer.Update(patch, 16, 4));
    EXPECT_NE(first, buffer.GetStorage()->GetName());
    std::vector<uint8_t> expected = initial;
    std::memcpy(expected.data() + 16, patch, 4);
    EXPECT_EQ(expected, Contents(*buffer.GetStorage(), 64));

    // The same for a staged write.
    GetGraphicsCaps().gles.hasMapBufferRange = false;
    const GLuint second = buffer.GetStorage()->GetName();
    buffer.GetStorage()->MarkUsed();
    // With mapping switched off, BeginWrite hands back memory that EndWrite uploads, and the same
    // copy of the old contents must happen.
    uint8_t* write = static_cast<uint8_t*>(buffer.BeginWrite(40, 2));
    ASSERT_NE(nullptr, write);
    write[0] = 0xAB;
    write[1] = 0xCD;
    EXPECT_EQ(2u, buffer.EndWrite(2));
    EXPECT_NE(second, buffer.GetStorage()->GetName());
    expected[40] = 0xAB;
    expected[41] = 0xCD;
    EXPECT_EQ(expected, Contents(*buffer.GetStorage(), 64));
}

TEST_F(BufferGLESTest, WithoutFencesFramesCompleteFourLater)
{
    GetGraphicsCaps().gles.hasFenceSync = false;
    DataBufferPool& pool = GetDataBufferPool();
    while (pool.GetCurrentFrame() < 10)
        pool.AdvanceFrame();
    DataBufferGLES* buffer = pool.Acquire(64, 0, false);
    // Used at frame 10. Without fences the last completed frame is the current one minus four, so
    // at frame 13 it is 9 and the buffer is still in flight. At frame 14 it reaches 10 and the
    // buffer returns.
    buffer->MarkUsed();
    pool.Release(buffer);
    while (pool.GetCurrentFrame() < 13)
    {
        pool.AdvanceFrame();
        EXPECT_EQ(1u, pool.GetInFlightCount()) << pool.GetCurrentFrame();
    }
    pool.AdvanceFrame();
    EXPECT_EQ(14u, pool.GetCurrentFrame());
    EXPECT_EQ(0u, pool.GetInFlightCount());
    EXPECT_EQ(buffer, pool.Acquire(64, 0, false));
    pool.Release(buffer);
}

TEST_F(BufferGLESTest, LargeFreeBuffersAgeOutSooner)
{
    GetGraphicsCaps().gles.hasFenceSync = false;
    DataBufferPool& pool = GetDataBufferPool();
    while (pool.GetCurrentFrame() < 11)
        pool.AdvanceFrame();
    // Both buffers come back to the free list at frame 15. The sweep at frame 20 deletes the
    // 300000-byte one but keeps the 64-byte one.
    DataBufferGLES* large = pool.Acquire(300000, 1, false);
    DataBufferGLES* small = pool.Acquire(64, 1, false);
    large->MarkUsed();
    small->MarkUsed();
    pool.Release(large);
    pool.Release(small);
    while (pool.GetCurrentFrame() < 20)
        pool.AdvanceFrame();
    // Frame 20: the large one is 9 frames unused, the small one stays.
    EXPECT_EQ(1u, pool.GetFreeCount(1));
    EXPECT_EQ(small, pool.Acquire(64, 1, false));
    pool.Release(small);
}

TEST_F(BufferGLESTest, StagedWriteAtAnOffsetLandsAtThatOffset)
{
    GetGraphicsCaps().gles.hasMapBufferRange = false;   // as on a level-1 device
    std::vector<uint8_t> zeros(32, 0);
    BufferGLES buffer(Desc(32, kGfxBufferTargetVertex, kGfxBufferModeDynamic), zeros.data());
    uint8_t* write = static_cast<uint8_t*>(buffer.BeginWrite(8, 8));
    ASSERT_NE(nullptr, write);
    for (int i = 0; i < 8; ++i)
        write[i] = uint8_t(0xA0 + i);
    EXPECT_EQ(8u, buffer.EndWrite(8));

    const std::vector<uint8_t> bytes = Contents(*buffer.GetStorage(), 32);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(i >= 8 && i < 16 ? 0xA0 + (i - 8) : 0, bytes[i]) << i;
}

TEST_F(BufferGLESTest, MappedWritesCoverTheRangeAndImmutableBuffersRefuse)
{
    BufferGLES dynamic(Desc(64, kGfxBufferTargetIndex, kGfxBufferModeDynamic), nullptr);
    // Size 0: from the offset to the end.
    uint8_t* write = static_cast<uint8_t*>(dynamic.BeginWrite(16, 0));
    ASSERT_NE(nullptr, write);
    std::memset(write, 0x5A, 48);
    EXPECT_EQ(48u, dynamic.EndWrite(48));
    const std::vector<uint8_t> bytes = Contents(*dynamic.GetStorage(), 64);
    EXPECT_EQ(0x5A, bytes[16]);
    EXPECT_EQ(0x5A, bytes[63]);

    BufferGLES immutable(Desc(64, kGfxBufferTargetVertex, kGfxBufferModeImmutable), nullptr);
    EXPECT_EQ(nullptr, immutable.BeginWrite(0, 0));
    // No write is open, so nothing is uploaded.
    EXPECT_EQ(0u, immutable.EndWrite(64));
}

TEST_F(BufferGLESTest, WritesOutsideTheBufferAreRefusedAndBytesClamped)
{
    GetGraphicsCaps().gles.hasMapBufferRange = false;
    BufferGLES buffer(Desc(32, kGfxBufferTargetVertex, kGfxBufferModeDynamic), nullptr);
    {
        ConsoleCapture quiet;
        LogCapture log;
        // 40 lies past the 32-byte end, 16 + 17 = 33 overshoots it, and 30 + 8 = 38 overshoots it.
        // Each of the three calls logs one error.
        EXPECT_EQ(nullptr, buffer.BeginWrite(40, 0));
        EXPECT_EQ(nullptr, buffer.BeginWrite(16, 17));
        EXPECT_EQ(0u, buffer.Update(nullptr, 30, 8));
        const std::vector<LogCapture::Entry> entries = log.Entries();
        ASSERT_EQ(3u, entries.size());
        EXPECT_EQ("Illegal offset/size in BeginBufferWrite()", entries[0].message);
    }
    ASSERT_NE(nullptr, buffer.BeginWrite(16, 8));
    // The 1000 bytes reported are clamped to the 8 bytes of the open write.
    EXPECT_EQ(8u, buffer.EndWrite(1000));
    EXPECT_GE(buffer.GetStorage()->GetSize(), 32u);
}

TEST_F(BufferGLESTest, InvalidUsageIsReportedAndKeptInAValidList)
{
    DataBufferPool& pool = GetDataBufferPool();
    DataBufferGLES* buffer = nullptr;
    {
        ConsoleCapture console;
        // Usage 42 is outside 0-10, so it is reported and treated as the auxiliary usage 10. That
        // is why its hint is GL_DYNAMIC_DRAW and it lands in list 10 on release.
        buffer = pool.Acquire(64, 42, false);
        EXPECT_NE(std::string::npos, console.Text().find("ERROR: Invalid DataBufferGLES usage: 42"));
    }
    EXPECT_EQ(GLenum(GL_DYNAMIC_DRAW), buffer->GetGLUsage());
    pool.Release(buffer);
    EXPECT_EQ(1u, pool.GetFreeCount(kDataBufferUsageAuxiliary));
}

TEST_F(BufferGLESTest, UniformSetCopiesChangesOnlyAndBindsTheEyesAliases)
{
    UniformBufferSetGLES set;
    const float zeros[4] = {};
    const int left = set.Add(10, 16, zeros);
    const int right = set.Add(11, 16, zeros);
    const int target = set.Add(12, 16, zeros);
    // The same name and size give back the existing entry.
    EXPECT_EQ(left, set.Add(10, 16, nullptr));
    // Column 2 uploads the buffers themselves and clears their dirty flags.
    set.Upload(2, false);
    EXPECT_FALSE(set.IsDirty(left));

    const float same = 0.0f;
    // Writing the value already held leaves the entry clean. A different value marks it dirty.
    set.SetData(left, 4, &same, 4);
    EXPECT_FALSE(set.IsDirty(left));
    const float value = 2.5f;
    set.SetData(left, 4, &value, 4);
    EXPECT_TRUE(set.IsDirty(left));
    set.SetData(99, 0, &value, 4);   // ignored

    set.LinkAliases(10, 11, 12, 16);
    EXPECT_EQ(target, set.SetBindingPoint(12, 3, 16));
    // No buffer has name 12 at size 32, because the key includes the size.
    EXPECT_EQ(-1, set.SetBindingPoint(12, 3, 32));
    // Column 0 binds the target's left alias, buffer 10, at the target's binding point 3, after
    // uploading the changed 2.5f. Column 1 binds the right alias instead.
    set.Upload(0, false);
    GLint bound = 0;
    m_Driver.gl.glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 3, &bound);
    EXPECT_EQ(GLint(set.GetStorage(left)->GetName()), bound);
    const std::vector<uint8_t> bytes = Contents(*set.GetStorage(left), 16);
    float uploaded = 0.0f;
    std::memcpy(&uploaded, bytes.data() + 4, 4);
    EXPECT_EQ(2.5f, uploaded);

    set.Upload(1, false);
    m_Driver.gl.glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 3, &bound);
    EXPECT_EQ(GLint(set.GetStorage(right)->GetName()), bound);
}
}
