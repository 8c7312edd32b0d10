// Where a large payload (texture image data, say) lies in a separate
// streamed resource file: a byte offset, a byte length and the file's path,
// loaded later by the record's users through the asynchronous reader.
//
// Stored form: offset (4 bytes), size (4 bytes), path (32-bit length, the
// bytes, zeros up to a multiple of 4); an empty path takes 12 bytes. The
// type-tree-checked read accepts a stored record of another type name and
// reads it member by member, each member converted when it was stored under
// another number type (an "int" offset, for instance).
//
// Threading: a plain value.
//
//   StreamingInfo m_StreamData;              // a member of a texture class
//   TRANSFER(m_StreamData);                  // in its Transfer template
#pragma once

#include <cstdint>

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Serialize/SafeTypeTreeReader.h"
#include "Runtime/Serialize/SerializeTraits.h"

struct StreamingInfo
{
    MIRUX_DECLARE_SERIALIZE(StreamingInfo)

    StreamingInfo() : offset(0), size(0) {}

    // Byte offset of the data in the streamed resource file.
    uint32_t offset;
    // Byte length of the data.
    uint32_t size;
    // Path of the streamed resource file.
    core::string path;
};

template<class TransferFunction>
void StreamingInfo::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(offset, "offset");
    transfer.Transfer(size, "size");
    transfer.Transfer(path, "path");
}

// The checked read enters a stored record whatever its type name says.
template<>
void SafeTypeTreeReader::TransferWithTypeString<StreamingInfo>(StreamingInfo& data, const char* name, const char* typeName, TransferMetaFlags metaFlags);
