/*
 * Implements textures of the Metal-style layer on OpenGL ES. Each MTLTexture wraps one GL texture
 * name and target, and copies between client memory and that texture run straight through GL on
 * the calling thread's context. replaceRegion and getBytes both pass checkRegion first, then open
 * a MetalCreationScope on the device, set GL pixel-store state for the caller's row stride, and
 * restore the GL defaults afterwards. Formats GL cannot read back as stored are read in a
 * canonical RGBA form and repacked by the helpers in the anonymous namespace. Views share the
 * parent's GL name, keep parent and device retained, and offset every level and slice by
 * m_FirstLevel and m_FirstSlice.
 */
#include "Platform/Metal/MetalTexture.h"

#include <cstring>
#include <vector>

#include "Platform/Metal/MetalDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

// With `mipmapped` the level count is one more than the number of halvings of the larger side down
// to 1, e.g. width 8, height 5: size goes 8, 4, 2, 1, so levels = 4. Without it the count stays at
// the default 1, and all other fields keep the struct's defaults.
MTLTextureDescriptor MTLTextureDescriptor::texture2DDescriptor(MTLPixelFormat format, size_t width, size_t height, bool mipmapped)
{
    MTLTextureDescriptor d;
    d.pixelFormat = format;
    d.width = width;
    d.height = height;
    if (mipmapped)
    {
        size_t levels = 1;
        for (size_t size = width > height ? width : height; size > 1; size >>= 1)
            ++levels;
        d.mipmapLevelCount = levels;
    }
    return d;
}

// A view shares its parent's GL name, so it releases the parent instead of deleting the texture;
// only an owning texture deletes its GL storage, and only when the creation scope is usable. The
// device is released last because the steps before it still use m_Device.
MTLTexture::~MTLTexture()
{
    m_Device->textureDestroyed(m_Serial);
    if (m_Parent != nullptr)
        m_Parent->release();
    else
    {
        MetalCreationScope scope(m_Device);
        if (scope.ok())
            GetMetalGL().DeleteTextures(1, &m_Name);
    }
    m_Device->release();
}

// Validates a copy region against a level and slice before any GL call; both copy methods return
// at once when it fails, so nothing is written.
bool MTLTexture::checkRegion(const MTLRegion& region, size_t level, size_t slice, const char* what) const
{
    // Level sizes halve per level but never fall below 1, e.g. width 5 at level 2 gives 5 >> 2 =
    // 1.
    const size_t levelWidth = std::max<size_t>(1, m_Width >> level);
    const size_t levelHeight = std::max<size_t>(1, m_Height >> level);
    // Only 3-D textures have depth beyond 1, so any other type accepts only z = 0 with a depth of
    // at most 1.
    const size_t levelDepth = m_Type == MTLTextureType3D ? std::max<size_t>(1, m_Depth >> level) : 1;
    // Slices count cube faces: a cube has 6, a cube array 6 per element, every other type its
    // arrayLength.
    const size_t slices = m_Type == MTLTextureTypeCube ? 6 : m_Type == MTLTextureTypeCubeArray ? 6 * m_ArrayLength : m_ArrayLength;
    const MTLOrigin& o = region.origin;
    const MTLSize& s = region.size;
    // Each axis is tested as origin <= size and extent <= size - origin rather than origin +
    // extent <= size, so a huge origin cannot wrap round: origin size_t(-1) fails the first test
    // outright. Empty extents pass.
    const bool inside = level < m_Levels && slice < slices
        && o.x <= levelWidth && s.width <= levelWidth - o.x
        && o.y <= levelHeight && s.height <= levelHeight - o.y
        && o.z <= levelDepth && s.depth <= levelDepth - o.z;
    if (!inside)
        ErrorString(FormatString("Metal layer: %s region (%zu,%zu,%zu)+(%zux%zux%zu) at level %zu slice %zu lies outside the %zux%zu texture; nothing copied",
            what, o.x, o.y, o.z, s.width, s.height, s.depth, level, slice, levelWidth, levelHeight).c_str());
    return inside;
}

