// The driver's texture and sampler operations.
#include <algorithm>

#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/GfxDevice/opengles/GLESDriver.h"
#include "Runtime/GfxDevice/opengles/GLESTranslation.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Textures/GraphicsFormat.h"

namespace
{
// Array targets address one slice per upload through the z offset. Volumes, by contrast, take a
// whole depth range.
bool IsLayeredTarget(GLenum target)
{
    return target == GL_TEXTURE_2D_ARRAY || target == GL_TEXTURE_CUBE_MAP_ARRAY;
}

bool IsVolumeTarget(GLenum target)
{
    return target == GL_TEXTURE_3D;
}

// Puts the active unit's binding back when the operation ends.
class UnitBindingRestore
{
public:
    // A negative active unit from the driver is clamped to unit 0 before that unit's cached
    // texture and target are read.
    UnitBindingRestore(GLESDriver& driver, GLuint texture, GLenum target)
        : m_Driver(driver), m_Unit(std::max(driver.GetActiveTextureUnit(), 0)), m_Target(target)
    {
        m_Previous = driver.GetUnitTexture(m_Unit);
        m_PreviousTarget = driver.GetUnitTarget(m_Unit);
        driver.gl.glBindTexture(target, texture);
    }
    // If the previous texture used another target, the temporary texture is first unbound from its
    // own target. Otherwise it would stay bound there on this unit.
    ~UnitBindingRestore()
    {
        if (m_Target != m_PreviousTarget)
            m_Driver.gl.glBindTexture(m_Target, 0);
        m_Driver.gl.glBindTexture(m_PreviousTarget, m_Previous);
    }

private:
    GLESDriver& m_Driver;
    int m_Unit;
    GLenum m_Target;
    GLuint m_Previous;
    GLenum m_PreviousTarget;
};

// The internal format glTexImage takes: the format enum itself at ES 2.0.
GLenum ImageInternalFormat(const GLESFormatDesc& desc, int level)
{
    // ES 2.0 needs the internal format to equal the format, for example GL_RGBA, where later
    // levels take a sized enum.
    return level == kGLESContextLevelES20 ? desc.format : desc.internalFormat;
}

// Each dimension is clamped to at least 1, so zero sizes are measured as one texel, not as no
// data.
size_t RequiredBytes(int graphicsFormat, int width, int height, int depth)
{
    return ComputeGraphicsFormatImageSize(std::max(width, 1), std::max(height, 1), std::max(depth, 1), graphicsFormat);
}

// Indices 0 to 3 are the identity channels, 4 yields zero and 5 yields one.
const GLenum kSwizzles[6] = { GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA, GL_ZERO, GL_ONE };
}

// The level count from AllocateTexture is discarded; only the new name is returned.
GLuint GLESDriver::CreateTexture(GLenum target, int graphicsFormat, int mipCount, int width, int height, int depth)
{
    GLuint name = 0;
    gl.glGenTextures(1, &name);
    AllocateTexture(name, target, graphicsFormat, mipCount, width, height, depth);
    return name;
}

