/*
 * Tests the OpenGL ES device. They check how a renderer and shell API map to a context level, and
 * that start-up fails without a display or a shell. A fixture starts a device inside a 64x32 test
 * shell and checks its start log, its plug-in events, clear and present, rebinding after outside
 * GL calls, thread ownership, capabilities and the stereo constant blocks. Device events reach a
 * static vector through a global callback, and the vector is cleared before each fixture device
 * starts. A separate level-one test checks how dynamic buffer storage is reused without fences.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESTestShell.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/CommandLine.h"

namespace
{
// Collects nativeDeviceEvent values in order, so tests compare the whole sequence: 0 at start and
// 1 at destruction.
std::vector<int> s_DeviceEvents;
void RecordDeviceEvent(int event)
{
    s_DeviceEvents.push_back(event);
}

// Checks each full RGBA quad and ignores trailing bytes short of a pixel. An empty buffer counts
// as a failure, so a read that returned nothing cannot pass.
bool AllPixelsAre(const std::vector<uint8_t>& pixels, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    for (size_t i = 0; i + 3 < pixels.size(); i += 4)
    {
        if (pixels[i] != r || pixels[i + 1] != g || pixels[i + 2] != b || pixels[i + 3] != a)
            return false;
    }
    return !pixels.empty();
}

TEST(GfxDeviceGLESLevels, RendererAndShellAPIGiveTheLevelAndItsName)
{
    struct Case
    {
        int renderer;
        int api;
        int level;
        const char* name;
    };
    // Each case maps a renderer and shell API to a level and its name; on ES 3.x, API 5 and API 0
    // both give level 4.
    const Case cases[] = {
        { kGfxRendererOpenGLES20, 3, 1, " <OpenGL ES 2.0>" },
        { kGfxRendererOpenGLES3x, 3, 2, " <OpenGL ES 3.0>" },
        { kGfxRendererOpenGLES3x, 5, 4, " <OpenGL ES 3.1 AEP>" },
        { kGfxRendererOpenGLES3x, 0, 4, " <OpenGL ES 3.1 AEP>" },
        { kGfxRendererOpenGLCore, 3, 12, " <OpenGL 4.5>" },
        { kGfxRendererMetal, 3, 0, " <OpenGL>" },
    };
    for (const Case& c : cases)
    {
        const int level = GetGLESContextLevelForRenderer(c.renderer, c.api);
        EXPECT_EQ(c.level, level) << c.renderer << " with API " << c.api;
        EXPECT_STREQ(c.name, GetContextLevelName(level, false));
    }
    // The true flag adds the no-extensions suffix at level 2 but not at level 0.
    EXPECT_STREQ(" <OpenGL ES 3.0 (no extensions)>", GetContextLevelName(2, true));
    EXPECT_STREQ(" <OpenGL>", GetContextLevelName(0, true));
}

TEST(GfxDeviceGLESStart, WithoutAMainDisplayThereIsNoDeviceAndNoGLCall)
{
    // Without a display, InitMainDisplayGLES returns null, so creation must fail, leave no active
    // driver or device, report level 0 and log exactly one entry.
    GfxDeviceGLESTestShell shell(16, 16, false);
    LogCapture log;
    EXPECT_EQ(nullptr, shell.CreateDevice());
    EXPECT_EQ(nullptr, GetActiveGLESDriver());
    EXPECT_EQ(nullptr, GetActiveGfxDeviceGLES());
    EXPECT_EQ(0, GetCurrentGLESContextLevel());
    ASSERT_EQ(1u, log.Entries().size());
}

TEST(GfxDeviceGLESStart, WithoutAShellThereIsNoDevice)
{
    LogCapture log;
    // No display shell is installed here, so creation fails.
    EXPECT_EQ(nullptr, CreateGfxDeviceGLES(kGfxRendererOpenGLES3x));
    EXPECT_EQ(nullptr, GetActiveGLESDriver());
}

class GfxDeviceGLESTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The events are cleared and the callback registered before the device starts, so its
        // start event is the first one recorded.
        s_DeviceEvents.clear();
        GlobalCallbacks::Get().nativeDeviceEvent.Register(&RecordDeviceEvent);
        m_Device = m_Shell.CreateDevice();
        // On failure the captured start log is printed.
        ASSERT_NE(nullptr, m_Device) << m_Shell.startText;
    }

    void TearDown() override
    {
        // The device is destroyed while the callback is still registered, so its destruction event
        // is still recorded.
        m_Shell.DestroyDevice();
        GlobalCallbacks::Get().nativeDeviceEvent.Unregister(&RecordDeviceEvent);
    }

    GfxDeviceGLESTestShell m_Shell { 64, 32 };
    GfxDeviceGLES* m_Device = nullptr;
};

TEST_F(GfxDeviceGLESTest, InitReportsTheDeviceAndBuildsItsConstantBuffers)
{
    // llvmpipe's context is 3.2; the shell asked for OpenGL ES 3.
    const std::string& text = m_Shell.startText;
    // The handle at the end of the line is the context pointer cut to 32 bits and printed in
    // decimal.
    const std::string line = "OPENGL LOG: Creating OpenGL ES 3.2 graphics device ; Context level  <OpenGL ES 3.0> ; Context handle ";
    ASSERT_NE(std::string::npos, text.find(line)) << text;
    const uint32_t handle = uint32_t(reinterpret_cast<uintptr_t>(m_Shell.GetContext()));
    EXPECT_NE(std::string::npos, text.find(line + std::to_string(handle) + "\n")) << handle;

    EXPECT_EQ(kGfxRendererOpenGLES3x, m_Device->GetRenderer());
    EXPECT_EQ(2, GetCurrentGLESContextLevel());
    EXPECT_EQ(&m_Device->GetDriver(), GetActiveGLESDriver());
    EXPECT_TRUE(m_Device->IsThreadable());
    EXPECT_EQ(56u, m_Device->RenderSurfaceStructSize());
    // Two stereo blocks and three eye-index buffers.
    EXPECT_EQ(5u, m_Device->GetUniformBuffers().GetCount());
    for (int i = 0; i < 5; ++i)
        EXPECT_GE(m_Device->GetStereoBufferIndex(i), 0);
    // Only the start event has arrived so far.
    EXPECT_EQ(std::vector<int>({ 0 }), s_DeviceEvents);
}

TEST_F(GfxDeviceGLESTest, DestructionTellsThePluginsAndStopsTheDriver)
{
    m_Shell.DestroyDevice();
    // Destruction adds event 1 after the start event 0.
    EXPECT_EQ(std::vector<int>({ 0, 1 }), s_DeviceEvents);
    EXPECT_EQ(nullptr, GetActiveGLESDriver());
    EXPECT_EQ(nullptr, GetActiveGfxDeviceGLES());
}

TEST_F(GfxDeviceGLESTest, AFrameClearsTheBackBufferAndPresentHandsItToTheShell)
{
    // Right after creation, the target is the shell's 64-wide back buffer.
    EXPECT_TRUE(m_Device->IsActiveRenderTargetBackBuffer());
    EXPECT_EQ(64, m_Device->GetActiveRenderTargetWidth());
    m_Device->BeginFrame();
    EXPECT_TRUE(m_Device->IsInsideFrame());
    m_Device->Clear(kGfxClearAll, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    // The clear is visible before EndFrame, because the read goes straight to the shell's
    // framebuffer.
    EXPECT_TRUE(AllPixelsAre(m_Shell.ReadBackBuffer(), 255, 0, 0, 255));
    m_Device->EndFrame();
    EXPECT_FALSE(m_Device->IsInsideFrame());
    m_Device->PresentFrame(-1);
    EXPECT_EQ(1, m_Shell.presents);
    // Present counts once and hands over a copy of the red back buffer.
    EXPECT_TRUE(AllPixelsAre(m_Shell.presented, 255, 0, 0, 255));
}

TEST_F(GfxDeviceGLESTest, FramesAdvanceThePoolOncePerEndFrame)
{
    // The pool frame advances once per BeginFrame/EndFrame pair, so three pairs give first + 3.
    const uint32_t first = GetDataBufferPool().GetCurrentFrame();
    for (int i = 0; i < 3; ++i)
    {
        m_Device->BeginFrame();
        m_Device->EndFrame();
    }
    EXPECT_EQ(first + 3, GetDataBufferPool().GetCurrentFrame());
}

TEST_F(GfxDeviceGLESTest, AnInvalidatedStateRebindsTheActiveTarget)
{
    m_Device->BeginFrame();
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
    // A plug-in binds something else and leaves it bound.
    m_Shell.GL().glBindFramebuffer(GL_FRAMEBUFFER, 0);
    m_Device->BeginPluginEvent();
    m_Device->EndPluginEvent();
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
    EXPECT_TRUE(AllPixelsAre(m_Shell.ReadBackBuffer(), 0, 0, 255, 255));
    // Back on the main context after a switch: its back buffer is still the target.
    m_Device->SynchronizeContextState();
    EXPECT_TRUE(m_Device->IsActiveRenderTargetBackBuffer());
    m_Device->Clear(kGfxClearColor, ColorRGBAf(1.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
    EXPECT_TRUE(AllPixelsAre(m_Shell.ReadBackBuffer(), 255, 255, 0, 255));
    m_Device->EndFrame();
}

// A plug-in that leaves another framebuffer bound.
void BindWindowFramebuffer(int, void* shell)
{
    // The user data is the shell, cast back to reach its GL entry points.
    static_cast<GfxDeviceGLESTestShell*>(shell)->GL().glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

TEST_F(GfxDeviceGLESTest, APluginCallbackThatRebindsLeavesTheDeviceReapplyingItsTarget)
{
    m_Device->BeginFrame();
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0);
    // The callback goes in as void* with event 0 and the shell as its data; the next clear must
    // still reach the back buffer.
    m_Device->InvokePluginCallbackWithState(reinterpret_cast<void*>(&BindWindowFramebuffer), 0, &m_Shell);
    m_Device->Clear(kGfxClearColor, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
    EXPECT_TRUE(AllPixelsAre(m_Shell.ReadBackBuffer(), 0, 0, 255, 255));
    m_Device->EndFrame();
}

TEST_F(GfxDeviceGLESTest, ThreadOwnershipMovesTheMainContext)
{
    // Releasing ownership leaves no context current, and acquiring it makes the shell's context
    // current again.
    m_Device->ReleaseThreadOwnership();
    EXPECT_EQ(nullptr, GetCurrentGlesContext());
    m_Device->AcquireThreadOwnership();
    EXPECT_EQ(m_Shell.GetContext(), GetCurrentGlesContext());
}

TEST_F(GfxDeviceGLESTest, HDRFormatAndDynamicBufferFollowTheCapabilities)
{
    EXPECT_EQ(GetGraphicsCaps().gles.defaultRTFormat, m_Device->GetDefaultRTFormat());
    const bool halfRenderable = (GetGraphicsCaps().formatUsageFlags[48] & kFormatUsageRender) != 0;
    // The expected HDR format is 2 when the capability flags mark that format renderable;
    // otherwise it falls back to the default render-target format.
    EXPECT_EQ(halfRenderable ? 2 : m_Device->GetDefaultRTFormat(), m_Device->GetDefaultHDRRTFormat());
    DynamicVBO* first = m_Device->GetDynamicVBO();
    ASSERT_NE(nullptr, first);
    // A second call returns the same dynamic VBO rather than a new one.
    EXPECT_EQ(first, m_Device->GetDynamicVBO());
}
}

namespace
{
// Elements 12 to 14 hold the x, y and z translation, which is where the tests read it back.
Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetIdentity();
    m.GetPtr()[12] = x;
    m.GetPtr()[13] = y;
    m.GetPtr()[14] = z;
    return m;
}

// Copies 64 bytes, one 4x4 float matrix, from a stereo block at the given byte offset.
Matrix4x4f BlockMatrix(const GfxDeviceGLES& device, int block, int offset)
{
    Matrix4x4f m;
    std::memcpy(m.GetPtr(), reinterpret_cast<const uint8_t*>(device.GetStereoBlock(block)) + offset, 64);
    return m;
}

TEST_F(GfxDeviceGLESTest, MatricesLandInTheStereoBlocksAndAnUnchangedOneStaysClean)
{
    UniformBufferSetGLES& buffers = m_Device->GetUniformBuffers();
    const int mono = m_Device->GetStereoBufferIndex(0);
    const Matrix4x4f view = Translation(1.0f, 2.0f, 3.0f);
    m_Device->SetViewMatrix(view);
    // The view sits at byte 128 of block 0 and its inverse at 256; the inverse of a translation by
    // (1, 2, 3) has -2 in element 13.
    EXPECT_EQ(0, std::memcmp(view.GetPtr(), BlockMatrix(*m_Device, 0, 128).GetPtr(), 64));
    EXPECT_FLOAT_EQ(-2.0f, BlockMatrix(*m_Device, 0, 256).GetPtr()[13]) << "the inverse view";
    // After the upload the mono buffer is clean, and setting an equal view must not make it dirty
    // again.
    buffers.Upload(2, false);
    EXPECT_FALSE(buffers.IsDirty(mono));
    m_Device->SetViewMatrix(view);
    EXPECT_FALSE(buffers.IsDirty(mono)) << "the same view again uploads nothing";

    // The right eye of the side-by-side block: 64 bytes on, and its
    // view-projection is that eye's projection times its view.
    Matrix4x4f projection;
    projection.SetIdentity();
    projection.GetPtr()[0] = 2.0f;
    m_Device->SetStereoMatrix(kStereoEyeRight, kStereoMatrixProjection, projection);
    m_Device->SetStereoMatrix(kStereoEyeRight, kStereoMatrixView, view);
    // Right-eye entries sit 64 bytes after the left ones: projection at 64, view at 192 and
    // view-projection at 448. With the projection scaling x by 2 and the view moving x by 1,
    // element 12 of the view-projection is 2.
    EXPECT_EQ(0, std::memcmp(view.GetPtr(), BlockMatrix(*m_Device, 1, 128 + 64).GetPtr(), 64));
    const Matrix4x4f viewProjection = BlockMatrix(*m_Device, 1, 384 + 64);
    const Matrix4x4f deviceProjection = BlockMatrix(*m_Device, 1, 64);
    EXPECT_FLOAT_EQ(deviceProjection.GetPtr()[0], viewProjection.GetPtr()[0]);
    EXPECT_FLOAT_EQ(2.0f, viewProjection.GetPtr()[12]) << "x translation scaled by the projection";
}

TEST_F(GfxDeviceGLESTest, AnUnknownStereoMatrixKindIsRefusedAndChangesNothing)
{
    // A copy of block 0 taken before the refused call, which uses kind 2.
    std::vector<float> before(m_Device->GetStereoBlock(0), m_Device->GetStereoBlock(0) + kStereoBlockSize / 4);
    LogCapture log;
    m_Device->SetStereoMatrix(kStereoEyeBoth, 2, Translation(5.0f, 5.0f, 5.0f));
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_NE(std::string::npos, log.Entries()[0].message.find("Invalid param to SetStereoMatrix()"));
    EXPECT_EQ(0, std::memcmp(before.data(), m_Device->GetStereoBlock(0), kStereoBlockSize));
}

TEST_F(GfxDeviceGLESTest, StereoTargetsSelectTheEyeAndRestoreBringsTheSavedBlockBack)
{
    // With a left-eye viewport, stereo target 1 selects the left eye and target 0 goes back to
    // both.
    m_Device->SetStereoViewport(kStereoEyeLeft, GfxViewport{ 0, 0, 32, 32 });
    m_Device->SetStereoTarget(1);
    EXPECT_EQ(kStereoEyeLeft, m_Device->GetCurrentEye());
    m_Device->SetStereoTarget(0);
    EXPECT_EQ(kStereoEyeBoth, m_Device->GetCurrentEye());

    // Without a save the save area is zeros, and they are what comes back.
    m_Device->RestoreStereoConstants();
    const float* block = m_Device->GetStereoBlock(1);
    for (int i = 0; i < kStereoBlockSize / 4; ++i)
        ASSERT_EQ(0.0f, block[i]) << i;
    // Saves with 1.0 in place, overwrites it with 9.0, then restores: 1.0 returns at byte 512 and
    // block 1's buffer is marked dirty for upload.
    m_Device->SetStereoMatrix(kStereoEyeLeft, kStereoMatrixType16, Translation(1.0f, 0.0f, 0.0f));
    m_Device->SaveStereoConstants();
    m_Device->SetStereoMatrix(kStereoEyeLeft, kStereoMatrixType16, Translation(9.0f, 0.0f, 0.0f));
    m_Device->RestoreStereoConstants();
    EXPECT_FLOAT_EQ(1.0f, BlockMatrix(*m_Device, 1, 512).GetPtr()[12]);
    EXPECT_TRUE(m_Device->GetUniformBuffers().IsDirty(m_Device->GetStereoBufferIndex(1)));
}
}

namespace
{
TEST(GfxDeviceGLESLevelOne, FramesAdvanceThePoolWithoutFences)
{
    // Level 1 (OpenGL ES 2) has no fences: the pool still counts frames,
    // with its fixed lag, so a buffer rewritten each frame cycles through a
    // few GL buffers.
    GfxDeviceGLESTestShell shell(16, 16);
    // A 16x16 shell started at level one, where the test requires no fence sync.
    GfxDeviceGLES* device = shell.CreateDevice(kGfxRendererOpenGLES20);
    ASSERT_NE(nullptr, device) << shell.startText;
    ASSERT_FALSE(GetGraphicsCaps().gles.hasFenceSync);
    GfxBufferDesc desc = {};
    desc.size = 64;
    desc.target = kGfxBufferTargetVertex;
    desc.usage = kGfxBufferModeDynamic;
    GfxBuffer* buffer = device->CreateBuffer(desc);
    const uint8_t bytes[64] = {};
    std::vector<GLuint> names;
    const uint32_t firstFrame = GetDataBufferPool().GetCurrentFrame();
    // Rewrites the whole buffer over 20 frames while collecting distinct storage names. At most
    // six distinct names show the storage is reused rather than made anew each frame, and the pool
    // still reaches first + 20.
    for (int frame = 0; frame < 20; ++frame)
    {
        device->BeginFrame();
        device->UpdateBuffer(buffer, bytes, 0, 64);
        const GLuint name = static_cast<BufferGLES*>(buffer)->GetStorage()->GetName();
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
        device->EndFrame();
    }
    EXPECT_EQ(firstFrame + 20, GetDataBufferPool().GetCurrentFrame());
    EXPECT_LE(names.size(), 6u);
    device->DeleteBuffer(buffer);
}
}