namespace
{
// The GL target of one face or layer for 2-D style calls.
GLenum FaceTarget(const MTLTexture& t, size_t slice)
{
    // GL's six cube-face targets are consecutive from POSITIVE_X, so slice 0 to 5 picks a face by
    // offset; other types use their own target.
    return t.textureType() == MTLTextureTypeCube ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + slice) : t.glTarget();
}

bool IsLayered(const MTLTexture& t)
{
    // These types take a layer or depth index and go through the 3-D GL calls; the rest use the
    // 2-D calls with FaceTarget.
    return t.textureType() == MTLTextureType2DArray || t.textureType() == MTLTextureType3D || t.textureType() == MTLTextureTypeCubeArray;
}

// OpenGL ES reads only a few format and type pairs: RGBA bytes for
// normalised formats, RGBA floats for float ones, RGBA integers for integer
// ones (plus RGB10_A2 as stored). Everything else is read that way and packed.
enum ReadKind { kReadDirect, kReadBytes, kReadFloats, kReadSigned, kReadUnsigned, kReadUnsupported };

// Integer formats are read as 32-bit integers, signed when the GL type is signed. RGBA bytes, RGBA
// floats and the packed 2_10_10_10 type are read as stored. Other float and half types are read as
// RGBA floats, other byte or 16-bit packed types as RGBA bytes, then repacked by PackRow; anything
// else is refused.
ReadKind GetReadKind(const MetalPixelFormatInfo& info)
{
    const bool integer = info.glFormat == GL_RED_INTEGER || info.glFormat == GL_RG_INTEGER || info.glFormat == GL_RGBA_INTEGER;
    if (integer)
        return (info.glType == GL_BYTE || info.glType == GL_SHORT || info.glType == GL_INT) ? kReadSigned : kReadUnsigned;
    if ((info.glFormat == GL_RGBA && info.glType == GL_UNSIGNED_BYTE) || info.glType == GL_UNSIGNED_INT_2_10_10_10_REV
        || (info.glFormat == GL_RGBA && info.glType == GL_FLOAT))
        return kReadDirect;
    if (info.glType == GL_FLOAT || info.glType == GL_HALF_FLOAT)
        return kReadFloats;
    if (info.glType == GL_UNSIGNED_BYTE || info.glType == GL_UNSIGNED_SHORT_5_6_5 || info.glType == GL_UNSIGNED_SHORT_5_5_5_1 || info.glType == GL_UNSIGNED_SHORT_4_4_4_4)
        return kReadBytes;
    return kReadUnsupported;
}

// Any format not listed, such as RGBA or RGBA_INTEGER, counts as 4 components.
int ChannelCount(GLenum format)
{
    switch (format)
    {
        case GL_RED: case GL_RED_INTEGER: return 1;
        case GL_RG: case GL_RG_INTEGER: return 2;
        case GL_RGB: return 3;
        default: return 4;
    }
}

// Rebiases the exponent from 127 to 15. A result exponent of 0 or below gives a signed zero, so no
// half subnormals are made; 31 or above gives infinity, with bit 0x200 set for a NaN input.
// Otherwise the 13 dropped mantissa bits are rounded by adding 0x1000, a carry flowing into the
// exponent. Example: 1.0f is 0x3F800000, exponent 127 - 127 + 15 = 15, mantissa 0, result 15 << 10
// = 0x3C00.
uint16_t FloatToHalf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const uint32_t sign = (bits >> 16) & 0x8000u;
    const int exponent = int((bits >> 23) & 0xFF) - 127 + 15;
    const uint32_t mantissa = bits & 0x7FFFFFu;
    if (exponent <= 0)
        return uint16_t(sign);
    if (exponent >= 31)
        return uint16_t(sign | 0x7C00u | (((bits >> 23) & 0xFF) == 0xFF && mantissa ? 0x200u : 0u));
    return uint16_t(sign | (uint32_t(exponent) << 10) | ((mantissa + 0x1000u) >> 13));
}

