// Render passes, plug-in callbacks, debug names and the compute operations
// recorded by the client reach the real device on the render thread with
// the caller's arguments and the real objects; forged counts never do.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceCommands.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/ThreadedDisplayList.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

namespace
{
// One call seen by the test device: its name (or the debug name it was given), its integer
// arguments and its object pointers, in call order.
struct Seen
{
    std::string name;
    std::vector<int64_t> values;
    std::vector<const void*> objects;
};

// Test device: each override records its call in seen, the plug-in callbacks are actually run, and
// every compute program it creates is the address of its program field.
class PassRecordingDevice : public RecordingGfxDevice
{
public:
    // Every client holder wraps &program, so the tests compare forwarded program pointers against
    // that address.
    void* CreateComputeProgram(const uint8_t*, size_t) override { return &program; }
    void SetComputeBufferCounterValue(int32_t id, uint32_t value) override { Add("SetComputeBufferCounterValue", { id, value }); }
    void CopyComputeBuffer(int32_t source, int32_t destination, uint64_t offset) override
    {
        Add("CopyComputeBuffer", { source, destination, int64_t(offset) });
    }
    // Writes 42 into resources after recording the call; the caller can see it only if the client
    // waits for the render thread.
    void ResolveComputeProgramResources(void* realProgram, void* resources) override
    {
        Add("ResolveComputeProgramResources", {}, { realProgram, resources });
        *static_cast<int*>(resources) = 42;
    }
    // The ids are copied at call time, before the client zeroes the caller's array.
    void DestroyComputeConstantBuffers(int count, int32_t* ids) override { Add("DestroyComputeConstantBuffers", std::vector<int64_t>(ids, ids + count)); }
    void PrepareComputeDispatch(void* realProgram) override { Add("PrepareComputeDispatch", {}, { realProgram }); }
    // Flattens the lists: unit, sampler unit and texture id for each texture; id and binding for
    // each buffer; id and counter offset for each random write. No other fields are recorded.
    void SetComputeResources(const GfxComputeResources& resources) override
    {
        std::vector<int64_t> values;
        for (int i = 0; i < resources.textureCount; ++i)
            values.insert(values.end(), { resources.textures[i].unit, resources.textures[i].samplerUnit, resources.textures[i].textureID });
        for (int i = 0; i < resources.bufferCount; ++i)
            values.insert(values.end(), { resources.buffers[i].id, resources.buffers[i].binding });
        for (int i = 0; i < resources.randomWriteCount; ++i)
            values.insert(values.end(), { resources.randomWrites[i].id, resources.randomWrites[i].counterOffset });
        Add("SetComputeResources", values);
    }
    void DispatchComputeProgramIndirect(void* realProgram, int32_t buffer, uint32_t offset) override
    {
        Add("DispatchComputeProgramIndirect", { buffer, offset }, { realProgram });
    }
    void DrawNullGeometryIndirect(uint32_t topology, int32_t buffer, uint32_t offset) override { Add("DrawNullGeometryIndirect", { topology, buffer, offset }); }
    void InvokePluginCallback(void (*callback)(int), int eventId) override { callback(eventId); }
    void InvokePluginEventCallback(void (*callback)(int, void*), int eventId, void* data) override { callback(eventId, data); }
    void SetRenderSurfaceName(RenderSurfaceHandle surface, const char* name) override { Add(name, {}, { surface }); }
    void SetGpuProgramName(GpuProgram* program, const char* name) override { Add(name, {}, { program }); }
    void SetObjectDebugName(void* object, const char* name) override { Add(name, {}, { object }); }
    // Records the subpass count and depth index, then the inputs, colors and read-only flag of
    // each subpass, with the attachment surfaces as objects. It then calls the base, so the pass
    // also shows up in calls.
    void BeginRenderPassImpl(const RenderPassSetup& setup) override
    {
        Seen& seen = Add("BeginRenderPass", { int64_t(setup.subPasses.size()), setup.depthIndex });
        for (const RenderSubPass& subPass : setup.subPasses)
        {
            seen.values.insert(seen.values.end(), subPass.inputs.begin(), subPass.inputs.end());
            seen.values.insert(seen.values.end(), subPass.colors.begin(), subPass.colors.end());
            seen.values.push_back(subPass.readOnlyDepth);
        }
        for (const RenderPassAttachment& attachment : setup.attachments)
            seen.objects.push_back(attachment.surface);
        RecordingGfxDevice::BeginRenderPassImpl(setup);
    }

