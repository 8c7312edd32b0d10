/*
 * Fills and serves the tables that turn engine enumeration indices into OpenGL ES values. Build
 * writes the per-context rows: one GLESFormatDesc per graphics format, chosen from the context
 * level and the capability flags in GraphicsCaps, plus the vertex attribute types, the
 * object-label identifiers and the framebuffer targets. The instance accessors then index those
 * rows with range checks. The static mappers (the reverse format map, texture dimensions,
 * comparisons, stencil, blend, wrap and filter values, blit masks) and the two legacy-format
 * functions hold only constant tables and work without Build. Every lookup turns an out-of-range
 * index into a fixed fallback instead of reading past its table.
 */
#include "Runtime/GfxDevice/opengles/GLESTranslation.h"

#include <cstring>

#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// Fallback rows returned by reference for out-of-range indices; all-zero means no GL format, the
// same as the rows Build never writes.
const GLESFormatDesc kNoFormat = { 0, 0, 0, 0 };
const GLESVertexFormat kNoVertexFormat = { 0, 0 };

// Desktop-only enum the OpenGL ES headers lack.
const GLenum kGLAlpha16 = 0x803E;
const GLenum kGLDepthComponent16NonlinearNV = 0x8E2C;
}

// Zeroes every table so an instance that is never built returns zero rows, and sets both
// framebuffer targets to GL_FRAMEBUFFER so FramebufferTarget answers before Build.
GLESTranslation::GLESTranslation()
{
    std::memset(m_Formats, 0, sizeof(m_Formats));
    std::memset(m_VertexFormats, 0, sizeof(m_VertexFormats));
    std::memset(m_LabelIdentifiers, 0, sizeof(m_LabelIdentifiers));
    m_FramebufferTargets[0] = m_FramebufferTargets[1] = GL_FRAMEBUFFER;
}

