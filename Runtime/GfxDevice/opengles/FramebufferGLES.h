// The framebuffer objects of one GL context: render-target set-ups become
// cached framebuffers keyed by what is attached, bound only when something
// draws (the pending set-up), with the surfaces' load and store actions
// applied on the way (don't-care contents invalidated or, on tile-based
// GPUs, cleared). Also blits and resolves between framebuffers, and the
// detaching of framebuffers when a surface dies, in this context at once and
// in other contexts when they next become active.
//
// Threading: the thread of the GL context.
//
//   framebuffers.SetPendingSetup(setup);     // SetRenderTargets
//   framebuffers.ProcessPendingSetup();      // before a draw or clear
#pragma once

#include <map>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/GLESDriver.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"

struct FramebufferKeyGLES
{
    int32_t colorCount;
    int32_t colorTextures[kMaxSupportedRenderTargets];
    GLuint colorRenderbuffers[kMaxSupportedRenderTargets];
    uint8_t hasDepth;
    int32_t depthTexture;
    GLuint depthRenderbuffer;
    GLuint depthSecondRenderbuffer;
    int32_t mipLevel;
    int32_t cubemapFace;
    int32_t depthSlice;

    bool operator<(const FramebufferKeyGLES& other) const;
    bool Uses(int32_t textureID, GLuint renderbuffer, GLuint second) const;
};

class FramebufferGLES
{
public:
    typedef std::vector<FramebufferGLES*> ContextList;

    explicit FramebufferGLES(GLESDriver& driver);

    GLESContextObject GetFramebuffer(const RenderTargetSetup& setup);
    void SetBackBuffer(RenderSurfaceGLES* color, RenderSurfaceGLES* depth, const GLESContextObject& framebuffer);
    void RegisterFramebuffer(const RenderTargetSetup& setup, GLuint name, GLESContextHandle context);
    void SetPendingSetup(const RenderTargetSetup& setup);
    // 0 default, 1 pending, 2 active.
    void SelectSetup(int which, bool newFrame);
    void ProcessPendingSetup();
    void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil);
    // Binds the pending set-up and answers the GL bits a clear of those
    // engine flags touches on the active target.
    GLbitfield PrepareClear(uint32_t clearFlags);
    void SetViewport(const GfxViewport& rect);
    void SetScissor(const GfxViewport& rect);
    void DiscardContents(RenderSurfaceGLES* surface);
    // Invalidates the active framebuffer's depth and stencil (the back
    // buffer's colour is presented); with onlyWhenActive, only while the
    // back buffer is the active target.
    void InvalidateBackBuffer(bool onlyWhenActive, bool separateStencil);
    // GL's framebuffer binding is no longer known (the state cache was
    // reset): the active set-up is bound again before the next draw or clear.
    void RebindActive();
    // The other contexts' framebuffer managers learn of the surface too.
    void DestroySurface(RenderSurfaceGLES* surface, const ContextList* otherContexts);
    // After the device switched to this context.
    void Activate();
    // mask index 0 colour, 1 depth; read buffer index 1 keeps the read buffer.
    void Blit(const GLESContextObject& source, int readBuffer, const GLESContextObject& destination, const GLESContextObject* intermediate,
        const GfxViewport& sourceRect, const GfxViewport& destinationRect, int maskIndex);
    void Resolve(const GLESContextObject& source, int readBuffer, const GLESContextObject& destination, int width, int height, int maskIndex);

    const RenderTargetSetup& GetActiveSetup() const { return m_Active; }
    const RenderTargetSetup& GetDefaultSetup() const { return m_Default; }
    const RenderTargetSetup& GetPendingSetup() const { return m_Pending; }
    bool IsSetupPending() const { return m_SetupPending; }
    const GLESContextObject& GetActiveFramebuffer() const { return m_ActiveFramebuffer; }
    const GLESContextObject& GetDefaultFramebuffer() const { return m_DefaultFramebuffer; }
    size_t GetCachedFramebufferCount() const { return m_Cache.size(); }

private:
    typedef std::map<FramebufferKeyGLES, GLESContextObject> Cache;

    FramebufferKeyGLES MakeKey(const RenderTargetSetup& setup) const;
    void AttachTexture(GLenum target, GLenum attachment, const TextureGLES& texture, const RenderSurfaceGLES& surface, const RenderTargetSetup& setup);
    void ApplySetup(int which);
    void Invalidate(const RenderTargetSetup& setup, const bool* colors, bool depth, bool separateStencil);
    void DetachAndDelete(Cache::iterator entry);
    void ForgetSurface(RenderSurfaceGLES* surface);
    static bool SetupUses(const RenderTargetSetup& setup, const RenderSurfaceBase* surface);

    GLESDriver& m_Driver;
    Cache m_Cache;
    RenderTargetSetup m_Default;
    RenderTargetSetup m_Active;
    GLESContextObject m_ActiveFramebuffer;
    GfxViewport m_ViewportCache;
    GfxViewport m_ScissorCache;
    bool m_ActiveValid;
    RenderTargetSetup m_Pending;
    GLESContextObject m_PendingFramebuffer;
    GfxViewport m_Viewport;
    GfxViewport m_Scissor;
    bool m_PendingValid;
    bool m_SetupPending;
    GLESContextObject m_DefaultFramebuffer;
    RenderSurfaceGLES m_BackBufferColor;
    RenderSurfaceGLES m_BackBufferDepth;
    std::vector<int32_t> m_TexturesToForget;
    std::vector<GLuint> m_RenderbuffersToForget;
};

// glGenRenderbuffers with storage for the format (multisampled when asked
// and supported); the binding is left at 0.
GLuint CreateRenderbufferGLES(GLESDriver& driver, int samples, int graphicsFormat, int width, int height);
void DeleteRenderbufferGLES(GLESDriver& driver, GLuint& renderbuffer);