    // The returned reference is valid only until the next push_back into seen.
    Seen& Add(const std::string& name, std::vector<int64_t> values, std::vector<const void*> objects = {})
    {
        seen.push_back(Seen{ name, std::move(values), std::move(objects) });
        return seen.back();
    }

    int program = 0;
    std::vector<Seen> seen;
};

struct PassesFixture
{
    // Threaded mode passes kGfxCreateThreaded and forwarding mode passes 0. The real device is
    // attached before the render thread starts.
    explicit PassesFixture(bool threaded) : client(kMemGfxDevice, threaded ? uint32_t(kGfxCreateThreaded) : 0u, 0x800000)
    {
        client.SetRealDevice(&real);
        client.StartRenderThread();
    }
    // real is declared before client, so the client is destroyed first while the device it points
    // at still exists.
    PassRecordingDevice real;
    GfxDeviceClient client;
};

// Atomics, since the render thread writes these and the main thread reads them.
std::atomic<int> s_LastEvent{ 0 };
std::atomic<bool> s_OnMainThread{ true };
void PluginEvent(int eventId)
{
    s_LastEvent = eventId;
    s_OnMainThread = CurrentThread::IsMainThread();
}
void PluginEventWithData(int eventId, void* data)
{
    *static_cast<int*>(data) = eventId;
}
}

// Runs in both modes. The three null-holder calls send nothing, and DestroyComputeProgram has no
// override here, so exactly eight entries are expected.
TEST(GfxDeviceClientPasses, ComputeOperationsArriveWithTheRealProgramAndNullHoldersSendNothing)
{
    for (bool threaded : { true, false })
    {
        SCOPED_TRACE(threaded ? "threaded" : "forwarding");
        PassesFixture fixture(threaded);
        GfxDeviceClient& client = fixture.client;
        void* holder = client.CreateComputeProgram(reinterpret_cast<const uint8_t*>("code"), 4);
        client.SetComputeBufferCounterValue(3, 77);
        client.CopyComputeBuffer(4, 5, uint64_t(1) << 33);   // an offset past 32 bits is kept
        int resolved = 0;
        client.ResolveComputeProgramResources(holder, &resolved);
        EXPECT_EQ(42, resolved);   // the call waits for the render thread
        int32_t ids[3] = { 7, 8, 9 };
        client.DestroyComputeConstantBuffers(3, ids);
        // The ids are zeroed in both modes.
        EXPECT_EQ(0, ids[0] | ids[1] | ids[2]);
        client.PrepareComputeDispatch(holder);
        const GfxTextureBinding textures[1] = { { 1, 2, 33 } };
        const GfxComputeBufferBinding buffers[2] = { { 5, 6, -1, -1 }, { 7, 8, -1, -1 } };
        const GfxComputeBufferBinding writes[1] = { { 9, 0, 1, 12 } };
        // From this call the device records texture 1,2,33; buffers 5,6 and 7,8; and random write
        // id 9 with counter offset 12.
        client.SetComputeResources(GfxComputeResources{ 1, textures, 2, buffers, 1, writes });
        client.DispatchComputeProgramIndirect(holder, 11, 16);
        client.DrawNullGeometryIndirect(kPrimitiveTriangles, 12, 32);
        // Nothing at all for null holders.
        client.PrepareComputeDispatch(nullptr);
        client.DispatchComputeProgramIndirect(nullptr, 1, 2);
        client.ResolveComputeProgramResources(nullptr, &resolved);
        client.DestroyComputeProgram(holder);
        // seen is read only after FinishRendering, once the render thread has played every
        // command.
        client.FinishRendering();

        const std::vector<Seen>& seen = fixture.real.seen;
        ASSERT_EQ(8u, seen.size());
        const void* program = &fixture.real.program;
        EXPECT_EQ((std::vector<int64_t>{ 3, 77 }), seen[0].values);
        EXPECT_EQ((std::vector<int64_t>{ 4, 5, int64_t(1) << 33 }), seen[1].values);
        EXPECT_EQ((std::vector<const void*>{ program, &resolved }), seen[2].objects);
        EXPECT_EQ((std::vector<int64_t>{ 7, 8, 9 }), seen[3].values);
        EXPECT_EQ(program, seen[4].objects[0]);
        // Traces the flattening above: 1,2,33 from the texture, 5,6,7,8 from the buffers, 9,12
        // from the random write.
        EXPECT_EQ((std::vector<int64_t>{ 1, 2, 33, 5, 6, 7, 8, 9, 12 }), seen[5].values);
        EXPECT_EQ((std::vector<int64_t>{ 11, 16 }), seen[6].values);
        EXPECT_EQ(program, seen[6].objects[0]);
        EXPECT_EQ((std::vector<int64_t>{ kPrimitiveTriangles, 12, 32 }), seen[7].values);
    }
}