void GLESTranslation::Build(const GraphicsCaps& caps, int level)
{
    const GraphicsCapsGLES& gles = caps.gles;
    const bool sized = level >= kGLESContextLevelES30 || gles.hasTextureStorage;
    const uint32_t storage = gles.hasTextureStorage ? kGLESFormatImmutableStorage : 0u;
    const GLenum halfType = level == kGLESContextLevelES20 ? GLenum(GL_HALF_FLOAT_OES) : GLenum(GL_HALF_FLOAT);
    GLESFormatDesc* f = m_Formats;
    // Clearing here makes a second Build start from the same all-zero state; indices 0, 58, 78-83,
    // 140 and 145 are never written and stay zero rows.
    std::memset(m_Formats, 0, sizeof(m_Formats));
    auto row = [&](int index, GLenum internalFormat, GLenum format, GLenum type, uint32_t flags) {
        f[index] = GLESFormatDesc{ internalFormat, format, type, flags };
    };
    // rows writes count consecutive entries sharing one pixel type and the storage flag, pairing
    // each internal format with the format at the same position; rows(5, ...) gives 5 R8/RED, 6
    // RG8/RG, 7 RGB8/RGB and 8 RGBA8/RGBA.
    auto rows = [&](int first, const GLenum* internalFormats, const GLenum* formats, int count, GLenum type) {
        for (int i = 0; i < count; ++i)
            row(first + i, internalFormats[i], formats[i], type, storage);
    };
    // Unsized client formats for normalised and float rows, and the _INTEGER variants used with
    // every integer internal format.
    const GLenum plain[4] = { GL_RED, GL_RG, GL_RGB, GL_RGBA };
    const GLenum integer[4] = { GL_RED_INTEGER, GL_RG_INTEGER, GL_RGB_INTEGER, GL_RGBA_INTEGER };

    row(1, GL_SR8_EXT, GL_RED, GL_UNSIGNED_BYTE, storage);
    row(2, GL_SRG8_EXT, GL_RG, GL_UNSIGNED_BYTE, storage);
    // With hasSRGB and no sized formats, the client format is the same unsized sRGB enum as the
    // internal format; sized contexts pair GL_SRGB8 or GL_SRGB8_ALPHA8 with plain GL_RGB or
    // GL_RGBA. Example: ES 2.0, hasSRGB, no storage gives row 4 = {GL_SRGB_ALPHA_EXT,
    // GL_SRGB_ALPHA_EXT, GL_UNSIGNED_BYTE, 0}.
    const GLenum srgb = sized ? GLenum(GL_SRGB8) : GLenum(GL_SRGB_EXT);
    const GLenum srgbFormat = caps.hasSRGB && !sized ? GLenum(GL_SRGB_EXT) : GLenum(GL_RGB);
    const GLenum srgbAlpha = sized ? GLenum(GL_SRGB8_ALPHA8) : GLenum(GL_SRGB_ALPHA_EXT);
    const GLenum srgbAlphaFormat = caps.hasSRGB && !sized ? GLenum(GL_SRGB_ALPHA_EXT) : GLenum(GL_RGBA);
    row(3, srgb, srgbFormat, GL_UNSIGNED_BYTE, storage);
    row(4, srgbAlpha, srgbAlphaFormat, GL_UNSIGNED_BYTE, storage);
    { const GLenum v[4] = { GL_R8, GL_RG8, GL_RGB8, GL_RGBA8 }; rows(5, v, plain, 4, GL_UNSIGNED_BYTE); }
    { const GLenum v[4] = { GL_R8_SNORM, GL_RG8_SNORM, GL_RGB8_SNORM, GL_RGBA8_SNORM }; rows(9, v, plain, 4, GL_BYTE); }
    { const GLenum v[4] = { GL_R8UI, GL_RG8UI, GL_RGB8UI, GL_RGBA8UI }; rows(13, v, integer, 4, GL_UNSIGNED_BYTE); }
    { const GLenum v[4] = { GL_R8I, GL_RG8I, GL_RGB8I, GL_RGBA8I }; rows(17, v, integer, 4, GL_BYTE); }
    { const GLenum v[4] = { GL_R16_EXT, GL_RG16_EXT, GL_RGB16_EXT, GL_RGBA16_EXT }; rows(21, v, plain, 4, GL_UNSIGNED_SHORT); }
    { const GLenum v[4] = { GL_R16_SNORM_EXT, GL_RG16_SNORM_EXT, GL_RGB16_SNORM_EXT, GL_RGBA16_SNORM_EXT }; rows(25, v, plain, 4, GL_SHORT); }
    { const GLenum v[4] = { GL_R16UI, GL_RG16UI, GL_RGB16UI, GL_RGBA16UI }; rows(29, v, integer, 4, GL_UNSIGNED_SHORT); }
    { const GLenum v[4] = { GL_R16I, GL_RG16I, GL_RGB16I, GL_RGBA16I }; rows(33, v, integer, 4, GL_SHORT); }
    { const GLenum v[4] = { GL_R32UI, GL_RG32UI, GL_RGB32UI, GL_RGBA32UI }; rows(37, v, integer, 4, GL_UNSIGNED_INT); }
    { const GLenum v[4] = { GL_R32I, GL_RG32I, GL_RGB32I, GL_RGBA32I }; rows(41, v, integer, 4, GL_INT); }
    { const GLenum v[4] = { GL_R16F, GL_RG16F, GL_RGB16F, GL_RGBA16F }; rows(45, v, plain, 4, halfType); }
    { const GLenum v[4] = { GL_R32F, GL_RG32F, GL_RGB32F, GL_RGBA32F }; rows(49, v, plain, 4, GL_FLOAT); }
    row(53, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, storage);
    row(54, GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, storage);
    row(55, GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, storage);
    row(56, GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, storage);
    row(57, GL_RGB10_A2UI, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, storage);
    row(59, GL_RGB9_E5, GL_RGB, GL_UNSIGNED_INT_5_9_9_9_REV, storage);
    row(60, GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV, storage);
    // Row 61 is one 8-bit channel either way: GL_R8 when swizzle exists, otherwise legacy
    // GL_ALPHA, which gets flags 0 even when texture storage exists.
    if (gles.hasTextureSwizzle)
        row(61, GL_R8, GL_RED, GL_UNSIGNED_BYTE, storage);
    else
        row(61, GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 0);
    row(62, GL_R16_EXT, GL_RED, GL_UNSIGNED_SHORT, storage);
    // Rows 63 and 84 reuse row 3's sRGB internal format; row 64 pairs the sRGB-alpha internal
    // format with GL_BGRA_EXT client data when there is no swizzle.
    row(63, srgb, srgbFormat, GL_UNSIGNED_BYTE, storage);
    row(64, srgbAlpha, gles.hasTextureSwizzle ? GLenum(GL_RGBA) : GLenum(GL_BGRA_EXT), GL_UNSIGNED_BYTE, storage);
    row(65, GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, storage);
    // Row 66's internal format: with swizzle, GL_RGBA8 (or unsized GL_RGBA on unsized contexts);
    // on desktop levels GL_RGBA8; otherwise the BGRA extension's sized or unsized enum, depending
    // on texture storage. Example: ES 2.0 with neither swizzle nor storage gives {GL_BGRA_EXT,
    // GL_BGRA_EXT}.
    GLenum bgraInternal;
    if (gles.hasTextureSwizzle)
        bgraInternal = sized ? GLenum(GL_RGBA8) : GLenum(GL_RGBA);
    else if (IsDesktopGLESLevel(level))
        bgraInternal = GL_RGBA8;
    else
        bgraInternal = gles.hasTextureStorage ? GLenum(GL_BGRA8_EXT) : GLenum(GL_BGRA_EXT);
    row(66, bgraInternal, gles.hasTextureSwizzle ? GLenum(GL_RGBA) : GLenum(GL_BGRA_EXT), GL_UNSIGNED_BYTE, storage);
    row(67, GL_RGB8_SNORM, GL_RGB, GL_BYTE, storage);
    row(68, GL_RGBA8_SNORM, GL_RGBA, GL_BYTE, storage);
    row(69, GL_RGB8UI, GL_RGB_INTEGER, GL_UNSIGNED_BYTE, storage);
    row(70, GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, storage);
    row(71, GL_RGB8I, GL_RGB_INTEGER, GL_BYTE, storage);
    row(72, GL_RGBA8I, GL_RGBA_INTEGER, GL_BYTE, storage);
    // Rows 73-77 copy rows 53-57 whole, flags included, so this copy must stay after those rows
    // are written.
    for (int i = 0; i < 5; ++i)
        f[73 + i] = f[53 + i];
    row(84, srgb, GL_RGBA, GL_UNSIGNED_BYTE, storage);
    row(85, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, storage);
    row(86, GL_RGBA32F, GL_RGBA, GL_FLOAT, storage);
    // Row 87 is the 16-bit depth row, using the NV nonlinear enum when that capability is present.
    row(87, gles.hasNVDepthNonlinear ? kGLDepthComponent16NonlinearNV : GLenum(GL_DEPTH_COMPONENT16), GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, storage);
    // The depth fallbacks chain: without depth24, 88 copies 87; without packed depth-stencil, 89
    // copies 88, so with neither capability 89 ends up as the 16-bit depth row. Writing 87, 88 and
    // 89 in this order is what lets each copy read a finished row.
    if (gles.hasDepth24)
        row(88, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, storage);
    else
        f[88] = f[87];
    if (gles.hasPackedDepthStencil)
        row(89, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, storage);
    else
        f[89] = f[88];
    row(90, GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, storage);
    row(91, GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, storage);
    row(92, GL_STENCIL_INDEX8, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, storage);

    // Compressed rows carry only the internal format, with format and type 0. withoutStorage
    // forces flags 0; the S3TC and ETC groups take it from the caps flags, so those rows can lack
    // the immutable-storage bit while other rows have it.
    auto compressed = [&](int first, const GLenum* internalFormats, int count, bool withoutStorage) {
        for (int i = 0; i < count; ++i)
            row(first + i, internalFormats[i], 0, 0, withoutStorage ? 0u : storage);
    };
    { const GLenum v[6] = { GL_COMPRESSED_SRGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT,
          GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT };
      compressed(93, v, 6, gles.s3tcWithoutTextureStorage); }
    { const GLenum v[4] = { GL_COMPRESSED_RED_RGTC1_EXT, GL_COMPRESSED_SIGNED_RED_RGTC1_EXT, GL_COMPRESSED_RED_GREEN_RGTC2_EXT, GL_COMPRESSED_SIGNED_RED_GREEN_RGTC2_EXT };
      compressed(99, v, 4, false); }
    { const GLenum v[4] = { GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT_EXT, GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT_EXT, GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM_EXT, GL_COMPRESSED_RGBA_BPTC_UNORM_EXT };
      compressed(103, v, 4, false); }
    { const GLenum v[8] = { GL_COMPRESSED_SRGB_PVRTC_2BPPV1_EXT, GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, GL_COMPRESSED_SRGB_PVRTC_4BPPV1_EXT, GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG,
          GL_COMPRESSED_SRGB_ALPHA_PVRTC_2BPPV1_EXT, GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, GL_COMPRESSED_SRGB_ALPHA_PVRTC_4BPPV1_EXT, GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG };
      compressed(107, v, 8, false); }
    { const GLenum v[2] = { GL_ATC_RGB_AMD, GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD }; compressed(115, v, 2, false); }
    { const GLenum v[1] = { level == kGLESContextLevelES20 ? GLenum(GL_ETC1_RGB8_OES) : GLenum(GL_COMPRESSED_RGB8_ETC2) }; compressed(117, v, 1, gles.etcWithoutTextureStorage); }
    { const GLenum v[10] = { GL_COMPRESSED_SRGB8_ETC2, GL_COMPRESSED_RGB8_ETC2, GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2, GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2,
          GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC, GL_COMPRESSED_RGBA8_ETC2_EAC, GL_COMPRESSED_R11_EAC, GL_COMPRESSED_SIGNED_R11_EAC, GL_COMPRESSED_RG11_EAC, GL_COMPRESSED_SIGNED_RG11_EAC };
      // Row 117, written just above, is ETC1 at ES 2.0 and ETC2 RGB8 at other levels; rows 118-127
      // follow the order of v.
      compressed(118, v, 10, gles.etcWithoutTextureStorage); }
    { const GLenum v[12] = { GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR, GL_COMPRESSED_RGBA_ASTC_4x4_KHR, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x5_KHR, GL_COMPRESSED_RGBA_ASTC_5x5_KHR,
          GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6_KHR, GL_COMPRESSED_RGBA_ASTC_6x6_KHR, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x8_KHR, GL_COMPRESSED_RGBA_ASTC_8x8_KHR,
          GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x10_KHR, GL_COMPRESSED_RGBA_ASTC_10x10_KHR, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12_KHR, GL_COMPRESSED_RGBA_ASTC_12x12_KHR };
      compressed(128, v, 12, false); }
    // Rows 141-144 all use the 16-bit RGBA4 layout.
    for (int i = 141; i <= 144; ++i)
        row(i, GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, storage);

    // Indexed by vertex format: 0 is float, 1 the level's half-float type, 2-6 are normalised
    // attributes (kind 2) and 7-12 integer attributes (kind 1).
    const GLESVertexFormat vertexFormats[13] = {
        { GL_FLOAT, 0 }, { halfType, 0 }, { GL_UNSIGNED_BYTE, 2 }, { GL_UNSIGNED_BYTE, 2 }, { GL_BYTE, 2 }, { GL_UNSIGNED_SHORT, 2 },
        { GL_SHORT, 2 }, { GL_UNSIGNED_BYTE, 1 }, { GL_BYTE, 1 }, { GL_UNSIGNED_SHORT, 1 }, { GL_SHORT, 1 }, { GL_UNSIGNED_INT, 1 }, { GL_INT, 1 },
    };
    // The local array and m_VertexFormats both hold 13 entries, so the copy fills the table
    // exactly.
    std::memcpy(m_VertexFormats, vertexFormats, sizeof(m_VertexFormats));

    // Label identifiers 0-4 come from the KHR debug enums when debug output is present and from
    // the EXT label enums otherwise; 5-9 use the same enums at every level.
    const GLenum khr[5] = { GL_BUFFER_KHR, GL_SHADER_KHR, GL_PROGRAM_KHR, GL_VERTEX_ARRAY_KHR, GL_QUERY_KHR };
    const GLenum ext[5] = { GL_BUFFER_OBJECT_EXT, GL_SHADER_OBJECT_EXT, GL_PROGRAM_OBJECT_EXT, GL_VERTEX_ARRAY_OBJECT_EXT, GL_QUERY_OBJECT_EXT };
    const GLenum shared[5] = { GL_TRANSFORM_FEEDBACK, GL_SAMPLER, GL_TEXTURE, GL_RENDERBUFFER, GL_FRAMEBUFFER };
    for (int i = 0; i < 5; ++i)
    {
        m_LabelIdentifiers[i] = gles.hasDebugOutput ? khr[i] : ext[i];
        m_LabelIdentifiers[5 + i] = shared[i];
    }
    // With MSAA resolve, draw and read get separate targets; without it both slots bind
    // GL_FRAMEBUFFER, so callers can ask for slot 0 or 1 either way.
    m_FramebufferTargets[0] = gles.hasMSAAResolve ? GLenum(GL_DRAW_FRAMEBUFFER) : GLenum(GL_FRAMEBUFFER);
    m_FramebufferTargets[1] = gles.hasMSAAResolve ? GLenum(GL_READ_FRAMEBUFFER) : GLenum(GL_FRAMEBUFFER);
}

