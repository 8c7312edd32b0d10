/*
 * Gives a window a rotating set of render-target textures and shows them. MetalLayer keeps one
 * texture per slot; nextDrawable creates these lazily, and they are dropped whenever the device,
 * pixel format or drawable size changes. nextDrawable wraps a free slot in an autoreleased
 * MetalDrawable that retains the layer and the texture. Destroying the drawable frees its slot,
 * and presenting it blits the texture into the window surface of the device's executing context
 * and swaps.
 */
#include "Platform/Metal/MetalDrawable.h"

#include "Platform/GLES/GlesContext.h"
#include "Platform/Metal/MetalDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

MetalDrawable::~MetalDrawable()
{
    // The slot is freed first, while the drawable still holds the layer, and the layer is released
    // last.
    m_Layer->drawableReleased(m_Slot);
    m_Texture->release();
    m_Layer->release();
}

void MetalDrawable::presentNow()
{
    // A drawable presents at most once; later calls do nothing.
    if (m_Presented)
        return;
    m_Presented = true;
    m_Layer->present(*this);
}

MetalLayer::~MetalLayer()
{
    dropTextures();
    MTLRelease(m_Device);
}

void MetalLayer::dropTextures()
{
    // Clears each slot so the next request creates a new texture; a texture still held by a
    // drawable lives on through that drawable's reference.
    for (MTLTexture*& texture : m_Textures)
    {
        MTLRelease(texture);
        texture = nullptr;
    }
}

void MetalLayer::setDevice(MTLDevice* device)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (device == m_Device)
        return;
    dropTextures();
    MTLRetain(device);
    MTLRelease(m_Device);
    m_Device = device;
}

bool MetalLayer::setPixelFormat(MTLPixelFormat format)
{
    // Only these four formats are accepted, and the check runs before the lock is taken.
    if (format != MTLPixelFormatBGRA8Unorm && format != MTLPixelFormatBGRA8Unorm_sRGB && format != MTLPixelFormatRGBA16Float && format != MTLPixelFormatRGB10A2Unorm)
    {
        ErrorString(FormatString("Metal layer: a layer of pixel format %u is refused", unsigned(format)).c_str());
        return false;
    }
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (format != m_PixelFormat)
        dropTextures();
    m_PixelFormat = format;
    return true;
}

void MetalLayer::setDrawableSize(size_t width, size_t height)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (width != m_Width || height != m_Height)
        dropTextures();
    m_Width = width;
    m_Height = height;
}

MetalDrawable* MetalLayer::nextDrawable()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Device == nullptr || m_Width == 0 || m_Height == 0)
        return nullptr;
    // Slots are tried round-robin from m_Next, skipping those in use; the result is null when
    // every slot is in use or a texture cannot be created.
    for (int tried = 0; tried < kDrawableCount; ++tried)
    {
        const int slot = (m_Next + tried) % kDrawableCount;
        if (m_InUse[slot])
            continue;
        if (m_Textures[slot] == nullptr)
        {
            MTLTextureDescriptor d = MTLTextureDescriptor::texture2DDescriptor(m_PixelFormat, m_Width, m_Height, false);
            // Shader reading is requested only when the layer is not framebuffer-only.
            d.usage = MTLTextureUsageRenderTarget | (m_FramebufferOnly ? 0u : uint32_t(MTLTextureUsageShaderRead));
            m_Textures[slot] = m_Device->newTexture(d);
            if (m_Textures[slot] == nullptr)
                return nullptr;
            m_Textures[slot]->setLabel(FormatString("drawable %d", slot).c_str());
        }
        m_Textures[slot]->setFramebufferOnly(m_FramebufferOnly);
        m_InUse[slot] = true;
        m_Next = (slot + 1) % kDrawableCount;
        MetalDrawable* drawable = new MetalDrawable();
        drawable->m_Layer = this;
        retain();
        drawable->m_Texture = m_Textures[slot];
        drawable->m_Texture->retain();
        drawable->m_Slot = slot;
        // The caller receives an autoreleased drawable and must retain it to keep it.
        return static_cast<MetalDrawable*>(drawable->autorelease());
    }
    return nullptr;
}

void MetalLayer::drawableReleased(int slot)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_InUse[slot] = false;
}

void MetalLayer::present(MetalDrawable& drawable)
{
    // Counted even when nothing is shown.
    m_PresentCount.fetch_add(1);
    const uint64_t window = m_NativeWindow.load();
    if (window == 0 || m_Device == nullptr)
        return;
    GlesContext* context = m_Device->executingContext();
    MTLTexture& texture = *drawable.texture();
    // A window surface keeps the size its window had when it was made: a new
    // drawable size is how a resized window shows, so it gets a new surface.
    if (window != m_SurfaceWindow || m_Device->serial() != m_SurfaceDevice || texture.width() != m_SurfaceWidth || texture.height() != m_SurfaceHeight)
    {
        // Cleared before attaching, so a failed attach forces another attempt on the next present.
        m_SurfaceWindow = 0;
        if (!AttachGlesWindow(context, window))
            return;
        m_SurfaceWindow = window;
        m_SurfaceDevice = m_Device->serial();
        m_SurfaceWidth = texture.width();
        m_SurfaceHeight = texture.height();
    }
    const MetalGL& gl = GetMetalGL();
    GLuint framebuffer = 0;
    gl.GenFramebuffers(1, &framebuffer);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.glName(), 0);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Blits obey the scissor test, so it is turned off in order to copy the whole texture.
    gl.Disable(GL_SCISSOR_TEST);
    int32_t width = 0, height = 0;
    // The destination is the window's current size; the blit scales the texture to it with linear
    // filtering when the two sizes differ.
    GetGlesWindowSize(context, &width, &height);
    // Textures keep row 0 at the top; the window's framebuffer starts at the bottom.
    gl.BlitFramebuffer(0, 0, GLint(texture.width()), GLint(texture.height()), 0, height, width, 0, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl.DeleteFramebuffers(1, &framebuffer);
    SwapGlesWindow(context);
}
