/*
 * Captures a frame's colour pixels into one shared image and writes it out as PNG. A request only
 * sets an atomic flag; the presenting code then calls one of the Capture functions, which reads
 * the bound read framebuffer on OpenGL ES or the device's back buffer on Metal and clears the
 * flag. GetCapturedScreenshot hands out the last image that was read. WriteScreenshotPNG flips the
 * bottom-up rows while writing them.
 */
#include "Classes/Mirux/RenderSurfaceScreenshot.h"

#include <atomic>
#include <cstdio>
#include <vector>

#include <png.h>

#include "Classes/Mirux/RenderSurface.h"
#include "Platform/GLES/GlesFunctions.h"
#include "Platform/Metal/Metal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Set by RequestScreenshot and cleared by each Capture function, including those that fail.
std::atomic<bool> g_ScreenshotPending { false };
// Keeps the last successful capture; a failed capture leaves it as it was.
ScreenshotImage g_CapturedScreenshot;

void ScreenshotReadPixels(const GlesFunctions* gl, int32_t width, int32_t height)
{
    g_CapturedScreenshot.width = width;
    g_CapturedScreenshot.height = height;
    // Sizes are widened before multiplying so a large frame cannot overflow int; 640x360 gives
    // 921600 bytes.
    g_CapturedScreenshot.pixels.resize_uninitialized(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    // Rows are read packed at width * 4 bytes, which is the row stride WriteScreenshotPNG assumes.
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
    // Cleared first, so a capture that fails below still drops the request.
    g_ScreenshotPending = false;
    const GlesFunctions* gl = GetGlesFunctions();
    if (gl == nullptr)
    {
        ErrorString("A screenshot needs an OpenGL ES context");
        return;
    }
    GLint type = GL_NONE, name = 0;
    gl->GetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    // The name is only asked for texture or renderbuffer attachments; otherwise it stays 0 and the
    // lookup below fails.
    if (type == GL_TEXTURE || type == GL_RENDERBUFFER)
        gl->GetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    const uint32_t objectName = static_cast<uint32_t>(name);
    // The size comes from the engine's record, since GL gives no size for an attachment here; e.g.
    // a renderbuffer named 7 is looked up as (0, 7).
    const DisplayRenderBuffer* color = FindColorRenderBufferGLES(type == GL_TEXTURE ? objectName : 0, type == GL_RENDERBUFFER ? objectName : 0);
    if (color == nullptr || color->width <= 0 || color->height <= 0)
    {
        ErrorString("A screenshot was asked of a framebuffer without an engine colour buffer");
        return;
    }
    ScreenshotReadPixels(gl, color->width, color->height);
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

void CaptureScreenshotMetal()
{
    GfxDeviceMetal* device = GetActiveGfxDeviceMetal();
    const RenderSurfaceMetal* color = device != nullptr ? static_cast<const RenderSurfaceMetal*>(device->GetBackBufferColorSurface()) : nullptr;
    if (color == nullptr || color->texture == nullptr || color->width <= 0 || color->height <= 0)
    {
        g_ScreenshotPending = false;
        ErrorString("A screenshot was asked of a Metal frame without a back buffer");
        return;
    }
    // The device reads the rows bottom-up, as OpenGL ES stores them.
    dynamic_array<uint8_t> pixels(kMemTempAlloc);
    // Zero-filled, so parts the device does not write stay black.
    pixels.resize_initialized(size_t(color->width) * size_t(color->height) * 4, 0);
    // Checked before the device reads, because a framebuffer-only texture cannot be read back; the
    // image is only published when it can.
    const bool readable = !color->texture->isFramebufferOnly();
    device->CaptureScreenshot(0, 0, color->width, color->height, pixels.data());
    if (readable)
    {
        g_CapturedScreenshot.width = color->width;
        g_CapturedScreenshot.height = color->height;
        // Swapping hands over the buffer without copying; the previous pixels go away with the
        // local array.
        g_CapturedScreenshot.pixels.swap(pixels);
    }
    // Cleared only after the image is published, so a reader polling IsScreenshotPending sees a
    // finished image.
    g_ScreenshotPending = false;
}

const ScreenshotImage& GetCapturedScreenshot()
{
    return g_CapturedScreenshot;
}

bool WriteScreenshotPNG(const ScreenshotImage& image, const char* path)
{
    const size_t rowBytes = size_t(image.width) * 4;
    // The pixel array must cover width * 4 * height bytes, so a truncated image is refused before
    // any file is created.
    if (path == nullptr || image.width <= 0 || image.height <= 0 || image.pixels.size() < rowBytes * size_t(image.height))
    {
        ErrorString("A screenshot file needs a captured frame");
        return false;
    }
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr)
    {
        ErrorString(("The screenshot file cannot be written: " + core::string(path)).c_str());
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // GL keeps the bottom row first; the file starts at the top.
    std::vector<png_bytep> rows(size_t(image.height));
    for (int32_t y = 0; y < image.height; ++y)
        rows[size_t(y)] = const_cast<png_bytep>(image.pixels.data() + rowBytes * size_t(image.height - 1 - y));
    bool written = false;
    // libpng reports errors by jumping back here with a non-zero value, which leaves written
    // false.
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0)
    {
        png_init_io(png, file);
        png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
            PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        png_write_image(png, rows.data());
        png_write_end(png, nullptr);
        written = true;
    }
    // Called on every path after the file opens, including when png or info is null.
    png_destroy_write_struct(&png, &info);
    // A failed close also counts as a failed write.
    written = std::fclose(file) == 0 && written;
    if (!written)
        ErrorString(("The screenshot file cannot be written: " + core::string(path)).c_str());
    return written;
}