// Returns a reference into this instance's table, or the static zero row for indices outside
// 0-145.
const GLESFormatDesc& GLESTranslation::GetFormat(int graphicsFormat) const
{
    if (graphicsFormat < 0 || graphicsFormat >= kGraphicsFormatTableSize)
        return kNoFormat;
    return m_Formats[graphicsFormat];
}

// Static and independent of Build, so it answers the same on every context. Several enums share
// one result: GL_SRGB_ALPHA_EXT and GL_SRGB8_ALPHA8 give 4, GL_ALPHA8_EXT and GL_ALPHA give 61,
// both 16-bit depth enums give 87, and ETC1 and ETC2 RGB8 give 119. Enums absent from the switch,
// such as signed RGTC1 or sRGB ETC2, fall through to 8.
int GLESTranslation::FormatFromGL(GLenum internalFormat)
{
    switch (internalFormat)
    {
        case GL_SRGB8: return 3;
        case GL_SRGB_ALPHA_EXT: case GL_SRGB8_ALPHA8: return 4;
        case GL_R8: return 5;
        case GL_RG8: return 6;
        case GL_RGB8: return 7;
        case GL_RGBA8: return 8;
        case GL_R16_EXT: return 21;
        case GL_RG16_EXT: return 22;
        case GL_RGB16_EXT: return 23;
        case GL_RGBA16_EXT: return 24;
        case GL_R16F: return 45;
        case GL_RG16F: return 46;
        case GL_RGB16F: return 47;
        case GL_RGBA16F: return 48;
        case GL_R32F: return 49;
        case GL_RG32F: return 50;
        case GL_RGB32F: return 51;
        case GL_RGBA32F: return 52;
        case GL_RGB565: return 53;
        case GL_RGB5_A1: return 54;
        case GL_RGBA4: return 55;
        case GL_RGB10_A2: return 56;
        case GL_RGB9_E5: return 59;
        case GL_R11F_G11F_B10F: return 60;
        case GL_ALPHA8_EXT: case GL_ALPHA: return 61;
        case kGLAlpha16: return 62;
        case GL_BGRA8_EXT: return 66;
        case GL_DEPTH_COMPONENT16: case kGLDepthComponent16NonlinearNV: return 87;
        case GL_DEPTH_COMPONENT24: return 88;
        case GL_DEPTH24_STENCIL8: return 89;
        case GL_COMPRESSED_SRGB_S3TC_DXT1_EXT: return 93;
        case GL_COMPRESSED_RGB_S3TC_DXT1_EXT: return 94;
        case GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT: return 95;
        case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT: return 96;
        case GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT: return 97;
        case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT: return 98;
        case GL_COMPRESSED_RED_RGTC1_EXT: return 99;
        case GL_COMPRESSED_RED_GREEN_RGTC2_EXT: return 101;
        case GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT_EXT: return 103;
        case GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT_EXT: return 104;
        case GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM_EXT: return 105;
        case GL_COMPRESSED_RGBA_BPTC_UNORM_EXT: return 106;
        case GL_COMPRESSED_SRGB_PVRTC_2BPPV1_EXT: return 107;
        case GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG: return 108;
        case GL_COMPRESSED_SRGB_PVRTC_4BPPV1_EXT: return 109;
        case GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG: return 110;
        case GL_COMPRESSED_SRGB_ALPHA_PVRTC_2BPPV1_EXT: return 111;
        case GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG: return 112;
        case GL_COMPRESSED_SRGB_ALPHA_PVRTC_4BPPV1_EXT: return 113;
        case GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG: return 114;
        case GL_ATC_RGB_AMD: return 115;
        case GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD: return 116;
        case GL_ETC1_RGB8_OES: case GL_COMPRESSED_RGB8_ETC2: return 119;
        case GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2: return 121;
        case GL_COMPRESSED_RGBA8_ETC2_EAC: return 123;
        case GL_COMPRESSED_R11_EAC: return 124;
        case GL_COMPRESSED_SIGNED_R11_EAC: return 125;
        case GL_COMPRESSED_RG11_EAC: return 126;
        case GL_COMPRESSED_SIGNED_RG11_EAC: return 127;
        case GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR: return 128;
        case GL_COMPRESSED_RGBA_ASTC_4x4_KHR: return 129;
        case GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x5_KHR: return 130;
        case GL_COMPRESSED_RGBA_ASTC_5x5_KHR: return 131;
        case GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6_KHR: return 132;
        case GL_COMPRESSED_RGBA_ASTC_6x6_KHR: return 133;
        case GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x8_KHR: return 134;
        case GL_COMPRESSED_RGBA_ASTC_8x8_KHR: return 135;
        case GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x10_KHR: return 136;
        case GL_COMPRESSED_RGBA_ASTC_10x10_KHR: return 137;
        case GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12_KHR: return 138;
        case GL_COMPRESSED_RGBA_ASTC_12x12_KHR: return 139;
        default: return 8;
    }
}

