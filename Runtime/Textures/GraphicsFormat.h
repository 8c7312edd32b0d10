// The two pixel-format enumerations: TextureFormat, as assets and scripts
// store it (numbers fixed forever), and GraphicsFormat (0-145), the finer
// one the graphics back ends use, with one constant descriptor per value
// (block size, channel swizzle, fallback, flags). Also the tables between
// them, the per-format predicates, descriptive names and mip sizes.
//
// Threading: the descriptor table is built once under a one-time guard on
// first use; afterwards every function is a read of constant data.
//
// Limits: texture formats cover 0-63 and the internal image formats
// 1000-1002; graphics formats 0-145 (other values read as format 0).
//
//   const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(98);
//   size_t bytes = ComputeGraphicsFormatMipSize(5, 3, 98);   // 32
//   core::string name = GetGraphicsFormatName(8);             // "RGBA8 UNorm"
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/CoreString.h"

enum
{
    kGraphicsFormatNone = 0,
    kGraphicsFormatLast = 145,
    kTextureFormatABGR32 = 1000,
    kTextureFormatLuminance8 = 1001,
    kTextureFormatARGB1555 = 1002,
    kRenderTextureFormatNone = 28,
};

enum GraphicsFormatFlags : uint32_t
{
    kFormatCompressed = 0x1,
    kFormatPacked = 0x2,
    kFormatSRGB = 0x4,
    kFormatNormalized = 0x8,
    kFormatUnsigned = 0x10,
    kFormatSigned = 0x20,
    kFormatInteger = 0x40,
    kFormatFloat = 0x80,
    kFormatDepth = 0x100,
    kFormatStencil = 0x200,
    kFormatBlockPadded = 0x400,
};

// Swizzle entries: 0-3 the stored component, 4 zero, 5 one.
struct GraphicsFormatDesc
{
    uint8_t blockBytes;
    uint8_t blockWidth;
    uint8_t blockHeight;
    uint8_t blockDepth;
    int32_t swizzle[4];
    int32_t fallbackFormat;
    int32_t alphaFormat;
    int32_t textureFormat;
    int32_t renderTextureFormat;
    uint8_t colorComponents;
    uint8_t alphaComponents;
    const char* name;
    uint32_t flags;
};

// TextureFormat side.
int GetBytesFromTextureFormat(int textureFormat);
int GetRowBytesFromWidthAndFormat(int width, int textureFormat);
bool IsCompressedTextureFormat(int textureFormat);
bool IsValidTextureFormat(int textureFormat);
bool HasAlphaTextureFormat(int textureFormat);
bool IsHalfTextureFormat(int textureFormat);
bool IsFloatTextureFormat(int textureFormat);
// The sRGB entry when asked and present, else the linear one.
int GetGraphicsFormat(int textureFormat, bool sRGB);

// GraphicsFormat side.
const GraphicsFormatDesc& GetGraphicsFormatDesc(int graphicsFormat);
int GetGraphicsFormatColorComponentCount(int graphicsFormat);
int GetGraphicsFormatAlphaComponentCount(int graphicsFormat);
bool GetGraphicsFormatIsCompressed(int graphicsFormat);
bool IsGraphicsFormatSRGB(int graphicsFormat);
bool IsGraphicsFormatFloat(int graphicsFormat);
bool IsGraphicsFormatDepth(int graphicsFormat);
bool IsGraphicsFormatStencil(int graphicsFormat);
bool IsGraphicsFormatAlphaOnly(int graphicsFormat);
bool IsGraphicsFormatFloat32(int graphicsFormat);
bool IsGraphicsFormatHalf(int graphicsFormat);
bool IsGraphicsFormatUnnormalized(int graphicsFormat);
int GetGraphicsFormatBlockBytes(int graphicsFormat);
int GetGraphicsFormatTextureFormat(int graphicsFormat);
int GetGraphicsFormatMinimumSize(int graphicsFormat);
size_t ComputeGraphicsFormatMipSize(int width, int height, int graphicsFormat);
size_t ComputeGraphicsFormatImageSize(int width, int height, int depth, int graphicsFormat);
core::string GetGraphicsFormatName(int graphicsFormat);
// The console line of an upload that decompresses an unsupported format.
void DecompressTextureFallbackWarning(int graphicsFormat);
