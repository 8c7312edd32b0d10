// Test support: a threadable device without a GPU that records what reaches
// its back-end operations (render-target set-ups, clears, surfaces, buffers,
// frames, two-dimensional uploads and sampler settings), so tests of the device core see the calls a real back end would
// get. Header only; used by tests and benchmarks, never by the engine.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"

// A device with no GPU whose back-end overrides append to public vectors instead of driving
// hardware. Named operations also go, in order, into calls, so a test can check both what arrived
// and in which sequence. Buffers are RecordingGfxBuffer objects whose bytes live in a vector sized
// from the descriptor, so buffer writes land in plain memory within its bounds. The active
// render-target setup is kept here, and the active-surface queries answer from the last setup
// recorded. BeginRenderPassImpl, NextSubPassImpl and NewDynamicVBOFrame also forward to GfxDevice
// so the core's own handling still runs.
class RecordingGfxBuffer : public GfxBuffer
{
public:
    // The bytes start zeroed, so a buffer reads as zeros until something writes to it.
    explicit RecordingGfxBuffer(const GfxBufferDesc& desc) : GfxBuffer(desc), contents(size_t(desc.size), 0) {}
    std::vector<uint8_t> contents;
};

class RecordingGfxDevice : public GfxThreadableDevice
{
public:
    // One record per SetTextureParams, kept in call order.
    struct TextureParamsCall
    {
        uint32_t textureID;
        GfxTextureParams params;
    };
    struct TextureUploadCall
    {
        uint32_t textureID;
        // A copy of the uploaded bytes; empty when the data pointer is null or dataSize is not
        // positive.
        std::vector<uint8_t> data;
        int width, height, format, mipCount;
        uint32_t uploadFlags;
        int colorSpace;
    };

    struct ClearCall
    {
        uint32_t flags;
        ColorRGBAf color;
        float depth;
        uint32_t stencil;
    };

    // The active setup starts as the empty setup, so the active-surface queries never read an
    // unset value before the first SetRenderTargetsImpl.
    RecordingGfxDevice() : GfxThreadableDevice(kMemGfxDevice)
    {
        m_IsThreadable = true;
        m_ActiveSetup = MakeEmptyRenderTargetSetup();
    }

    ~RecordingGfxDevice() override
    {
        // Called here, while this class's overrides are still the ones virtual calls reach; from
        // the base destructor they would not be.
        ReleaseCommonResources();
    }

    void Clear(uint32_t flags, const ColorRGBAf& color, float depth, uint32_t stencil) override
    {
        clears.push_back(ClearCall{ flags, color, depth, stencil });
        calls.push_back("Clear");
    }

    void SetRenderTargetsImpl(const RenderTargetSetup& setup) override
    {
        // The setup is copied both into the history and into the active setup, so later changes by
        // the caller reach neither.
        setups.push_back(setup);
        m_ActiveSetup = setup;
        calls.push_back("SetRenderTargets");
    }
    void BeginRenderPassImpl(const RenderPassSetup& setup) override
    {
        // The name is recorded before the base runs, so anything the base does afterwards appears
        // after it in calls.
        calls.push_back("BeginRenderPass");
        GfxDevice::BeginRenderPassImpl(setup);
    }
    void NextSubPassImpl() override
    {
        calls.push_back("NextSubPass");
        GfxDevice::NextSubPassImpl();
    }
    // Only records; unlike the other two pass steps it does not forward to GfxDevice.
    void EndRenderPassImpl() override { calls.push_back("EndRenderPass"); }

    RenderSurfaceHandle GetActiveRenderColorSurface(int index) const override
    {
        // An index outside 0 to colorCount - 1 gives null; with colorCount 2, index 2 and index -1
        // both give nullptr.
        return index >= 0 && index < m_ActiveSetup.colorCount ? m_ActiveSetup.color[index] : nullptr;
    }
    RenderSurfaceHandle GetActiveRenderDepthSurface() const override { return m_ActiveSetup.depth; }
    int GetActiveRenderTargetCount() const override { return m_ActiveSetup.colorCount; }

