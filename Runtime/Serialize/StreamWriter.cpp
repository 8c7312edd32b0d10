/*
 * Writes count-prefixed raw byte blocks and refuses array sizes that a 32-bit count cannot hold;
 * the constructor only stores the target platform and flag for callers.
 */
#include "Runtime/Serialize/StreamWriter.h"

#include "Runtime/Logging/LogAssert.h"

StreamWriter::StreamWriter(uint32_t options, int32_t targetPlatform, int32_t flag)
    : TransferBase(options)
    , m_TargetPlatform(targetPlatform)
    , m_Flag(flag)
{
}

bool StreamWriter::CheckWritableCount(size_t size, int32_t& count)
{
    if (size > size_t(INT32_MAX))
    {
        ErrorString("An array has more elements than serialized data can hold; it is written empty.");
        count = 0;
        return false;
    }
    count = int32_t(size);
    return true;
}

void StreamWriter::TransferTypelessData(uint32_t byteCount, const char*, TransferMetaFlags)
{
    m_Cache.Write(byteCount);
}

void StreamWriter::TransferTypelessDataBytes(uint32_t byteCount, const void* source)
{
    // An empty block also skips Align, leaving just its 4-byte count, which is the layout the
    // reader expects.
    if (byteCount == 0)
        return;
    if (source != nullptr)
        m_Cache.Write(source, byteCount);
    else
    {
        // The count is already in the stream: keep the layout it promises.
        ErrorString("A raw byte block was written without its bytes; zeros are written in their place.");
        for (uint32_t i = 0; i < byteCount; ++i)
            m_Cache.Write8(0);
    }
    Align();
}
