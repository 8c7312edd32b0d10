// The base of every texture class as far as binding goes: what property
// sheets read off a texture to bind it (device identifier, dimension,
// binding value, sizes, texel size, HDR usage mode and colour-space flag).
// The object side (naming, transfer, upload, device settings, the global
// texture map) is the texture classes' to add; those classes set the
// protected fields as they upload.
//
// Threading: read by whoever binds the texture; written by its owner on the
// main thread.
#pragma once

#include <cstdint>

class Texture
{
public:
    Texture() = default;
    virtual ~Texture() = default;
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    uint32_t GetTextureID() const { return m_TexID; }
    // 2 two-dimensional, 3 three-dimensional, 4 cube, 5 array, 6 cube array.
    virtual int GetDimension() const { return 2; }
    // 0 for ordinary textures; render textures supply their own.
    virtual int GetBindingValue() const { return 0; }
    // Size as on the device and as stored.
    virtual int GetGLWidth() const { return m_Width; }
    virtual int GetGLHeight() const { return m_Height; }
    virtual int GetDataWidth() const { return m_Width; }
    virtual int GetDataHeight() const { return m_Height; }
    float GetTexelSizeX() const { return m_TexelSizeX; }
    float GetTexelSizeY() const { return m_TexelSizeY; }
    // "m_LightmapFormat": 0 plain, 3 a packed normal map, others HDR encodings.
    int32_t GetUsageMode() const { return m_LightmapFormat; }
    int32_t GetStoredColorSpace() const { return m_ColorSpace; }
    // True for a texture that must not be bound (bound as none instead).
    virtual bool IsNotBindable() const { return false; }

protected:
    uint32_t m_TexID = 0;
    int m_Width = 0;
    int m_Height = 0;
    float m_TexelSizeX = 1.0f;
    float m_TexelSizeY = 1.0f;
    int32_t m_LightmapFormat = 0;
    int32_t m_ColorSpace = 0;
};