// Rescales an 8-bit channel to 0..maximum, rounding to nearest: Scale(255, 31) = (7905 + 127) /
// 255 = 31 and Scale(128, 31) = 4095 / 255 = 16.
unsigned Scale(uint8_t value, unsigned maximum)
{
    return (value * maximum + 127) / 255;
}

// Packs one row read in the canonical form into the GL layout of `info`.
void PackRow(const MetalPixelFormatInfo& info, ReadKind kind, const uint8_t* in, uint8_t* out, size_t width)
{
    // Input holds 4 bytes per pixel for kReadBytes and four 32-bit values otherwise; output is
    // tight, n channels per pixel in the format's own element size.
    const int n = ChannelCount(info.glFormat);
    for (size_t x = 0; x < width; ++x)
    {
        if (kind == kReadBytes)
        {
            const uint8_t* p = in + x * 4;
            uint16_t packed = 0;
            switch (info.glType)
            {
                // The first channel goes in the highest bits, e.g. 5_6_5 as red << 11, green << 5,
                // blue; 5_5_5_1 keeps alpha as one bit, set when it is 128 or more.
                case GL_UNSIGNED_SHORT_5_6_5: packed = uint16_t((Scale(p[0], 31) << 11) | (Scale(p[1], 63) << 5) | Scale(p[2], 31)); break;
                case GL_UNSIGNED_SHORT_5_5_5_1: packed = uint16_t((Scale(p[0], 31) << 11) | (Scale(p[1], 31) << 6) | (Scale(p[2], 31) << 1) | (p[3] >= 128)); break;
                case GL_UNSIGNED_SHORT_4_4_4_4: packed = uint16_t((Scale(p[0], 15) << 12) | (Scale(p[1], 15) << 8) | (Scale(p[2], 15) << 4) | Scale(p[3], 15)); break;
                // Plain unsigned-byte formats keep the first n bytes of the RGBA pixel; `continue`
                // skips the 2-byte store below.
                default:
                    std::memcpy(out + x * n, p, size_t(n));
                    continue;
            }
            std::memcpy(out + x * 2, &packed, 2);
        }
        else if (kind == kReadFloats)
        {
            const float* p = reinterpret_cast<const float*>(in) + x * 4;
            for (int c = 0; c < n; ++c)
            {
                if (info.glType == GL_FLOAT)
                    std::memcpy(out + (x * n + c) * 4, p + c, 4);
                else
                {
                    const uint16_t half = FloatToHalf(p[c]);
                    std::memcpy(out + (x * n + c) * 2, &half, 2);
                }
            }
        }
        else
        {
            const uint32_t* p = reinterpret_cast<const uint32_t*>(in) + x * 4;
            // Element size is bytes per block split over the channels, e.g. 4 bytes over 2
            // channels copies 2 bytes from the low end of each 32-bit value.
            const size_t size = info.bytesPerBlock / size_t(n);
            for (int c = 0; c < n; ++c)
                std::memcpy(out + (x * n + c) * size, p + c, size);   // little-endian truncation
        }
    }
}
}

