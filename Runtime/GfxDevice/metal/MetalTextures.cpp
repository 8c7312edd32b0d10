/*
 * Maps engine texture ids to Metal textures through records that are stored in the shared
 * TextureIdMap and guarded by its read/write lock. Register, SetResolveTexture and Remove change
 * records under the write lock and drop old references only after the lock is released; the Lookup
 * functions return autoreleased references under the read lock. Upload validates engine image
 * data, decompresses or converts it when Metal cannot take the format as is, creates the texture,
 * registers it and fills every face, level and slice. MakePair resolves a source and a destination
 * for copying, and substitutes a format view when their pixel formats differ.
 */
#include "Runtime/GfxDevice/metal/MetalTextures.h"

#include <algorithm>
#include <cstring>

#include "Platform/Metal/MetalDevice.h"
#include "Platform/Metal/MetalTexture.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/metal/MetalFormatTables.h"
#include "Runtime/GfxDevice/metal/MetalSharedState.h"
#include "Runtime/GfxDevice/metal/MetalTextureRecordPool.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Textures/GraphicsFormat.h"
#include "Runtime/Textures/TextureDecompression.h"
#include "Runtime/Textures/TextureFormatQueries.h"
#include "Runtime/Textures/TextureMemoryLayout.h"
#include "Runtime/Utilities/Format.h"

namespace
{
// The caller must already hold the map's lock.
MetalTextureRecord* FindTextureRecordLocked(TextureIdMap& map, uint32_t textureID)
{
    return static_cast<MetalTextureRecord*>(map.Find(int32_t(textureID)));
}

// The extra retain plus autorelease keeps the returned texture alive after the lock is released,
// even if Remove drops the record's reference, until the caller's autorelease pool drains.
MTLTexture* AutoreleasedTexture(MTLTexture* texture)
{
    if (texture != nullptr)
        texture->retain()->autorelease();
    return texture;
}

// Bytes of one image and of one row in an engine texture format; block
// formats count whole blocks from the format's minimum size.
size_t UploadImageBytes(int width, int height, int textureFormat)
{
    return ComputeGraphicsFormatMipSize(width, height, GetGraphicsFormat(textureFormat, false));
}

// For a compressed format with 4-pixel-wide blocks and a minimum size of 4, a width of 2 is
// counted as 4, so (4 + 3) / 4 = 1 block of blockBytes. Uncompressed widths below 0 count as 0.
size_t UploadRowBytes(int width, int textureFormat)
{
    const int graphicsFormat = GetGraphicsFormat(textureFormat, false);
    const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(graphicsFormat);
    if (!GetGraphicsFormatIsCompressed(graphicsFormat))
        return size_t(std::max(width, 0)) * desc.blockBytes;
    const int minimum = GetGraphicsFormatMinimumSize(graphicsFormat);
    const size_t w = size_t(std::max(width, minimum));
    return (w + desc.blockWidth - 1) / desc.blockWidth * desc.blockBytes;
}

// The format pairs the format table converts between: 8-bit channels in
// any order widened to RGBA32, and ARGB4444 to RGBA4444.
bool CanConvertForUpload(int from, int to)
{
    // For a target of 4, the source must have at least three components, exactly one byte per
    // component, and be neither compressed, packed nor float.
    if (to == 13)
        return from == 2;
    if (to != 4)
        return false;
    const int graphicsFormat = GetGraphicsFormat(from, false);
    const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(graphicsFormat);
    const int components = desc.colorComponents + desc.alphaComponents;
    return components >= 3 && desc.blockBytes == components && (desc.flags & (kFormatCompressed | kFormatPacked | kFormatFloat)) == 0;
}

void ConvertForUpload(int from, int to, const uint8_t* source, uint8_t* destination, size_t pixels)
{
    if (to == 13)
    {
        // A in the top nibble to A in the bottom one.
        for (size_t i = 0; i < pixels; ++i)
        {
            uint16_t v;
            std::memcpy(&v, source + 2 * i, 2);
            // Rotates the 16 bits left by four: 0xF123 becomes 0xF1230 | 0xF, which the cast
            // truncates to 0x123F.
            v = uint16_t((v << 4) | (v >> 12));
            std::memcpy(destination + 2 * i, &v, 2);
        }
        return;
    }
    // The descriptor's swizzle names the channel stored at each position.
    const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(GetGraphicsFormat(from, false));
    const size_t stride = desc.blockBytes;
    for (size_t i = 0; i < pixels; ++i, source += stride, destination += 4)
    {
        // Alpha is preset to opaque, so a three-channel source comes out with alpha 0xFF. Swizzle
        // entries outside 0 to 3 are skipped.
        destination[3] = 0xFF;
        for (size_t p = 0; p < stride; ++p)
            if (desc.swizzle[p] >= 0 && desc.swizzle[p] <= 3)
                destination[desc.swizzle[p]] = source[p];
    }
}

// Every dimension not listed, including kTexDim2D, gives a plain 2D texture.
MTLTextureType UploadTextureType(int dimension)
{
    switch (dimension)
    {
        case kTexDim3D: return MTLTextureType3D;
        case kTexDimCube: return MTLTextureTypeCube;
        case kTexDim2DArray: return MTLTextureType2DArray;
        case kTexDimCubeArray: return MTLTextureTypeCubeArray;
        default: return MTLTextureType2D;
    }
}

// Counts slices for copying: 1D and 2D arrays report their array length, cubes report 6, and every
// other type, including cube arrays and 3D textures, counts as 1.
int PairSliceCount(const MTLTexture& texture)
{
    switch (texture.textureType())
    {
        case MTLTextureType1DArray:
        case MTLTextureType2DArray:
            return int(texture.arrayLength());
        case MTLTextureTypeCube:
            return 6;
        default:
            return 1;
    }
}
}

