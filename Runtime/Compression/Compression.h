// Block compression behind one small interface: LZ4 both ways, LZMA for
// decoding (and an LZMA encoder for the tools that write archives). Archive
// block tables store the compression kind numbers of CompressionType.
//
// Threading: compressor and decompressor objects hold no state and may be
// used from any thread at once; a decoder's stream state is used by one
// thread at a time. Limits: every size handed to a codec must be at most
// kMaxCodecSize (0x7FFFFFFE); larger requests fail without touching the
// buffers. Failures are reported by a false result, never logged here
// (except an unsupported kind in CreateDecompressor).
//
//   IDecompressor* d = CreateDecompressor(kCompressionLz4, kMemFile);
//   size_t srcSize = packedSize, dstSize = expectedSize;
//   bool ok = d != nullptr && d->Decompress(packed, &srcSize, out, &dstSize);
//   DestroyDecompressor(d, kMemFile);
#pragma once

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Compression/CompressionType.h"
#include "Runtime/Compression/ICompressor.h"
#include "Runtime/Compression/IDecompressor.h"

// Kinds 1, 2 and 3 give a decoder allocated under `label`; kind 0 gives null
// quietly; any other kind logs an error and gives null.
IDecompressor* CreateDecompressor(CompressionType kind, MemLabelIdentifier label);
// Destroys a decoder of CreateDecompressor with the label it was made under.
void DestroyDecompressor(IDecompressor* decompressor, MemLabelIdentifier label);
