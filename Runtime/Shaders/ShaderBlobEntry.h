// The compiled variants in a shader's program blob. The blob starts with an
// entry count and (offset, length) pairs; each entry is one variant:
//
//   magic 0x0C044F32, program type, four unused words,
//   keyword count + keyword strings, code length + code bytes,
//   source map, channel binding count + (source, target) pairs,
//   group count + groups (name, size, parameter count, parameters: name,
//   type, rows, columns, is-matrix, array size, index),
//   binding count + bindings (name, kind, index, extra)
//
// in little-endian 32-bit words; a string is a length and its bytes, and
// strings and code are zero-padded to a multiple of 4. Group 0 holds the
// parameters outside constant buffers; each later group is a constant
// buffer. Binding kinds: 0 texture, 1 constant-buffer binding, 2 buffer,
// 3 random-write, 4 sampler; others are skipped.
//
// Entries come from asset files: every offset, length and count is checked
// against the bytes there are.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"

struct SerializedSubProgram;

enum { kShaderBlobEntryMagic = 0x0C044F32 };

// The bytes of entry `index`; false when the blob has no such entry or the
// entry's range lies outside the blob.
bool GetProgramBlobEntry(const dynamic_array<uint8_t>& blob, uint32_t index, const uint8_t*& entry, size_t& size);
// The entry's program type; 0 when it is shorter than 8 bytes or its magic differs.
int32_t GetBlobEntryProgramType(const uint8_t* entry, size_t size);
// Fills a fresh record (blob index -1) from the entry; false on a wrong
// magic or any field running past the entry.
bool ParseBlobEntry(const uint8_t* entry, size_t size, SerializedSubProgram& out);
// The entry of a record with named parameters and keyword mask (what the
// data tool stores).
void WriteBlobEntry(const SerializedSubProgram& program, dynamic_array<uint8_t>& out);
// A blob of the given entries (count, index, entries).
void WriteProgramBlob(const dynamic_array<uint8_t>* const* entries, size_t count, dynamic_array<uint8_t>& out);
