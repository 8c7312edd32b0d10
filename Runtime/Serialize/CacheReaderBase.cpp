/*
 * The default GetAddressOfMemory for sources without one contiguous chunk: logs an error, answers
 * null.
 */
#include "Runtime/Serialize/CacheReaderBase.h"

#include "Runtime/Logging/LogAssert.h"

void* CacheReaderBase::GetAddressOfMemory()
{
    ErrorString("GetAddressOfMemory called on CacheReaderBase which does not support it");
    return nullptr;
}