// ---- Pairs ----

MetalTexturePair::MetalTexturePair(MetalTexturePair&& other) noexcept
    : source(other.source), destination(other.destination), sourceSlices(other.sourceSlices), mipLevels(other.mipLevels),
      blockSize(other.blockSize), usable(other.usable), valid(other.valid)
{
    // The moved-from pair gives up its references, so its destructor releases nothing twice.
    other.source = nullptr;
    other.destination = nullptr;
}

MetalTexturePair::~MetalTexturePair()
{
    MTLRelease(source);
    MTLRelease(destination);
}

// ---- Records ----

void MetalTextures::Register(uint32_t textureID, MTLTexture* texture)
{
    // With no map, nothing is registered.
    TextureIdMap* map = GetTextureIdMap();
    if (map == nullptr)
        return;
    bool found = false;
    MTLTexture* releasedTexture = nullptr;
    MTLTexture* releasedResolve = nullptr;
    {
        // An existing record keeps its sampler settings but gets the new texture, and its resolve
        // texture is cleared. The old references are released only after the lock is dropped.
        ReadWriteSpinLock::AutoWriteLock exclusive(map->GetLock());
        if (MetalTextureRecord* record = FindTextureRecordLocked(*map, textureID))
        {
            found = true;
            releasedTexture = record->texture;
            releasedResolve = record->resolveTexture;
            record->texture = MTLRetain(texture);
            record->resolveTexture = nullptr;
        }
    }
    if (found)
    {
        MTLRelease(releasedTexture);
        MTLRelease(releasedResolve);
        return;
    }
    MetalTextureRecordPool* pool = GetMetalTextureRecordPool();
    // A record fresh from the pool is zeroed, so a new texture starts with a null resolve texture
    // and zeroed sampler settings.
    MetalTextureRecord* record = pool != nullptr ? pool->Allocate() : nullptr;
    if (record == nullptr)
    {
        ErrorString("Metal: no texture record could be taken; the texture is not registered");
        return;
    }
    record->texture = MTLRetain(texture);
    map->Insert(int32_t(textureID), record);
}

