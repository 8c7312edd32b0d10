// The render-surface record every device shares: a colour or depth target's
// texture id, size, sample count, flags and load and store actions. Back ends
// append their own fields (the format among them) after it, so the device is
// asked for the record's full size (RenderSurfaceStructSize). A handle is a
// pointer to the record; null means none.
#pragma once

#include <cstdint>

enum RenderSurfaceFlags : uint32_t
{
    // No buffer: the back end could not create the surface, or it stands
    // for an absent colour or depth buffer. It attaches nothing; callers skip it.
    kSurfaceCreateFailed = 0x40,
    // Contents never leave the GPU's tile memory.
    kSurfaceCreateMemoryless = 0x2000,
};

enum RenderSurfaceLoadAction : uint8_t
{
    kSurfaceLoad = 0,
    kSurfaceClear = 1,
    kSurfaceDontCare = 2,
};

enum RenderSurfaceStoreAction : uint8_t
{
    kSurfaceStore = 0,
    kSurfaceStoreDontCare = 3,
};

enum TextureDimension : int32_t
{
    kTexDim2D = 2,
    kTexDim3D = 3,
    kTexDimCube = 4,
    kTexDim2DArray = 5,
    kTexDimCubeArray = 6,
};

struct RenderSurfaceBase
{
    uint32_t textureID;
    int32_t width;
    int32_t height;
    int32_t depth;
    int32_t samples;
    uint32_t flags;
    int32_t dim;
    uint8_t loadAction;
    uint8_t storeAction;
    bool colorSurface;
    bool backBuffer;
};

typedef RenderSurfaceBase* RenderSurfaceHandle;