// Order of checks: null bytes or a bad region, then multisample or Depth32Float textures, then an
// empty extent, which returns silently after validation. bytesPerImage of 0 means images are
// packed back to back.
void MTLTexture::replaceRegion(const MTLRegion& region, size_t level, size_t slice, const void* bytes, size_t bytesPerRow, size_t bytesPerImage)
{
    if (bytes == nullptr || !checkRegion(region, level, slice, "replaceRegion"))
        return;
    if (m_Samples > 1 || m_Info->format == MTLPixelFormatDepth32Float)
    {
        ErrorString("Metal layer: replaceRegion on a multisample or packed depth texture is refused");
        return;
    }
    if (region.size.width == 0 || region.size.height == 0 || region.size.depth == 0)
        return;
    // tightRow is the byte length MetalRowBytes gives for one region row; blockRows rounds the
    // height up to whole blocks, e.g. height 6 with 4-row blocks gives 2.
    const size_t tightRow = MetalRowBytes(*m_Info, region.size.width);
    const size_t blockRows = (region.size.height + m_Info->blockHeight - 1) / m_Info->blockHeight;
    if (bytesPerRow < tightRow)
    {
        ErrorString(FormatString("Metal layer: replaceRegion with %zu bytes per row, below the %zu a row needs", bytesPerRow, tightRow).c_str());
        return;
    }
    if (bytesPerImage == 0)
        bytesPerImage = bytesPerRow * blockRows;

    MetalCreationScope scope(m_Device);
    if (!scope.ok())
        return;
    const MetalGL& gl = GetMetalGL();
    const bool compressed = (m_Info->flags & kMetalPixelCompressed) != 0;
    std::vector<uint8_t> converted;
    const uint8_t* source = static_cast<const uint8_t*>(bytes);
    size_t rowLength = bytesPerRow;
    // Converted formats are rewritten row by row into a tight buffer, so from here on row length
    // and image size describe that buffer, not the caller's layout.
    if (m_Info->conversion != kMetalConvertNone)
    {
        converted.resize(tightRow * region.size.height * region.size.depth);
        for (size_t z = 0; z < region.size.depth; ++z)
            for (size_t y = 0; y < region.size.height; ++y)
                MetalConvertPixels(m_Info->conversion, true, source + z * bytesPerImage + y * bytesPerRow,
                    converted.data() + (z * region.size.height + y) * tightRow, region.size.width);
        source = converted.data();
        rowLength = tightRow;
        bytesPerImage = tightRow * region.size.height;
    }
    // With no unpack buffer bound, GL reads `source` as a client pointer. Alignment 1 lets the row
    // length be given in pixels, e.g. 24 bytes per row of a 4-byte format gives 6, and
    // IMAGE_HEIGHT is the image stride in rows. Compressed uploads pass sizes explicitly, so both
    // stay 0.
    gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, compressed ? 0 : GLint(rowLength / m_Info->bytesPerBlock));
    gl.PixelStorei(GL_UNPACK_IMAGE_HEIGHT, compressed ? 0 : GLint(bytesPerImage / rowLength));
    gl.BindTexture(m_Target, m_Name);
    // Offsetting by m_FirstLevel and m_FirstSlice makes a view write into its own part of the
    // shared GL texture.
    const GLint l = GLint(level + m_FirstLevel);
    const GLsizei imageBytes = GLsizei(bytesPerRow * blockRows);
    if (IsLayered(*this))
    {
        // A 3-D texture takes the region's z and depth; arrays take the slice as one layer.
        const GLint z = GLint(m_Type == MTLTextureType3D ? region.origin.z : slice + m_FirstSlice);
        const GLsizei depth = GLsizei(m_Type == MTLTextureType3D ? region.size.depth : 1);
        if (compressed)
            gl.CompressedTexSubImage3D(m_Target, l, GLint(region.origin.x), GLint(region.origin.y), z, GLsizei(region.size.width), GLsizei(region.size.height), depth, m_Info->internalFormat, imageBytes * depth, source);
        else
            gl.TexSubImage3D(m_Target, l, GLint(region.origin.x), GLint(region.origin.y), z, GLsizei(region.size.width), GLsizei(region.size.height), depth, m_Info->glFormat, m_Info->glType, source);
    }
    else if (compressed)
        gl.CompressedTexSubImage2D(FaceTarget(*this, slice), l, GLint(region.origin.x), GLint(region.origin.y), GLsizei(region.size.width), GLsizei(region.size.height), m_Info->internalFormat, imageBytes, source);
    else
        gl.TexSubImage2D(FaceTarget(*this, slice), l, GLint(region.origin.x), GLint(region.origin.y), GLsizei(region.size.width), GLsizei(region.size.height), m_Info->glFormat, m_Info->glType, source);
    // Puts the unpack state back to GL's defaults and unbinds, so later uploads on this context
    // start clean of this call's settings.
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    gl.PixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.BindTexture(m_Target, 0);
    MetalCheckGLError("replaceRegion");
}

