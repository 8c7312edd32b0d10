// How a Hash128 is stored: a "Hash128" node of sixteen "UInt8" fields
// "bytes[0]" ... "bytes[15]", in memory order. Each byte is its own field,
// so the checked reader finds every byte by name and the stream passes move
// them one at a time; 16 bytes in a stream, nothing between them.
//
//   struct CacheEntry
//   {
//       MIRUX_DECLARE_SERIALIZE(CacheEntry)
//       Hash128 m_Hash;
//   };
//   template<class TransferFunction>
//   void CacheEntry::Transfer(TransferFunction& transfer) { TRANSFER(m_Hash); }
#pragma once

#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Utilities/Hash128.h"

template<>
struct SerializeTraits<Hash128>
{
    typedef Hash128 value_type;
    static const char* GetTypeString(const Hash128* = nullptr) { return "Hash128"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool MightContainPPtr() { return false; }
    template<class TransferFunction>
    static void Transfer(Hash128& data, TransferFunction& transfer)
    {
        // The names are the field names the stored trees carry.
        static const char* const kByteNames[16] = {
            "bytes[0]", "bytes[1]", "bytes[2]", "bytes[3]", "bytes[4]", "bytes[5]", "bytes[6]", "bytes[7]",
            "bytes[8]", "bytes[9]", "bytes[10]", "bytes[11]", "bytes[12]", "bytes[13]", "bytes[14]", "bytes[15]",
        };
        static_assert(sizeof(data.bytes) == 16, "a Hash128 is 16 bytes");
        for (int i = 0; i < 16; ++i)
            transfer.Transfer(data.bytes[i], kByteNames[i]);
    }
};