// Returns the built entry for 0-12 and the zero fallback otherwise.
const GLESVertexFormat& GLESTranslation::GetVertexFormat(int vertexFormat) const
{
    if (vertexFormat < 0 || vertexFormat >= 13)
        return kNoVertexFormat;
    return m_VertexFormats[vertexFormat];
}

// Dimensions are numbered from 2 (2D) to 7 (buffer); TargetForDimension maps them back.
int GLESTranslation::DimensionFromTarget(GLenum target)
{
    switch (target)
    {
        case GL_TEXTURE_2D: return 2;
        case GL_TEXTURE_3D: return 3;
        case GL_TEXTURE_CUBE_MAP: return 4;
        case GL_TEXTURE_2D_ARRAY: return 5;
        case GL_TEXTURE_CUBE_MAP_ARRAY: return 6;
        case GL_TEXTURE_BUFFER: return 7;
        default: return -1;
    }
}

// All variants of one sampler shape share its dimension: the plain, shadow, multisample, int and
// unsigned-int 2D samplers all give 2.
int GLESTranslation::DimensionFromSamplerType(GLenum samplerType)
{
    switch (samplerType)
    {
        case GL_SAMPLER_2D: case GL_SAMPLER_2D_SHADOW: case GL_SAMPLER_2D_MULTISAMPLE: case GL_INT_SAMPLER_2D:
        case GL_INT_SAMPLER_2D_MULTISAMPLE: case GL_UNSIGNED_INT_SAMPLER_2D: case GL_UNSIGNED_INT_SAMPLER_2D_MULTISAMPLE:
            return 2;
        case GL_SAMPLER_3D: case GL_INT_SAMPLER_3D: case GL_UNSIGNED_INT_SAMPLER_3D:
            return 3;
        case GL_SAMPLER_CUBE: case GL_SAMPLER_CUBE_SHADOW: case GL_INT_SAMPLER_CUBE: case GL_UNSIGNED_INT_SAMPLER_CUBE:
            return 4;
        case GL_SAMPLER_2D_ARRAY:
            return 5;
        case GL_SAMPLER_CUBE_MAP_ARRAY:
            return 6;
        case GL_SAMPLER_BUFFER: case GL_INT_SAMPLER_BUFFER: case GL_UNSIGNED_INT_SAMPLER_BUFFER:
            return 7;
        default:
            return -1;
    }
}