void MTLTexture::getBytes(void* bytes, size_t bytesPerRow, size_t bytesPerImage, const MTLRegion& region, size_t level, size_t slice) const
{
    if (bytes == nullptr || !checkRegion(region, level, slice, "getBytes"))
        return;
    // Multisample, compressed, depth, stencil and framebuffer-only textures are refused before any
    // GL work.
    if (m_Samples > 1 || (m_Info->flags & (kMetalPixelCompressed | kMetalPixelDepth | kMetalPixelStencil)) != 0 || m_FramebufferOnly)
    {
        ErrorString(FormatString("Metal layer: getBytes is refused for format %u (multisample, compressed, depth, stencil or framebuffer-only)", unsigned(m_Format)).c_str());
        return;
    }
    const size_t tightRow = MetalRowBytes(*m_Info, region.size.width);
    if (bytesPerRow < tightRow)
    {
        ErrorString(FormatString("Metal layer: getBytes with %zu bytes per row, below the %zu a row needs", bytesPerRow, tightRow).c_str());
        return;
    }
    if (bytesPerImage == 0)
        bytesPerImage = bytesPerRow * region.size.height;
    const ReadKind kind = GetReadKind(*m_Info);
    if (kind == kReadUnsupported)
    {
        ErrorString(FormatString("Metal layer: getBytes cannot read format %u here", unsigned(m_Format)).c_str());
        return;
    }
    MetalCreationScope scope(m_Device);
    if (!scope.ok())
        return;
    const MetalGL& gl = GetMetalGL();
    // ReadPixels reads from the bound read framebuffer, so a temporary one is made here and
    // deleted at the end.
    GLuint framebuffer = 0;
    gl.GenFramebuffers(1, &framebuffer);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    gl.BindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.PixelStorei(GL_PACK_ROW_LENGTH, GLint(bytesPerRow / m_Info->bytesPerBlock));
    // Integer formats read back in their own class; the rest as stored.
    for (size_t z = 0; z < region.size.depth; ++z)
    {
        const GLint l = GLint(level + m_FirstLevel);
        // Each z step attaches one layer: for 3-D the origin's z plus the step, for other layered
        // types the slice. Non-3-D regions have depth 1 after checkRegion, so they attach once.
        if (IsLayered(*this))
            gl.FramebufferTextureLayer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, m_Name, l, GLint(m_Type == MTLTextureType3D ? region.origin.z + z : slice + m_FirstSlice));
        else
            gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, FaceTarget(*this, slice), m_Name, l);
        // An attachment GL cannot read ends the loop with a log; images not yet read stay as the
        // caller left them.
        if (gl.CheckFramebufferStatus(GL_READ_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        {
            ErrorString(FormatString("Metal layer: getBytes cannot read format %u", unsigned(m_Format)).c_str());
            break;
        }
        uint8_t* out = static_cast<uint8_t*>(bytes) + z * bytesPerImage;
        if (kind == kReadDirect)
            gl.ReadPixels(GLint(region.origin.x), GLint(region.origin.y), GLsizei(region.size.width), GLsizei(region.size.height), m_Info->glFormat, m_Info->glType, out);
        else
        {
            // Non-direct kinds read the region tightly into a canonical buffer of 4 or 16 bytes
            // per pixel, and PackRow then writes each row at the caller's stride.
            std::vector<uint8_t> canonical(region.size.width * region.size.height * (kind == kReadBytes ? 4 : 16));
            const GLenum format = kind == kReadBytes || kind == kReadFloats ? GL_RGBA : GL_RGBA_INTEGER;
            const GLenum type = kind == kReadBytes ? GL_UNSIGNED_BYTE : kind == kReadFloats ? GL_FLOAT : kind == kReadSigned ? GL_INT : GL_UNSIGNED_INT;
            gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
            gl.ReadPixels(GLint(region.origin.x), GLint(region.origin.y), GLsizei(region.size.width), GLsizei(region.size.height), format, type, canonical.data());
            const size_t canonicalRow = region.size.width * (kind == kReadBytes ? 4 : 16);
            for (size_t y = 0; y < region.size.height; ++y)
                PackRow(*m_Info, kind, canonical.data() + y * canonicalRow, out + y * bytesPerRow, region.size.width);
        }
        // The conversion runs in place on each row just written, with false where replaceRegion
        // passes true.
        if (m_Info->conversion != kMetalConvertNone)
            for (size_t y = 0; y < region.size.height; ++y)
                MetalConvertPixels(m_Info->conversion, false, out + y * bytesPerRow, out + y * bytesPerRow, region.size.width);
    }
    // Runs after the loop on every path, including the break, so pack state and the temporary
    // framebuffer never outlive the call.
    gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl.DeleteFramebuffers(1, &framebuffer);
    MetalCheckGLError("getBytes");
}

