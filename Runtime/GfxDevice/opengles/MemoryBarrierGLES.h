// The bookkeeping that orders GPU writes before later GPU reads on OpenGL
// ES 3.1: a time counter, the time of the last barrier of each of the 13
// kinds, the kinds still owed and the kinds the next operation reads.
// Resources record when they were last written; a reader owes a barrier of
// its kind only when the resource was written after the last barrier of that
// kind, and one glMemoryBarrier covers everything owed and watched.
//
// Threading: the thread that owns the device's GL context.
//
//   barriers.OweIfNewer(kBarrierShaderStorage, buffer.writeTime);
//   barriers.SetWatch(kBarrierWatchDispatch);
//   barriers.IssueOwed(driver);
//   buffer.writeTime = barriers.GetTime() + 1;   // written by what follows
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/opengles/GLESDriver.h"

enum MemoryBarrierKind
{
    kBarrierVertexAttribArray,
    kBarrierElementArray,
    kBarrierUniform,
    kBarrierTextureFetch,
    kBarrierShaderImageAccess,
    kBarrierCommand,
    kBarrierPixelBuffer,
    kBarrierTextureUpdate,
    kBarrierBufferUpdate,
    kBarrierFramebuffer,
    kBarrierTransformFeedback,
    kBarrierAtomicCounter,
    kBarrierShaderStorage,
    kBarrierKindCount,
};

enum : uint32_t
{
    // Everything but command, pixel buffer, texture and buffer update.
    kBarrierWatchDefault = 0x3C2F,
    // The default and the command kind: indirect arguments.
    kBarrierWatchIndirectDraw = 0x3C6F,
    // What a dispatch reads: uniform, texture fetch, image, transform
    // feedback, atomic counter and shader storage.
    kBarrierWatchDispatch = 0x382C,
};

class MemoryBarrierStateGLES
{
public:
    MemoryBarrierStateGLES();

    // The GL bit of a kind (GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT and so on).
    static uint32_t GetKindBit(int kind);

    // A resource written at writeTime owes a barrier of the kind when the
    // last one is older.
    bool IsOwed(int kind, uint64_t writeTime) const { return m_LastBarrier[kind] < writeTime; }
    // Records the owed barrier; true when it was owed.
    bool OweIfNewer(int kind, uint64_t writeTime);
    void SetWatch(uint32_t mask) { m_Watch = mask; }

    // Issues what is owed and watched in one glMemoryBarrier; the kinds
    // issued get the current time. The time then advances and the watch
    // mask returns to the default, issued or not.
    void IssueOwed(GLESDriver& driver);
    // A barrier of one kind at once, when owed for writeTime; the time
    // advances and the kind leaves the owed set.
    void IssueNowIfOwed(GLESDriver& driver, int kind, uint64_t writeTime);

    uint64_t GetTime() const { return m_Time; }
    uint32_t GetPending() const { return m_Pending; }
    uint32_t GetWatch() const { return m_Watch; }
    uint64_t GetLastBarrier(int kind) const { return m_LastBarrier[kind]; }

private:
    void Issue(GLESDriver& driver, uint32_t bits);

    uint64_t m_Time;
    uint64_t m_LastBarrier[kBarrierKindCount];
    uint32_t m_Pending;
    uint32_t m_Watch;
};