// Returns the number of mip levels that stay usable. Levels smaller than one compressed block are
// excluded from that count.
int GLESDriver::AllocateTexture(GLuint name, GLenum target, int graphicsFormat, int mipCount, int width, int height, int depth)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsFormatDesc& format = GetGraphicsFormatDesc(graphicsFormat);
    const GLESFormatDesc& desc = m_Translation->GetFormat(graphicsFormat);

    // Example: a 16x16 texture with 4x4 blocks and mipCount 5 has widths 16, 8, 4, 2 and 1. Two
    // levels fall below a block, so levels is 3.
    int levels = std::max(mipCount, 1);
    if (mipCount >= 2)
    {
        int small = 0;
        for (int i = 0; i < mipCount; ++i)
        {
            if (std::max(width >> i, 1) < format.blockWidth || std::max(height >> i, 1) < format.blockHeight)
                ++small;
        }
        levels = std::max(mipCount - small, 1);
    }
    // When hasTextureMaxLevelES is set, the requested count is allocated in full; otherwise only
    // the usable levels are.
    const int storageLevels = caps.gles.hasTextureMaxLevelES ? std::max(mipCount, 1) : levels;

    // Every return below runs the destructor, so each path restores the unit's binding.
    UnitBindingRestore restore(*this, name, target);
    if (caps.gles.hasTextureStorage)
    {
        // Immutable storage cannot be specified again, so a texture that already has it is left as
        // it is.
        GLint immutable = 0;
        gl.glGetTexParameteriv(target, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
        if (immutable != 0)
            return levels;
    }
    // Nearest filtering, with a mip filter only when a chain exists, is set before any data
    // arrives.
    gl.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, mipCount >= 2 ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
    gl.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    if (caps.gles.isAboveES2)
        gl.glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
    // MAX_LEVEL is levels - 1; in the 16x16 example it is 2, so sampling never reaches the
    // sub-block levels.
    if (caps.hasTextureMaxLevel)
        gl.glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, levels - 1);

    // Immutable storage allocates every level in one call and needs no mipmap generation.
    if ((desc.flags & kGLESFormatImmutableStorage) != 0 && gl.glTexStorage2D != nullptr)
    {
        if (IsVolumeTarget(target) || IsLayeredTarget(target))
            gl.glTexStorage3D(target, storageLevels, desc.internalFormat, width, height, depth);
        else
            gl.glTexStorage2D(target, storageLevels, desc.internalFormat, width, height);
        return levels;
    }

    // A cube map allocates each of its six faces separately, from POSITIVE_X onwards.
    const bool cube = target == GL_TEXTURE_CUBE_MAP;
    const int faces = cube ? 6 : 1;
    if (GetGraphicsFormatIsCompressed(graphicsFormat))
    {
        // Compressed volumes and arrays need immutable storage.
        if (IsVolumeTarget(target) || IsLayeredTarget(target))
            return levels;
        // Only level 0 is allocated, with a size of 0 and no data.
        for (int face = 0; face < faces; ++face)
            gl.glCompressedTexImage2D(cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : target, 0, desc.internalFormat, width, height, 0, 0, nullptr);
    }
    else
    {
        const GLenum internalFormat = ImageInternalFormat(desc, m_Level);
        if (IsVolumeTarget(target) || IsLayeredTarget(target))
            gl.glTexImage3D(target, 0, GLint(internalFormat), width, height, depth, 0, desc.format, desc.type, nullptr);
        else
        {
            for (int face = 0; face < faces; ++face)
                gl.glTexImage2D(cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : target, 0, GLint(internalFormat), width, height, 0, desc.format, desc.type, nullptr);
        }
        // Only level 0 was specified, so the rest of the chain is created by glGenerateMipmap.
        if (mipCount >= 2)
            gl.glGenerateMipmap(target);
    }
    return levels;
}

// Uploads one level of one face or slice. It returns false when the format has no GL internal
// format, when the data is null, or when dataSize is too small.
bool GLESDriver::UploadTexture(GLuint name, GLenum target, int faceOrSlice, int graphicsFormat, int level, int width, int height, int depth,
    size_t dataSize, const void* data)
{
    const GLESFormatDesc& desc = m_Translation->GetFormat(graphicsFormat);
    if (desc.internalFormat == 0 || data == nullptr)
        return false;
    const bool layered = IsLayeredTarget(target);
    const bool volume = IsVolumeTarget(target);
    // Only volumes count depth; for arrays and cube faces one slice is measured.
    if (dataSize < RequiredBytes(graphicsFormat, width, height, volume ? depth : 1))
        return false;

    UnitBindingRestore restore(*this, name, target);
    // Cube maps are written per face, e.g. faceOrSlice 2 selects GL_TEXTURE_CUBE_MAP_POSITIVE_X +
    // 2.
    const GLenum image = target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + faceOrSlice : target;
    const bool compressed = GetGraphicsFormatIsCompressed(graphicsFormat);
    const GLsizei size = GLsizei(dataSize);
    // Immutable storage can only be written with sub-image calls, never specified again.
    if ((desc.flags & kGLESFormatImmutableStorage) != 0)
    {
        if (compressed)
        {
            if (layered)
                gl.glCompressedTexSubImage3D(target, level, 0, 0, faceOrSlice, width, height, 1, desc.internalFormat, size, data);
            else
                gl.glCompressedTexSubImage2D(image, level, 0, 0, width, height, desc.internalFormat, size, data);
        }
        else if (layered)
            gl.glTexSubImage3D(target, level, 0, 0, faceOrSlice, width, height, 1, desc.format, desc.type, data);
        else if (volume)
            gl.glTexSubImage3D(target, level, 0, 0, 0, width, height, depth, desc.format, desc.type, data);
        else
            gl.glTexSubImage2D(image, level, 0, 0, width, height, desc.format, desc.type, data);
        return true;
    }
    const GLenum internalFormat = ImageInternalFormat(desc, m_Level);
    if (compressed)
    {
        // Arrays were allocated as a whole, so a single slice is written with a sub-image call
        // even here.
        if (layered)
            gl.glCompressedTexSubImage3D(target, level, 0, 0, faceOrSlice, width, height, 1, desc.internalFormat, size, data);
        else
            gl.glCompressedTexImage2D(image, level, desc.internalFormat, width, height, 0, size, data);
    }
    else if (layered)
        gl.glTexSubImage3D(target, level, 0, 0, faceOrSlice, width, height, 1, desc.format, desc.type, data);
    else if (volume)
        gl.glTexImage3D(target, level, GLint(internalFormat), width, height, depth, 0, desc.format, desc.type, data);
    else
        gl.glTexImage2D(image, level, GLint(internalFormat), width, height, 0, desc.format, desc.type, data);
    return true;
}

