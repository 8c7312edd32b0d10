// How texture pixel data lies in memory: each image (a face, a slice or the
// single image of a 2-D texture) holds its mip levels one after another,
// level 0 first, packed without row padding; images follow each other at a
// fixed image size. Mip counts, level sizes and offsets by texture format,
// and the block and edge helpers used when images are assembled.
//
// Threading: pure functions over caller memory.
//
//   uint64_t chain = CalculateImageMipMapSize(4, 4, 4);            // 84
//   uint64_t level1 = CalculateMipMapOffset(256, 256, 12, 1);      // 65536
#pragma once

#include <cstdint>

struct ImageReference;

// 1 + floor(log2(largest edge)); 0 for an all-zero size.
int CalculateMipMapCount3D(int width, int height, int depth);
// Bytes of one level; 0 for a width or height not above 0.
uint64_t CalculateImageSize(int width, int height, int textureFormat);
// Bytes before `level` in a chain that starts at width x height.
uint64_t CalculateMipMapOffset(int width, int height, int textureFormat, int level);
// Bytes of the whole chain.
uint64_t CalculateImageMipMapSize(int width, int height, int textureFormat);
uint64_t CalculateMipLevelSize(int width, int height, int textureFormat, int level);

// Copies block-compressed rows between images of different widths; with pad
// the destination's spare columns and block rows become zero.
void CopyBlockRowsWithPadding(int textureFormat, const uint8_t* source, int sourceWidth, int sourceHeight,
    uint8_t* destination, int destinationWidth, int destinationHeight, bool pad);
// DXT1 blocks become DXT5 blocks with an opaque alpha block.
void ExpandDXT1BlocksToDXT5(const uint8_t* source, int width, int height, uint8_t* destination, int destinationWidth);
// Fills the image outside its valid top-left rectangle by repeating the last
// valid column and row.
void ExtendImageEdges(const ImageReference& image, int validWidth, int validHeight);
