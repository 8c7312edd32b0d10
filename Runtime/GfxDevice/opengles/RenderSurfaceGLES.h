// The OpenGL ES device's render-surface record: the shared record followed
// by the GL objects that back a surface without a texture, its graphics
// format and the second renderbuffer (a depth surface's stencil, or a
// colour surface's multisample buffer). Textures themselves are found by
// the surface's texture id in the texture-id map.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/GfxDevice/opengles/GLESDriver.h"

struct RenderSurfaceGLES : RenderSurfaceBase
{
    GLuint renderbuffer;
    int32_t graphicsFormat;
    GLuint secondRenderbuffer;
    uint32_t reserved;
};

// Surface flag: an array surface rendered with multiview.
enum : uint32_t
{
    kSurfaceCreateMultiview = 0x200,
};

// The OpenGL ES device's record of a texture in the texture-id map.
struct TextureGLES
{
    GLuint name;
    GLenum target;
    int32_t mipCount;
};