void MetalTextures::SetResolveTexture(uint32_t textureID, MTLTexture* texture)
{
    TextureIdMap* map = GetTextureIdMap();
    if (map == nullptr)
        return;
    MTLTexture* released = nullptr;
    {
        ReadWriteSpinLock::AutoWriteLock exclusive(map->GetLock());
        MetalTextureRecord* record = FindTextureRecordLocked(*map, textureID);
        // An id without a record is ignored and the texture is not retained.
        if (record == nullptr)
            return;
        released = record->resolveTexture;
        record->resolveTexture = MTLRetain(texture);
    }
    MTLRelease(released);
}

void MetalTextures::Remove(uint32_t textureID)
{
    TextureIdMap* map = GetTextureIdMap();
    if (map == nullptr)
        return;
    MetalTextureRecord* record = nullptr;
    {
        // The record leaves the map under the lock; its textures are released and the slot is
        // returned afterwards. If the pool is already gone, the slot is not returned.
        ReadWriteSpinLock::AutoWriteLock exclusive(map->GetLock());
        record = FindTextureRecordLocked(*map, textureID);
        if (record == nullptr)
            return;
        map->Remove(int32_t(textureID));
    }
    MTLRelease(record->texture);
    MTLRelease(record->resolveTexture);
    if (MetalTextureRecordPool* pool = GetMetalTextureRecordPool())
        pool->Free(record);
}

MTLTexture* MetalTextures::Lookup(uint32_t textureID)
{
    TextureIdMap* map = GetTextureIdMap();
    if (map == nullptr)
        return nullptr;
    ReadWriteSpinLock::AutoReadLock shared(map->GetLock());
    MetalTextureRecord* record = FindTextureRecordLocked(*map, textureID);
    return record != nullptr ? AutoreleasedTexture(record->texture) : nullptr;
}

MTLTexture* MetalTextures::LookupForCopy(uint32_t textureID)
{
    TextureIdMap* map = GetTextureIdMap();
    if (map == nullptr)
        return nullptr;
    ReadWriteSpinLock::AutoReadLock shared(map->GetLock());
    MetalTextureRecord* record = FindTextureRecordLocked(*map, textureID);
    if (record == nullptr)
        return nullptr;
    // A multisampled surface's resolve texture is preferred when set, since copies read resolved
    // data.
    return AutoreleasedTexture(record->resolveTexture != nullptr ? record->resolveTexture : record->texture);
}

bool MetalTextures::LookupSamplerSettings(uint32_t textureID, MetalSamplerSettings& settings)
{
    TextureIdMap* map = GetTextureIdMap();
    if (map == nullptr)
        return false;
    ReadWriteSpinLock::AutoReadLock shared(map->GetLock());
    MetalTextureRecord* record = FindTextureRecordLocked(*map, textureID);
    if (record == nullptr)
        return false;
    // All 12 bytes are copied, reserved and padding included, which is what the binder compares.
    settings = record->sampler;
    return true;
}

void MetalTextures::SetParams(uint32_t textureID, int filter, int wrapU, int wrapV, int wrapW, int anisoLevel, bool flag)
{
    TextureIdMap* map = GetTextureIdMap();
    if (map == nullptr)
        return;
    ReadWriteSpinLock::AutoWriteLock exclusive(map->GetLock());
    MetalTextureRecord* record = FindTextureRecordLocked(*map, textureID);
    if (record == nullptr)
        return;
    // Each value is truncated to a byte. Only bit 0 of flags is replaced, and the reserved bytes
    // are left unchanged.
    MetalSamplerSettings& s = record->sampler;
    s.filter = uint8_t(filter);
    s.wrapU = uint8_t(wrapU);
    s.wrapV = uint8_t(wrapV);
    s.wrapW = uint8_t(wrapW);
    s.anisoLevel = uint8_t(anisoLevel);
    s.flags = uint8_t((s.flags & ~1u) | (flag ? 1u : 0u));
}

// ---- Uploads ----

