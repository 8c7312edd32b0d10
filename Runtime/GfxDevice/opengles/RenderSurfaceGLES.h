// The OpenGL ES device's render-surface record (56 bytes): the shared
// record followed by the reference count that surfaces aliasing one texture
// share, the GL objects that back a surface without a texture, its graphics
// format and the second renderbuffer (a depth surface's stencil, or a
// colour surface's multisample buffer). Textures themselves are found by
// the surface's texture id in the texture-id map. The shell's display
// buffers are records of this kind too; a surface standing for an absent
// buffer (or one the device could not make) carries kSurfaceCreateFailed
// and attaches nothing.
//
// GL names are held as uint32_t (GL's GLuint and GLenum) so the shell can
// keep these records without the GL headers.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/RenderSurface.h"

struct RenderSurfaceGLES : RenderSurfaceBase
{
    int32_t* sharedRefCount;   // null until the device made the surface's storage
    uint32_t renderbuffer;
    int32_t graphicsFormat;
    uint32_t secondRenderbuffer;
};
static_assert(sizeof(RenderSurfaceGLES) == 56, "the OpenGL ES render-surface record");

// Surface flag: an array surface rendered with multiview.
enum : uint32_t
{
    kSurfaceCreateMultiview = 0x200,
};

// The OpenGL ES device's record of a texture in the texture-id map. Several
// ids may share one record's GL texture (surfaces rebound to a second id);
// `holders` counts them so the last one deletes it.
struct TextureGLES
{
    uint32_t name;             // 0: not made yet
    uint32_t target;
    int32_t mipCount;
    int32_t graphicsFormat;
    int32_t width;
    int32_t height;
    int32_t depth;
    uint32_t internalFormat;   // of the storage, for copies between formats
    int32_t* holders;          // null: this id alone holds the GL texture
    uint64_t writeTime;        // barrier time of the last GPU write as an image
    uint32_t imageView;        // 0: none; a linear view of an sRGB texture for image access
};

