// The OpenGL ES device's textures and pixel transfers: uploads by level,
// deletion (a GL texture shared by several ids goes with its last holder),
// bindings, copies with their format checks, resolves of multisampled
// surfaces, grabs, screenshots and readbacks into CPU images.
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/GLESTranslation.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Textures/CompatibleGraphicsFormat.h"
#include "Runtime/Textures/GraphicsFormat.h"
#include "Runtime/Textures/ImageConversion.h"
#include "Runtime/Textures/ImageReference.h"
#include "Runtime/Textures/TextureMemoryLayout.h"
#include "Runtime/Utilities/Format.h"

namespace
{
// Texture formats of CPU images the readback writes.
const int kImageRGB24 = 3;
const int kImageRGBA32 = 4;
const int kImageARGB32 = 5;
const int kImageBGRA32 = 14;

// Unchecked downcast: callers must pass surfaces that really are RenderSurfaceGLES objects. A null
// surface comes back as null.
RenderSurfaceGLES* AsTargetSurface(RenderSurfaceBase* surface)
{
    return static_cast<RenderSurfaceGLES*>(surface);
}

// Frees only the record's memory. DeleteTexture and UnregisterExternalTexture settle any GL
// objects before calling this.
void FreeTextureRecord(TextureGLES* record)
{
    MIRUX_FREE(kMemGfxDevice, record);
}

// Fills only colour slot 0 of an otherwise empty setup. It is used to look up the framebuffer of
// one surface, and ResolveDepthIntoTexture adds a depth surface to it.
RenderTargetSetup SingleTarget(RenderSurfaceBase* color)
{
    RenderTargetSetup setup = MakeEmptyRenderTargetSetup();
    setup.color[0] = color;
    setup.colorCount = 1;
    return setup;
}

// Width of a level, clamped at 1: size 100 at mip 3 gives 100 >> 3 = 12, and size 4 at mip 5 gives
// 0, which becomes 1.
int MipExtent(int size, int mip)
{
    return std::max(1, size >> mip);
}
}

// ---- Uploads ----

void GfxDeviceGLES::BeforeTextureUpload()
{
    // Submits only when the caps ask for it and m_FlushedThisFrame is still false. Setting the
    // flag makes every later upload skip the submit while it stays set.
    if (GetGraphicsCaps().gles.flushBeforeTextureUpload && !m_FlushedThisFrame)
    {
        m_Driver.Submit(1);
        m_FlushedThisFrame = true;
    }
}

// Returns null when no record can be had. A GL name is generated, and its target recorded, only
// for a record without one, so an existing record keeps the target it was first given whatever
// target is asked for now. The flush check runs before any upload.
TextureGLES* GfxDeviceGLES::TextureForUpload(uint32_t textureID, GLenum target)
{
    TextureGLES* texture = GetOrCreateTextureGLES(textureID);
    if (texture == nullptr)
        return nullptr;
    if (texture->name == 0)
    {
        m_Driver.gl.glGenTextures(1, &texture->name);
        texture->target = target;
    }
    BeforeTextureUpload();
    return texture;
}