// dimension - 2 indexes the table, so 4 gives index 2, GL_TEXTURE_CUBE_MAP; anything outside 2-7
// gives 0.
GLenum GLESTranslation::TargetForDimension(int dimension)
{
    static const GLenum kTargets[6] = { GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_2D_ARRAY, GL_TEXTURE_CUBE_MAP_ARRAY, GL_TEXTURE_BUFFER };
    return dimension >= 2 && dimension <= 7 ? kTargets[dimension - 2] : 0;
}

// Out-of-range kinds give 0; in range, the value Build wrote, or 0 from the constructor if Build
// has not run.
GLenum GLESTranslation::LabelIdentifier(int objectKind) const
{
    return objectKind >= 0 && objectKind < kGLESObjectKindCount ? m_LabelIdentifiers[objectKind] : 0;
}

// Indices 0 and 8 both map to GL_ALWAYS, as do out-of-range values; 2 is GL_LESS and 4 GL_LEQUAL.
GLenum GLESTranslation::Comparison(int function)
{
    static const GLenum kComparisons[9] = { GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS };
    return function >= 0 && function < 9 ? kComparisons[function] : GL_ALWAYS;
}

// Out-of-range operations keep the stored stencil value.
GLenum GLESTranslation::StencilOperation(int operation)
{
    static const GLenum kOperations[8] = { GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP };
    return operation >= 0 && operation < 8 ? kOperations[operation] : GL_KEEP;
}

