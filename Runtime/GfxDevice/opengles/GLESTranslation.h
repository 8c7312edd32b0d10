// Engine enumerations to OpenGL ES: graphics formats to internal format,
// format and type (with the immutable-storage flag), the reverse map for
// adopted native textures, vertex formats to attribute types, texture
// dimensions and sampler types, the object-label identifiers and the
// framebuffer targets, and the constant tables (topology, filters, wrap,
// comparisons, blend and stencil operations). The tables that depend on
// the capabilities are built once by the driver's Init.
//
// Threading: built on the device thread; read-only afterwards.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/opengles/GLESDriver.h"

struct GraphicsCaps;

struct GLESFormatDesc
{
    GLenum internalFormat;
    GLenum format;
    GLenum type;
    uint32_t flags;            // bit 0: immutable storage
};

enum : uint32_t
{
    kGLESFormatImmutableStorage = 1,
};

struct GLESVertexFormat
{
    GLenum type;
    uint32_t kind;             // bit 0 integer attribute, bit 1 normalised
};

class GLESTranslation
{
public:
    GLESTranslation();

    // Builds the capability-dependent tables for a context level.
    void Build(const GraphicsCaps& caps, int level);

    // Zero rows for an unknown or unsupported format.
    const GLESFormatDesc& GetFormat(int graphicsFormat) const;
    // The graphics format whose row has that internal format; 8 for any
    // value not adopted.
    static int FormatFromGL(GLenum internalFormat);
    const GLESVertexFormat& GetVertexFormat(int vertexFormat) const;
    // Texture dimension 2-7 of a target, -1 when unknown.
    static int DimensionFromTarget(GLenum target);
    static int DimensionFromSamplerType(GLenum samplerType);
    static GLenum TargetForDimension(int dimension);
    GLenum LabelIdentifier(int objectKind) const;
    // 0 draw, 1 read.
    GLenum FramebufferTarget(int which) const { return m_FramebufferTargets[which & 1]; }

    static GLenum Comparison(int function);
    static GLenum StencilOperation(int operation);
    static GLenum BlendFactor(int factor);
    static GLenum BlendOperation(int operation);
    static GLenum Wrap(int mode, bool hasMirrorOnce);
    static GLenum MagFilter(int filter);
    // Trilinear without mips is bilinear; filters beyond trilinear are clamped.
    static GLenum MinFilter(int filter, bool hasMips);
    static GLbitfield BlitMask(int kind);

    enum { kGraphicsFormatTableSize = 146 };

private:
    GLESFormatDesc m_Formats[kGraphicsFormatTableSize];
    GLESVertexFormat m_VertexFormats[13];
    GLenum m_LabelIdentifiers[kGLESObjectKindCount];
    GLenum m_FramebufferTargets[2];
};

// Legacy texture formats 0-63 and render-texture formats 0-27 to graphics formats.
int GraphicsFormatForLegacyTextureFormat(int textureFormat);
int GraphicsFormatForLegacyRenderTextureFormat(int renderTextureFormat);