// Checks the format first, then writes the record's size and format fields, allocates storage and
// uploads each image in the order the data holds them. Compressed formats the device cannot sample
// go to UploadDecompressedTextureLevels with a fallback format. Any other unsupported format is
// refused with an error. A short buffer is refused partway, after storage was allocated and
// earlier images were uploaded.
bool GfxDeviceGLES::UploadTextureLevels(TextureGLES& texture, const uint8_t* data, size_t dataSize, int width, int height, int depth,
    int graphicsFormat, int mipCount, int faces)
{
    // Refused when the caps reject the format or the translation table gives it internal format 0.
    if (!IsTextureFormatSupported(graphicsFormat) || m_Driver.GetTranslation().GetFormat(graphicsFormat).internalFormat == 0)
    {
        // Only compressed formats get a fallback, one that GetCompatibleGraphicsFormat finds with
        // sample usage. Uncompressed formats get kGraphicsFormatNone and end at the error below.
        const int fallback = GetGraphicsFormatIsCompressed(graphicsFormat)
            ? GetCompatibleGraphicsFormat(graphicsFormat, GetFormatUsageCapabilityBit(kFormatUsageIndexSample).bit)
            : kGraphicsFormatNone;
        if (fallback != kGraphicsFormatNone && m_Driver.GetTranslation().GetFormat(fallback).internalFormat != 0)
            return UploadDecompressedTextureLevels(texture, data, dataSize, width, height, depth, graphicsFormat, fallback, mipCount, faces);
        ErrorString(FormatString("Texture format %s is not supported by this device", GetGraphicsFormatName(graphicsFormat).c_str()).c_str());
        return false;
    }
    texture.graphicsFormat = graphicsFormat;
    texture.width = width;
    texture.height = height;
    texture.depth = depth;
    texture.internalFormat = m_Driver.GetTranslation().GetFormat(graphicsFormat).internalFormat;
    // For cubes the face count (6) stands in for depth. A mipCount of 0 or less allocates one
    // level. The count AllocateTexture returns bounds the loops below, so levels past it are never
    // uploaded.
    texture.mipCount = m_Driver.AllocateTexture(texture.name, texture.target, graphicsFormat, std::max(1, mipCount), width, height, faces > 1 ? faces : depth);

    // Cube faces each hold their mip chain; a 3-D texture is one image per
    // level; array slices follow one another within each level.
    const bool layered = texture.target == GL_TEXTURE_2D_ARRAY || texture.target == GL_TEXTURE_CUBE_MAP_ARRAY;
    const bool volume = texture.target == GL_TEXTURE_3D;
    // A cube with faces 6 gives outer 6 and slices 1, so the data holds face 0's mips, then face
    // 1's, and so on. A 2-D array of depth 4 gives outer 1 and slices 4, so the data holds mip 0
    // slices 0 to 3, then mip 1 slices 0 to 3. UploadTextureCubeArray passes depth cubes*6, so 2
    // cubes give 12 slices per level.
    const int outer = layered || volume ? 1 : faces;
    const int slices = layered ? depth : 1;
    size_t offset = 0;
    for (int face = 0; face < outer; ++face)
    {
        for (int mip = 0; mip < texture.mipCount; ++mip)
        {
            // Only a 3-D texture shrinks in depth: depth 8 at mip 2 gives d = 2. Every other
            // target keeps d at 1.
            const int w = MipExtent(width, mip), h = MipExtent(height, mip), d = volume ? MipExtent(depth, mip) : 1;
            const size_t bytes = ComputeGraphicsFormatMipSize(w, h, graphicsFormat) * size_t(d);
            for (int slice = 0; slice < slices; ++slice)
            {
                // Short data is refused at the first level it cannot fill.
                if (data == nullptr || offset + bytes > dataSize)
                {
                    // The shortfall is offset+bytes minus the smaller of dataSize and
                    // offset+bytes. With dataSize 1000, offset 900 and bytes 256 it is 156. With
                    // null data and a large enough dataSize it reads 0.
                    ErrorString(FormatString("Texture upload of %ix%i %s is short: %zu bytes given, level %i needs %zu more",
                        width, height, GetGraphicsFormatName(graphicsFormat).c_str(), dataSize, mip, offset + bytes - std::min(dataSize, offset + bytes)).c_str());
                    return false;
                }
                // The layer passed is the slice for array targets and the face for cubes. Plain
                // 2-D and 3-D textures run the face loop once, so they pass 0.
                if (!m_Driver.UploadTexture(texture.name, texture.target, layered ? slice : face, graphicsFormat, mip, w, h, d, bytes, data + offset))
                    return false;
                offset += bytes;
            }
        }
    }
    return true;
}

// Decodes every image from graphicsFormat into uploadFormat, then allocates storage and uploads.
// The record then carries uploadFormat, so later copies and grabs check against the decoded
// format.
bool GfxDeviceGLES::UploadDecompressedTextureLevels(TextureGLES& texture, const uint8_t* data, size_t dataSize, int width, int height,
    int depth, int graphicsFormat, int uploadFormat, int mipCount, int faces)
{
    const int textureFormat = GetGraphicsFormatTextureFormat(graphicsFormat);
    const bool layered = texture.target == GL_TEXTURE_2D_ARRAY || texture.target == GL_TEXTURE_CUBE_MAP_ARRAY;
    const bool volume = texture.target == GL_TEXTURE_3D;
    const int outer = layered || volume ? 1 : faces;
    const int slices = layered ? depth : 1;
    // Unlike the direct path, the level count is fixed before allocation, so every level is
    // decoded even if AllocateTexture later grants fewer.
    const int levels = std::max(1, mipCount);

    // Everything is decoded before the texture is made, so a refused level
    // leaves no storage of undefined bytes behind.
    struct DecodedLevel
    {
        // Offsets into the decoded buffer, not pointers, because later resizes of that buffer may
        // move it.
        int face, mip, slice, w, h, d;
        size_t offset, bytes;
    };
    std::vector<DecodedLevel> pieces;
    std::vector<uint8_t> decoded;
    size_t offset = 0;
    for (int face = 0; face < outer; ++face)
        for (int mip = 0; mip < levels; ++mip)
        {
            const int w = MipExtent(width, mip), h = MipExtent(height, mip), d = volume ? MipExtent(depth, mip) : 1;
            // The compressed data is walked as the texture stores it.
            const size_t bytes = size_t(CalculateImageSize(w, h, textureFormat)) * size_t(d);
            const size_t uploadBytes = ComputeGraphicsFormatMipSize(w, h, uploadFormat) * size_t(d);
            for (int slice = 0; slice < slices; ++slice)
            {
                if (data == nullptr || offset + bytes > dataSize)
                {
                    ErrorString(FormatString("Texture upload of %ix%i %s is short: %zu bytes given, level %i needs %zu more",
                        width, height, GetGraphicsFormatName(graphicsFormat).c_str(), dataSize, mip, offset + bytes - std::min(dataSize, offset + bytes)).c_str());
                    return false;
                }
                const size_t at = decoded.size();
                decoded.resize(at + uploadBytes);
                // A failure here returns before any storage is allocated. The GL name made by
                // TextureForUpload stays.
                if (!ConvertImageFormatPacked(graphicsFormat, data + offset, uploadFormat, decoded.data() + at, w, h, d))
                {
                    ErrorString(FormatString("%s texture data cannot be decompressed on this device; the texture stays empty",
                        GetGraphicsFormatName(graphicsFormat).c_str()).c_str());
                    return false;
                }
                pieces.push_back(DecodedLevel{ face, mip, slice, w, h, d, at, uploadBytes });
                offset += bytes;
            }
        }

    // Warns only once all images decoded. Error returns above skip it.
    DecompressTextureFallbackWarning(graphicsFormat);
    texture.graphicsFormat = uploadFormat;
    texture.width = width;
    texture.height = height;
    texture.depth = depth;
    texture.internalFormat = m_Driver.GetTranslation().GetFormat(uploadFormat).internalFormat;
    texture.mipCount = m_Driver.AllocateTexture(texture.name, texture.target, uploadFormat, levels, width, height, faces > 1 ? faces : depth);
    for (const DecodedLevel& piece : pieces)
    {
        // Decoded levels beyond what AllocateTexture granted are dropped.
        if (piece.mip >= texture.mipCount)
            continue;
        if (!m_Driver.UploadTexture(texture.name, texture.target, layered ? piece.slice : piece.face, uploadFormat, piece.mip, piece.w, piece.h,
                piece.d, piece.bytes, decoded.data() + piece.offset))
            return false;
    }
    return true;
}