// The order is not GL's: index 5 is GL_SRC_ALPHA and 10 is GL_ONE_MINUS_SRC_ALPHA, the pair the
// test frame's AlphaBlend sets; out-of-range factors give GL_ONE.
GLenum GLESTranslation::BlendFactor(int factor)
{
    static const GLenum kFactors[11] = { GL_ZERO, GL_ONE, GL_DST_COLOR, GL_SRC_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA,
        GL_ONE_MINUS_SRC_COLOR, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE, GL_ONE_MINUS_SRC_ALPHA };
    return factor >= 0 && factor < 11 ? kFactors[factor] : GL_ONE;
}

// 0-4 are the standard equations and 21-35 the KHR advanced blend modes; out-of-range values give
// GL_FUNC_ADD.
GLenum GLESTranslation::BlendOperation(int operation)
{
    // Logical operations (5-20) are desktop enums.
    static const GLenum kOperations[36] = {
        GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX,
        0x1500, 0x150F, 0x1503, 0x150C, 0x1505, 0x150A, 0x1501, 0x150E, 0x1507, 0x1508, 0x1506, 0x1509, 0x1502, 0x1504, 0x150B, 0x150D,
        GL_MULTIPLY_KHR, GL_SCREEN_KHR, GL_OVERLAY_KHR, GL_DARKEN_KHR, GL_LIGHTEN_KHR, GL_COLORDODGE_KHR, GL_COLORBURN_KHR,
        GL_HARDLIGHT_KHR, GL_SOFTLIGHT_KHR, GL_DIFFERENCE_KHR, GL_EXCLUSION_KHR, GL_HSL_HUE_KHR, GL_HSL_SATURATION_KHR,
        GL_HSL_COLOR_KHR, GL_HSL_LUMINOSITY_KHR,
    };
    return operation >= 0 && operation < 36 ? kOperations[operation] : GL_FUNC_ADD;
}

