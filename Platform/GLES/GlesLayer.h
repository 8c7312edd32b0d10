// The presentable layer of a view on OpenGL ES: the object a context takes a
// colour renderbuffer's storage from and presents that renderbuffer to.
// Headless there is no window: the storage is an ordinary RGBA8 renderbuffer
// of the layer's pixel size, and presenting flushes the context and counts
// the frame.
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
};

// Gives the renderbuffer bound to GL_RENDERBUFFER the layer's storage; a null
// layer detaches the bound renderbuffer from its layer (storage from no
// drawable). False, with an error logged, when no context is current, the
// size is not positive or above the driver's limit.
bool GlesRenderbufferStorageFromLayer(GlesContext* context, GlesLayer* layer);
// Presents the renderbuffer bound to GL_RENDERBUFFER; false when it is not
// the layer's storage.
bool GlesPresentRenderbuffer(GlesContext* context, GlesLayer* layer);