// A 2-D array dimension takes the array target but still passes depth 1. A colorSpace of 1 passes
// true to GetGraphicsFormat. A negative size returns quietly, after TextureForUpload has already
// made the name and run the flush check.
void GfxDeviceGLES::UploadTexture2D(uint32_t textureID, int dimension, const uint8_t* data, int dataSize, int width, int height, int format,
    int mipCount, uint32_t, int colorSpace)
{
    const GLenum target = dimension == kTexDim2DArray ? GLenum(GL_TEXTURE_2D_ARRAY) : GLenum(GL_TEXTURE_2D);
    TextureGLES* texture = TextureForUpload(textureID, target);
    if (texture == nullptr || dataSize < 0)
        return;
    UploadTextureLevels(*texture, data, size_t(dataSize), width, height, 1, GetGraphicsFormat(format, colorSpace == 1), mipCount, 1);
}

// One size serves as width and height, and faces 6 makes the data hold six mip chains, one after
// another.
void GfxDeviceGLES::UploadTextureCube(uint32_t textureID, const uint8_t* data, int dataSize, int size, int format, int mipCount, uint32_t, int colorSpace)
{
    TextureGLES* texture = TextureForUpload(textureID, GL_TEXTURE_CUBE_MAP);
    if (texture == nullptr || dataSize < 0)
        return;
    UploadTextureLevels(*texture, data, size_t(dataSize), size, size, 1, GetGraphicsFormat(format, colorSpace == 1), mipCount, 6);
}

// This path takes no colour space, so GetGraphicsFormat always gets false.
void GfxDeviceGLES::UploadTexture3D(uint32_t textureID, const uint8_t* data, int dataSize, int width, int height, int depth, int format, int mipCount, uint32_t)
{
    TextureGLES* texture = TextureForUpload(textureID, GL_TEXTURE_3D);
    if (texture == nullptr || dataSize < 0)
        return;
    UploadTextureLevels(*texture, data, size_t(dataSize), width, height, depth, GetGraphicsFormat(format, false), mipCount, 1);
}

void GfxDeviceGLES::UploadTexture2DArray(uint32_t textureID, const uint8_t* data, int dataSize, int width, int height, int depth, int format,
    int mipCount, uint32_t, int colorSpace)
{
    TextureGLES* texture = TextureForUpload(textureID, GL_TEXTURE_2D_ARRAY);
    if (texture == nullptr || dataSize < 0)
        return;
    UploadTextureLevels(*texture, data, size_t(dataSize), width, height, depth, GetGraphicsFormat(format, colorSpace == 1), mipCount, 1);
}

// Each cube adds six layers, so the data walks cubes*6 slices per level.
void GfxDeviceGLES::UploadTextureCubeArray(uint32_t textureID, const uint8_t* data, int dataSize, int size, int cubes, int format, int mipCount,
    uint32_t, int colorSpace)
{
    TextureGLES* texture = TextureForUpload(textureID, GL_TEXTURE_CUBE_MAP_ARRAY);
    if (texture == nullptr || dataSize < 0)
        return;
    UploadTextureLevels(*texture, data, size_t(dataSize), size, size, cubes * 6, GetGraphicsFormat(format, colorSpace == 1), mipCount, 1);
}

// Bounds are checked against the stored extents of the chosen mip. A width of 256 at mip 2 gives
// 64, so x 60 with width 8 reaches 68 and is refused. The format comes from the arguments, not
// from the record, and a new record gets GL_TEXTURE_2D.
void GfxDeviceGLES::UploadTextureSubData2D(uint32_t textureID, const uint8_t* data, int dataSize, int mip, int x, int y, int width, int height,
    int format, int colorSpace)
{
    TextureGLES* texture = TextureForUpload(textureID, GL_TEXTURE_2D);
    if (texture == nullptr || dataSize < 0)
        return;
    const int graphicsFormat = GetGraphicsFormat(format, colorSpace == 1);
    if (mip < 0 || mip >= std::max(1, texture->mipCount) || x < 0 || y < 0 || width <= 0 || height <= 0
        || x + width > MipExtent(texture->width, mip) || y + height > MipExtent(texture->height, mip))
    {
        ErrorString(FormatString("Texture sub-rectangle (%i, %i, %i x %i) lies outside mip %i of the texture", x, y, width, height, mip).c_str());
        return;
    }
    m_Driver.UploadSubTexture(texture->name, texture->target, graphicsFormat, mip, x, y, 0, width, height, 1, size_t(dataSize), data);
}