TEST(GfxDeviceClientPasses, ComputeResourcesCarryNoPaddingAndForgedCountsAreRefused)
{
    PassesFixture fixture(false);
    GfxDeviceClient& client = fixture.client;
    ASSERT_TRUE(client.BeginRecording());
    const ThreadedStreamBuffer& list = *client.GetCurrentQueue();
    // An odd number of words first, so an 8-aligned member would need padding.
    client.SetComputeBufferCounterValue(1, 2);
    // start is taken after the one-word counter command, so the resources payload begins at an odd
    // word.
    const size_t start = list.GetWritePosition();
    const GfxTextureBinding textures[1] = { { 1, 2, 3 } };
    const GfxComputeBufferBinding buffers[1] = { { 4, 5, 6, 7 } };
    client.SetComputeResources(GfxComputeResources{ 1, textures, 1, buffers, 0, nullptr });
    // 4 for the command, then count 4 + one texture 12, count 4 + one buffer 16, and count 4 for
    // the empty list: 44 bytes with no padding.
    EXPECT_EQ(size_t(4 + 4 + 12 + 4 + 16 + 4), list.GetWritePosition() - start);
    ThreadedDisplayList* displayList = nullptr;
    client.EndRecording(&displayList);   // plays the list once
    ASSERT_NE(nullptr, displayList);
    displayList->Release();
    // Two entries: the counter value and the resources.
    ASSERT_EQ(2u, fixture.real.seen.size());
    // The texture gives 1,2,3, and the buffer gives only its id 4 and binding 5.
    EXPECT_EQ((std::vector<int64_t>{ 1, 2, 3, 4, 5 }), fixture.real.seen[1].values);

    LogCapture log;
    // 17 is one past the limit, so the call is refused with the logged message.
    int32_t ids[17] = {};
    client.DestroyComputeConstantBuffers(17, ids);
    EXPECT_TRUE(log.HasMessageContaining("DestroyComputeConstantBuffers: 17 buffers given, at most 16."));
    struct Case
    {
        const char* name;
        std::vector<uint32_t> words;
    };
    // Hand-made streams of 32-bit words, each with a count past its limit: 17 constant buffers, a
    // count of -1, a huge texture count, 1000 sub-passes, 9 colors in one sub-pass, and 17
    // attachments.
    const Case cases[] = {
        { "constant buffers", { kGfxCmdDestroyComputeConstantBuffers, 17, 0, 0, kGfxCmdDisplayListEnd } },
        { "negative constant buffers", { kGfxCmdDestroyComputeConstantBuffers, 0xFFFFFFFFu, kGfxCmdDisplayListEnd } },
        { "resources", { kGfxCmdSetComputeResources, 0x40000000u, 0, kGfxCmdDisplayListEnd } },
        // 64-bit counts sit at multiples of 8, after the id's padding word.
        { "sub-passes", { kGfxCmdBeginRenderPass, 0, 1000, 0, kGfxCmdDisplayListEnd } },
        { "colours of a sub-pass", { kGfxCmdBeginRenderPass, 0, 1, 0, 0, 0, 9, 0, kGfxCmdDisplayListEnd } },
        { "attachments", { kGfxCmdBeginRenderPass, 0, 0, 0, 17, 0, kGfxCmdDisplayListEnd } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ThreadedStreamBuffer stream(c.words.data(), c.words.size() * 4);
        // For each forged stream RunCommand returns 1, and the device gains no entry beyond the
        // two from before.
        EXPECT_EQ(1, client.GetWorker()->RunCommand(stream));
        EXPECT_EQ(2u, fixture.real.seen.size());
    }
}

TEST(GfxDeviceClientPasses, PluginCallbacksRunOnTheRenderThreadInStreamOrder)
{
    PassesFixture fixture(true);
    GfxDeviceClient& client = fixture.client;
    int data = 0;
    // Only data's address travels; the callback stores the event id through it on the render
    // thread.
    client.InvokePluginEventCallback(&PluginEventWithData, 5, &data);
    client.InvokePluginCallback(&PluginEvent, 17);
    client.FinishRendering();
    EXPECT_EQ(5, data);
    EXPECT_EQ(17, s_LastEvent.load());
    // PluginEvent records whether it ran on the main thread; a threaded client runs it elsewhere.
    EXPECT_FALSE(s_OnMainThread.load());
}

TEST(GfxDeviceClientPasses, NamesReachTheRealObjects)
{
    for (bool threaded : { true, false })
    {
        SCOPED_TRACE(threaded ? "threaded" : "forwarding");
        PassesFixture fixture(threaded);
        GfxDeviceClient& client = fixture.client;
        RenderSurfaceHandle surface = client.CreateRenderColorSurface(client.CreateTextureID(), 4, 4, 1, 1, kTexDim2D, 0, 0);
        void* holder = client.CreateComputeProgram(reinterpret_cast<const uint8_t*>("code"), 4);
        // The program field is used only as an address, since SetGpuProgramName passes the pointer
        // on unchanged.
        GpuProgram* program = reinterpret_cast<GpuProgram*>(&fixture.real.program);
        client.SetRenderSurfaceName(surface, "surface");
        client.SetGpuProgramName(program, "program");
        // The temporary string lives until the end of the full expression, long enough for the
        // name to be copied.
        client.SetObjectDebugName(holder, std::string(5000, 'k').c_str());
        client.FinishRendering();
        const std::vector<Seen>& seen = fixture.real.seen;
        ASSERT_EQ(3u, seen.size());
        EXPECT_EQ("surface", seen[0].name);
        // The surface name arrives on the real surface, not on the client handle.
        EXPECT_EQ(static_cast<ClientRenderSurface*>(surface)->realSurface, seen[0].objects[0]);
        EXPECT_EQ("program", seen[1].name);
        EXPECT_EQ(static_cast<const void*>(program), seen[1].objects[0]);
        // The stream cuts long names; the direct path passes them whole.
        EXPECT_EQ(threaded ? size_t(kGfxCmdMaxNameLength) : size_t(5000), seen[2].name.size());
        EXPECT_EQ(static_cast<const void*>(&fixture.real.program), seen[2].objects[0]);
        client.DestroyComputeProgram(holder);
        client.DestroyRenderSurface(surface);
    }
}

TEST(GfxDeviceClientPasses, NativePassesTravelWithRealSurfacesAndEmulatedOnesStayOnTheClient)
{
    // hasNativeRenderPass is global state; it is saved here and restored after the loop.
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool native = caps.hasNativeRenderPass;
    for (bool nativePasses : { true, false })
    {
        SCOPED_TRACE(nativePasses ? "native" : "emulated");
        caps.hasNativeRenderPass = nativePasses;
        {
            PassesFixture fixture(true);
            GfxDeviceClient& client = fixture.client;
            RenderSurfaceHandle color = client.CreateRenderColorSurface(client.CreateTextureID(), 4, 4, 1, 1, kTexDim2D, 0, 0);
            RenderSurfaceHandle other = client.CreateRenderColorSurface(client.CreateTextureID(), 4, 4, 1, 1, kTexDim2D, 0, 0);
            RenderPassSetup setup;
            // Two attachments: sub-pass 0 writes color 0, and sub-pass 1 reads attachment 0 and
            // writes 1 with read-only depth.
            setup.attachments.resize_initialized(2, RenderPassAttachment());
            setup.attachments[0].surface = color;
            setup.attachments[1].surface = other;
            setup.subPasses.resize(2);
            setup.subPasses[0].colors.push_back(0);
            setup.subPasses[1].inputs.push_back(0);
            setup.subPasses[1].colors.push_back(1);
            setup.subPasses[1].readOnlyDepth = true;
            client.BeginRenderPass(setup);
            client.NextSubPass();
            client.EndRenderPass();
            client.FinishRendering();

            const std::vector<std::string>& calls = fixture.real.calls;
            const bool begun = std::find(calls.begin(), calls.end(), "BeginRenderPass") != calls.end();
            EXPECT_EQ(nativePasses, begun);
            EXPECT_EQ(nativePasses, std::find(calls.begin(), calls.end(), "EndRenderPass") != calls.end());
            // Either way both sub-passes end up as render-target set-ups on the real device.
            EXPECT_EQ(2, std::count(calls.begin(), calls.end(), "SetRenderTargets"));
            if (nativePasses)
            {
                ASSERT_EQ(1u, fixture.real.seen.size());
                // Traced: 2 sub-passes and depth index -1 (never set); sub-pass 0 gives color 0
                // and flag 0; sub-pass 1 gives input 0, color 1 and flag 1.
                EXPECT_EQ((std::vector<int64_t>{ 2, -1, 0, 0, 0, 1, 1 }), fixture.real.seen[0].values);
                EXPECT_EQ((std::vector<const void*>{ static_cast<ClientRenderSurface*>(color)->realSurface,
                              static_cast<ClientRenderSurface*>(other)->realSurface }),
                    fixture.real.seen[0].objects);
            }
            // More attachments than the reader rebuilds are refused before recording.
            if (nativePasses)
            {
                LogCapture log;
                RenderPassSetup large;
                // 17 attachments, one more than the limit of 16 the message reports.
                large.attachments.resize_initialized(17, RenderPassAttachment());
                for (RenderPassAttachment& attachment : large.attachments)
                    attachment.surface = color;
                large.subPasses.resize(1);
                large.subPasses[0].colors.push_back(0);
                client.BeginRenderPass(large);
                client.FinishRendering();
                EXPECT_TRUE(log.HasMessageContaining("BeginRenderPass: 1 subpasses and 17 attachments, at most 16 and 16"));
                // The refused pass adds nothing, so seen keeps its single entry.
                EXPECT_EQ(1u, fixture.real.seen.size());
            }
            client.DestroyRenderSurface(color);
            client.DestroyRenderSurface(other);
        }
    }
    // Restores the saved flag so later tests see the original caps.
    caps.hasNativeRenderPass = native;
}
