// CPU decoders of the ETC family into 8-bit RGBA: ETC1 and ETC2 RGB (one
// decoder: ETC2 decodes every ETC1 block), ETC2 with punch-through alpha and
// ETC2 RGBA (EAC alpha block first), as the published ETC2/EAC format lays
// them out. Blocks are read as big-endian 64-bit words, row of blocks after
// row of blocks; edge blocks write only the pixels inside the destination.
// Also the unpacking of normal maps kept in the green and alpha channels.
//
// Threading: pure; touches only the caller's buffers.
// Limits: the source holds ceil(width / 4) x ceil(height / 4) blocks.
//
//   DecompressETC(rgba, blocks, 64, 64, 64, 64);   // 64 x 64 ETC2 RGB
#pragma once

#include <cstdint>

struct ImageReference;

// destinationRowLength and destinationHeight bound what is written (pixels).
void DecompressETC(uint8_t* destination, const uint8_t* source, int width, int height, int destinationRowLength, int destinationHeight);
void DecompressETC2PunchThrough(uint8_t* destination, const uint8_t* source, int width, int height, int destinationRowLength, int destinationHeight);
void DecompressETC2RGBA(uint8_t* destination, const uint8_t* source, int width, int height, int destinationRowLength, int destinationHeight);

// RGBA32 in place: red takes the old alpha, blue the reconstructed z.
void UnpackNormalMapAG(const ImageReference& image);