// ---- Deletion and bindings ----

void GfxDeviceGLES::DeleteTexture(uint32_t textureID)
{
    // The id leaves the map under the map's write lock before any GL work. A record unknown to the
    // map returns at once.
    TextureIdMap* map = GetTextureIdMap();
    TextureGLES* texture = FindTextureGLES(textureID);
    if (map == nullptr || texture == nullptr)
        return;
    {
        ReadWriteSpinLock::AutoWriteLock exclusive(map->GetLock());
        map->Remove(int32_t(textureID));
    }
    // A GL texture several ids share goes with the last of them.
    const bool lastHolder = texture->holders == nullptr || --*texture->holders <= 0;
    // holders is a counter shared by every record copied from the same source. Two sharing ids
    // give 2: the first delete leaves 1 and keeps the GL texture, and the second reaches 0 and
    // frees the counter and the GL objects. A null counter means the record is the sole holder.
    if (lastHolder)
    {
        if (texture->holders != nullptr)
            MIRUX_FREE(kMemGfxDevice, texture->holders);
        if (texture->name != 0)
        {
            // The render state is told to forget the name before the driver deletes it.
            m_RenderState.ForgetTexture(texture->name);
            m_Driver.DeleteTexture(texture->name);
        }
        if (texture->imageView != 0)
            m_Driver.DeleteTexture(texture->imageView);
    }
    FreeTextureRecord(texture);
}

// Lets a surface's new textureID reach the GL texture of previousTextureID. The surface's
// sharedRefCount goes up first, even when one of the early returns below is then taken.
void GfxDeviceGLES::RebindRenderSurfaceTextureID(RenderSurfaceBase* surface, uint32_t previousTextureID)
{
    RenderSurfaceGLES* gles = AsTargetSurface(surface);
    if (gles == nullptr)
        return;
    if (gles->sharedRefCount != nullptr)
        ++*gles->sharedRefCount;
    TextureGLES* source = FindTextureGLES(previousTextureID);
    // Nothing is shared when the surface has no id, the old record is missing, or the id is
    // unchanged.
    if (surface->textureID == 0 || source == nullptr || surface->textureID == previousTextureID)
        return;
    // The same GL texture under a second id: both records count the holders.
    if (source->holders == nullptr)
    {
        // First sharing: the counter starts at 1 for the source, and the alias below raises it to
        // 2.
        source->holders = static_cast<int32_t*>(MIRUX_MALLOC_ALIGNED(kMemGfxDevice, sizeof(int32_t), 16));
        *source->holders = 1;
    }
    TextureGLES* alias = GetOrCreateTextureGLES(surface->textureID);
    if (alias == nullptr || alias == source)
        return;
    *alias = *source;
    alias->imageView = 0;   // the source's view goes with the source
    ++*source->holders;
}

// The first argument is unused. Null bindings or a count of 0 or less bind nothing. Each binding
// is looked up on its own, so one unknown id affects only its unit.
void GfxDeviceGLES::SetTextures(int, int count, const GfxTextureBinding* bindings)
{
    if (bindings == nullptr)
        return;
    for (int i = 0; i < count; ++i)
    {
        const TextureGLES* texture = FindTextureGLES(bindings[i].textureID);
        // An unknown id binds nothing in its unit.
        if (texture == nullptr)
            m_RenderState.SetTextureUnit(bindings[i].unit, 0, GL_TEXTURE_2D, -1);
        else
            m_RenderState.SetTextureUnit(bindings[i].unit, texture->name, texture->target, -1);
    }
}

// Only records that have a GL name get mipmaps. Surfaces whose texture was never made are skipped
// quietly.
void GfxDeviceGLES::GenerateMips(RenderSurfaceHandle surface)
{
    if (surface == nullptr)
        return;
    const TextureGLES* texture = FindTextureGLES(surface->textureID);
    if (texture != nullptr && texture->name != 0)
        m_Driver.GenerateMipmaps(texture->name, texture->target);
}

// The native pointer's value is taken as the GL name. The target is probed, and GL_TEXTURE_2D is
// used when the probe returns 0. No GL texture is generated or owned here.
void GfxDeviceGLES::UpdateExternalTexture(uint32_t textureID, void* nativeTexture)
{
    TextureGLES* texture = GetOrCreateTextureGLES(textureID);
    if (texture == nullptr)
        return;
    texture->name = GLuint(reinterpret_cast<uintptr_t>(nativeTexture));
    const GLenum target = m_Driver.ProbeTextureTarget(kTexDim2D, texture->name);
    texture->target = target != 0 ? target : GLenum(GL_TEXTURE_2D);
}

// Unlike DeleteTexture, this deletes no GL object and leaves holders counts alone; only the id and
// the record go.
void GfxDeviceGLES::UnregisterExternalTexture(uint32_t textureID)
{
    TextureIdMap* map = GetTextureIdMap();
    TextureGLES* texture = FindTextureGLES(textureID);
    if (map == nullptr || texture == nullptr)
        return;
    {
        ReadWriteSpinLock::AutoWriteLock exclusive(map->GetLock());
        map->Remove(int32_t(textureID));
    }
    // The GL texture is its supplier's.
    FreeTextureRecord(texture);
}