    bool CreateColorRenderSurfacePlatform(RenderSurfaceBase*, int format) override
    {
        calls.push_back("CreateColorRenderSurfacePlatform");
        // Any non-negative format succeeds; a negative one, e.g. -1, reports failure.
        return format >= 0;
    }
    bool CreateDepthRenderSurfacePlatform(RenderSurfaceBase*, int depthFormat) override
    {
        calls.push_back("CreateDepthRenderSurfacePlatform");
        return depthFormat >= 0;
    }
    void DestroyRenderSurfacePlatform(RenderSurfaceBase*) override { calls.push_back("DestroyRenderSurfacePlatform"); }
    void RebindRenderSurfaceTextureID(RenderSurfaceBase* surface, uint32_t previous) override
    {
        // Each pair is (current texture id, previous id).
        rebinds.push_back(std::make_pair(surface->textureID, previous));
    }

    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc) override
    {
        // Made with the kMemGfxDevice label and registered with the core's list; DeleteBuffer
        // undoes both with the same label.
        RecordingGfxBuffer* buffer = MIRUX_NEW(RecordingGfxBuffer, kMemGfxDevice)(desc);
        AddBufferToList(buffer);
        return buffer;
    }
    void UpdateBuffer(GfxBuffer* buffer, const void* data, uint64_t offset, uint64_t size) override
    {
        RecordingGfxBuffer* recording = static_cast<RecordingGfxBuffer*>(buffer);
        // A write that does not fit is dropped silently: with 16 bytes, offset 8 and size 8
        // copies, while offset 8 and size 9 changes nothing.
        if (offset + size <= recording->contents.size())
            std::memcpy(recording->contents.data() + offset, data, size_t(size));
    }
    void* BeginBufferWrite(GfxBuffer* buffer, uint64_t offset, uint64_t size) override
    {
        RecordingGfxBuffer* recording = static_cast<RecordingGfxBuffer*>(buffer);
        // The pointer goes straight into contents, so writes through it need no later step; a
        // range that does not fit gives null.
        return offset + size <= recording->contents.size() ? recording->contents.data() + offset : nullptr;
    }
    void DeleteBuffer(GfxBuffer* buffer) override
    {
        // Null is ignored; otherwise the buffer leaves the core's list before it is freed.
        if (buffer == nullptr)
            return;
        RemoveBufferFromList(buffer);
        MIRUX_DELETE(buffer, kMemGfxDevice);
    }

    void BeginFrame() override
    {
        // Starting a frame also marks the built-in parameters changed; EndFrame clears only the
        // frame flag.
        m_BuiltinParams.insideFrame = true;
        m_BuiltinParams.builtinParamsChanged = true;
        calls.push_back("BeginFrame");
    }
    void EndFrame() override
    {
        m_BuiltinParams.insideFrame = false;
        calls.push_back("EndFrame");
    }
    void PresentFramePlatform() override { calls.push_back("PresentFrame"); }
    void SetTextureParams(uint32_t textureID, const GfxTextureParams& params) override
    {
        textureParams.push_back(TextureParamsCall{ textureID, params });
        calls.push_back("SetTextureParams");
    }
    void UploadTexture2D(uint32_t textureID, int, const uint8_t* data, int dataSize, int width, int height, int format, int mipCount,
        uint32_t uploadFlags, int colorSpace) override
    {
        TextureUploadCall call{ textureID, {}, width, height, format, mipCount, uploadFlags, colorSpace };
        if (data != nullptr && dataSize > 0)
            call.data.assign(data, data + dataSize);
        uploads.push_back(std::move(call));
        calls.push_back("UploadTexture2D");
    }
    void DeleteTexture(uint32_t textureID) override { deletedTextures.push_back(textureID); }
    void SetTextureName(uint32_t textureID, const char* name) override { textureNames.emplace_back(textureID, name != nullptr ? name : ""); }
    // Records nothing, so shader binding leaves no trace in any vector.
    void SetShadersThreadable(GpuProgram* const*, const GpuProgramParameters* const*, const uint8_t* const*) override {}
    void SetInvertFrontFace(bool inverted) override { invertFrontFace.push_back(inverted); }

    void WaitAsyncJobs() override { calls.push_back("WaitAsyncJobs"); }
    // True unless a test clears skipGraphicsJobsSync.
    bool SkipGraphicsJobsSync() const override { return skipGraphicsJobsSync; }
    void NewDynamicVBOFrame(uint32_t frame) override
    {
        dynamicVBOFrames.push_back(frame);
        GfxDevice::NewDynamicVBOFrame(frame);
    }

    // Only some operations add a name here; DeleteTexture, SetTextureName, rebinds, buffer writes,
    // SetInvertFrontFace and NewDynamicVBOFrame fill only their own vectors.
    std::vector<std::string> calls;
    std::vector<RenderTargetSetup> setups;
    std::vector<ClearCall> clears;
    std::vector<TextureParamsCall> textureParams;
    std::vector<TextureUploadCall> uploads;
    std::vector<uint32_t> deletedTextures;
    std::vector<std::pair<uint32_t, std::string> > textureNames;
    std::vector<std::pair<uint32_t, uint32_t> > rebinds;
    std::vector<bool> invertFrontFace;
    std::vector<uint32_t> dynamicVBOFrames;
    bool skipGraphicsJobsSync = true;

private:
    RenderTargetSetup m_ActiveSetup;
};