int MetalTextures::UploadMipCount(int dimension, int uploadFormat, int width, int height, int depth, int requestedMipCount)
{
    // Levels smaller than the format's minimum size are dropped from the request. For 32 and 33 on
    // cube dimensions, the minimum is 16.
    int minimum = GetMinimumMipSizeForFormat(uploadFormat);
    if ((uploadFormat == 32 || uploadFormat == 33) && (dimension == kTexDimCube || dimension == kTexDimCubeArray))
        minimum = 16;
    const int belowMinimum = GetMetalMipMapCount(minimum, minimum, 1) - 1;
    const int full = GetMetalMipMapCount(width, height, dimension == kTexDim3D ? depth : 1);
    // If GetMetalMipMapCount(minimum, minimum, 1) is 3, belowMinimum is 2, so a request for 10
    // levels gives 8, capped by the full chain for the size. A request at or below belowMinimum
    // gives 1.
    const int requested = requestedMipCount - belowMinimum > 0 ? requestedMipCount - belowMinimum : 1;
    return std::min(full, requested);
}

bool MetalTextures::Upload(uint32_t textureID, int dimension, int format, const uint8_t* data, size_t dataSize, size_t bytesPerFace,
    int width, int height, int depth, int mipCount, int colorSpace)
{
    MTLDevice* device = GetMetalSharedState().device;
    if (device == nullptr || data == nullptr || width <= 0 || height <= 0)
        return false;
    // Only the dimensions from kTexDim2D through kTexDimCubeArray are accepted.
    if (dimension < kTexDim2D || dimension > kTexDimCubeArray)
    {
        ErrorString(FormatString("Metal: texture %u has dimension %d, which cannot be uploaded", textureID, dimension).c_str());
        return false;
    }
    const bool layered = dimension == kTexDim3D || dimension == kTexDim2DArray || dimension == kTexDimCubeArray;
    const int slices = layered ? depth : 1;
    if (slices <= 0)
    {
        ErrorString(FormatString("Metal: texture %u has %d slices; nothing is uploaded", textureID, depth).c_str());
        return false;
    }

    int tableFormat = format;
    // A compressed format this device cannot sample is decoded in software into table format 4.
    // Without a decoder, the id's old record is removed and the upload fails.
    const bool decompress = IsCompressedFormatUnsupported(format);
    if (decompress)
    {
        if (!HasSoftwareDecoder(format))
        {
            ErrorString(FormatString("Metal: texture %u of format %d cannot be sampled or decompressed here; it is left out", textureID, format).c_str());
            Remove(textureID);
            return false;
        }
        PrintTextureDecompressionWarning(format);
        tableFormat = 4;
    }
    int uploadFormat = tableFormat;
    // GetMetalTextureFormat may change uploadFormat to the layout Metal actually stores. A
    // difference from the engine format means each image must be converted.
    const MTLPixelFormat pixelFormat = GetMetalTextureFormat(tableFormat, colorSpace == 1, &uploadFormat);
    if (pixelFormat == MTLPixelFormatInvalid)
    {
        ErrorString(FormatString("Metal: texture %u has format %d, which Metal cannot store; it is left out", textureID, format).c_str());
        Remove(textureID);
        return false;
    }
    const bool convert = uploadFormat != format;
    if (convert && !decompress && !CanConvertForUpload(format, uploadFormat))
    {
        ErrorString(FormatString("Metal: texture %u of format %d cannot be converted to format %d; it is left out", textureID, format, uploadFormat).c_str());
        Remove(textureID);
        return false;
    }

    // A decoded chain still stops where the compressed format's storage does.
    const int levels = UploadMipCount(dimension, decompress ? format : uploadFormat, width, height, depth, mipCount);
    // Compressed data is walked as the texture stores it.
    const auto sourceImageBytes = [&](int w, int h) {
        return decompress ? size_t(CalculateImageSize(w, h, format)) : UploadImageBytes(w, h, format);
    };
    // Cubes have 6 faces, 2D arrays have one per slice, and cube arrays have 6 per slice. A 3D
    // texture is one face whose depth slices are walked inside each level.
    const int64_t faces = dimension == kTexDimCube ? 6 : dimension == kTexDim2DArray ? slices : dimension == kTexDimCubeArray ? 6 * int64_t(slices) : 1;

    // Every face reads its levels from face f * bytesPerFace on; refuse data
    // that ends before the last face's last level.
    uint64_t perFace = 0;
    for (int i = 0; i < levels; ++i)
    {
        const int d = dimension == kTexDim3D ? std::max(1, depth >> i) : 1;
        perFace += uint64_t(sourceImageBytes(std::max(1, width >> i), std::max(1, height >> i))) * uint64_t(d);
    }
    uint64_t needed = 0;
    // Face f starts at f * bytesPerFace and needs perFace bytes. A cube with bytesPerFace B
    // therefore needs 5 * B + perFace. Both steps are checked for 64-bit overflow, and an empty
    // chain (perFace == 0) is also refused.
    if (__builtin_mul_overflow(uint64_t(faces - 1), uint64_t(bytesPerFace), &needed) || __builtin_add_overflow(needed, perFace, &needed)
        || needed > dataSize || perFace == 0)
    {
        ErrorString(FormatString("Metal: texture %u upload has %zu bytes of data, fewer than its %lld faces and %d levels need; nothing is uploaded",
            textureID, dataSize, (long long)faces, levels).c_str());
        return false;
    }

    MTLTextureDescriptor descriptor;
    descriptor.width = size_t(width);
    descriptor.height = size_t(height);
    descriptor.depth = dimension == kTexDim3D ? size_t(slices) : 1;
    descriptor.arrayLength = dimension == kTexDim2DArray || dimension == kTexDimCubeArray ? size_t(slices) : 1;
    descriptor.pixelFormat = pixelFormat;
    descriptor.mipmapLevelCount = size_t(levels);
    // Usage flags are set only where the caps report support for them.
    if (GetGraphicsCaps().metal.hasTextureUsage)
        descriptor.usage = MTLTextureUsageShaderRead | MTLTextureUsageRenderTarget | MTLTextureUsagePixelFormatView;
    descriptor.textureType = UploadTextureType(dimension);
    MTLTexture* texture = device->newTexture(descriptor);
    // On failure, the record is removed so that the id does not keep pointing at an older texture.
    if (texture == nullptr)
    {
        Remove(textureID);
        return false;
    }
    // Register takes its own reference. The release calls below drop the one from newTexture, so
    // that the record ends up as the only owner.
    Register(textureID, texture);

    // For uploadFormat 30 to 33, row and image byte counts are passed as 0.
    const bool pvrtc = uploadFormat >= 30 && uploadFormat <= 33;
    // One level-0 image in the upload format; smaller levels reuse it.
    dynamic_array<uint8_t> scratch(kMemTempAlloc);
    if (convert)
        scratch.resize_uninitialized(UploadImageBytes(width, height, uploadFormat));
    for (int64_t face = 0; face < faces; ++face)
    {
        // Levels follow one another within a face, and a 3D level's depth slices follow one
        // another within the level; source advances by one image for each slice.
        const uint8_t* source = data + size_t(face) * bytesPerFace;
        for (int i = 0; i < levels; ++i)
        {
            const int w = std::max(1, width >> i);
            const int h = std::max(1, height >> i);
            const int d = dimension == kTexDim3D ? std::max(1, depth >> i) : 1;
            const size_t sourceImage = sourceImageBytes(w, h);
            const size_t rowBytes = pvrtc ? 0 : UploadRowBytes(w, uploadFormat);
            const size_t imageBytes = pvrtc ? 0 : UploadImageBytes(w, h, uploadFormat);
            for (int z = 0; z < d; ++z, source += sourceImage)
            {
                const uint8_t* bytes = source;
                if (decompress)
                {
                    if (!DecompressNativeTextureFormat(format, uploadFormat, w, h, source, w, h, scratch.data()))
                    {
                        ErrorString(FormatString("Metal: texture %u of format %d could not be decompressed; it is left out", textureID, format).c_str());
                        texture->release();
                        Remove(textureID);
                        return false;
                    }
                    bytes = scratch.data();
                }
                else if (convert)
                {
                    ConvertForUpload(format, uploadFormat, source, scratch.data(), size_t(w) * size_t(h));
                    bytes = scratch.data();
                }
                // Each image is written at level i, slice `face`, and depth z.
                texture->replaceRegion(MTLRegion { { 0, 0, size_t(z) }, { size_t(w), size_t(h), 1 } }, size_t(i), size_t(face), bytes, rowBytes, imageBytes);
            }
        }
    }
    texture->release();
    return true;
}