// Dimensions outside kTexDim2D to kTexDimCubeArray are ignored. A record without a GL name gets
// one, with the target its dimension maps to.
void GfxDeviceGLES::SetTextureParams(uint32_t textureID, const GfxTextureParams& params)
{
    const int dimension = params.dimension;
    if (dimension < kTexDim2D || dimension > kTexDimCubeArray)
        return;
    TextureGLES* texture = GetOrCreateTextureGLES(textureID);
    if (texture == nullptr)
        return;
    if (texture->name == 0)
    {
        m_Driver.gl.glGenTextures(1, &texture->name);
        texture->target = GLESTranslation::TargetForDimension(dimension);
    }
    // The driver call takes only a target, not a name, so the texture is bound at unit 0 first.
    // This replaces whatever unit 0 held.
    m_RenderState.SetTextureUnit(0, texture->name, texture->target, -1);
    GLESDriver::SamplerState sampler = {};
    sampler.filter = params.filterMode;
    sampler.wrapU = params.wrapU;
    sampler.wrapV = params.wrapV;
    sampler.wrapW = params.wrapW;
    sampler.anisotropy = params.anisoLevel;
    sampler.mipBias = params.mipBias;
    sampler.hasMips = params.hasMipMaps != 0;
    sampler.compareMode = params.shadowSamplingMode;
    m_Driver.SetTextureParameters(texture->target, sampler, params.colorSpace);
}

// Skipped without debug-label support or for surfaces whose creation failed. A texture record,
// when found, is labelled in preference to the surface's renderbuffer.
void GfxDeviceGLES::SetRenderSurfaceName(RenderSurfaceHandle surface, const char* name)
{
    if (surface == nullptr || name == nullptr || !GetGraphicsCaps().gles.hasDebugLabel || (surface->flags & kSurfaceCreateFailed) != 0)
        return;
    if (const TextureGLES* texture = FindTextureGLES(surface->textureID))
        m_Driver.SetObjectLabel(kGLESObjectTexture, texture->name, name);
    else if (AsTargetSurface(surface)->renderbuffer != 0)
        m_Driver.SetObjectLabel(kGLESObjectRenderbuffer, AsTargetSurface(surface)->renderbuffer, name);
}

// The static_cast requires the buffer to be a BufferGLES. Buffers without storage or a GL name get
// no label.
void GfxDeviceGLES::SetBufferName(GfxBuffer* buffer, const char* name)
{
    const DataBufferGLES* storage = buffer != nullptr ? static_cast<BufferGLES*>(buffer)->GetStorage() : nullptr;
    if (storage != nullptr && storage->GetName() != 0 && name != nullptr)
        m_Driver.SetObjectLabel(kGLESObjectBuffer, storage->GetName(), name);
}

// The GL buffer name is returned as a pointer-sized value, not as an address. Index buffers use
// the same lookup.
void* GfxDeviceGLES::GetNativeVertexBufferPointer(GfxBuffer* buffer)
{
    const DataBufferGLES* storage = buffer != nullptr ? static_cast<BufferGLES*>(buffer)->GetStorage() : nullptr;
    return storage != nullptr ? reinterpret_cast<void*>(uintptr_t(storage->GetName())) : nullptr;
}

void* GfxDeviceGLES::GetNativeIndexBufferPointer(GfxBuffer* buffer)
{
    return GetNativeVertexBufferPointer(buffer);
}

// An unknown id and a record without a GL name both yield null.
void* GfxDeviceGLES::GetNativeTexturePointer(uint32_t textureID)
{
    const TextureGLES* texture = FindTextureGLES(textureID);
    return texture != nullptr ? reinterpret_cast<void*>(uintptr_t(texture->name)) : nullptr;
}

void GfxDeviceGLES::SetTextureName(uint32_t textureID, const char* name)
{
    const TextureGLES* texture = FindTextureGLES(textureID);
    if (texture != nullptr && texture->name != 0 && name != nullptr)
        m_Driver.SetObjectLabel(kGLESObjectTexture, texture->name, name);
}

// ---- Copies ----

bool GfxDeviceGLES::CheckCopyTexture(const TextureGLES* source, const TextureGLES* destination)
{
    // Both records need a GL name. Formats are compared only by block byte size, so two different
    // formats with equal block bytes pass.
    if (source == nullptr || source->name == 0)
    {
        ErrorString("Graphics.CopyTexture could not find source GL texture object. Maybe it is a RenderTexture that is not created yet?");
        return false;
    }
    if (destination == nullptr || destination->name == 0)
    {
        ErrorString("Graphics.CopyTexture could not find destination GL texture object. Maybe it is a RenderTexture that is not created yet?");
        return false;
    }
    const int sourceBlock = GetGraphicsFormatBlockBytes(source->graphicsFormat);
    const int destinationBlock = GetGraphicsFormatBlockBytes(destination->graphicsFormat);
    if (sourceBlock != destinationBlock)
    {
        ErrorString(FormatString("Graphics.CopyTexture can only copy between same texture format groups (OpenGL internal formats: src=%i, blockSize=%i ; dst=%i, blockSize=%i)",
            int(source->internalFormat), sourceBlock, int(destination->internalFormat), destinationBlock).c_str());
        return false;
    }
    return true;
}

