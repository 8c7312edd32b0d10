// Compression kinds as archive block tables store them.
#pragma once

#include <cstddef>
#include <cstdint>

enum CompressionType : uint32_t
{
    kCompressionNone = 0,
    kCompressionLzma = 1,
    kCompressionLz4 = 2,
    // A second kind number for LZ4 block data, decoded exactly like kCompressionLz4.
    kCompressionLz4HC = 3,
    kCompressionTypeCount = 5,
};

// The largest source or destination size a codec call accepts.
const size_t kMaxCodecSize = 0x7FFFFFFE;

enum DecompressFinishMode
{
    kDecompressFinishAny = 0,
    // The output limit of this call is the end of the stream.
    kDecompressFinishEnd = 1,
};
