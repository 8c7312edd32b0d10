/*
 * Tests the barrier bookkeeping without a GL context: glMemoryBarrier is pointed at RecordBarrier,
 * so each issued mask is appended to s_Issued and the tests check when a barrier is issued, which
 * bits it carries, and how the time, owed set and watch mask change afterwards.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GfxDevice/opengles/MemoryBarrierGLES.h"

namespace
{
std::vector<GLbitfield> s_Issued;

void GL_APIENTRY RecordBarrier(GLbitfield bits)
{
    s_Issued.push_back(bits);
}

class MemoryBarrierGLESTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Issued.clear();
        m_Driver.gl.glMemoryBarrier = &RecordBarrier;
    }

    GLESDriver m_Driver;
    MemoryBarrierStateGLES m_Barriers;
};

TEST_F(MemoryBarrierGLESTest, AResourceOwesABarrierOnlyWhenWrittenAfterTheLastOne)
{
    // Time is 1 here, so written is 2, the time of the operation that IssueOwed next closes. That
    // call issues nothing and moves the time to 2. Last-barrier times of 0 are below 2, so both
    // kinds are owed.
    const uint64_t written = m_Barriers.GetTime() + 1;   // by the next operation
    m_Barriers.IssueOwed(m_Driver);                      // that operation
    EXPECT_TRUE(s_Issued.empty());

    EXPECT_TRUE(m_Barriers.OweIfNewer(kBarrierShaderStorage, written));
    EXPECT_TRUE(m_Barriers.OweIfNewer(kBarrierTextureFetch, written));
    m_Barriers.SetWatch(kBarrierWatchDispatch);
    m_Barriers.IssueOwed(m_Driver);
    ASSERT_EQ(1u, s_Issued.size());
    // Both owed kinds fall inside the dispatch watch, so they go out together in one call.
    EXPECT_EQ(GLbitfield(GL_SHADER_STORAGE_BARRIER_BIT | GL_TEXTURE_FETCH_BARRIER_BIT), s_Issued[0]);
    EXPECT_EQ(0u, m_Barriers.GetPending());
    EXPECT_EQ(uint32_t(kBarrierWatchDefault), m_Barriers.GetWatch());

    // Read again without a new write: nothing is owed.
    EXPECT_FALSE(m_Barriers.OweIfNewer(kBarrierShaderStorage, written));
    m_Barriers.IssueOwed(m_Driver);
    EXPECT_EQ(1u, s_Issued.size());
}

TEST_F(MemoryBarrierGLESTest, KindsOutsideTheWatchStayOwedUntilWatched)
{
    const struct
    {
        int kind;
        uint32_t watch;
        bool issued;
    } cases[] = {
        { kBarrierCommand, kBarrierWatchDefault, false },
        { kBarrierCommand, kBarrierWatchIndirectDraw, true },
        { kBarrierTextureUpdate, kBarrierWatchIndirectDraw, false },   // recorded, never issued here
        { kBarrierFramebuffer, kBarrierWatchDispatch, false },
        { kBarrierAtomicCounter, kBarrierWatchDispatch, true },
        { kBarrierVertexAttribArray, kBarrierWatchDefault, true },
    };
    // Each case uses its own fresh state, written at time 1 against last-barrier times of 0, so
    // the kind is always owed and only the watch decides.
    for (const auto& c : cases)
    {
        MemoryBarrierStateGLES barriers;
        s_Issued.clear();
        barriers.OweIfNewer(c.kind, barriers.GetTime());
        barriers.SetWatch(c.watch);
        barriers.IssueOwed(m_Driver);
        EXPECT_EQ(c.issued, s_Issued.size() == 1u) << c.kind;
        // A kind that was issued must also leave the owed set; one left out of the watch must stay
        // in it.
        EXPECT_EQ(c.issued, (barriers.GetPending() & MemoryBarrierStateGLES::GetKindBit(c.kind)) == 0) << c.kind;
    }
}

TEST_F(MemoryBarrierGLESTest, AnImmediateBarrierIssuesOneKindAndAdvancesTheTime)
{
    // written is 1, so both kinds are owed against last-barrier times of 0.
    const uint64_t written = m_Barriers.GetTime();
    m_Barriers.OweIfNewer(kBarrierShaderStorage, written);
    m_Barriers.IssueNowIfOwed(m_Driver, kBarrierBufferUpdate, written);
    ASSERT_EQ(1u, s_Issued.size());
    EXPECT_EQ(GLbitfield(GL_BUFFER_UPDATE_BARRIER_BIT), s_Issued[0]);
    EXPECT_EQ(written + 1, m_Barriers.GetTime());
    EXPECT_EQ(written, m_Barriers.GetLastBarrier(kBarrierBufferUpdate));
    // The other owed kind waits for its reader.
    EXPECT_EQ(MemoryBarrierStateGLES::GetKindBit(kBarrierShaderStorage), m_Barriers.GetPending());
    // The last buffer-update barrier is now 1, not below written, so nothing further is issued.
    m_Barriers.IssueNowIfOwed(m_Driver, kBarrierBufferUpdate, written);
    EXPECT_EQ(1u, s_Issued.size());
}
}
