// A serialized reference to a byte range of a resource file, fetched later
// by read commands (audio clips load and share sounds by it).
//
//   StreamedResource resource;
//   resource.m_Source = "Data/sharedassets0.resource";
//   resource.m_Offset = 4096;
//   resource.m_Size = 65536;
//   transfer.Transfer(resource, "m_Resource");
#pragma once

#include <cstdint>

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Serialize/SerializeTraits.h"

struct StreamedResource
{
    MIRUX_DECLARE_SERIALIZE(StreamedResource)

    StreamedResource() : m_Offset(0), m_Size(0) {}

    // Path of the resource file.
    core::string m_Source;
    uint64_t m_Offset;
    uint64_t m_Size;
};

inline bool operator==(const StreamedResource& a, const StreamedResource& b)
{
    return a.m_Source == b.m_Source && a.m_Offset == b.m_Offset && a.m_Size == b.m_Size;
}

inline bool operator!=(const StreamedResource& a, const StreamedResource& b)
{
    return !(a == b);
}

template<class TransferFunction>
void StreamedResource::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Source);
    TRANSFER(m_Offset);
    TRANSFER(m_Size);
}
