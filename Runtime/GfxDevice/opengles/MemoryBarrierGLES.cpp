/*
 * Keeps barrier bookkeeping: each kind's last-barrier time is compared with a resource's write
 * time, and a single glMemoryBarrier issues the owed and watched kinds.
 */
#include "Runtime/GfxDevice/opengles/MemoryBarrierGLES.h"

namespace
{
// Indexed by MemoryBarrierKind, one GL barrier bit per kind.
const uint32_t kKindBits[kBarrierKindCount] = {
    0x1, 0x2, 0x4, 0x8, 0x20, 0x40, 0x80, 0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000,
};
}

// The time starts at 1 while every last-barrier time is 0, so anything written at time 1 or later
// is owed from the start.
MemoryBarrierStateGLES::MemoryBarrierStateGLES()
    : m_Time(1), m_LastBarrier(), m_Pending(0), m_Watch(kBarrierWatchDefault)
{
}

uint32_t MemoryBarrierStateGLES::GetKindBit(int kind)
{
    // An out-of-range kind gives 0, which adds nothing to a mask.
    return kind >= 0 && kind < kBarrierKindCount ? kKindBits[kind] : 0u;
}

bool MemoryBarrierStateGLES::OweIfNewer(int kind, uint64_t writeTime)
{
    if (!IsOwed(kind, writeTime))
        return false;
    m_Pending |= kKindBits[kind];
    return true;
}

void MemoryBarrierStateGLES::Issue(GLESDriver& driver, uint32_t bits)
{
    if (bits != 0)
    {
        driver.gl.glMemoryBarrier(bits);
        for (int kind = 0; kind < kBarrierKindCount; ++kind)
        {
            if ((bits & kKindBits[kind]) != 0)
                m_LastBarrier[kind] = m_Time;
        }
        // Only the issued kinds leave the owed set; owed kinds outside the mask stay owed for a
        // later reader.
        m_Pending &= ~bits;
    }
    // The time advances even when nothing is issued, so each IssueOwed call counts as one
    // operation.
    ++m_Time;
}

void MemoryBarrierStateGLES::IssueOwed(GLESDriver& driver)
{
    Issue(driver, m_Pending & m_Watch);
    m_Watch = kBarrierWatchDefault;
}

void MemoryBarrierStateGLES::IssueNowIfOwed(GLESDriver& driver, int kind, uint64_t writeTime)
{
    if (IsOwed(kind, writeTime))
        Issue(driver, kKindBits[kind]);
}