void GfxDeviceGLES::CopyTexture(uint32_t sourceID, uint32_t destinationID)
{
    const TextureGLES* source = FindTextureGLES(sourceID);
    const TextureGLES* destination = FindTextureGLES(destinationID);
    if (!CheckCopyTexture(source, destination))
        return;
    // Copies level 0 whole, using the source's size. Cubes pass depth 1, and a stored depth of 0
    // also becomes 1.
    const int depth = source->target == GL_TEXTURE_CUBE_MAP ? 1 : std::max(1, source->depth);
    m_Driver.CopyTexture(source->name, source->target, 0, 0, 0, 0, destination->name, destination->target, 0, 0, 0, 0,
        source->width, source->height, depth, 1);
}

void GfxDeviceGLES::CopyTextureElement(uint32_t sourceID, int sourceElement, int sourceMip, uint32_t destinationID, int destinationElement, int destinationMip)
{
    const TextureGLES* source = FindTextureGLES(sourceID);
    const TextureGLES* destination = FindTextureGLES(destinationID);
    if (!CheckCopyTexture(source, destination))
        return;
    // Copies a whole mip of the source, sized by the source's extents at sourceMip, from one
    // element into another.
    m_Driver.CopyTexture(source->name, source->target, sourceMip, 0, 0, sourceElement, destination->name, destination->target, destinationMip, 0, 0,
        destinationElement, MipExtent(source->width, sourceMip), MipExtent(source->height, sourceMip), 1, 1);
}

void GfxDeviceGLES::CopyTextureRegion(uint32_t sourceID, int sourceElement, int sourceMip, int sourceX, int sourceY, int width, int height,
    uint32_t destinationID, int destinationElement, int destinationMip, int destinationX, int destinationY)
{
    const TextureGLES* source = FindTextureGLES(sourceID);
    const TextureGLES* destination = FindTextureGLES(destinationID);
    if (!CheckCopyTexture(source, destination))
        return;
    // Both rectangles are checked against their own mip's extents. A source 128 wide at mip 1 is
    // 64, so sourceX 32 with width 40 reaches 72 and is refused.
    const bool outside = sourceX < 0 || sourceY < 0 || destinationX < 0 || destinationY < 0 || width <= 0 || height <= 0
        || sourceX + width > MipExtent(source->width, sourceMip) || sourceY + height > MipExtent(source->height, sourceMip)
        || destinationX + width > MipExtent(destination->width, destinationMip) || destinationY + height > MipExtent(destination->height, destinationMip);
    if (outside)
    {
        ErrorString("Graphics.CopyTexture called with a region outside the source or destination texture");
        return;
    }
    m_Driver.CopyTexture(source->name, source->target, sourceMip, sourceX, sourceY, sourceElement, destination->name, destination->target,
        destinationMip, destinationX, destinationY, destinationElement, width, height, 1, 1);
}

// ---- Resolves, grabs and readback ----

GLESContextObject GfxDeviceGLES::FramebufferOfSurface(RenderSurfaceBase* surface)
{
    // Looks up the framebuffer of a single-colour setup built around this surface.
    return GetFramebuffers().GetFramebuffer(SingleTarget(surface));
}

void GfxDeviceGLES::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    // Needs two colour surfaces, a destination with a GL texture and a source with a renderbuffer.
    // Otherwise it warns and does nothing.
    if (source == nullptr || destination == nullptr || !source->colorSurface || !destination->colorSurface)
    {
        WarningString("RenderTexture: Resolving non-color surfaces.");
        return;
    }
    const TextureGLES* texture = FindTextureGLES(destination->textureID);
    if (texture == nullptr || texture->name == 0 || AsTargetSurface(source)->renderbuffer == 0)
    {
        WarningString("RenderTexture: Resolving NULL buffers.");
        return;
    }
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Returns without a warning when the device has no multisampled renderbuffers, or when it
    // renders multisampled straight into textures.
    if (!caps.hasMultisampleRenderbuffers || caps.hasMSAARenderToTexture)
        return;
    FramebufferGLES& framebuffers = GetFramebuffers();
    // Pending framebuffer setup is processed before the framebuffers are looked up and resolved.
    framebuffers.ProcessPendingSetup();
    framebuffers.Resolve(FramebufferOfSurface(source), 0, FramebufferOfSurface(destination), destination->width, destination->height, 0);
}

void GfxDeviceGLES::ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    if (color == nullptr || depth == nullptr || !GetGraphicsCaps().gles.hasBlitFramebuffer)
        return;
    FramebufferGLES& framebuffers = GetFramebuffers();
    framebuffers.ProcessPendingSetup();
    RenderTargetSetup setup = SingleTarget(color);
    setup.depth = depth;
    // The source is whatever framebuffer is active. The destination is the framebuffer of color
    // plus depth, sized by the depth surface.
    framebuffers.Resolve(framebuffers.GetActiveFramebuffer(), 1, framebuffers.GetFramebuffer(setup), depth->width, depth->height, 1);
}

void GfxDeviceGLES::DiscardContents(RenderSurfaceHandle surface)
{
    if (surface != nullptr)
        GetFramebuffers().DiscardContents(AsTargetSurface(surface));
}

