// The presentable layer of a view on OpenGL ES: the object a context takes a
// colour renderbuffer's storage from and presents that renderbuffer to.
// Headless there is no window: the storage is an ordinary RGBA8 renderbuffer
// of the layer's pixel size, and presenting flushes the context and counts
// the frame. A layer given a native X11 window (nativeDisplay, nativeWindow)
// has no renderbuffer: its storage is the window surface of the context,
// framebuffer 0, and presenting swaps that surface.
//
// Threading: the thread whose context is current (the main thread).
//
//   GlesLayer layer;
//   layer.width = 1280;
//   layer.height = 720;
//   gl->BindRenderbuffer(GL_RENDERBUFFER, colorRB);
//   GlesRenderbufferStorageFromLayer(context, &layer);
//   ...
//   GlesPresentRenderbuffer(context, &layer);
//
//   layer.nativeDisplay = x11Display;   // a window (context made on x11Display)
//   layer.nativeWindow = x11Window;
//   GlesAttachLayerWindow(context, &layer);
//   ...                                 // draw into framebuffer 0
//   GlesPresentLayerWindow(context, &layer);
#pragma once

#include <cstdint>

struct GlesContext;

// Drawable colour formats a layer can be asked for.
enum GlesLayerColorFormat
{
    kGlesLayerColorFormatRGBA8 = 0,
    kGlesLayerColorFormatRGB565 = 1,
};

struct GlesLayer
{
    int32_t width = 0;          // pixels
    int32_t height = 0;
    bool opaque = false;
    bool retainedBacking = true;
    GlesLayerColorFormat colorFormat = kGlesLayerColorFormatRGBA8;
    uint32_t storageRenderbuffer = 0;   // the renderbuffer holding the storage, 0 for none
    uint64_t presentCount = 0;
    void* nativeDisplay = nullptr;      // the window's X11 Display*, null headless
    uint64_t nativeWindow = 0;          // the window's XID, 0 headless
};

inline bool GlesLayerHasWindow(const GlesLayer* layer)
{
    return layer != nullptr && layer->nativeWindow != 0;
}

// Gives the renderbuffer bound to GL_RENDERBUFFER the layer's storage; a null
// layer detaches the bound renderbuffer from its layer (storage from no
// drawable). False, with an error logged, when no context is current, the
// size is not positive or above the driver's limit.
bool GlesRenderbufferStorageFromLayer(GlesContext* context, GlesLayer* layer);
// Presents the renderbuffer bound to GL_RENDERBUFFER; false when it is not
// the layer's storage.
bool GlesPresentRenderbuffer(GlesContext* context, GlesLayer* layer);

// Makes a new window surface of the layer's window for the current context,
// which must be the layer's context made on the layer's native display; the
// surface takes the window's present size. False, with an error logged, when
// the layer has no window or the context is not current or on another display.
bool GlesAttachLayerWindow(GlesContext* context, GlesLayer* layer);
// Removes the context's window surface; nothing without one.
void GlesDetachLayerWindow(GlesContext* context);
// Shows framebuffer 0 in the layer's window and counts the frame; false when
// the context (current) has no window surface.
bool GlesPresentLayerWindow(GlesContext* context, GlesLayer* layer);
