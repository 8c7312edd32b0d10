/*
 * Implements the headless and window paths of a GlesLayer on the current OpenGL ES context.
 * Storage from a layer sizes the renderbuffer bound to GL_RENDERBUFFER and records its name in the
 * layer. Presenting then checks that the same renderbuffer is still bound, flushes and counts the
 * frame. The window path checks the layer's display against the context's, hands the window to
 * AttachGlesWindow, and presents by swapping that surface.
 */
#include "Platform/GLES/GlesLayer.h"

#include "Platform/GLES/GlesContext.h"
#include "Platform/GLES/GlesFunctions.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Reads GL_RENDERBUFFER_BINDING of the current context; 0 means no renderbuffer is bound.
GLuint GlesBoundRenderbuffer(const GlesFunctions* gl)
{
    GLint bound = 0;
    gl->GetIntegerv(GL_RENDERBUFFER_BINDING, &bound);
    return static_cast<GLuint>(bound);
}
}

bool GlesRenderbufferStorageFromLayer(GlesContext* context, GlesLayer* layer)
{
    const GlesFunctions* gl = GetGlesFunctions();
    // The context must be the current one, because the GL calls below act on whatever context is
    // current, not on the argument.
    if (context == nullptr || context != GetCurrentGlesContext() || gl == nullptr)
    {
        ErrorString("Renderbuffer storage from a layer needs its context current");
        return false;
    }
    const GLuint bound = GlesBoundRenderbuffer(gl);
    if (bound == 0)
    {
        ErrorString("Renderbuffer storage from a layer needs a bound renderbuffer");
        return false;
    }
    if (layer == nullptr)
    {
        // Storage of size 0 frees the old storage; the name stays valid.
        gl->RenderbufferStorage(GL_RENDERBUFFER, kGLRGBA8OES, 0, 0);
        return true;
    }
    GLint maxSize = 0;
    gl->GetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    // The limit comes from the driver. A 32x16 layer passes when the limit is at least 32, while
    // zero sizes, negative sizes or a width of 1 << 30 fail here.
    if (layer->width <= 0 || layer->height <= 0 || layer->width > maxSize || layer->height > maxSize)
    {
        ErrorString("The layer's size is outside what the OpenGL ES driver can store");
        return false;
    }
    // Only RGB565 is honoured as asked; any other colorFormat value gets RGBA8.
    const GLenum format = layer->colorFormat == kGlesLayerColorFormatRGB565 ? static_cast<GLenum>(GL_RGB565) : static_cast<GLenum>(kGLRGBA8OES);
    gl->RenderbufferStorage(GL_RENDERBUFFER, format, layer->width, layer->height);
    // Remembered so that GlesPresentRenderbuffer can tell the layer's renderbuffer apart from
    // another one bound later.
    layer->storageRenderbuffer = bound;
    return true;
}

bool GlesPresentRenderbuffer(GlesContext* context, GlesLayer* layer)
{
    const GlesFunctions* gl = GetGlesFunctions();
    if (context == nullptr || context != GetCurrentGlesContext() || gl == nullptr || layer == nullptr)
        return false;
    // A layer that was never given storage has storageRenderbuffer 0 and never presents.
    if (layer->storageRenderbuffer == 0 || GlesBoundRenderbuffer(gl) != layer->storageRenderbuffer)
        return false;
    gl->Flush();
    ++layer->presentCount;
    return true;
}

bool GlesAttachLayerWindow(GlesContext* context, GlesLayer* layer)
{
    if (context == nullptr || context != GetCurrentGlesContext() || !GlesLayerHasWindow(layer))
    {
        ErrorString("A window surface needs the layer's window and its context current");
        return false;
    }
    // The context's native display is compared as a pointer with the layer's X11 display.
    if (GetGlesContextNativeDisplay(context) != layer->nativeDisplay)
    {
        ErrorString("The layer's window is on another display than its OpenGL ES context");
        return false;
    }
    return AttachGlesWindow(context, layer->nativeWindow);
}

void GlesDetachLayerWindow(GlesContext* context)
{
    // Attaching window 0 removes the surface; the call is skipped when there is no surface.
    if (HasGlesWindow(context))
        AttachGlesWindow(context, 0);
}

bool GlesPresentLayerWindow(GlesContext* context, GlesLayer* layer)
{
    if (layer == nullptr || !SwapGlesWindow(context))
        return false;
    ++layer->presentCount;
    return true;
}