// Mode 3 falls back to plain mirrored repeat when mirror-once is absent; unknown modes repeat.
GLenum GLESTranslation::Wrap(int mode, bool hasMirrorOnce)
{
    switch (mode)
    {
        case 0: return GL_REPEAT;
        case 1: return GL_CLAMP_TO_EDGE;
        case 2: return GL_MIRRORED_REPEAT;
        case 3: return hasMirrorOnce ? GLenum(GL_MIRROR_CLAMP_TO_EDGE_EXT) : GLenum(GL_MIRRORED_REPEAT);
        default: return GL_REPEAT;
    }
}

// Zero or negative gives nearest; any positive filter gives linear.
GLenum GLESTranslation::MagFilter(int filter)
{
    return filter <= 0 ? GLenum(GL_NEAREST) : GLenum(GL_LINEAR);
}

// Clamping first turns a filter value of 3 into 2, so MinFilter(3, true) gives
// GL_LINEAR_MIPMAP_LINEAR and MinFilter(3, false) gives GL_LINEAR.
GLenum GLESTranslation::MinFilter(int filter, bool hasMips)
{
    if (filter < 0)
        filter = 0;
    if (filter > 2)
        filter = 2;
    if (!hasMips)
        return filter == 0 ? GLenum(GL_NEAREST) : GLenum(GL_LINEAR);
    static const GLenum kMipFilters[3] = { GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR };
    return kMipFilters[filter];
}

