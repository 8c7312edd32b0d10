#include "Classes/Mirux/RenderSurfaceScreenshot.h"

#include "Classes/Mirux/RenderSurface.h"
#include "Platform/GLES/GlesFunctions.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
bool g_ScreenshotPending = false;
ScreenshotImage g_CapturedScreenshot;

void ScreenshotReadPixels(const GlesFunctions* gl, int32_t width, int32_t height)
{
    g_CapturedScreenshot.width = width;
    g_CapturedScreenshot.height = height;
    g_CapturedScreenshot.pixels.resize_uninitialized(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    gl->PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl->ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, g_CapturedScreenshot.pixels.data());
}
}

void RequestScreenshot()
{
    g_ScreenshotPending = true;
}

bool IsScreenshotPending()
{
    return g_ScreenshotPending;
}

void CaptureScreenshot()
{
    g_ScreenshotPending = false;
    const GlesFunctions* gl = GetGlesFunctions();
    if (gl == nullptr)
    {
        ErrorString("A screenshot needs an OpenGL ES context");
        return;
    }
    GLint type = GL_NONE, name = 0;
    gl->GetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    if (type == GL_TEXTURE || type == GL_RENDERBUFFER)
        gl->GetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    const uint32_t objectName = static_cast<uint32_t>(name);
    const RenderSurfaceBase* color = FindColorRenderBufferGLES(type == GL_TEXTURE ? objectName : 0, type == GL_RENDERBUFFER ? objectName : 0);
    if (color == nullptr || color->desc.width <= 0 || color->desc.height <= 0)
    {
        ErrorString("A screenshot was asked of a framebuffer without an engine colour buffer");
        return;
    }
    ScreenshotReadPixels(gl, color->desc.width, color->desc.height);
}

void CaptureScreenshotOfSize(int32_t width, int32_t height)
{
    g_ScreenshotPending = false;
    const GlesFunctions* gl = GetGlesFunctions();
    if (gl == nullptr)
    {
        ErrorString("A screenshot needs an OpenGL ES context");
        return;
    }
    if (width <= 0 || height <= 0)
    {
        ErrorString("A screenshot was asked of a framebuffer without a size");
        return;
    }
    ScreenshotReadPixels(gl, width, height);
}

const ScreenshotImage& GetCapturedScreenshot()
{
    return g_CapturedScreenshot;
}