// Must be paired with EndReadSource, which restores the binding saved here and deletes any
// temporaries. Slot 0's framebuffer is bound at slot 1 as well, and the readers below then read
// from slot 1.
GfxDeviceGLES::ReadSource GfxDeviceGLES::BeginReadSource()
{
    GetFramebuffers().ProcessPendingSetup();
    ReadSource source;
    source.previousRead = m_Driver.GetBoundFramebuffer(1);
    source.temporaryFramebuffer = kGLESNoContextObject;
    source.temporaryRenderbuffer = 0;
    const GLESContextObject draw = m_Driver.GetBoundFramebuffer(0);
    m_Driver.BindFramebuffer(1, draw);
    const RenderSurfaceBase* color = GetActiveRenderColorSurface(0);
    // No resolve without an active colour surface, with 0 samples, or without blit support. A
    // multisampled surface on a device without blit is read as it is.
    if (color == nullptr || m_Driver.GetInteger(GL_SAMPLES) <= 0 || !GetGraphicsCaps().gles.hasBlitFramebuffer)
        return source;
    // GL reads no multisampled framebuffer: a single-sample copy is resolved first.
    const int format = static_cast<const RenderSurfaceGLES*>(color)->graphicsFormat != 0 ? static_cast<const RenderSurfaceGLES*>(color)->graphicsFormat : 8;
    source.temporaryRenderbuffer = CreateRenderbufferGLES(m_Driver, 1, format, color->width, color->height);
    source.temporaryFramebuffer = m_Driver.CreateFramebuffer();
    m_Driver.BindFramebuffer(0, source.temporaryFramebuffer);
    m_Driver.gl.glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, source.temporaryRenderbuffer);
    // Copies the whole surface, from its bottom-left corner, into the single-sample renderbuffer.
    // The rectangle the caller later reads is not used here.
    m_Driver.gl.glBlitFramebuffer(0, 0, color->width, color->height, 0, 0, color->width, color->height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // Slot 0 gets back its framebuffer, and slot 1 now holds the resolved copy.
    m_Driver.BindFramebuffer(0, draw);
    m_Driver.BindFramebuffer(1, source.temporaryFramebuffer);
    return source;
}

void GfxDeviceGLES::EndReadSource(ReadSource& source)
{
    // A saved binding with kGLESInvalidName is replaced by name 0 in the current context.
    m_Driver.BindFramebuffer(1, source.previousRead.name == kGLESInvalidName ? GLESContextObject{ 0, m_Driver.GetCurrentContext() } : source.previousRead);
    if (source.temporaryFramebuffer != kGLESNoContextObject)
        m_Driver.DeleteFramebuffer(source.temporaryFramebuffer, GetFramebuffers().GetDefaultFramebuffer());
    if (source.temporaryRenderbuffer != 0)
        DeleteRenderbufferGLES(m_Driver, source.temporaryRenderbuffer);
}

// destination must hold width*height*4 bytes in tightly packed rows: 3x2 pixels need 24. Pack
// alignment 1 keeps rows unpadded, and it is set back to 4 afterwards. Only empty input is
// refused; the rectangle itself is not checked.
bool GfxDeviceGLES::CaptureScreenshot(int x, int y, int width, int height, uint8_t* destination)
{
    if (destination == nullptr || width <= 0 || height <= 0)
        return false;
    ReadSource source = BeginReadSource();
    m_Driver.gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    m_Driver.gl.glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    m_Driver.gl.glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, destination);
    m_Driver.gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    EndReadSource(source);
    return true;
}

