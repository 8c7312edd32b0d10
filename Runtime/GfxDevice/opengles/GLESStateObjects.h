// The OpenGL ES device's fixed-function state objects: blend, depth, stencil
// and raster descriptions translated to GL values once and interned, so
// equal descriptions share one object whose address stays valid while the
// device lives. Applying one compares it with the state applied last and
// sends GL calls only for the fields that differ.
//
// Threading: the device's GL thread.
//
//   const GLESBlendState* blend = states.Intern(TranslateBlendState(desc));
//   if (blend == states.Intern(TranslateBlendState(desc))) ... the same object
#pragma once

#include <cstring>
#include <set>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

// Records are compared byte for byte: every padding byte is a field.
struct GLESDepthState
{
    uint8_t depthWrite;
    uint8_t function;          // engine compare function 0-8
    uint16_t glFunction;
};

struct GLESStencilFace
{
    uint32_t function;
    uint32_t fail;
    uint32_t depthFail;
    uint32_t pass;
};

struct GLESStencilState
{
    uint8_t enabled;
    uint8_t readMask;
    uint8_t writeMask;
    uint8_t spare;
    GLESStencilFace front;
    GLESStencilFace back;
};

struct GLESBlendTarget
{
    uint32_t srcColor, dstColor, srcAlpha, dstAlpha;
    uint32_t colorEquation, alphaEquation;
    uint32_t flags;            // bit 0 min or max, bit 1 an advanced equation
};

struct GLESBlendState
{
    GfxBlendState desc;
    GLESBlendTarget targets[kMaxSupportedRenderTargets];
    uint8_t blendingEnabled;
    uint8_t spare[3];
};

struct GLESRasterState
{
    GfxRasterState desc;
};

enum : uint32_t
{
    kGLESBlendMinMax = 1,
    kGLESBlendAdvanced = 2,
};

GLESDepthState TranslateDepthState(const GfxDepthState& desc);
GLESStencilState TranslateStencilState(const GfxStencilState& desc);
GLESBlendState TranslateBlendState(const GfxBlendState& desc);
GLESRasterState TranslateRasterState(const GfxRasterState& desc);

// The descriptions of a context's reset state: every target writes RGBA
// with One/Zero and add; no depth test or write; stencil off with masks
// 255; back faces culled, no bias, depth clip on.
GfxBlendState DefaultBlendDescription();
GfxDepthState NoDepthBufferDescription();
GfxStencilState DefaultStencilDescription();
GfxRasterState DefaultRasterDescription();

class GLESStateObjects
{
public:
    const GLESBlendState* Intern(const GLESBlendState& state) { return &*m_Blend.insert(state).first; }
    const GLESDepthState* Intern(const GLESDepthState& state) { return &*m_Depth.insert(state).first; }
    const GLESStencilState* Intern(const GLESStencilState& state) { return &*m_Stencil.insert(state).first; }
    const GLESRasterState* Intern(const GLESRasterState& state) { return &*m_Raster.insert(state).first; }

    size_t GetBlendCount() const { return m_Blend.size(); }
    size_t GetDepthCount() const { return m_Depth.size(); }
    size_t GetStencilCount() const { return m_Stencil.size(); }
    size_t GetRasterCount() const { return m_Raster.size(); }

private:
    template <typename T>
    struct BytesLess
    {
        bool operator()(const T& a, const T& b) const { return std::memcmp(&a, &b, sizeof(T)) < 0; }
    };

    std::set<GLESBlendState, BytesLess<GLESBlendState> > m_Blend;
    std::set<GLESDepthState, BytesLess<GLESDepthState> > m_Depth;
    std::set<GLESStencilState, BytesLess<GLESStencilState> > m_Stencil;
    std::set<GLESRasterState, BytesLess<GLESRasterState> > m_Raster;
};