// Covers all levels from 0 and all slices, counting a cube's 6 faces.
MTLTexture* MTLTexture::newTextureView(MTLPixelFormat format)
{
    return newTextureView(format, m_Type, 0, m_Levels, 0, m_Type == MTLTextureTypeCube ? 6 : m_ArrayLength);
}

MTLTexture* MTLTexture::newTextureView(MTLPixelFormat format, MTLTextureType type, size_t firstLevel, size_t levelCount, size_t firstSlice, size_t sliceCount)
{
    const MetalPixelFormatInfo* info = GetMetalPixelFormatInfo(format);
    const size_t slices = m_Type == MTLTextureTypeCube ? 6 : m_ArrayLength;
    // OpenGL ES has no texture views: a view shares the GL texture and so
    // can only reinterpret formats that GL stores identically.
    const bool sameStorage = info != nullptr && info->internalFormat == m_Info->internalFormat;
    // Two shapes are accepted besides an equal-storage format: the whole texture with the same
    // type, or one 2-D image, either one level of a 2-D texture or one slice of a 2-D array or
    // cube. A view that is not whole always gets one level.
    const bool whole = type == m_Type && firstLevel == 0 && levelCount == m_Levels && firstSlice == 0 && sliceCount == slices;
    const bool oneLevelOf2D = (m_Type == MTLTextureType2D && type == MTLTextureType2D && firstSlice == 0 && sliceCount == 1 && levelCount == 1 && firstLevel < m_Levels)
        || ((m_Type == MTLTextureType2DArray || m_Type == MTLTextureTypeCube) && type == MTLTextureType2D && levelCount >= 1 && sliceCount == 1 && firstSlice < slices && firstLevel < m_Levels);
    if (!sameStorage || !(whole || oneLevelOf2D))
    {
        ErrorString(FormatString("Metal layer: a view of format %u over format %u (type %u, levels %zu+%zu, slices %zu+%zu) is refused",
            unsigned(format), unsigned(m_Format), unsigned(type), firstLevel, levelCount, firstSlice, sliceCount).c_str());
        return nullptr;
    }
    // The view keeps its parent and the device retained; its destructor releases both.
    MTLTexture* view = new MTLTexture();
    view->m_Device = m_Device;
    view->m_Parent = this;
    retain();
    m_Device->retain();
    view->m_Info = info;
    view->m_Name = m_Name;
    view->m_Target = m_Target;
    view->m_Type = whole ? m_Type : m_Type;
    view->m_Format = format;
    // Sizes follow the chosen level, e.g. width 16 at firstLevel 2 gives 4.
    view->m_Width = std::max<size_t>(1, m_Width >> (whole ? 0 : firstLevel));
    view->m_Height = std::max<size_t>(1, m_Height >> (whole ? 0 : firstLevel));
    view->m_Depth = m_Depth;
    view->m_Levels = whole ? m_Levels : 1;
    view->m_Samples = m_Samples;
    view->m_ArrayLength = whole ? m_ArrayLength : 1;
    // Offsets add to the parent's, so a view of a view still addresses the right level and slice
    // of the shared GL texture.
    view->m_FirstLevel = m_FirstLevel + (whole ? 0 : firstLevel);
    view->m_FirstSlice = m_FirstSlice + (whole ? 0 : firstSlice);
    view->m_Usage = m_Usage;
    view->m_Serial = m_Serial;
    return view;
}