// Writes level 0 only. The data must hold height rows of the row size that width and format give,
// and a zero row size is refused.
void MetalTextures::UploadSubRect(uint32_t textureID, const uint8_t* data, size_t dataSize, int x, int y, int width, int height, int format)
{
    if (data == nullptr || x < 0 || y < 0 || width <= 0 || height <= 0)
        return;
    MTLTexture* texture = Lookup(textureID);
    if (texture == nullptr)
        return;
    const size_t rowBytes = size_t(GetRowBytesFromWidthAndFormat(width, format));
    if (rowBytes == 0 || rowBytes * size_t(height) > dataSize)
    {
        ErrorString(FormatString("Metal: sub-rectangle update of texture %u has %zu bytes of data, fewer than %d rows of %zu bytes; nothing is uploaded",
            textureID, dataSize, height, rowBytes).c_str());
        return;
    }
    texture->replaceRegion(MTLRegionMake2D(size_t(x), size_t(y), size_t(width), size_t(height)), 0, data, rowBytes);
}

// ---- Pairs ----

MetalTexturePair MetalTextures::MakePair(uint32_t sourceID, uint32_t destinationID, bool forceView)
{
    MetalTexturePair pair;
    // The source comes through LookupForCopy, so a resolved texture is used when one exists. If
    // either id has no record, the pair is returned as default-constructed.
    MTLTexture* source = LookupForCopy(sourceID);
    MTLTexture* destination = Lookup(destinationID);
    if (source == nullptr || destination == nullptr)
        return pair;
    pair.source = MTLRetain(source);
    pair.destination = MTLRetain(destination);
    pair.sourceSlices = PairSliceCount(*source);
    // Only levels that both textures have are counted.
    pair.mipLevels = int(std::min(source->mipmapLevelCount(), destination->mipmapLevelCount()));
    pair.usable = true;
    if (source->pixelFormat() != destination->pixelFormat())
    {
        // When the formats differ and the destination is color-renderable, the pair is marked
        // unusable unless forceView is set. Otherwise the destination is replaced by a view in the
        // source's format.
        if (IsMetalColorRenderable(destination->pixelFormat()) && !forceView)
            pair.usable = false;
        else
        {
            const int destinationSlices = PairSliceCount(*destination);
            MTLTexture* view = nullptr;
            if (GetGraphicsCaps().metal.hasTextureViewSliceLevel)
            {
                // The view takes its type and slice count from the source when the destination has
                // fewer slices. For example, a 6-face cube source onto a one-slice destination
                // gives a cube-typed view of 6 slices.
                const bool sourceShape = destinationSlices < pair.sourceSlices;
                view = destination->newTextureView(source->pixelFormat(), sourceShape ? source->textureType() : destination->textureType(),
                    0, size_t(pair.mipLevels), 0, size_t(sourceShape ? pair.sourceSlices : destinationSlices));
            }
            else
                view = destination->newTextureView(source->pixelFormat());
            // The view replaces the retained destination, whose reference is dropped here.
            MTLRelease(pair.destination);
            pair.destination = view;
            // Without a view there is nothing to copy into.
            if (view == nullptr)
                pair.usable = false;
        }
    }
    // valid is set whenever both textures were found, even if the pair is not usable.
    pair.blockSize = GetMetalMinimumBlockSize(source->pixelFormat());
    pair.valid = true;
    return pair;
}
