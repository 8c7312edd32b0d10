/*
 * Bridges the sound kit to engine memory and files. The kit's memory type picks an engine label
 * for every allocation, reallocation and free, at 16-byte alignment. Files open through a
 * FileAccessor placed in audio-labelled memory; the accessor pointer is the kit's handle, which
 * read and seek use and close destroys and frees.
 */
#include "Modules/Audio/Public/AudioKitCallbacks.h"

#include <new>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/VirtualFileSystem/FileAccessor.h"
#include "Runtime/VirtualFileSystem/FileUtilities.h"

using namespace SoundSystem;

MemLabelIdentifier AudioKitMemoryLabel(MemoryType type)
{
    // Only the low 16 bits select the label, so higher bits of the type change nothing;
    // stream-file and stream-decode memory share one label, any unlisted type gets the general
    // one.
    switch (type & 0xFFFF)
    {
    case kMemoryStreamFile:
    case kMemoryStreamDecode: return kMemFMODStream;
    case kMemorySampleData: return kMemFMODSample;
    case kMemoryDSPBuffer: return kMemFMODExtraDSP;
    default: return kMemFMOD;
    }
}

void* AudioKitAlloc(unsigned int size, MemoryType type, const char*)
{
    // The same type maps to the same label here and in realloc and free, so a block is freed under
    // the label it was taken with.
    return MallocWithLabel(size, 16, AudioKitMemoryLabel(type), kAllocateOptionNone, __FILE__, __LINE__);
}

void* AudioKitRealloc(void* pointer, unsigned int size, MemoryType type, const char*)
{
    return ReallocWithLabel(pointer, size, 16, AudioKitMemoryLabel(type), kAllocateOptionNone, __FILE__, __LINE__);
}

void AudioKitFree(void* pointer, MemoryType type, const char*)
{
    FreeWithLabel(pointer, AudioKitMemoryLabel(type));
}

Result AudioKitFileOpen(const char* name, unsigned int* fileSize, void** handle, void**)
{
    if (name == nullptr || fileSize == nullptr || handle == nullptr)
        return kResultInvalidParam;
    // Placement new in labelled memory; close must run the destructor and free under kMemAudio, as
    // the failure path below does.
    void* memory = MallocWithLabel(sizeof(FileAccessor), 16, kMemAudio, kAllocateOptionNone, __FILE__, __LINE__);
    if (memory == nullptr)
        return kResultMemory;
    FileAccessor* file = new (memory) FileAccessor();
    // Relative names resolve against the engine's path rules before opening.
    const core::string path = PathToAbsolutePath(core::string(name));
    if (!file->OpenPath(path.c_str(), kFilePermissionRead, 0))
    {
        file->~FileAccessor();
        FreeWithLabel(file, kMemAudio);
        return kResultFileNotFound;
    }
    // The kit takes a 32-bit size, so larger files report 0xFFFFFFFF; a 5 GiB file reports that
    // cap.
    const uint64_t size = file->Size();
    *fileSize = size > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<unsigned int>(size);
    *handle = file;
    return kResultOK;
}

Result AudioKitFileClose(void* handle, void*)
{
    if (handle == nullptr)
        return kResultFileBad;
    FileAccessor* file = static_cast<FileAccessor*>(handle);
    // The accessor is destroyed and freed even when closing fails, so the handle is dead after
    // this call either way.
    const bool closed = file->Close();
    file->~FileAccessor();
    FreeWithLabel(file, kMemAudio);
    return closed ? kResultOK : kResultFileBad;
}

Result AudioKitFileRead(void* handle, void* buffer, unsigned int sizeBytes, unsigned int* bytesRead, void*)
{
    if (handle == nullptr)
        return kResultInternal;
    uint64_t read = 0;
    if (!static_cast<FileAccessor*>(handle)->Read(sizeBytes, buffer, read))
        return kResultFileBad;
    *bytesRead = static_cast<unsigned int>(read);
    // A short read still reports the bytes read and returns EOF; e.g. 100 asked and 40 read sets
    // bytesRead to 40.
    return read < sizeBytes ? kResultFileEOF : kResultOK;
}

Result AudioKitFileSeek(void* handle, unsigned int position, void*)
{
    if (handle == nullptr)
        return kResultInternal;
    // Positions are absolute from the start of the file.
    return static_cast<FileAccessor*>(handle)->Seek(position, kFileOriginBegin) ? kResultOK : kResultFileBad;
}
