// The software decoders over 1024 x 1024 images, each beside its anchor in
// the same run: ETC2 RGB and ETC2 RGBA8 beside the rasteriser decoding the
// same blocks at upload (glCompressedTexImage2D and a finish), and ASTC 4x4
// beside the raw codec decoding the same blocks.
#include <benchmark/benchmark.h>

// ASTCENC_DYNAMIC_LIBRARY has to be defined before astcenc.h is included, because the header reads
// it when it declares its public functions.
#define ASTCENC_DYNAMIC_LIBRARY 1
#include <astcenc.h>

#include <EGL/egl.h>
#include <GLES3/gl3.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "Platform/GLES/GlesContext.h"
#include "Runtime/Textures/TextureDecompression.h"

namespace
{
// The side of every test image in pixels. With 4x4 blocks that is 256 blocks a side, or 65,536
// blocks an image.
const int kDecodeBenchSize = 1024;

// Returns one image's worth of pseudo-random block bytes, blockBytes for each of the 256 x 256
// blocks: 524,288 bytes for 8-byte blocks and 1,048,576 for 16-byte ones.
std::vector<uint8_t> DecodeBenchBlocks(size_t blockBytes)
{
    std::vector<uint8_t> blocks(size_t(kDecodeBenchSize / 4) * (kDecodeBenchSize / 4) * blockBytes);
    // The seed is fixed, so every run, and both sides of each pair, decode exactly the same bytes.
    // The cast keeps only the low 8 bits of each 32-bit draw.
    std::mt19937 random(1024);
    for (uint8_t& b : blocks)
        b = uint8_t(random());
    return blocks;
}

// Decodes the whole image once per iteration into a 1024 x 1024 x 4 = 4 MiB RGBA buffer. Both
// buffers are made once, outside the timed loop.
void DecodeBenchOurs(benchmark::State& state, int format, size_t blockBytes)
{
    const std::vector<uint8_t> blocks = DecodeBenchBlocks(blockBytes);
    std::vector<uint8_t> rgba(size_t(kDecodeBenchSize) * kDecodeBenchSize * 4);
    for (auto _ : state)
    {
        DecompressNativeTextureFormat(format, 4, kDecodeBenchSize, kDecodeBenchSize, blocks.data(), kDecodeBenchSize, kDecodeBenchSize, rgba.data());
        // Without this, the decoded pixels are never read, and the decode could be dropped as a
        // dead store.
        benchmark::ClobberMemory();
    }
}

// Each iteration respecifies level 0 of one texture from the compressed blocks. The driver's
// software decode of those blocks is what this anchors against.
void DecodeBenchRasteriser(benchmark::State& state, GLenum internalFormat, size_t blockBytes)
{
    // This must come before CreateGlesContext so the driver picks the software path when it loads.
    // The last argument overwrites any value already set.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    GlesContext* context = CreateGlesContext(kGlesAPI3, nullptr);
    if (context == nullptr)
    {
        // Nothing has been created yet, so returning here leaks nothing.
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    {
        // The inner block ends the scope, and so releases the current context, before
        // DestroyGlesContext runs.
        GlesContextScope scope(context);
        auto genTextures = reinterpret_cast<PFNGLGENTEXTURESPROC>(eglGetProcAddress("glGenTextures"));
        auto bindTexture = reinterpret_cast<PFNGLBINDTEXTUREPROC>(eglGetProcAddress("glBindTexture"));
        auto deleteTextures = reinterpret_cast<PFNGLDELETETEXTURESPROC>(eglGetProcAddress("glDeleteTextures"));
        auto compressedTexImage2D = reinterpret_cast<PFNGLCOMPRESSEDTEXIMAGE2DPROC>(eglGetProcAddress("glCompressedTexImage2D"));
        auto finish = reinterpret_cast<PFNGLFINISHPROC>(eglGetProcAddress("glFinish"));
        // These are the same seeded bytes that DecodeBenchOurs decodes.
        const std::vector<uint8_t> blocks = DecodeBenchBlocks(blockBytes);
        GLuint texture = 0;
        genTextures(1, &texture);
        bindTexture(GL_TEXTURE_2D, texture);
        for (auto _ : state)
        {
            // imageSize is the whole buffer, block count times block bytes. For ETC2 RGB that is
            // 65,536 x 8 = 524,288. GL rejects the call if this does not match the size the format
            // and dimensions need.
            compressedTexImage2D(GL_TEXTURE_2D, 0, internalFormat, kDecodeBenchSize, kDecodeBenchSize, 0, GLsizei(blocks.size()), blocks.data());
            // glFinish waits until the driver has done the work, so the decode is counted in this
            // iteration and not put off past it.
            finish();
        }
        // The texture is deleted while the context is still current.
        deleteTextures(1, &texture);
    }
    DestroyGlesContext(context);
}

// Each anchor sits beside its counterpart with the same block size: 8 bytes a block for RGB, 16
// for RGBA8. That way both get identical input from DecodeBenchBlocks.
void BM_AnchorRasteriserETC2RGB(benchmark::State& state) { DecodeBenchRasteriser(state, GL_COMPRESSED_RGB8_ETC2, 8); }
void BM_DecompressETC2RGB(benchmark::State& state) { DecodeBenchOurs(state, 45, 8); }
void BM_AnchorRasteriserETC2RGBA8(benchmark::State& state) { DecodeBenchRasteriser(state, GL_COMPRESSED_RGBA8_ETC2_EAC, 16); }
void BM_DecompressETC2RGBA8(benchmark::State& state) { DecodeBenchOurs(state, 47, 16); }

// Real ASTC blocks: the codec encodes a gradient once.
std::vector<uint8_t> DecodeBenchAstcBlocks()
{
    // Each byte is column / 4 plus channel x 40, wrapping at 256. For example, column 8 in channel
    // 2 gives 2 + 80 = 82, and column 1023 in channel 3 gives 255 + 120 = 375, stored as 119.
    std::vector<uint8_t> image(size_t(kDecodeBenchSize) * kDecodeBenchSize * 4);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = uint8_t((i / 4) % kDecodeBenchSize / 4 + (i % 4) * 40);
    astcenc_config config;
    // Flags are 0, so this context may compress. The fastest preset keeps this one-time setup
    // short.
    astcenc_config_init(ASTCENC_PRF_LDR, 4, 4, 1, ASTCENC_PRE_FASTEST, 0, &config);
    astcenc_context* context = nullptr;
    astcenc_context_alloc(&config, 1, &context);
    void* slices[1] = { image.data() };
    // The fields are width, height, depth 1, 8-bit channels and the single slice pointer.
    astcenc_image view{ unsigned(kDecodeBenchSize), unsigned(kDecodeBenchSize), 1, ASTCENC_TYPE_U8, slices };
    const astcenc_swizzle identity = { ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A };
    // ASTC uses 16 bytes a block at every footprint. With 4x4 blocks that is 256 x 256 x 16 = 1
    // MiB.
    std::vector<uint8_t> blocks(size_t(kDecodeBenchSize / 4) * (kDecodeBenchSize / 4) * 16);
    astcenc_compress_image(context, &view, &identity, blocks.data(), blocks.size(), 0);
    astcenc_context_free(context);
    return blocks;
}

void BM_AnchorRawAstcenc4x4(benchmark::State& state)
{
    const std::vector<uint8_t> blocks = DecodeBenchAstcBlocks();
    astcenc_config config;
    // ASTCENC_FLG_DECOMPRESS_ONLY lets the codec set the context up for decoding alone.
    astcenc_config_init(ASTCENC_PRF_LDR, 4, 4, 1, ASTCENC_PRE_FASTEST, ASTCENC_FLG_DECOMPRESS_ONLY, &config);
    astcenc_context* context = nullptr;
    astcenc_context_alloc(&config, 1, &context);
    std::vector<uint8_t> rgba(size_t(kDecodeBenchSize) * kDecodeBenchSize * 4);
    void* slices[1] = { rgba.data() };
    astcenc_image view{ unsigned(kDecodeBenchSize), unsigned(kDecodeBenchSize), 1, ASTCENC_TYPE_U8, slices };
    const astcenc_swizzle identity = { ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A };
    for (auto _ : state)
    {
        astcenc_decompress_image(context, blocks.data(), blocks.size(), &view, &identity, 0);
        // The reset lets the same context decode the next image. It stays inside the timed loop,
        // so it counts as part of the anchor's cost per image.
        astcenc_decompress_reset(context);
        benchmark::ClobberMemory();
    }
    astcenc_context_free(context);
}

void BM_DecompressASTC4x4(benchmark::State& state)
{
    const std::vector<uint8_t> blocks = DecodeBenchAstcBlocks();
    std::vector<uint8_t> rgba(size_t(kDecodeBenchSize) * kDecodeBenchSize * 4);
    for (auto _ : state)
    {
        // This decodes the real blocks made by the codec above, not random bytes.
        DecompressNativeTextureFormat(48, 4, kDecodeBenchSize, kDecodeBenchSize, blocks.data(), kDecodeBenchSize, kDecodeBenchSize, rgba.data());
        benchmark::ClobberMemory();
    }
}
}

BENCHMARK(BM_AnchorRasteriserETC2RGB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecompressETC2RGB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnchorRasteriserETC2RGBA8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecompressETC2RGBA8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnchorRawAstcenc4x4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecompressASTC4x4)->Unit(benchmark::kMillisecond);