bool GfxDeviceGLES::ReadbackImage(void* imageRecord, int x, int y, int width, int height, int destinationX, int destinationY)
{
    // Reads a screen rectangle into a CPU image at destinationX, destinationY. The image rectangle
    // is checked against the image, but the read rectangle x, y is not.
    ImageReference* image = static_cast<ImageReference*>(imageRecord);
    if (image == nullptr || image->pixels == nullptr)
        return false;
    // The rectangle must fit the image: the read writes rows straight into it.
    if (width <= 0 || height <= 0 || destinationX < 0 || destinationY < 0 || destinationX + width > image->width || destinationY + height > image->height)
    {
        ErrorString(FormatString("ReadPixels: the %ix%i rectangle at (%i, %i) does not fit the %ix%i image", width, height, destinationX, destinationY,
            image->width, image->height).c_str());
        return false;
    }
    // RGB24 takes 3 bytes per pixel and every other format 4. This is computed before unsupported
    // formats are refused just below.
    const int bytesPerPixel = image->format == kImageRGB24 ? 3 : 4;
    if (image->format != kImageRGBA32 && image->format != kImageARGB32 && image->format != kImageBGRA32 && image->format != kImageRGB24)
    {
        ErrorString(FormatString("ReadPixels: images of texture format %i cannot be read back here", image->format).c_str());
        return false;
    }
    // A width of 100 in RGB24 needs rowBytes of at least 300.
    if (image->rowBytes < image->width * bytesPerPixel)
    {
        ErrorString("ReadPixels: the image's rows are shorter than its width");
        return false;
    }
    ReadSource source = BeginReadSource();
    GLESEntryPointTable& gl = m_Driver.gl;
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Only RGBA32 whose row pitch is a whole number of pixels reads directly. GL_PACK_ROW_LENGTH
    // counts pixels, so rowBytes 1024 gives 256. Every other case goes through the staging buffer.
    if (image->format == kImageRGBA32 && image->rowBytes % 4 == 0)
    {
        // Straight into the image, its own pitch between rows.
        gl.glPixelStorei(GL_PACK_ROW_LENGTH, image->rowBytes / 4);
        // Start of the target rectangle: destinationY 2, rowBytes 400 and destinationX 5 give 800
        // + 20 = 820.
        uint8_t* at = image->pixels + size_t(destinationY) * size_t(image->rowBytes) + size_t(destinationX) * 4;
        gl.glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, at);
        gl.glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    }
    else
    {
        // Tightly packed staging, width*4 bytes per row. Rows are written in the order
        // glReadPixels returns them, so row 0 lands at destinationY.
        std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
        gl.glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        gl.glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        for (int row = 0; row < height; ++row)
        {
            uint8_t* out = image->pixels + size_t(destinationY + row) * size_t(image->rowBytes) + size_t(destinationX) * size_t(bytesPerPixel);
            const uint8_t* in = rgba.data() + size_t(row) * size_t(width) * 4;
            for (int column = 0; column < width; ++column, in += 4, out += bytesPerPixel)
            {
                if (image->format == kImageRGBA32)
                    std::memcpy(out, in, 4);
                else if (image->format == kImageARGB32)
                {
                    // ARGB moves alpha to the first byte, BGRA swaps red and blue, and RGB24 drops
                    // alpha.
                    out[0] = in[3]; out[1] = in[0]; out[2] = in[1]; out[3] = in[2];
                }
                else if (image->format == kImageBGRA32)
                {
                    out[0] = in[2]; out[1] = in[1]; out[2] = in[0]; out[3] = in[3];
                }
                else
                {
                    out[0] = in[0]; out[1] = in[1]; out[2] = in[2];
                }
            }
        }
    }
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    EndReadSource(source);
    return true;
}

// Copies a rectangle of the current colour target into level 0 of the destination texture at (0,
// 0). The second surface argument is unused, and back-buffer destinations and empty rectangles are
// ignored. A format of 0 on either side counts as format 8.
void GfxDeviceGLES::GrabIntoRenderTexture(RenderSurfaceHandle destination, RenderSurfaceHandle, int x, int y, int width, int height)
{
    if (destination == nullptr || destination->backBuffer || width <= 0 || height <= 0)
        return;
    const TextureGLES* texture = FindTextureGLES(destination->textureID);
    if (texture == nullptr || texture->name == 0)
        return;
    const RenderSurfaceBase* color = GetActiveRenderColorSurface(0);
    const int sourceFormat = color != nullptr && static_cast<const RenderSurfaceGLES*>(color)->graphicsFormat != 0
        ? static_cast<const RenderSurfaceGLES*>(color)->graphicsFormat : 8;
    const int destinationFormat = texture->graphicsFormat != 0 ? texture->graphicsFormat : 8;
    // A multisampled source is read through its resolved copy.
    ReadSource source = BeginReadSource();
    // Taken after BeginReadSource, so it is the resolved temporary when one was made.
    const GLESContextObject read = m_Driver.GetBoundFramebuffer(1);
    const bool sameFloatness = IsGraphicsFormatFloat(sourceFormat) == IsGraphicsFormatFloat(destinationFormat);
    // A direct copy needs the same format, or two non-float formats where the source has at least
    // as many components and block bytes. A source with 4 components and 4 bytes may feed one with
    // 1 component and 1 byte, but 2 components cannot feed 4.
    const bool copyable = sourceFormat == destinationFormat
        || (sameFloatness && !IsGraphicsFormatFloat(sourceFormat)
            && GetGraphicsFormatColorComponentCount(sourceFormat) >= GetGraphicsFormatColorComponentCount(destinationFormat)
            && GetGraphicsFormatBlockBytes(sourceFormat) >= GetGraphicsFormatBlockBytes(destinationFormat));
    if (copyable)
    {
        m_RenderState.SetTextureUnit(0, texture->name, texture->target, -1);
        // Always targets GL_TEXTURE_2D level 0, whatever target the record holds, and reads from
        // the framebuffer BeginReadSource left at slot 1.
        m_Driver.gl.glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
    }
    else if (sameFloatness && GetGraphicsCaps().gles.hasBlitFramebuffer)
    {
        // Blits from the read framebuffer into the destination's framebuffer, taking the source
        // rectangle at x, y and placing it at (0, 0) with the same size.
        GetFramebuffers().Blit(read, 0, FramebufferOfSurface(destination), nullptr, GfxViewport{ x, y, width, height }, GfxViewport{ 0, 0, width, height }, 0);
    }
    else
    {
        // Neither copied nor blitted between these formats: through the CPU as RGBA bytes.
        std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
        // The CPU bytes are uploaded as format 8, whatever format the destination holds.
        m_Driver.gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        m_Driver.gl.glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        m_Driver.gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
        m_Driver.UploadSubTexture(texture->name, texture->target, 8, 0, 0, 0, 0, width, height, 1, rgba.size(), rgba.data());
    }
    EndReadSource(source);
}
