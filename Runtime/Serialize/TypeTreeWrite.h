// Writes a type tree in the encoding a serialized file of the given format
// version stores (the exact inverse of ReadTypeTree): the compact encoding for
// versions 10 and 12 and above, the nested one for the others. Used by the
// tools that write serialized files and by tests.
//
// The nested encoding carries texts, not offsets, and drops what the version
// does not store (version 3: index and meta flags); byte offsets are never
// stored.
//
// Threading: none of its own; the tree is only read.
//
//   dynamic_array<uint8_t> metadata(kMemSerialization);
//   WriteTypeTree(tree, metadata, 17, false);
#pragma once

#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"

class TypeTree;

// Appends the encoded tree to `output`; `swap` writes big-endian numbers.
void WriteTypeTree(const TypeTree& tree, dynamic_array<uint8_t>& output, int formatVersion, bool swap);
