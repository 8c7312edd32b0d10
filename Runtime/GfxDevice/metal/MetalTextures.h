// The Metal back end's textures: the association from engine texture ids to
// layer textures (records in the process-wide texture-id map), uploads of
// every dimension with the conversions the format table asks for, sub-
// rectangle updates, sampler settings and the texture pair of copies.
//
// Ids that are not registered are ignored by every operation but Register
// and Upload. A texture the layer cannot make leaves its id unregistered,
// so binds fall back to the default texture.
//
// Threading: record lookups take the read side of the map's lock, changes
// the write side; uploads run on the thread that executes the device.
//
//   MetalTextures::Upload(id, kTexDim2D, 4, pixels, size, size, 64, 64, 1, 7, 0);
//   MTLTexture* texture = MetalTextures::Lookup(id);   // autoreleased
#pragma once

#include <cstddef>
#include <cstdint>

class MTLTexture;
struct MetalSamplerSettings;

struct MetalTexturePair
{
    MTLTexture* source = nullptr;        // strong
    MTLTexture* destination = nullptr;   // strong: the destination or a view of it
    int sourceSlices = 0;
    int mipLevels = 0;
    int blockSize = 1;
    bool usable = false;   // false: the formats differ and no view may be made
    bool valid = false;    // both ids were registered

    MetalTexturePair() = default;
    MetalTexturePair(const MetalTexturePair&) = delete;
    MetalTexturePair& operator=(const MetalTexturePair&) = delete;
    MetalTexturePair(MetalTexturePair&& other) noexcept;
    ~MetalTexturePair();
};

class MetalTextures
{
public:
    // Enters or replaces the id's texture; a replaced record loses its
    // resolve texture and keeps its sampler settings.
    static void Register(uint32_t textureID, MTLTexture* texture);
    static void SetResolveTexture(uint32_t textureID, MTLTexture* texture);
    // Releases both textures, gives the record back and erases the id.
    static void Remove(uint32_t textureID);
    // Retained and autoreleased, or null.
    static MTLTexture* Lookup(uint32_t textureID);
    // The resolve texture when the record has one, else the texture;
    // retained and autoreleased, or null.
    static MTLTexture* LookupForCopy(uint32_t textureID);

    // The record's sampler settings; false (settings untouched) without a record.
    static bool LookupSamplerSettings(uint32_t textureID, MetalSamplerSettings& settings);

    static void SetParams(uint32_t textureID, int filter, int wrapU, int wrapV, int wrapW, int anisoLevel, bool flag);

    // `bytesPerFace` is the distance between faces (cubes) or slices
    // (arrays) in `data`; `depth` is the depth of 3-D textures and the
    // slice count of arrays. Data shorter than the faces and levels need is
    // refused with an error. Returns false when nothing was uploaded.
    static bool Upload(uint32_t textureID, int dimension, int format, const uint8_t* data, size_t dataSize, size_t bytesPerFace,
        int width, int height, int depth, int mipCount, int colorSpace);
    // Level 0 of a registered texture; the data is used as it is.
    static void UploadSubRect(uint32_t textureID, const uint8_t* data, size_t dataSize, int x, int y, int width, int height, int format);

    static MetalTexturePair MakePair(uint32_t sourceID, uint32_t destinationID, bool forceView);

    // The mip count an upload uses: the requested count less the levels
    // below the upload format's minimum size, at most the full chain.
    static int UploadMipCount(int dimension, int uploadFormat, int width, int height, int depth, int requestedMipCount);
};
