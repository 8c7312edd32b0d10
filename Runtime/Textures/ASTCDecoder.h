// ASTC (LDR, square blocks of edge 4, 5, 6, 8, 10 or 12) decoded into 8-bit
// RGBA through the ASTC codec library. One decompress-only codec context per
// block edge is made on first use (the making is slow, ~12 ms) and kept for
// the process.
//
// Threading: any thread; each context decodes one image at a time under its
// own lock, and the contexts are made under a lock with a checked flag.
//
//   DecompressASTC(rgba, blocks, 7, 7, 6, 7, 7);   // 7 x 7 of 6x6 blocks
#pragma once

#include <cstdint>

// blockEdge 4, 5, 6, 8, 10 or 12; the source holds ceil(w / edge) x
// ceil(h / edge) blocks of 16 bytes. False for a bad edge or a codec failure.
bool DecompressASTC(uint8_t* destination, const uint8_t* source, int width, int height, int blockEdge, int destinationRowLength,
    int destinationHeight);

// The codec's error report.
void ASTCCodecInternalError(const char* file, int line);
