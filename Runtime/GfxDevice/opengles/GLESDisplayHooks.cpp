/*
 * Implements the display hooks over file-level statics: the shell pointer, the master and main
 * contexts captured by InitGLESContexts, and one set of blit programs. A context becomes a
 * GLESContextHandle through its address, and null maps to kNoContextMarker. MakeCurrent switches
 * the platform context and records the handle in the driver's cache. ResetGLESContexts, also run
 * when the shell is cleared, drops the captured contexts. The blit programs are rebuilt when the
 * linear colour-space setting changes.
 */
#include "Runtime/GfxDevice/opengles/GLESDisplayHooks.h"

#include "Platform/GLES/GlesContext.h"
#include "Runtime/GameManagers/PlayerSettings.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/Interfaces/IApplicationShell.h"

namespace
{
IGLESDisplayShell* s_DisplayShell = nullptr;
GlesContext* s_MasterContext = nullptr;
GlesContext* s_MainContext = nullptr;
GLESBlitPrograms s_BlitPrograms;
// The only GetActiveColorSpace value treated as linear.
enum { kLinearColorSpace = 1 };

GLESContextHandle HandleOf(GlesContext* context)
{
    // The handle is the pointer's value, so two contexts get equal handles only if they are the
    // same object.
    return context != nullptr ? GLESContextHandle(reinterpret_cast<uintptr_t>(context)) : kNoContextMarker;
}

void MakeCurrent(GlesContext* context)
{
    // The platform call is skipped when the context is already current, but the handle is still
    // recorded so the cache matches.
    if (GetCurrentGlesContext() != context)
        MakeGlesContextCurrent(context);
    SetGLESCurrentContextInCache(HandleOf(context));
}
}

void SetGLESDisplayShell(IGLESDisplayShell* shell)
{
    s_DisplayShell = shell;
    // Without a shell the captured contexts are no longer kept.
    if (shell == nullptr)
        ResetGLESContexts();
}

IGLESDisplayShell* GetGLESDisplayShell()
{
    return s_DisplayShell;
}

bool InitGLESContexts()
{
    if (s_DisplayShell == nullptr)
        return false;
    GlesContext* main = s_DisplayShell->InitMainDisplayGLES();
    if (main == nullptr)
        return false;
    GlesContext* shared = s_DisplayShell->GetSharedGLESContext();
    // A shell without a context of its own shares the main display's.
    s_MasterContext = shared != nullptr ? shared : main;
    s_MainContext = main;
    // Programs of an earlier context mean nothing in this one.
    s_BlitPrograms = GLESBlitPrograms();
    MakeCurrent(main);
    // True only when the platform reports the main context current after the switch.
    return GetCurrentGlesContext() == main;
}

bool ActivateMainGLESContext()
{
    // Asks the shell again when InitGLESContexts has not run or the contexts were reset.
    if (s_MainContext == nullptr && s_DisplayShell != nullptr)
        s_MainContext = s_DisplayShell->GetMainDisplayGLESContext();
    if (s_MainContext != nullptr)
        MakeCurrent(s_MainContext);
    // Returns true even when no main context could be found.
    return true;
}

void ClearCurrentGLESContext()
{
    // Unlike MakeCurrent, this does not record a handle in the driver's cache.
    MakeGlesContextCurrent(nullptr);
}

GLESContextHandle GetCurrentGLESContext()
{
    return HandleOf(GetCurrentGlesContext());
}

GLESContextHandle GetMasterGLESContext()
{
    return HandleOf(s_MasterContext);
}

GlesContext* GetMainGLESContext()
{
    return s_MainContext;
}

bool IsGLESDeviceStateValid()
{
    return true;
}

bool QueryGLESDeviceReset(bool& lost)
{
    lost = false;
    return true;
}

void NotifyGLESPresent(const GfxDeviceStats& stats)
{
    IApplicationShell* shell = GetIApplicationShell();
    if (shell == nullptr)
        return;
    const GfxDeviceStats::Counters& c = stats.GetCounters();
    // Zero-initialised, so any field not set below reaches the shell as 0.
    MiruxFrameStats record = {};
    record.counters[0] = uint64_t(c.batches);
    record.counters[1] = uint64_t(c.drawCalls);
    record.counters[2] = uint64_t(c.dynamicBatches);
    record.counters[3] = uint64_t(c.dynamicBatchedDrawCalls);
    record.counters[4] = uint64_t(c.setPassCalls);
    record.counters[5] = uint64_t(c.shadowCasters);
    record.counters[6] = uint64_t(c.renderTextureChanges);
    record.counters[7] = uint64_t(c.primitives);
    record.counters[8] = uint64_t(c.dynamicBatchedPrimitives);
    record.counts[0] = c.usedTextureCount;
    record.counts[1] = c.usedBufferCount;
    // Each value is widened first, so the sum is done in 64 bits.
    record.bytes = uint64_t(c.usedTextureBytes) + uint64_t(c.usedBufferBytes);
    record.batches[0] = c.batches;
    record.batches[1] = c.dynamicBatches;
    record.batches[2] = c.dynamicBatchedDrawCalls;
    record.vertices = uint64_t(c.vertices);
    record.calls[0] = c.drawCalls;
    record.calls[1] = c.setPassCalls;
    shell->NotifyPresent(&record);
}

void ResetGLESContexts()
{
    s_MasterContext = nullptr;
    s_MainContext = nullptr;
}

GLESBlitPrograms& PrepareGLESBlitPrograms()
{
    const bool srgb = GetActiveColorSpace() == kLinearColorSpace;
    // Programs built for the other setting are released so the Prepare calls below build them
    // anew.
    if (srgb != s_BlitPrograms.convertToSRGB)
        ReleaseGLESBlitPrograms();
    s_BlitPrograms.convertToSRGB = srgb;
    s_BlitPrograms.opaque.Prepare(0, srgb);
    s_BlitPrograms.keepAlpha.Prepare(1, srgb);
    return s_BlitPrograms;
}

void ReleaseGLESBlitPrograms()
{
    s_BlitPrograms.opaque.Release();
    s_BlitPrograms.keepAlpha.Release();
    // The flag goes back to its default, matching programs that no longer exist.
    s_BlitPrograms.convertToSRGB = false;
}