// Kind 3 combines colour and depth; out-of-range kinds blit colour only.
GLbitfield GLESTranslation::BlitMask(int kind)
{
    static const GLbitfield kMasks[4] = { GL_COLOR_BUFFER_BIT, GL_DEPTH_BUFFER_BIT, GL_STENCIL_BUFFER_BIT, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT };
    return kind >= 0 && kind < 4 ? kMasks[kind] : GL_COLOR_BUFFER_BIT;
}

// Plain table lookup; out-of-range formats give 0, the same as table entries of 0, and row 0 from
// GetFormat is empty. Example: legacy format 4 gives 8.
int GraphicsFormatForLegacyTextureFormat(int textureFormat)
{
    static const int kFormats[64] = {
        0, 61, 75, 7, 8, 85, 86, 53, 65, 62, 94, 96, 98, 55, 66, 45, 46, 48, 49, 50, 52, 140, 59, 51, 103, 106, 99, 101, 94, 98, 108, 112,
        110, 114, 117, 115, 116, 0, 0, 0, 0, 124, 125, 126, 127, 119, 121, 123, 129, 131, 133, 135, 137, 139, 129, 131, 133, 135, 137, 139, 117, 123, 6, 5,
    };
    return textureFormat >= 0 && textureFormat < 64 ? kFormats[textureFormat] : 0;
}

// Same scheme as the texture table: 27 gives 81, and anything outside 0-27 gives 0.
int GraphicsFormatForLegacyRenderTextureFormat(int renderTextureFormat)
{
    static const int kFormats[28] = { 8, 143, 48, 144, 53, 55, 54, 141, 56, 142, 24, 52, 50, 46, 49, 45, 5, 44, 42, 41, 66, 145, 60, 22, 32, 6, 83, 81 };
    return renderTextureFormat >= 0 && renderTextureFormat < 28 ? kFormats[renderTextureFormat] : 0;
}
