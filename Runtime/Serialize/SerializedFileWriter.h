// Writes serialized asset files: the exact inverse of SerializedFileFormat.h
// for every version it accepts (0 and 2 to 17) in either byte order, from the
// same records. Used by the data tool and by tests.
//
// The records are written as they stand: object byte starts count from the
// data offset (version 9 and above) or from the file's first byte (below 9,
// where the object data begins right after the 20-byte header), and an
// object's type field is written as `typeID` (a type index from version 16,
// a class ID below). The strings the reader skips are written empty, the
// skipped numbers as zero. Nothing else is checked, so crafted files can be
// made from records a reader would refuse.
//
// Threading: plain functions over caller-owned data, reentrant.
//
//   dynamic_array<uint8_t> file(kMemSerialization);
//   if (!WriteSerializedFile(metadata, 17, objectBytes.data(), objectBytes.size(), file))
//       ... a version that is not written, or a record that cannot be encoded ...
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialize/SerializedFileFormat.h"

// The 20 header bytes, big-endian; the reserved bytes are zero.
void WriteSerializedFileHeader(const SerializedFileHeader& header, uint8_t* bytes);

// The metadata block in metadata.byteOrder (below version 9 led by the byte
// order byte). False for a version that is not read (1, above 17), a file
// below version 13 without type trees, a type entry without the tree the file
// needs, or a block of 4 GiB or more.
bool WriteSerializedFileMetadata(const SerializedFileMetadata& metadata, uint32_t formatVersion, dynamic_array<uint8_t>& block);

// Header, metadata block and object data in the layout of the version: from
// version 9 the block right after the header and the data after the block
// (data offset = 20 + block size); below 9 the data after the header and
// the block at the end. False when the file would be 4 GiB or more.
bool WriteSerializedFileLayout(uint32_t formatVersion, uint8_t byteOrder, const dynamic_array<uint8_t>& block,
    const uint8_t* objectData, size_t objectDataSize, dynamic_array<uint8_t>& file);

// Both of the above.
bool WriteSerializedFile(const SerializedFileMetadata& metadata, uint32_t formatVersion, const uint8_t* objectData, size_t objectDataSize,
    dynamic_array<uint8_t>& file);
