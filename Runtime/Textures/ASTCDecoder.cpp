/*
 * Decodes ASTC data into 8-bit RGBA with the astcenc library. One decompress-only context per
 * supported block edge lives in a function-local static and is made on the first decode.
 * DecompressASTC checks its arguments, makes the contexts if needed, and decodes under that edge's
 * own mutex. It writes either straight into the destination or into a temporary image whose rows
 * are then copied at the destination's row length.
 */
#include "Runtime/Textures/ASTCDecoder.h"

// The shared library exports the codec with C linkage.
#define ASTCENC_DYNAMIC_LIBRARY 1
#include <astcenc.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "Runtime/Logging/ConsolePrint.h"

namespace
{
// An edge's position here is its slot: contexts[i] and decoding[i] both belong to kEdges[i], and
// EdgeSlot returns -1 for any other edge.
const int kEdges[6] = { 4, 5, 6, 8, 10, 12 };

struct AstcContexts
{
    std::mutex creation;
    std::atomic<bool> created{ false };
    astcenc_context* contexts[6] = {};
    std::mutex decoding[6];
};

AstcContexts& GetAstcContexts()
{
    static AstcContexts s_Contexts;
    return s_Contexts;
}

int EdgeSlot(int edge)
{
    for (int i = 0; i < 6; ++i)
        if (kEdges[i] == edge)
            return i;
    return -1;
}

void CreateAstcContexts(AstcContexts& all)
{
    // Fast path without the lock; this acquire load pairs with the release store at the end, so a
    // thread that sees true also sees every context pointer.
    if (all.created.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(all.creation);
    if (all.created.load(std::memory_order_relaxed))
        return;
    for (int i = 0; i < 6; ++i)
    {
        astcenc_config config;
        astcenc_error status = astcenc_config_init(ASTCENC_PRF_LDR, static_cast<unsigned>(kEdges[i]), static_cast<unsigned>(kEdges[i]), 1,
            ASTCENC_PRE_FASTEST, ASTCENC_FLG_DECOMPRESS_ONLY, &config);
        if (status == ASTCENC_SUCCESS)
            status = astcenc_context_alloc(&config, 1, &all.contexts[i]);
        // A failed edge keeps a null context while the flag is still set below, so creation is
        // never retried and every decode with that edge returns false.
        if (status != ASTCENC_SUCCESS)
        {
            all.contexts[i] = nullptr;
            ASTCCodecInternalError(__FILE__, __LINE__);
        }
    }
    all.created.store(true, std::memory_order_release);
}
}

void ASTCCodecInternalError(const char* file, int line)
{
    ConsolePrint("ASTCenc: Internal error: File=%s Line=%d\n", file, line);
}

bool DecompressASTC(uint8_t* destination, const uint8_t* source, int width, int height, int blockEdge, int rowLength, int destinationHeight)
{
    const int slot = EdgeSlot(blockEdge);
    if (slot < 0 || width <= 0 || height <= 0 || destination == nullptr || source == nullptr)
        return false;
    AstcContexts& all = GetAstcContexts();
    CreateAstcContexts(all);
    if (all.contexts[slot] == nullptr)
        return false;

    // A destination of exactly the image's shape takes the codec's output
    // directly; any other goes through a copy.
    const bool direct = rowLength == width && destinationHeight >= height;
    std::vector<uint8_t> image;
    if (!direct)
        image.assign(static_cast<size_t>(width) * height * 4, 0);
    void* slices[1] = { direct ? destination : image.data() };
    astcenc_image view;
    view.dim_x = static_cast<unsigned>(width);
    view.dim_y = static_cast<unsigned>(height);
    view.dim_z = 1;
    view.data_type = ASTCENC_TYPE_U8;
    view.data = slices;
    const astcenc_swizzle identity = { ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A };
    // Example: 7 x 7 pixels with 6x6 blocks gives 2 x 2 = 4 blocks, so the codec is handed 64
    // bytes of source.
    const size_t blocks = static_cast<size_t>((width + blockEdge - 1) / blockEdge) * static_cast<size_t>((height + blockEdge - 1) / blockEdge);
    {
        std::lock_guard<std::mutex> lock(all.decoding[slot]);
        const astcenc_error status = astcenc_decompress_image(all.contexts[slot], source, blocks * 16, &view, &identity, 0);
        // Reset before the context can decode another image, done while the slot's lock is still
        // held.
        astcenc_decompress_reset(all.contexts[slot]);
        if (status != ASTCENC_SUCCESS)
        {
            ASTCCodecInternalError(__FILE__, __LINE__);
            // What the codec left is undefined; the image reads as cleared.
            if (direct)
                memset(destination, 0, static_cast<size_t>(width) * height * 4);
        }
    }
    if (direct)
        return true;
    // On codec failure the temporary image is still all zero from assign, so the copy clears the
    // destination too. Example: width 7 and rowLength 8 copy 7 pixels into each 32-byte
    // destination row and leave the eighth untouched.
    const int rows = std::min(destinationHeight, height);
    const int columns = std::min(width, rowLength);
    for (int y = 0; y < rows; ++y)
        memcpy(destination + static_cast<size_t>(y) * rowLength * 4, &image[static_cast<size_t>(y) * width * 4], static_cast<size_t>(columns) * 4);
    return true;
}