// Returns false for an unknown format, null data, negative offsets, or a zero or negative width or
// height.
bool GLESDriver::UploadSubTexture(GLuint name, GLenum target, int graphicsFormat, int level, int x, int y, int z, int width, int height, int depth,
    size_t dataSize, const void* data)
{
    const GLESFormatDesc& desc = m_Translation->GetFormat(graphicsFormat);
    if (desc.internalFormat == 0 || data == nullptr || x < 0 || y < 0 || z < 0 || width <= 0 || height <= 0)
        return false;
    const bool volume = IsVolumeTarget(target);
    if (dataSize < RequiredBytes(graphicsFormat, width, height, volume ? depth : 1))
        return false;
    UnitBindingRestore restore(*this, name, target);
    // The compressed path always takes a 2D sub-image, so z and depth are not used there.
    if (GetGraphicsFormatIsCompressed(graphicsFormat))
        gl.glCompressedTexSubImage2D(target, level, x, y, width, height, desc.internalFormat, GLsizei(dataSize), data);
    else if (volume)
        gl.glTexSubImage3D(target, level, x, y, z, width, height, depth, desc.format, desc.type, data);
    else
        gl.glTexSubImage2D(target, level, x, y, width, height, desc.format, desc.type, data);
    return true;
}

// Does nothing without copy support or glCopyImageSubData. Otherwise it copies mipCount levels,
// halving sizes and offsets per level.
void GLESDriver::CopyTexture(GLuint source, GLenum sourceTarget, int sourceLevel, int sourceX, int sourceY, int sourceSlice,
    GLuint destination, GLenum destinationTarget, int destinationLevel, int destinationX, int destinationY, int destinationSlice,
    int width, int height, int depth, int mipCount)
{
    if (GetGraphicsCaps().copyTextureSupport == 0 || gl.glCopyImageSubData == nullptr)
        return;
    const bool volume = IsVolumeTarget(sourceTarget);
    // Non-volume textures repeat the level loop once per slice. Volumes run it once and halve the
    // depth per level.
    const int slices = volume ? 1 : std::max(depth, 1);
    for (int slice = 0; slice < slices; ++slice)
    {
        for (int i = 0; i < std::max(mipCount, 1); ++i)
        {
            // Example: width 64, depth 8 and mipCount 3 copy 64x8, 32x4 and 16x2 across the three
            // levels.
            const int levelDepth = volume ? std::max(depth >> i, 1) : 1;
            gl.glCopyImageSubData(source, sourceTarget, sourceLevel + i, sourceX >> i, sourceY >> i, sourceSlice + slice,
                destination, destinationTarget, destinationLevel + i, destinationX >> i, destinationY >> i, destinationSlice + slice,
                std::max(width >> i, 1), std::max(height >> i, 1), levelDepth);
        }
    }
}

// The restore object binds the texture only for the generation and then restores the unit.
void GLESDriver::GenerateMipmaps(GLuint name, GLenum target)
{
    UnitBindingRestore restore(*this, name, target);
    gl.glGenerateMipmap(target);
}

// Does nothing when glTexBuffer is not loaded. Otherwise it attaches the buffer with the
// translated internal format.
void GLESDriver::SetTextureBuffer(GLuint name, int graphicsFormat, GLuint buffer)
{
    if (gl.glTexBuffer == nullptr)
        return;
    UnitBindingRestore restore(*this, name, GL_TEXTURE_BUFFER);
    gl.glTexBuffer(GL_TEXTURE_BUFFER, m_Translation->GetFormat(graphicsFormat).internalFormat, buffer);
}

