/*
 * Maps a compression kind to a decoder allocated under the caller's memory label, with kinds 2 and
 * 3 sharing the LZ4 decoder. The decoder is later freed under that same label.
 */
#include "Runtime/Compression/Compression.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Compression/Lz4Decompressor.h"
#include "Runtime/Compression/LzmaDecompressor.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

IDecompressor* CreateDecompressor(CompressionType kind, MemLabelIdentifier label)
{
    switch (kind)
    {
        case kCompressionNone:
            return nullptr;
        case kCompressionLzma:
            return MIRUX_NEW(LzmaDecompressor, label)();
        case kCompressionLz4:
        case kCompressionLz4HC:
            return MIRUX_NEW(Lz4Decompressor, label)();
        default:
            // The kind is printed as a signed int, so 0xFFFFFFFF is reported as -1.
            ErrorString(FormatString("Decompressing this format (%d) is not supported on this platform.", int(kind)).c_str());
            return nullptr;
    }
}

void DestroyDecompressor(IDecompressor* decompressor, MemLabelIdentifier label)
{
    MIRUX_DELETE(decompressor, label);
}
