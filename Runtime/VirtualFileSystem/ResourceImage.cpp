/*
 * Loads a whole file into one 16-byte aligned buffer under the Resource label, logging a single
 * message on any failure.
 */
#include "Runtime/VirtualFileSystem/ResourceImage.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/VirtualFileSystem/File.h"

namespace
{
const char kResourceImageIncompleteMessage[] = "Resource image couldn't be loaded completely";
}

ResourceImage::ResourceImage(const core::string& path) : m_Data(nullptr), m_Size(0)
{
    File file;
    if (!file.Open(path, kFilePermissionRead))
    {
        ErrorString(kResourceImageIncompleteMessage);
        return;
    }
    const uint64_t length = file.GetFileLength();
    // The length is checked before allocating because m_Size holds only 32 bits.
    if (length > UINT32_MAX)
    {
        file.Close();
        ErrorString(kResourceImageIncompleteMessage);
        return;
    }
    if (length != 0)
    {
        // Asking for null on out of memory lets a failed allocation be logged rather than
        // aborting.
        m_Data = static_cast<uint8_t*>(MallocWithLabel(size_t(length), 16, kMemResource, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
        if (m_Data == nullptr)
        {
            file.Close();
            ErrorString(kResourceImageIncompleteMessage);
            return;
        }
        // The size is set before reading, so after a short read the image keeps its buffer and
        // reports the full length.
        m_Size = uint32_t(length);
        if (file.Read(0, m_Data, length) != length)
            ErrorString(kResourceImageIncompleteMessage);
    }
    file.Close();
}

ResourceImage::~ResourceImage()
{
    if (m_Data != nullptr)
        FreeWithLabel(m_Data, kMemResource);
}
