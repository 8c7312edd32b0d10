// Test support: the least shell an OpenGL ES device runs in. It owns a
// headless context for the main display and, once the device is up, a
// framebuffer with an RGBA8 colour and a packed depth-stencil renderbuffer
// of the size asked, handed to the device as its back buffer the way the
// shell hands its display buffers over. Presents are counted and each one
// reads the back buffer into `presented` (rows bottom-up, as GL stores them).
//
//   GfxDeviceGLESTestShell shell(64, 32);
//   GfxDeviceGLES* device = shell.CreateDevice();   // null: see the log
//   device->Clear(kGfxClearAll, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
//   std::vector<uint8_t> pixels = shell.ReadBackBuffer();
//   shell.DestroyDevice();
#pragma once

#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/GLES/GlesContext.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/GLESDisplayHooks.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Interfaces/IApplicationShell.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/ConsoleCapture.h"

class GfxDeviceGLESTestShell : public IGLESDisplayShell, public IApplicationShell
{
public:
    GfxDeviceGLESTestShell(int width, int height, bool withDisplay = true)
        : m_Width(width), m_Height(height), m_WithDisplay(withDisplay)
    {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        GetGraphicsCaps().Reset();
        m_Previous = GetCurrentGlesContext();
        SetGLESDisplayShell(this);
        SetIApplicationShell(this);
        CreateTextureIdMap();
    }

    ~GfxDeviceGLESTestShell() override
    {
        DestroyDevice();
        SetGLESDisplayShell(nullptr);
        SetIApplicationShell(nullptr);
        DestroyTextureIdMap();
        MakeGlesContextCurrent(m_Previous);
        DestroyGlesContext(m_Context);
        GetGraphicsCaps().Reset();
    }

    // The device for the shell's API (3: OpenGL ES 3.0), its start line
    // kept in `startText`, with the shell's buffers as its back buffer.
    GfxDeviceGLES* CreateDevice(int renderer = kGfxRendererOpenGLES3x)
    {
        {
            ConsoleCapture console;
            m_Device = CreateGfxDeviceGLES(renderer);
            startText = console.Text();
        }
        if (m_Device != nullptr)
        {
            m_GL = m_Device->GetDriver().gl;
            InstallBuffers();
        }
        return m_Device;
    }

    void DestroyDevice()
    {
        if (m_Device == nullptr)
            return;
        ConsoleCapture quiet;
        MIRUX_DELETE(m_Device, kMemGfxDevice);
        m_Device = nullptr;
        MakeGlesContextCurrent(m_Context);
        m_GL.glDeleteFramebuffers(1, &m_Framebuffer);
        m_GL.glDeleteRenderbuffers(1, &m_Color.renderbuffer);
        m_GL.glDeleteRenderbuffers(1, &m_Depth.renderbuffer);
        m_Framebuffer = 0;
    }

    // The back buffer's pixels now, RGBA8, rows bottom-up.
    std::vector<uint8_t> ReadBackBuffer() const { return ReadFramebuffer(m_Framebuffer, m_Width, m_Height); }

    // Reads past the device's cache and puts GL's read binding back.
    std::vector<uint8_t> ReadFramebuffer(GLuint framebuffer, int width, int height) const
    {
        std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
        GLint previous = 0;
        m_GL.glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
        m_GL.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        m_GL.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        m_GL.glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        m_GL.glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previous));
        return pixels;
    }

    const GLESEntryPointTable& GL() const { return m_GL; }

    GlesContext* GetContext() const { return m_Context; }
    GLuint GetFramebuffer() const { return m_Framebuffer; }
    RenderSurfaceGLES* GetColor() { return &m_Color; }
    RenderSurfaceGLES* GetDepth() { return &m_Depth; }

    // IGLESDisplayShell
    GlesContext* GetSharedGLESContext() override { return nullptr; }
    GlesContext* InitMainDisplayGLES() override
    {
        if (!m_WithDisplay)
            return nullptr;
        if (m_Context == nullptr)
            m_Context = CreateGlesContext(kGlesAPI3, nullptr);
        return m_Context;
    }
    GlesContext* GetMainDisplayGLESContext() override { return InitMainDisplayGLES(); }

    // IApplicationShell
    void NotifyGraphicsReady() override {}
    void NotifyPresent(const MiruxFrameStats* stats) override
    {
        ++presents;
        if (stats != nullptr)
            lastStats = *stats;
        presented = ReadBackBuffer();
    }
    void NotifyFramerateChange(int32_t) override {}
    void QuitApplication() override {}
    void DestroyDisplayLink() override {}
    void ReleaseDisplayRenderBuffers() override {}
    int32_t GetSelectedRenderingAPI() override { return api; }

    int api = 3;
    int presents = 0;
    MiruxFrameStats lastStats = {};
    std::vector<uint8_t> presented;
    std::string startText;

private:
    void InstallBuffers()
    {
        const GLESEntryPointTable& gl = m_GL;
        GLuint renderbuffers[2] = {};
        gl.glGenRenderbuffers(2, renderbuffers);
        gl.glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[0]);
        gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, m_Width, m_Height);
        gl.glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[1]);
        gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, m_Width, m_Height);
        gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
        gl.glGenFramebuffers(1, &m_Framebuffer);
        BindGLESFramebuffer(0, m_Framebuffer);
        gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers[0]);
        gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, renderbuffers[1]);
        BindGLESFramebuffer(0, 0);
        MakeRecord(m_Color, true, renderbuffers[0], 8);
        MakeRecord(m_Depth, false, renderbuffers[1], 89);
        RegisterGLESSurfaceFramebuffer(&m_Color, &m_Depth, m_Framebuffer);
        InstallBackBufferSurfacesGLES(&m_Color, &m_Depth);
    }

    void MakeRecord(RenderSurfaceGLES& record, bool color, GLuint renderbuffer, int graphicsFormat)
    {
        record = RenderSurfaceGLES();
        record.width = m_Width;
        record.height = m_Height;
        record.depth = 1;
        record.samples = 1;
        record.dim = kTexDim2D;
        record.colorSurface = color;
        record.backBuffer = true;
        record.renderbuffer = renderbuffer;
        record.graphicsFormat = graphicsFormat;
    }

    int m_Width;
    int m_Height;
    bool m_WithDisplay;
    GlesContext* m_Previous = nullptr;
    GlesContext* m_Context = nullptr;
    GfxDeviceGLES* m_Device = nullptr;
    GLuint m_Framebuffer = 0;
    GLESEntryPointTable m_GL = {};
    RenderSurfaceGLES m_Color = {};
    RenderSurfaceGLES m_Depth = {};
};