// Acts on whatever texture is bound to the target on the active unit, so the caller must bind it
// first.
void GLESDriver::SetTextureParameters(GLenum target, const SamplerState& state, int colorSpace)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    gl.glTexParameteri(target, GL_TEXTURE_WRAP_S, GLint(GLESTranslation::Wrap(state.wrapU, caps.hasMirrorOnce)));
    gl.glTexParameteri(target, GL_TEXTURE_WRAP_T, GLint(GLESTranslation::Wrap(state.wrapV, caps.hasMirrorOnce)));
    if (caps.supports3DTextures)
        gl.glTexParameteri(target, GL_TEXTURE_WRAP_R, GLint(GLESTranslation::Wrap(state.wrapW, caps.hasMirrorOnce)));
    gl.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GLint(GLESTranslation::MagFilter(state.filter)));
    gl.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GLint(GLESTranslation::MinFilter(state.filter, state.hasMips)));
    // The anisotropy is clamped to the caps maximum: a request of 16 with maxAnisoLevel 8 sets 8.
    if (state.anisotropy >= 1 && caps.hasAnisoFilter)
        gl.glTexParameteri(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, std::min(state.anisotropy, caps.maxAnisoLevel));
    if (caps.isDesktopGL)
        gl.glTexParameterf(target, 0x8501 /* GL_TEXTURE_LOD_BIAS */, state.mipBias);
    if (caps.hasShadowCompare)
    {
        // compareMode 1 turns comparison off and 0 turns it on with GL_LEQUAL; any other value
        // leaves both parameters untouched.
        if (state.compareMode == 1)
            gl.glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_NONE);
        else if (state.compareMode == 0)
        {
            gl.glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
            gl.glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        }
    }
    // A colorSpace of 0 skips sRGB decoding; every other value decodes.
    if (caps.gles.hasSRGBDecode)
        gl.glTexParameteri(target, GL_TEXTURE_SRGB_DECODE_EXT, colorSpace == 0 ? GL_SKIP_DECODE_EXT : GL_DECODE_EXT);
}

void GLESDriver::SetSwizzle(GLenum target, int r, int g, int b, int a)
{
    const int values[4] = { r, g, b, a };
    const GLenum names[4] = { GL_TEXTURE_SWIZZLE_R, GL_TEXTURE_SWIZZLE_G, GL_TEXTURE_SWIZZLE_B, GL_TEXTURE_SWIZZLE_A };
    // An index outside 0..5 falls back to the identity channel, e.g. r = 7 gives GL_RED.
    for (int i = 0; i < 4; ++i)
        gl.glTexParameteri(target, names[i], GLint(kSwizzles[values[i] >= 0 && values[i] < 6 ? values[i] : i]));
}

// Samplers are always built without a mip filter, because MinFilter is asked with hasMips false.
GLuint GLESDriver::CreateSampler(int filter, int wrapU, int wrapV, int wrapW, int anisotropy)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    GLuint sampler = 0;
    gl.glGenSamplers(1, &sampler);
    gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GLint(GLESTranslation::Wrap(wrapU, caps.hasMirrorOnce)));
    gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GLint(GLESTranslation::Wrap(wrapV, caps.hasMirrorOnce)));
    if (caps.supports3DTextures)
        gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, GLint(GLESTranslation::Wrap(wrapW, caps.hasMirrorOnce)));
    gl.glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GLint(GLESTranslation::MagFilter(filter)));
    gl.glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GLint(GLESTranslation::MinFilter(filter, false)));
    if (anisotropy > 0 && caps.hasAnisoFilter)
        gl.glSamplerParameteri(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, std::min(anisotropy, caps.maxAnisoLevel));
    return sampler;
}

// Name 0, kGLESInvalidName and a missing glDeleteSamplers skip the delete. The handle is set to 0
// in every case.
void GLESDriver::DeleteSampler(GLuint& sampler)
{
    if (sampler != 0 && sampler != kGLESInvalidName && gl.glDeleteSamplers != nullptr)
        gl.glDeleteSamplers(1, &sampler);
    sampler = 0;
}

// Returns 0 for dimensions below kTexDim2D or above 7. The name argument is not consulted.
GLenum GLESDriver::ProbeTextureTarget(int dimension, GLuint) const
{
    if (dimension < kTexDim2D || dimension > 7)
        return 0;
    return GLESTranslation::TargetForDimension(dimension);
}
