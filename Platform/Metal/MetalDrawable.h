// The presentable layer and its drawables. Headless, a layer cycles through
// three drawable textures of its size and presenting counts the frame; with
// a window (the device made on the window's display, setNativeWindow
// called), presenting blits the drawable into the window's framebuffer 0 and
// swaps; the window surface is remade when the window, the device or the
// drawable size changes, so a resized window is filled at its new size.
//
// Threading: nextDrawable on any thread; presenting runs where the command
// buffer executes.
#pragma once

#include <atomic>
#include <mutex>

#include "Platform/Metal/MetalObject.h"
#include "Platform/Metal/MetalTexture.h"
#include "Platform/Metal/MetalTypes.h"

class MTLDevice;
class MetalLayer;

class MetalDrawable : public MTLObject
{
public:
    MTLTexture* texture() const { return m_Texture; }
    MetalLayer* layer() const { return m_Layer; }
    // Presents at once (the device's context must be current); command
    // buffers call it when they finish.
    void presentNow();
    bool presented() const { return m_Presented; }

private:
    friend class MetalLayer;
    MetalDrawable() = default;
    ~MetalDrawable() override;

    MetalLayer* m_Layer = nullptr;
    MTLTexture* m_Texture = nullptr;
    int m_Slot = 0;
    bool m_Presented = false;
};

class MetalLayer : public MTLObject
{
public:
    static const int kDrawableCount = 3;

    static MetalLayer* create() { return new MetalLayer(); }

    void setDevice(MTLDevice* device);
    MTLDevice* device() const { return m_Device; }
    // BGRA8Unorm, BGRA8Unorm_sRGB, RGBA16Float or RGB10A2Unorm; others are refused.
    bool setPixelFormat(MTLPixelFormat format);
    MTLPixelFormat pixelFormat() const { return m_PixelFormat; }
    void setFramebufferOnly(bool value) { m_FramebufferOnly = value; }
    bool framebufferOnly() const { return m_FramebufferOnly; }
    void setDrawableSize(size_t width, size_t height);
    MTLSize drawableSize() const { return { m_Width, m_Height, 1 }; }
    void setPresentsWithTransaction(bool) {}
    void setDrawsAsynchronously(bool) {}
    std::mutex& lock() { return m_Mutex; }

    // The X11 window presenting shows into from the next present; 0 for headless.
    void setNativeWindow(uint64_t window) { m_NativeWindow.store(window); }
    uint64_t nativeWindow() const { return m_NativeWindow.load(); }

    // An autoreleased drawable, or null while all three are in use (or
    // without a device or size).
    MetalDrawable* nextDrawable();
    uint64_t presentCount() const { return m_PresentCount.load(); }

    // Layer internals.
    void drawableReleased(int slot);
    void present(MetalDrawable& drawable);

private:
    MetalLayer() = default;
    ~MetalLayer() override;
    void dropTextures();

    MTLDevice* m_Device = nullptr;
    MTLPixelFormat m_PixelFormat = MTLPixelFormatBGRA8Unorm;
    bool m_FramebufferOnly = true;
    size_t m_Width = 0, m_Height = 0;
    std::atomic<uint64_t> m_NativeWindow { 0 };
    // What the device's context has a window surface for; only presenting
    // reads or writes these.
    uint64_t m_SurfaceWindow = 0;
    uint64_t m_SurfaceDevice = 0;
    size_t m_SurfaceWidth = 0, m_SurfaceHeight = 0;
    std::mutex m_Mutex;
    MTLTexture* m_Textures[kDrawableCount] = {};
    bool m_InUse[kDrawableCount] = {};
    int m_Next = 0;
    std::atomic<uint64_t> m_PresentCount { 0 };
};
